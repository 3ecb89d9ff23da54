#pragma once

// Pictures in the other formats, made in the tests by the formats' own libraries.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::testing {

// 8-bit RGBA, rows top to bottom.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // 4 a pixel
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// `upright` as stored for an EXIF orientation of 6 (turned a quarter clockwise to be seen).
RgbaPicture StoredForOrientation6(const RgbaPicture& upright);
// 120 x 80 as seen, stored turned a quarter with EXIF orientation 6 in an eXIf chunk (as phones
// write it): smooth shading and a red block at the top left as seen.
std::vector<uint8_t> MakeTurnedPng();

enum class PngKind { Rgb8, Rgba8, Rgb16, Palette, Grey, GreyAlpha, Interlaced };
// With an iCCP chunk for `icc` and an eXIf chunk for `exif` (a TIFF structure) when given.
std::vector<uint8_t> MakePng(const RgbaPicture& picture, PngKind kind,
                             const std::vector<uint8_t>& icc = {},
                             const std::vector<uint8_t>& exif = {});
std::vector<uint8_t> MakeWebp(const RgbaPicture& picture, bool lossless);
// An animation on a canvas `side` pixels square whose one frame, at its top left, is
// `frame_picture` (lossless).
std::vector<uint8_t> MakeAnimatedWebp(int side, const RgbaPicture& frame_picture = {
                                                    1, 1, {200, 100, 50, 255}});
// HEVC or AV1 coded, with `exif` (a TIFF structure) when given; empty when the library has no
// such encoder.
// With `thumbnail`, a thumbnail of 32 pixels on its longer side as item 2.
std::vector<uint8_t> MakeHeif(const RgbaPicture& picture, bool av1, int orientation,
                              const std::vector<uint8_t>& exif = {}, bool thumbnail = false);
struct TiffKind {
    bool cmyk = false;        // the colours as CMYK (C = 255 - R and so on, no black)
    bool alpha = false;       // RGB with the picture's alpha as an unassociated extra sample
    bool associated = false;  // with `alpha`: associated, the colours stored premultiplied
    bool sixteen_bits = false;
    bool float32 = false;  // floating-point samples: the levels / 255, times `float_scale`
    float float_scale = 1.0f;
    bool whole32 = false;           // 32-bit whole-number samples: the levels times 0x01010101
    std::vector<uint8_t> icc = {};  // an embedded profile, when given
    bool big_endian = false;        // as `tiffcp -B` writes it
    bool one_strip = false;         // one strip of the whole picture, not strips of 8 rows
    bool tiled = false;             // tiles of 16 x 16, not strips
    bool grey = false;              // one sample of grey: the green of each pixel
    bool signed16 = false;          // signed 16-bit samples: the levels times 257, less 32768
    int orientation = 1;
};
// LZW compressed.
std::vector<uint8_t> MakeTiff(const RgbaPicture& picture, const TiffKind& kind = {});
// One page for each picture, in order.
std::vector<uint8_t> MakeTiffPages(const std::vector<RgbaPicture>& pages,
                                   const TiffKind& kind = {});

// A HEIF grid of `tiles_across` x `tiles_down` tiles, each `heif` (as MakeHeif makes it,
// without orientation), laid out as a canvas of `canvas_width` x `canvas_height`, while the grid
// item declares `declared_width` x `declared_height`; empty when `heif` is.
// With `crop` above 0, the grid is cropped to `crop` x `crop` pixels at its top left.
std::vector<uint8_t> MakeHeifGrid(const std::vector<uint8_t>& heif, int canvas_width,
                                  int canvas_height, int declared_width, int declared_height,
                                  int crop = 0, int tiles_across = 1, int tiles_down = 1);

// `heif` made by MakeHeif turned (orientation 5 to 8) with its primary picture's size ('ispe')
// the stored size, as it should be. libheif 1.15 declares the size as seen, which its own
// reading, taking no turn listed before the size into account, undoes; with the size right it
// reports the stored size but decodes the turned picture.
std::vector<uint8_t> WithStoredSizeDeclared(std::vector<uint8_t> heif);
// `heif` with its reference of `type` (such as "cdsc", from the EXIF to the picture) given item
// `extra` as a further target, listed first, as iPhones write from iOS 18 on; the items stored
// after the reference moved to match. Empty when there is no such reference.
std::vector<uint8_t> WithExtraReferenceTarget(std::vector<uint8_t> heif, const char* type,
                                              uint64_t extra);

// RGB in tiles of 16 x 16, uncompressed, as `tiffcp -t` writes them.
std::vector<uint8_t> MakeTiledTiff(const RgbaPicture& picture);

// `png` with a chunk of `type` and `data` put before its end.
std::vector<uint8_t> WithPngChunk(const std::vector<uint8_t>& png, const char* type,
                                  const std::vector<uint8_t>& data);

}  // namespace kestrova::testing

namespace kestrova::testing {

struct GifKind {
    bool interlaced = false;
    bool animated = false;  // a second frame, of the picture's colours turned about
    // Where the frame stands on a screen that much larger; the rest of the screen is clear.
    int left = 0;
    int top = 0;
};
// The picture's colours as its palette (at most 255 of them: empty otherwise); pixels with alpha
// below 128 take the transparent index.
std::vector<uint8_t> MakeGif(const RgbaPicture& picture, const GifKind& kind = {});

struct BmpKind {
    int bits = 24;     // 1, 4 or 8 take the picture's colours as their palette (empty when they do
                       // not fit); 16 is 5-5-5
    bool rle = false;  // RLE4 or RLE8 for 4 and 8 bits
    bool top_down = false;
    bool alpha = false;  // 32 bits with an alpha mask in a version 5 header
};
// Written by the test, as BMP has no encoder library of its own.
std::vector<uint8_t> MakeBmp(const RgbaPicture& picture, const BmpKind& kind = {});
// An RLE8 BMP of `width` x `height` with a palette of red and green and `runs` as its data.
std::vector<uint8_t> RunLengthBmp(int width, int height, const std::vector<uint8_t>& runs);

struct PnmKind {
    char kind = '6';     // P1 to P7: 1 and 4 take a level below 128 as black, 2 and 5 green's
    int maxval = 255;    // 256 and more store two bytes a sample in the binary kinds
    bool alpha = false;  // P7: RGB_ALPHA (or GRAYSCALE_ALPHA with `grey`)
    bool grey = false;   // P7: green's level alone
};
// Written by the test, with a comment in its header.
std::vector<uint8_t> MakePnm(const RgbaPicture& picture, const PnmKind& kind = {});

struct JxlKind {
    bool lossless = false;
    bool alpha = false;
    bool grey = false;      // one channel of grey: the green of each pixel
    bool animated = false;  // a second frame after the picture
    int orientation = 1;
    std::vector<uint8_t> exif = {};  // a TIFF structure, in an Exif box before the picture
    // Brotli-compressed ('brob') Exif boxes of zeros, each this large when inflated.
    int inflating_boxes = 0;
    size_t inflated_box_bytes = 0;
    // CMYK with this profile: cyan, magenta and yellow ink of 255 less red, green and blue, and
    // `black_ink` a pixel in an extra channel of black (lossless).
    std::vector<uint8_t> cmyk_profile = {};
    std::vector<uint8_t> black_ink = {};
};
// Empty when the encoder refuses.
std::vector<uint8_t> MakeJxl(const RgbaPicture& picture, const JxlKind& kind = {});

}  // namespace kestrova::testing
