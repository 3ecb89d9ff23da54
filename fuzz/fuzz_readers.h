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

using OpenReader = std::unique_ptr<PictureReader> (*)(std::unique_ptr<ByteSource>, RgbColour,
                                                      const ReaderLimits&);

inline int FuzzReader(OpenReader open, const uint8_t* data, size_t size) {
    try {
        // Pictures decoded whole are bounded as the program bounds them, with a limit that
        // keeps the libraries well under the fuzzer's memory; every claim of the formats read
        // as rows must be paid for by the file's bytes.
        ReaderLimits limits;
        limits.max_pixels = uint64_t{1} << 24;
        const auto reader =
            open(BytesInMemory(std::vector<uint8_t>(data, data + size)), {255, 255, 255}, limits);
        // No header is passed over, whatever size it claims: a reader must bound what its
        // library holds (the fuzzer's limit on one allocation makes any excess a finding) and
        // the work its rows take.
        DiscardingSink sink;
        reader->DecodeRows(sink, nullptr, nullptr);
    } catch (const KestrovaError&) {
    }
    return 0;
}

}  // namespace kestrova
