// Netpbm's formats, read by our own code (the netpbm library reports errors by ending the
// process or through one jump buffer for all threads): P1-P3 as text, P4-P6 as bytes, and PAM
// (P7) with grey, grey with alpha, RGB and RGB with alpha; samples of 8 or 16 bits, scaled from
// the file's largest value to 8 bits. Rows go on one at a time.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/KestrovaError.h"
#include "readers/ClaimCheck.h"
#include "readers/FormatReaders.h"

namespace kestrova {

namespace {

[[noreturn]] void Damaged(const std::string& what) {
    throw KestrovaError("damaged PNM file: " + what);
}

// The longest header word read: no key or type is longer, and messages quote no more.
constexpr size_t kLongestWord = 64;

// The file's bytes from the start on, read in blocks.
class PnmInput {
public:
    explicit PnmInput(ByteSource& source) : source_(source) {}

    int Next() {
        if (at_ == block_.size()) {
            block_.resize(64 * 1024);
            const size_t got = source_.ReadAt(offset_, block_.data(), block_.size());
            source_.RaiseIfFailed();
            offset_ += got;
            block_.resize(got);
            at_ = 0;
            if (got == 0) return -1;
        }
        return block_[at_++];
    }
    int Peek() {
        const int c = Next();
        if (c >= 0) --at_;
        return c;
    }
    void Read(uint8_t* out, size_t count) {
        for (size_t done = 0; done < count;) {
            if (at_ == block_.size() && Peek() < 0) Damaged("cut short");
            const size_t n = std::min(count - done, block_.size() - at_);
            std::memcpy(out + done, block_.data() + at_, n);
            at_ += n;
            done += n;
        }
    }
    // Skips white space and comments (from '#' to the line's end).
    void SkipSpace() {
        for (int c = Peek(); c >= 0; c = Peek()) {
            if (c == '#') {
                while (c >= 0 && c != '\n' && c != '\r') c = Next();
            } else if (std::isspace(c) != 0) {
                Next();
            } else {
                return;
            }
        }
    }
    // A decimal number after white space; P1's bits may stand without space between them.
    unsigned long Number(const char* what, bool one_digit = false) {
        SkipSpace();
        int c = Peek();
        if (c < '0' || c > '9') Damaged(std::string("no ") + what);
        unsigned long value = 0;
        while (c >= '0' && c <= '9') {
            Next();
            value = value * 10 + unsigned(c - '0');
            if (value > 0xFFFFFFFFul) Damaged(std::string(what) + " too large");
            if (one_digit) break;
            c = Peek();
        }
        return value;
    }
    // A word after white space; of a longer one only its start is kept.
    std::string Word() {
        SkipSpace();
        std::string word;
        for (int c = Peek(); c >= 0 && std::isspace(c) == 0; c = Peek()) {
            Next();
            if (word.size() < kLongestWord) word += char(c);
        }
        return word;
    }
    std::string RestOfLine() {
        std::string line;
        for (int c = Next(); c >= 0 && c != '\n'; c = Next()) line += char(c);
        return line;
    }

private:
    ByteSource& source_;
    uint64_t offset_ = 0;
    std::vector<uint8_t> block_;
    size_t at_ = 0;
};

struct PnmLayout {
    char kind = '6';             // the digit after 'P'
    int depth = 3;               // samples a pixel
    unsigned long maxval = 255;  // the largest sample
    bool bits = false;           // P1 and P4: 1 is black
    bool text = false;           // P1-P3
    bool alpha = false;          // the last sample of each pixel
};

int SideOf(unsigned long value, const char* what) {
    if (value == 0 || value > 0x7FFFFFFFul)
        Damaged(std::string("a ") + what + " of " + std::to_string(value));
    return static_cast<int>(value);
}

class PnmReader : public PictureReader {
public:
    PnmReader(std::unique_ptr<ByteSource> bytes, RgbColour background)
        : bytes_(std::move(bytes)), input_(*bytes_), background_(background) {
        header_.file_bytes = bytes_->Size();
        if (input_.Next() != 'P') Damaged("no signature");
        layout_.kind = char(input_.Next());
        if (layout_.kind == '7') {
            ReadPamHeader();
        } else {
            if (layout_.kind < '1' || layout_.kind > '6') Damaged("an unknown kind");
            header_.width = SideOf(input_.Number("width"), "width");
            header_.height = SideOf(input_.Number("height"), "height");
            layout_.bits = layout_.kind == '1' || layout_.kind == '4';
            layout_.text = layout_.kind <= '3';
            layout_.depth = layout_.kind == '3' || layout_.kind == '6' ? 3 : 1;
            layout_.maxval = layout_.bits ? 1 : input_.Number("largest value");
            // One white space byte ends the header of the binary kinds.
            if (!layout_.text && std::isspace(input_.Next()) == 0) Damaged("no data");
        }
        if (layout_.maxval == 0 || layout_.maxval > 65535) {
            Damaged("a largest value of " + std::to_string(layout_.maxval));
        }
        // The binary kinds' data must fill the picture: a short file is refused before decoding.
        if (!layout_.text) {
            const uint64_t needed = RowBytes() * uint64_t(header_.height);
            if (needed > header_.file_bytes) Damaged("cut short");
        } else {
            // Each sample of the text kinds takes a digit, and but for P1's a space after it.
            const uint64_t bytes_a_pixel = layout_.bits ? 1 : 2 * uint64_t(layout_.depth);
            CheckClaimPaidFor("PNM", uint64_t(header_.width), uint64_t(header_.height),
                              header_.file_bytes / bytes_a_pixel + 1, 1);
        }
        header_.decoder_bytes = RowDecoderBytes(header_.width, 0);
        header_.has_alpha = layout_.alpha;
    }

    const SourceHeader& Header() const override { return header_; }

    void DecodeRows(DecodedRowSink& sink, const ColourConverter*,
                    std::vector<std::string>*) override {
        const int width = header_.width;
        sink.Start(width, header_.height, PixelFormat::Rgb24, {});
        std::vector<uint8_t> stored(RowBytes());
        std::vector<unsigned> samples(size_t(width) * layout_.depth);
        std::vector<uint8_t> rgba(size_t(width) * 4);
        for (int y = 0; y < header_.height; ++y) {
            ReadRowSamples(stored, samples);
            uint8_t* out = layout_.alpha ? rgba.data() : sink.RowBuffer(y);
            const int colours = layout_.depth - (layout_.alpha ? 1 : 0);
            for (int x = 0; x < width; ++x) {
                const unsigned* s = &samples[size_t(x) * layout_.depth];
                uint8_t* pixel = out + size_t(x) * (layout_.alpha ? 4 : 3);
                for (int c = 0; c < 3; ++c) pixel[c] = Level(s[colours == 3 ? c : 0]);
                if (layout_.alpha) pixel[3] = Level(s[colours]);
            }
            HandRow(sink, y, out, width, layout_.alpha, background_);
        }
    }

private:
    void ReadPamHeader() {
        if (std::isspace(input_.Next()) == 0) Damaged("no header");
        unsigned long width = 0, height = 0, depth = 0, maxval = 0;
        std::string type;
        for (;;) {
            const std::string key = input_.Word();
            if (key.empty()) Damaged("no ENDHDR");
            if (key[0] == '#') {
                input_.RestOfLine();
            } else if (key == "ENDHDR") {
                input_.RestOfLine();
                break;
            } else if (key == "WIDTH") {
                width = input_.Number("width");
            } else if (key == "HEIGHT") {
                height = input_.Number("height");
            } else if (key == "DEPTH") {
                depth = input_.Number("depth");
            } else if (key == "MAXVAL") {
                maxval = input_.Number("largest value");
            } else if (key == "TUPLTYPE") {
                type = input_.Word();
                input_.RestOfLine();
            } else {
                Damaged("an unknown header line " + key + (key.size() < kLongestWord ? "" : "..."));
            }
        }
        header_.width = SideOf(width, "width");
        header_.height = SideOf(height, "height");
        if (depth < 1 || depth > 4) Damaged("a depth of " + std::to_string(depth));
        layout_.depth = int(depth);
        layout_.maxval = maxval;
        // Two and four samples are a colour with alpha whatever the type says; a type with
        // _ALPHA says it for the rest.
        layout_.alpha = depth == 2 || depth == 4 || type.find("_ALPHA") != std::string::npos;
        if (layout_.alpha && depth == 1) layout_.alpha = false;
        if (depth == 3 && layout_.alpha) Damaged("grey and alpha in three samples");
        // BLACKANDWHITE: 1 is white, as in any other PAM.
    }

    uint64_t RowBytes() const {
        if (layout_.bits) return (uint64_t(header_.width) + 7) / 8;
        return uint64_t(header_.width) * layout_.depth * (layout_.maxval > 255 ? 2 : 1);
    }

    void ReadRowSamples(std::vector<uint8_t>& stored, std::vector<unsigned>& samples) {
        const size_t count = samples.size();
        if (layout_.text) {
            for (size_t i = 0; i < count; ++i) {
                const unsigned long value = input_.Number("sample", layout_.bits);
                samples[i] = layout_.bits ? (value != 0 ? 0u : 1u) : unsigned(value);
            }
            return;
        }
        input_.Read(stored.data(), stored.size());
        if (layout_.bits) {
            for (size_t i = 0; i < count; ++i)
                samples[i] = (stored[i / 8] >> (7 - i % 8)) & 1 ? 0 : 1;
        } else if (layout_.maxval > 255) {
            for (size_t i = 0; i < count; ++i)
                samples[i] = unsigned(stored[2 * i]) << 8 | stored[2 * i + 1];
        } else {
            for (size_t i = 0; i < count; ++i) samples[i] = stored[i];
        }
    }

    // A sample scaled from 0..maxval to 0..255, rounded; values past maxval are taken as it.
    uint8_t Level(unsigned sample) const {
        const auto maxval = unsigned(layout_.maxval);
        if (maxval == 255) return uint8_t(std::min(sample, 255u));
        return uint8_t((std::min(sample, maxval) * 255u + maxval / 2) / maxval);
    }

    std::unique_ptr<ByteSource> bytes_;
    PnmInput input_;
    RgbColour background_;
    SourceHeader header_;
    PnmLayout layout_;
};

}  // namespace

std::unique_ptr<PictureReader> OpenPnmReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits&) {
    return std::make_unique<PnmReader>(std::move(bytes), background);
}

}  // namespace kestrova
