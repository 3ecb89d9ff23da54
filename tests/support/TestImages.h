#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/Bitmap.h"
#include "picture/DecodedRowSink.h"

namespace kestrova::testing {

// The shared JPEG samples.
std::string SamplePath(const std::string& name);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The first `size` bytes of `bytes`: a file cut short.
inline std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Keeps the rows a reader hands on, and how many are done.
class KeptRows : public DecodedRowSink {
public:
    void Start(int width, int height, PixelFormat, const std::vector<PaletteEntry>&) override {
        picture.Reset(width, height, PixelFormat::Rgb24);
    }
    uint8_t* RowBuffer(int y) override { return picture.Row(y); }
    void RowsDone(int end) override { rows_done = end; }
    Bitmap picture;
    int rows_done = 0;
};

// A 24-bit picture from a pixel function.
template <typename F>
Bitmap MakeRgb(int width, int height, F colour_of) {
    Bitmap bitmap;
    bitmap.Reset(width, height, PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto rgb = colour_of(x, y);
            uint8_t* p = bitmap.Row(y) + 3 * x;
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
        }
    }
    return bitmap;
}

// Encodes a picture with the program's encoder, for inputs made at test time.
std::vector<uint8_t> EncodeForTest(const Bitmap& picture, int quality = 95,
                                   bool progressive = false);

// Decodes a stream with the program's decoder.
Bitmap DecodeForTest(const std::vector<uint8_t>& stream);

// The peak signal-to-noise ratio of two pictures of one size, over every sample; 99 when equal.
double Psnr(const Bitmap& a, const Bitmap& b);

// A real little stream (32 x 32, the program's encoder) whose frame header is changed to claim
// width x height: how memory bombs look.
std::vector<uint8_t> StreamClaimingFrame(int width, int height, bool progressive);

// An APP1 EXIF payload crafted against upright marking: IFD0 holds orientation 6 twice, and
// the Exif IFD starts inside IFD0, so that its pixel width's value is IFD0's first orientation
// entry. Writing the new width there would destroy that entry while the other still says 6.
std::vector<uint8_t> ExifWithOverlappingIfds();

// The quantisation table entries of a stream, in the order of its DQT segments (empty when it
// has none); the first is the luminance table's first entry, which tells the quality: at
// quality q the standard table's 16 becomes (16 * s + 50) / 100 for the library's scale s.
std::vector<int> QuantisationEntries(const std::vector<uint8_t>& stream);

// The marker codes of a stream in order, up to the first scan's data (SOS included) and then
// the markers between scans and EOI.
std::vector<int> MarkersOf(const std::vector<uint8_t>& stream);

// The message of the KestrovaError an action raises, or "(no error)".
template <typename F>
std::string ErrorOf(F action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

// A fresh temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace kestrova::testing
