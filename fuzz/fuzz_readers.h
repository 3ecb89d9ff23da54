#pragma once

// Arbitrary bytes as a picture file of one format: its header, then all its rows into a sink
// that keeps one row.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/KestrovaError.h"
#include "readers/FormatReaders.h"

namespace kestrova {

class DiscardingSink : public DecodedRowSink {
public:
    void Start(int width, int, PixelFormat, const std::vector<PaletteEntry>&) override {
        row_.assign(static_cast<size_t>(width) * 3, 0);
    }
    uint8_t* RowBuffer(int) override { return row_.data(); }
    void RowsDone(int) override {}

private:
    std::vector<uint8_t> row_;
};

using OpenReader = std::unique_ptr<PictureReader> (*)(std::unique_ptr<ByteSource>, RgbColour);

inline int FuzzReader(OpenReader open, const uint8_t* data, size_t size) {
    try {
        const auto reader =
            open(BytesInMemory(std::vector<uint8_t>(data, data + size)), {255, 255, 255});
        // The conversion's memory check refuses what the reader says its library will hold
        // beyond what it may have; here the bound is 512 MB, well under the fuzzer's limit on
        // one allocation (scripts/fuzz), so a library that takes more than its reader counted,
        // whatever size the file declares, is a finding.
        const SourceHeader& header = reader->Header();
        if (header.decoder_bytes > (512u << 20)) return 0;
        // Readers that hand rows on hold little whatever size a file claims, and take time in
        // proportion to the pixels and the rows (a run-length BMP or a GIF screen of billions
        // of clear pixels from a few bytes; a row costs about as much as 64 pixels): past 2^28
        // of those that is work, not a hang to report.
        const uint64_t work = (uint64_t(header.width) + 64) * uint64_t(header.height);
        if (work > (uint64_t{1} << 28)) return 0;
        DiscardingSink sink;
        reader->DecodeRows(sink, nullptr, nullptr);
    } catch (const KestrovaError&) {
    }
    return 0;
}

}  // namespace kestrova
