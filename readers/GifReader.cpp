// GIF through giflib: the first picture on the file's logical screen, its transparent colour and
// the screen around it on the background; an animation gives its first frame and a note. Rows of
// a non-interlaced frame go on as they are decoded; an interlaced one is decoded whole first (one
// byte a pixel), as its passes fill the rows in turn.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/KestrovaError.h"
#include "readers/ClaimCheck.h"
#include "readers/FormatReaders.h"

namespace kestrova {

namespace {

constexpr int kGraphicControlExtension = 0xF9;

// A code of LZW takes at least two bits and stands for at most 4096 pixels (the longest string
// its table can hold), so a byte of data fills at most this many pixels.
constexpr uint64_t kPixelsAByteFills = 4 * 4096;

// giflib reads through this from the file, as it asks: a few bytes at a time, so the file is
// read in blocks.
class GifInput {
public:
    explicit GifInput(ByteSource& source) : source_(source) {}
    // The byte of the last read when it asked for one byte alone, or -1.
    int LastSingleByte() const { return last_byte_; }
    size_t Read(uint8_t* out, size_t count) {
        size_t done = 0;
        while (done < count) {
            if (at_ == block_.size() && !Fill()) break;
            const size_t n = std::min(count - done, block_.size() - at_);
            std::memcpy(out + done, block_.data() + at_, n);
            at_ += n;
            done += n;
        }
        last_byte_ = count == 1 && done == 1 ? out[0] : -1;
        return done;
    }

private:
    bool Fill() {
        block_.resize(64 * 1024);
        const size_t got = source_.ReadAt(offset_, block_.data(), block_.size());
        offset_ += got;
        block_.resize(got);
        at_ = 0;
        return got > 0;
    }

    ByteSource& source_;
    uint64_t offset_ = 0;
    std::vector<uint8_t> block_;
    size_t at_ = 0;
    int last_byte_ = -1;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
    if (count <= 0) return 0;
    auto* input = static_cast<GifInput*>(gif->UserData);
    return static_cast<int>(input->Read(out, static_cast<size_t>(count)));
}

[[noreturn]] void RaiseGifError(int code) {
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM) throw KestrovaError(kOutOfSystemResources);
    const char* text = GifErrorString(code);
    throw KestrovaError(std::string("damaged GIF file") + (text != nullptr ? ": " : "") +
                        (text != nullptr ? text : ""));
}

// An open decoder, closed with it.
class GifFile {
public:
    explicit GifFile(ByteSource& source) : input_(source) {
        int error = 0;
        gif_ = DGifOpen(&input_, ReadBytes, &error);
        if (gif_ == nullptr) RaiseGifError(error);
    }
    ~GifFile() { DGifCloseFile(gif_, nullptr); }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;

    GifFileType* operator->() const { return gif_; }
    GifFileType* get() const { return gif_; }
    void Check(int status) const {
        if (status != GIF_OK) RaiseGifError(gif_->Error);
    }
    // A frame's description ends with its LZW code size, which giflib refuses past 8 only as
    // "Failed to read from given file".
    void CheckDescription(int status) const {
        if (status == GIF_OK) return;
        if (gif_->Error == D_GIF_ERR_READ_FAILED && input_.LastSingleByte() > 8) {
            throw KestrovaError("damaged GIF file: an LZW code size of " +
                                std::to_string(input_.LastSingleByte()) + " (at most 8)");
        }
        RaiseGifError(gif_->Error);
    }

private:
    GifInput input_;
    GifFileType* gif_ = nullptr;
};

// Where the first frame stands and how it is coloured.
struct FirstFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int transparent = -1;  // the colour index that shows the background, if any
    std::vector<GifColorType> colours;
};

// The part of a frame on a screen of `width` x `height`, in the frame's own columns and rows;
// empty when none of it is.
struct ShownPart {
    int first_x = 0, end_x = 0, first_y = 0, end_y = 0;

    ShownPart(const FirstFrame& frame, int width, int height)
        : first_x(std::max(0, -frame.left)),
          end_x(std::max(first_x, std::min(frame.width, width - frame.left))),
          first_y(std::max(0, -frame.top)),
          end_y(std::max(first_y, std::min(frame.height, height - frame.top))) {}
    int Width() const { return end_x - first_x; }
    int Height() const { return end_y - first_y; }
};

// Reads the records up to the first frame's pixels: its description and the graphic control
// extension before it. False when the file has no frame.
bool ReadToFirstFrame(GifFile& gif, FirstFrame& frame) {
    for (;;) {
        GifRecordType record;
        gif.Check(DGifGetRecordType(gif.get(), &record));
        if (record == TERMINATE_RECORD_TYPE) return false;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            gif.Check(DGifGetExtension(gif.get(), &code, &block));
            if (code == kGraphicControlExtension && block != nullptr && block[0] >= 4) {
                frame.transparent = (block[1] & 1) != 0 ? block[4] : -1;
            }
            while (block != nullptr) gif.Check(DGifGetExtensionNext(gif.get(), &block));
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        gif.CheckDescription(DGifGetImageDesc(gif.get()));
        const GifImageDesc& desc = gif->Image;
        frame.left = desc.Left;
        frame.top = desc.Top;
        frame.width = desc.Width;
        frame.height = desc.Height;
        frame.interlaced = desc.Interlace;
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr || map->Colors == nullptr) {
            throw KestrovaError("damaged GIF file: no colour table");
        }
        frame.colours.assign(map->Colors, map->Colors + map->ColorCount);
        return true;
    }
}

// Skips the pixels of the frame just described and counts the frames after it.
int CountLaterFrames(GifFile& gif) {
    GifByteType* block = nullptr;
    int code_size = 0;
    gif.Check(DGifGetCode(gif.get(), &code_size, &block));
    while (block != nullptr) gif.Check(DGifGetCodeNext(gif.get(), &block));
    int frames = 0;
    for (;;) {
        GifRecordType record;
        gif.Check(DGifGetRecordType(gif.get(), &record));
        if (record == TERMINATE_RECORD_TYPE) return frames;
        if (record == EXTENSION_RECORD_TYPE) {
            gif.Check(DGifGetExtension(gif.get(), &code_size, &block));
            while (block != nullptr) gif.Check(DGifGetExtensionNext(gif.get(), &block));
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            ++frames;
            gif.Check(DGifGetImageDesc(gif.get()));
            gif.Check(DGifGetCode(gif.get(), &code_size, &block));
            while (block != nullptr) gif.Check(DGifGetCodeNext(gif.get(), &block));
        }
    }
}

class GifReader : public PictureReader {
public:
    GifReader(std::unique_ptr<ByteSource> bytes, RgbColour background)
        : bytes_(std::move(bytes)), background_(background) {
        header_.file_bytes = bytes_->Size();
        GifFile gif(*bytes_);
        FirstFrame frame;
        if (!ReadToFirstFrame(gif, frame)) throw KestrovaError("damaged GIF file: no picture");
        // The screen the frame is put on; a file that gives none is as large as its frame.
        header_.width = gif->SWidth > 0 ? gif->SWidth : frame.left + frame.width;
        header_.height = gif->SHeight > 0 ? gif->SHeight : frame.top + frame.height;
        if (header_.width <= 0 || header_.height <= 0) {
            throw KestrovaError("damaged GIF file: a picture of no pixels");
        }
        // Both the screen and the frame must be filled from the file's bytes: the screen's rows
        // all go on, and every line of the frame is decoded, shown or not.
        CheckClaimPaidFor("GIF", uint64_t(header_.width), uint64_t(header_.height),
                          header_.file_bytes, kPixelsAByteFills);
        CheckClaimPaidFor("GIF", uint64_t(frame.width), uint64_t(frame.height), header_.file_bytes,
                          kPixelsAByteFills);
        header_.has_alpha = frame.transparent >= 0 || frame.left > 0 || frame.top > 0 ||
                            frame.left + frame.width < header_.width ||
                            frame.top + frame.height < header_.height;
        // An interlaced frame is held whole, but only the part of it on the screen.
        const ShownPart shown(frame, header_.width, header_.height);
        const uint64_t shown_pixels = uint64_t(shown.Width()) * uint64_t(shown.Height());
        header_.decoder_bytes = RowDecoderBytes(header_.width, frame.interlaced ? shown_pixels : 0);
        // An animation is told by a second frame: the rest of the file is read, not decoded.
        try {
            if (CountLaterFrames(gif) > 0) {
                header_.notes.push_back("an animation: only its first frame was converted");
            }
        } catch (const KestrovaError& error) {
            header_.warnings.push_back(std::string(error.what()) + " after its first frame");
        }
    }

    const SourceHeader& Header() const override { return header_; }

    void DecodeRows(DecodedRowSink& sink, const ColourConverter*,
                    std::vector<std::string>*) override {
        GifFile gif(*bytes_);
        FirstFrame frame;
        if (!ReadToFirstFrame(gif, frame)) throw KestrovaError("damaged GIF file: no picture");
        const int width = header_.width, height = header_.height;
        sink.Start(width, height, PixelFormat::Rgb24, {});
        std::vector<GifPixelType> indexes(size_t(std::max(frame.width, 1)));
        // A frame without pixels has no lines to read: the screen is all background.
        const bool empty_frame = frame.width <= 0 || frame.height <= 0;
        const ShownPart shown(frame, width, height);
        // An interlaced frame's shown part, held whole: its passes fill the rows in turn.
        std::vector<GifPixelType> whole;
        if (frame.interlaced && !empty_frame) {
            whole.resize(size_t(shown.Width()) * size_t(shown.Height()));
            static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int y = kStart[pass]; y < frame.height; y += kStep[pass]) {
                    gif.Check(DGifGetLine(gif.get(), indexes.data(), frame.width));
                    if (y < shown.first_y || y >= shown.end_y) continue;
                    std::copy(indexes.begin() + shown.first_x, indexes.begin() + shown.end_x,
                              whole.begin() + ptrdiff_t(y - shown.first_y) * shown.Width());
                }
            }
        }
        std::vector<uint8_t> row(size_t(width) * 4);
        for (int y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), uint8_t{0});
            const int frame_y = y - frame.top;
            // A frame wholly beside the screen shows nothing, and its lines need no reading.
            if (!empty_frame && shown.Width() > 0 && frame_y >= shown.first_y &&
                frame_y < shown.end_y) {
                const GifPixelType* line = nullptr;
                if (frame.interlaced) {
                    line = whole.data() + size_t(frame_y - shown.first_y) * size_t(shown.Width());
                } else {
                    gif.Check(DGifGetLine(gif.get(), indexes.data(), frame.width));
                    line = indexes.data() + shown.first_x;
                }
                for (int fx = shown.first_x; fx < shown.end_x; ++fx) {
                    const int index = line[fx - shown.first_x];
                    // An index past the colour table shows the background, as a clear one does.
                    if (index == frame.transparent || index >= int(frame.colours.size())) continue;
                    const GifColorType& colour = frame.colours[size_t(index)];
                    uint8_t* pixel = &row[size_t(fx + frame.left) * 4];
                    pixel[0] = colour.Red;
                    pixel[1] = colour.Green;
                    pixel[2] = colour.Blue;
                    pixel[3] = 255;
                }
            }
            HandRow(sink, y, row.data(), width, true, background_);
        }
    }

private:
    std::unique_ptr<ByteSource> bytes_;
    RgbColour background_;
    SourceHeader header_;
};

}  // namespace

std::unique_ptr<PictureReader> OpenGifReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits&) {
    return std::make_unique<GifReader>(std::move(bytes), background);
}

}  // namespace kestrova
