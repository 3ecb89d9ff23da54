// BMP by our own code (no library in common use reads it alone): the OS/2 and Windows headers up
// to version 5, 1 to 32 bits a pixel, palettes, bit fields with or without alpha, RLE4 and RLE8,
// rows stored bottom-up or top-down, a version 5 header's embedded profile, and a DIB without
// its file header, as the clipboard holds one. Uncompressed rows
// go on one at a time, read where they stand. Run-length coded rows are stored bottom row first
// and their runs may skip rows: one pass over the runs notes where each row's runs begin, and
// the rows then go on top first, each decoded from there, so that a few bytes that claim a huge
// picture never make it whole in memory. Pixels a run skips show the background.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/KestrovaError.h"
#include "readers/ClaimCheck.h"
#include "readers/FormatReaders.h"

namespace kestrova {

namespace {

[[noreturn]] void Damaged(const std::string& what) {
    throw KestrovaError("damaged BMP file: " + what);
}

uint32_t Little32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Little16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6
};

// One colour's bits in a 16- or 32-bit pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t largest = 0;

    explicit Channel(uint32_t m = 0) : mask(m) {
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        largest = mask >> shift;
    }
    uint8_t Of(uint32_t pixel) const {
        if (largest == 0) return 255;
        return uint8_t((uint64_t((pixel & mask) >> shift) * 255 + largest / 2) / largest);
    }
};

// Where a run-length coded row's runs begin: the place in the data and the column.
struct RowStart {
    uint64_t at;
    uint64_t x;
};
constexpr uint64_t kNoRuns = UINT64_MAX;

// A run of two bytes fills at most 255 pixels: data that could not fill the picture even so
// leaves most of it to moves and row ends, which cost nothing to claim and much to decode.
constexpr uint64_t kPixelsARunByteFills = 128;

class BmpReader : public PictureReader {
public:
    BmpReader(std::unique_ptr<ByteSource> bytes, RgbColour background)
        : bytes_(std::move(bytes)), background_(background) {
        header_.file_bytes = bytes_->Size();
        uint8_t head[14 + 124] = {};
        const size_t got = bytes_->ReadAt(0, head, sizeof head);
        bytes_->RaiseIfFailed();
        // A DIB as the clipboard holds it has no file header: its data follows the header, the
        // bit fields and the palette.
        info_at_ = got >= 2 && head[0] == 'B' && head[1] == 'M' ? 14 : 0;
        if (got < info_at_ + 12) Damaged("cut short");
        if (info_at_ > 0) data_offset_ = Little32(head + 10);
        const uint32_t info_size = Little32(head + info_at_);
        const uint8_t* info = head + info_at_;
        if (info_size < 12 || info_at_ + uint64_t{info_size} > got) Damaged("cut short");
        int64_t width = 0, height = 0;
        size_t palette_entry = 4;
        uint32_t palette_count = 0;
        if (info_size == 12) {  // OS/2 1.x: sides of 16 bits, palette entries of 3 bytes
            width = Little16(info + 4);
            height = int16_t(Little16(info + 6));
            bits_ = Little16(info + 10);
            palette_entry = 3;
        } else {
            if (info_size < 16) Damaged("a header of " + std::to_string(info_size) + " bytes");
            width = int32_t(Little32(info + 4));
            height = int32_t(Little32(info + 8));
            bits_ = Little16(info + 14);
            compression_ = info_size >= 20 ? Little32(info + 16) : kRgb;
            palette_count = info_size >= 36 ? Little32(info + 32) : 0;
        }
        top_down_ = height < 0;
        if (width <= 0 || height == 0 || height == INT32_MIN) Damaged("a picture of no pixels");
        header_.width = int(width);
        header_.height = int(top_down_ ? -height : height);
        ReadChannels(info, info_size);
        // Compressions 4 and 5 wrap a whole JPEG or PNG file, for printers; their headers give
        // no bits a pixel.
        if (compression_ == kJpeg || compression_ == kPng) {
            throw KestrovaError(std::string("BMP file that holds a ") +
                                (compression_ == kJpeg ? "JPEG" : "PNG") +
                                " picture: kestrova-batch does not read those");
        }
        const bool paletted = bits_ <= 8;
        if (bits_ != 1 && bits_ != 2 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 &&
            bits_ != 32) {
            Damaged(std::to_string(bits_) + " bits a pixel");
        }
        if ((compression_ == kRle8 && bits_ != 8) || (compression_ == kRle4 && bits_ != 4)) {
            Damaged("run-length coding for " + std::to_string(bits_) + " bits a pixel");
        }
        if (compression_ != kRgb && compression_ != kRle8 && compression_ != kRle4 &&
            compression_ != kBitFields && compression_ != kAlphaBitFields) {
            throw KestrovaError("BMP file of a compression kestrova-batch cannot read (" +
                                std::to_string(compression_) + ")");
        }
        const uint64_t palette_at = info_at_ + uint64_t{info_size} + MasksAfterHeader(info_size);
        if (paletted) ReadPalette(palette_at, palette_entry, palette_count);
        if (info_at_ == 0) {
            data_offset_ =
                palette_at + (paletted ? uint64_t{PaletteCount(palette_count)} : 0) * palette_entry;
        }
        ReadProfile(info, info_size);
        const bool rle = compression_ == kRle8 || compression_ == kRle4;
        header_.has_alpha = alpha_.mask != 0 || rle;  // runs may skip pixels
        row_bytes_ = ((uint64_t(header_.width) * bits_ + 31) / 32) * 4;
        if (!rle && data_offset_ + row_bytes_ * header_.height > header_.file_bytes) {
            Damaged("cut short");
        }
        if (rle) {
            CheckClaimPaidFor("BMP", header_.width, header_.height, RunBytes(),
                              kPixelsARunByteFills);
        }
        // The runs in memory, and where each row's begin.
        const uint64_t runs =
            rle ? header_.file_bytes + uint64_t(header_.height) * sizeof(RowStart) : 0;
        header_.decoder_bytes = RowDecoderBytes(header_.width, runs);
    }

    const SourceHeader& Header() const override { return header_; }

    void DecodeRows(DecodedRowSink& sink, const ColourConverter*,
                    std::vector<std::string>* warnings) override {
        const int width = header_.width, height = header_.height;
        sink.Start(width, height, PixelFormat::Rgb24, {});
        if (compression_ == kRle8 || compression_ == kRle4) {
            DecodeRuns(sink, warnings);
            return;
        }
        std::vector<uint8_t> stored(row_bytes_);
        std::vector<uint8_t> rgba(size_t(width) * 4);
        for (int y = 0; y < height; ++y) {
            const uint64_t stored_row = top_down_ ? y : height - 1 - y;
            if (bytes_->ReadAt(data_offset_ + stored_row * row_bytes_, stored.data(),
                               stored.size()) < stored.size()) {
                bytes_->RaiseIfFailed();
                Damaged("cut short");
            }
            uint8_t* out = alpha_.mask != 0 ? rgba.data() : sink.RowBuffer(y);
            UnpackRow(stored.data(), out);
            HandRow(sink, y, out, width, alpha_.mask != 0, background_);
        }
    }

private:
    void ReadChannels(const uint8_t* info, uint32_t info_size) {
        if (bits_ == 16 && compression_ == kRgb) {  // 5 bits each
            red_ = Channel(0x7C00), green_ = Channel(0x03E0), blue_ = Channel(0x001F);
            return;
        }
        if (bits_ == 32 && compression_ == kRgb) {  // the fourth byte unused
            red_ = Channel(0xFF0000), green_ = Channel(0xFF00), blue_ = Channel(0xFF);
            return;
        }
        if (compression_ != kBitFields && compression_ != kAlphaBitFields) return;
        if (bits_ != 16 && bits_ != 32)
            Damaged("bit fields for " + std::to_string(bits_) + " bits");
        // The masks follow a version 1 header, or stand in a later one.
        uint8_t masks[16] = {};
        if (info_size >= 52) {
            std::memcpy(masks, info + 40, info_size >= 56 ? 16 : 12);
        } else {
            const size_t count = compression_ == kAlphaBitFields ? 16 : 12;
            if (bytes_->ReadAt(info_at_ + uint64_t{info_size}, masks, count) < count)
                Damaged("cut short");
        }
        red_ = Channel(Little32(masks)), green_ = Channel(Little32(masks + 4));
        blue_ = Channel(Little32(masks + 8)), alpha_ = Channel(Little32(masks + 12));
    }

    // The bit fields that follow a version 1 header rather than stand in it.
    uint64_t MasksAfterHeader(uint32_t info_size) const {
        if (info_size >= 52 || info_size < 16) return 0;
        return compression_ == kBitFields ? 12 : compression_ == kAlphaBitFields ? 16 : 0;
    }

    // The palette's entries: as many as the header says, or all the bits allow.
    uint32_t PaletteCount(uint32_t count) const {
        const uint32_t most = 1u << bits_;
        return count == 0 || count > most ? most : count;
    }

    void ReadPalette(uint64_t at, size_t entry, uint32_t count) {
        const uint32_t most = 1u << bits_;
        count = PaletteCount(count);
        std::vector<uint8_t> stored(size_t(count) * entry);
        const size_t got = bytes_->ReadAt(at, stored.data(), stored.size());
        if (got < entry) Damaged("no palette");
        palette_.assign(most, {0, 0, 0});
        for (size_t i = 0; i + entry <= got; i += entry) {
            palette_[i / entry] = {stored[i + 2], stored[i + 1], stored[i]};
        }
    }

    // A version 5 header's embedded profile: its offset counts from the header's start.
    void ReadProfile(const uint8_t* info, uint32_t info_size) {
        constexpr uint32_t kEmbedded = 0x4D424544;  // 'MBED'
        if (info_size < 124 || Little32(info + 56) != kEmbedded) return;
        const uint64_t at = info_at_ + uint64_t{Little32(info + 112)};
        const uint32_t size = Little32(info + 116);
        if (size == 0 || size > (16u << 20) || at + size > header_.file_bytes) return;
        std::vector<uint8_t> profile(size);
        if (bytes_->ReadAt(at, profile.data(), size) == size) {
            header_.metadata.Add(kMetadataIcc, profile.data(), profile.size());
        }
    }

    uint32_t PaletteIndex(const uint8_t* stored, int x) const {
        const size_t bit = size_t(x) * bits_;
        return (stored[bit / 8] >> (8 - bits_ - bit % 8)) & ((1u << bits_) - 1);
    }

    void UnpackRow(const uint8_t* stored, uint8_t* out) const {
        const int channels = alpha_.mask != 0 ? 4 : 3;
        for (int x = 0; x < header_.width; ++x) {
            uint8_t* pixel = out + size_t(x) * channels;
            if (bits_ <= 8) {
                const auto& colour = palette_[PaletteIndex(stored, x)];
                std::copy(colour.begin(), colour.end(), pixel);
            } else if (bits_ == 24) {
                const uint8_t* p = stored + size_t(x) * 3;
                pixel[0] = p[2], pixel[1] = p[1], pixel[2] = p[0];
            } else {
                const uint8_t* p = stored + size_t(x) * (bits_ / 8);
                const uint32_t value = bits_ == 16 ? Little16(p) : Little32(p);
                pixel[0] = red_.Of(value), pixel[1] = green_.Of(value), pixel[2] = blue_.Of(value);
                if (channels == 4) pixel[3] = alpha_.Of(value);
            }
        }
    }

    // How following the runs from a place ended.
    enum class RunsEnd { NextRow, Picture, Data };

    // Follows the runs of RLE8 or RLE4 from the cursor of `runs`, at column `x` of stored row
    // `y` (counted from the bottom), to the end of that row, writing its pixels into `row` when
    // given. The cursor, `x` and `y` are left where the next row's runs begin. Moves right may
    // add up past any width: the columns are 64 bits and the row drops what falls outside it.
    RunsEnd FollowRow(ByteReader& runs, uint64_t& x, uint64_t& y, const BoundedRow& row) const {
        const bool four = compression_ == kRle4;
        const uint64_t width = row.Width();
        const auto put = [&](uint32_t index) {
            if (uint8_t* pixel = row.Pixel(x)) {
                const auto& colour = palette_[index & ((1u << bits_) - 1)];
                std::copy(colour.begin(), colour.end(), pixel);
                pixel[3] = 255;
            }
            ++x;
        };
        while (runs.Remaining() >= 2) {
            const uint8_t* pair = runs.NextBytes(2);
            const uint8_t count = pair[0], value = pair[1];
            if (count > 0) {  // a run of one index, or RLE4's two alternating
                for (int i = 0; i < count && x < width; ++i) {
                    put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
                }
            } else if (value == 0) {  // the end of a row
                x = 0, ++y;
                return RunsEnd::NextRow;
            } else if (value == 1) {  // the end of the picture
                return RunsEnd::Picture;
            } else if (value == 2) {  // a move right and up
                const uint8_t* move = runs.NextBytes(2);
                if (move == nullptr) break;
                x += move[0];
                if (move[1] > 0) {
                    y += move[1];
                    return RunsEnd::NextRow;
                }
            } else {  // `value` indexes given one by one, padded to whole 16-bit words
                const uint64_t bytes = four ? (value + 1) / 2 : value;
                const uint8_t* given = runs.NextBytes(bytes);
                if (given == nullptr) break;
                for (int i = 0; i < value && x < width; ++i) {
                    put(four ? (i % 2 == 0 ? given[i / 2] >> 4 : given[i / 2] & 15) : given[i]);
                }
                if (bytes % 2 != 0 && !runs.Skip(1)) break;
            }
        }
        return RunsEnd::Data;
    }

    // The rows of RLE8 or RLE4, top first; skipped pixels stay clear. Data that ends early
    // leaves the rest clear, with a warning.
    void DecodeRuns(DecodedRowSink& sink, std::vector<std::string>* warnings) {
        const int width = header_.width, height = header_.height;
        std::vector<uint8_t> data(RunBytes());
        if (bytes_->ReadAt(data_offset_, data.data(), data.size()) < data.size()) {
            bytes_->RaiseIfFailed();
        }
        ByteReader runs(data);
        // Where each stored row's runs begin; rows the runs skip have none.
        std::vector<RowStart> starts(size_t(height), RowStart{kNoRuns, 0});
        uint64_t x = 0, y = 0;
        RunsEnd ended = RunsEnd::NextRow;
        const BoundedRow no_row(nullptr, uint64_t(width), 4);
        while (y < uint64_t(height) && ended == RunsEnd::NextRow) {
            starts[size_t(y)] = {runs.Position(), x};
            ended = FollowRow(runs, x, y, no_row);
        }
        if (ended == RunsEnd::Data && warnings != nullptr) {
            warnings->push_back("damaged BMP file: its runs end early");
        }
        std::vector<uint8_t> row(size_t(width) * 4);
        const BoundedRow bounded(row.data(), uint64_t(width), 4);
        for (int top = 0; top < height; ++top) {
            std::fill(row.begin(), row.end(), uint8_t{0});
            // Stored bottom row first as a rule; top-down files exist, and other readers take
            // them.
            const uint64_t stored_row = uint64_t(top_down_ ? top : height - 1 - top);
            const RowStart start = starts[size_t(stored_row)];
            if (start.at != kNoRuns) {
                runs.Seek(start.at);
                uint64_t column = start.x, row_of_runs = stored_row;
                FollowRow(runs, column, row_of_runs, bounded);
            }
            HandRow(sink, top, row.data(), width, true, background_);
        }
    }

    // The bytes of the run-length data: from its offset to the file's end.
    uint64_t RunBytes() const {
        return data_offset_ < header_.file_bytes ? header_.file_bytes - data_offset_ : 0;
    }

    std::unique_ptr<ByteSource> bytes_;
    RgbColour background_;
    SourceHeader header_;
    uint64_t info_at_ = 14;  // where the header begins: after the file header, if any
    uint64_t data_offset_ = 0;
    uint64_t row_bytes_ = 0;
    int bits_ = 0;
    uint32_t compression_ = kRgb;
    bool top_down_ = false;
    std::vector<std::array<uint8_t, 3>> palette_;
    Channel red_, green_, blue_, alpha_;
};

}  // namespace

std::unique_ptr<PictureReader> OpenBmpReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits&) {
    return std::make_unique<BmpReader>(std::move(bytes), background);
}

}  // namespace kestrova
