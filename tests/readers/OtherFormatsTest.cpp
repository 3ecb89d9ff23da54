// kestrova-batch's other formats: pictures made by the formats' own libraries are converted to
// JPEG at half size, upright, with transparent parts on the background and the pixels close to
// the source resized alike.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "conversion/ImageConversion.h"
#include "conversion/resample/Resampler.h"
#include "jpeg/JpegMarkers.h"
#include "jpeg/JpegMetadata.h"
#include "picture/ExifBlock.h"
#include "readers/FormatReaders.h"
#include "readers/PictureFormats.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CountedBytes.h"
#include "tests/support/MadePictures.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

// 96 x 64, smooth shading, a red block at the top left; with `transparent`, the right quarter
// fully transparent (its colour black).
RgbaPicture Upright(bool transparent) {
    RgbaPicture picture{96, 64, {}};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const bool red = x < 24 && y < 16;
            const bool clear = transparent && x >= 72;
            const uint8_t r = red ? 230 : uint8_t(40 + x), g = red ? 20 : uint8_t(60 + 2 * y),
                          b = red ? 20 : uint8_t(200 - x);
            picture.pixels.insert(picture.pixels.end(),
                                  {clear ? uint8_t(0) : r, clear ? uint8_t(0) : g,
                                   clear ? uint8_t(0) : b, clear ? uint8_t(0) : uint8_t(255)});
        }
    }
    return picture;
}

// `picture` with few enough colours for a palette: levels in steps of 16.
RgbaPicture FewColours(RgbaPicture picture) {
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        if (i % 4 != 3) picture.pixels[i] = uint8_t(picture.pixels[i] & 0xF0);
    }
    return picture;
}

// The picture as it must come out: on white, reduced to half by the area average.
Bitmap Expected(const RgbaPicture& picture) {
    Bitmap whole = MakeRgb(picture.width, picture.height, [&](int x, int y) {
        const uint8_t* p = picture.At(x, y);
        const auto on_white = [&](int c) {
            return uint8_t((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
        };
        return std::array<uint8_t, 3>{on_white(0), on_white(1), on_white(2)};
    });
    Bitmap half;
    half.Reset(picture.width / 2, picture.height / 2, PixelFormat::Rgb24);
    ResampleWhole(whole, half);
    return half;
}

// Other formats read, at `percent` of the source's size with the proportions kept.
ConversionOptions ReadingOtherFormats(const char* percent) {
    ConversionOptions options;
    options.size = SizeOptions{SizeMode::Percent, true, percent, ""};
    options.other_formats = true;
    return options;
}

TEST(OtherFormats, MadePicturesComeOutUprightOnWhiteAndClose) {
    const struct Case {
        const char* what;
        SourceFormat format;
        std::vector<uint8_t> (*make)(const RgbaPicture&);
        bool transparent;
        bool stored_turned;  // the file holds the picture turned, and says how to turn it back
    } cases[] = {
        {"PNG with transparency", SourceFormat::Png,
         [](const RgbaPicture& p) { return MakePng(p, PngKind::Rgba8); }, true, false},
        {"16-bit PNG", SourceFormat::Png,
         [](const RgbaPicture& p) { return MakePng(p, PngKind::Rgb16); }, false, false},
        {"palette PNG", SourceFormat::Png,
         [](const RgbaPicture& p) { return MakePng(p, PngKind::Palette); }, false, false},
        {"interlaced PNG", SourceFormat::Png,
         [](const RgbaPicture& p) { return MakePng(p, PngKind::Interlaced); }, false, false},
        {"lossy WebP", SourceFormat::WebP, [](const RgbaPicture& p) { return MakeWebp(p, false); },
         false, false},
        {"lossless WebP with transparency", SourceFormat::WebP,
         [](const RgbaPicture& p) { return MakeWebp(p, true); }, true, false},
        {"HEIC stored turned", SourceFormat::Heif,
         [](const RgbaPicture& p) { return MakeHeif(p, false, 6); }, false, true},
        {"AVIF", SourceFormat::Heif, [](const RgbaPicture& p) { return MakeHeif(p, true, 1); },
         false, false},
        {"TIFF with an orientation tag", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.orientation = 6}); }, false, true},
        // Read in one band of all its rows, which the conversion takes a few at a time.
        {"TIFF in one strip", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.one_strip = true}); }, false, false},
        {"16-bit TIFF", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.sixteen_bits = true}); }, false, false},
        {"CMYK TIFF", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.cmyk = true}); }, false, false},
        // The library's RGBA interface refuses it ("Sorry, can not handle image").
        {"16-bit CMYK TIFF", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.cmyk = true, .sixteen_bits = true}); },
         false, false},
        {"TIFF with transparency", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.alpha = true}); }, true, false},
        {"big-endian TIFF", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.big_endian = true}); }, false, false},
        {"32-bit floating-point TIFF", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.float32 = true}); }, false, false},
        {"floating-point TIFF with transparency", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.alpha = true, .float32 = true}); }, true,
         false},
        {"tiled floating-point TIFF", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.float32 = true, .tiled = true}); }, false,
         false},
        {"32-bit whole-number TIFF", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.whole32 = true}); }, false, false},
        // Shifted into the unsigned range: negative samples were read as large ones.
        {"signed 16-bit TIFF", SourceFormat::Tiff,
         [](const RgbaPicture& p) { return MakeTiff(p, {.signed16 = true}); }, false, false},
        {"GIF with transparency", SourceFormat::Gif,
         [](const RgbaPicture& p) { return MakeGif(p); }, true, false},
        {"BMP", SourceFormat::Bmp, [](const RgbaPicture& p) { return MakeBmp(p); }, false, false},
        {"BMP with alpha", SourceFormat::Bmp,
         [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 32, .alpha = true}); }, true, false},
        {"PPM", SourceFormat::Pnm, [](const RgbaPicture& p) { return MakePnm(p); }, false, false},
        {"PAM with transparency", SourceFormat::Pnm,
         [](const RgbaPicture& p) { return MakePnm(p, {.kind = '7', .alpha = true}); }, true,
         false},
        {"JPEG XL", SourceFormat::JpegXl, [](const RgbaPicture& p) { return MakeJxl(p); }, false,
         false},
        {"lossless JPEG XL with transparency", SourceFormat::JpegXl,
         [](const RgbaPicture& p) { return MakeJxl(p, {.lossless = true, .alpha = true}); }, true,
         false},
        {"JPEG XL stored turned", SourceFormat::JpegXl,
         [](const RgbaPicture& p) { return MakeJxl(p, {.orientation = 6}); }, false, true},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RgbaPicture upright = Upright(c.transparent);
        const bool palette = std::string(c.what) == "palette PNG" || c.format == SourceFormat::Gif;
        const RgbaPicture source = palette ? FewColours(upright) : upright;
        const std::vector<uint8_t> file =
            c.make(c.stored_turned ? StoredForOrientation6(source) : source);
        if (file.empty()) {
            ADD_FAILURE() << "the library has no encoder for it";
            continue;
        }
        ASSERT_EQ(DetectSourceFormat(file.data(), file.size()), c.format);
        const std::string input = folder.File("picture");
        WriteBytes(input, file);

        ConversionWorkspace workspace;
        ConversionOptions options = ReadingOtherFormats("50");
        options.auto_rotate = true;
        options.explain_errors = true;
        options.report_damage = true;
        options.change_quality = true;
        options.encoder = {95, false, ChromaSampling::S444};
        const std::string output = folder.File("out.jpg");
        FileConversionResult result;
        ASSERT_EQ(ErrorOf([&] {
                      result =
                          ConvertFile(workspace, input, OutputLocation::OfPath(output), options);
                  }),
                  "(no error)");
        const Bitmap out = DecodeForTest(ReadBytes(output));
        ASSERT_EQ(out.Width(), 48);
        ASSERT_EQ(out.Height(), 32);
        // Upright: the red block at the top left.
        EXPECT_GT(out.Row(2)[3 * 2], 180);
        EXPECT_LT(out.Row(2)[3 * 2 + 1], 80);
        if (c.transparent) {
            for (int c2 = 0; c2 < 3; ++c2) EXPECT_GE(out.Row(16)[3 * 44 + c2], 250);
        }
        EXPECT_GE(Psnr(out, Expected(source)), 30.0);
        EXPECT_EQ(result.source_width, c.stored_turned && c.format == SourceFormat::Tiff ? 64 : 96);
    }
}

// The lossless layouts of the formats our own code reads, and GIF's: every pixel as stored, on
// an odd-sized picture of `colours` colours (rows that end mid-byte and padded), with alpha in
// four steps where the layout keeps it.
TEST(OtherFormats, LosslessLayoutsGiveEveryPixelAsStored) {
    enum Look { kColour, kGrey, kBlackWhite };
    const struct Case {
        const char* what;
        std::vector<uint8_t> (*make)(const RgbaPicture&);
        int colours;
        Look look;
        bool alpha = false;   // kept as it is
        bool on_off = false;  // below half clear, the rest opaque (GIF)
        int tolerance = 0;    // levels a sample may be off by (16-bit BMP keeps 5 bits)
    } cases[] = {
        {"1-bit BMP", [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 1}); }, 2, kColour},
        {"4-bit BMP", [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 4}); }, 16, kColour},
        {"RLE4 BMP", [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 4, .rle = true}); }, 16,
         kColour},
        {"8-bit BMP", [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 8}); }, 200, kColour},
        {"RLE8 BMP", [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 8, .rle = true}); }, 200,
         kColour},
        {"top-down 8-bit BMP",
         [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 8, .top_down = true}); }, 200,
         kColour},
        {"16-bit BMP", [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 16}); }, 200, kColour,
         false, false, 8},
        {"24-bit BMP", [](const RgbaPicture& p) { return MakeBmp(p); }, 200, kColour},
        {"top-down 24-bit BMP", [](const RgbaPicture& p) { return MakeBmp(p, {.top_down = true}); },
         200, kColour},
        {"32-bit BMP", [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 32}); }, 200, kColour},
        {"32-bit BMP with alpha",
         [](const RgbaPicture& p) { return MakeBmp(p, {.bits = 32, .alpha = true}); }, 200, kColour,
         true, false, 1},
        {"P1", [](const RgbaPicture& p) { return MakePnm(p, {.kind = '1'}); }, 200, kBlackWhite},
        {"P2", [](const RgbaPicture& p) { return MakePnm(p, {.kind = '2'}); }, 200, kGrey},
        {"P3 of largest value 1000",
         [](const RgbaPicture& p) { return MakePnm(p, {.kind = '3', .maxval = 1000}); }, 200,
         kColour},
        {"P4", [](const RgbaPicture& p) { return MakePnm(p, {.kind = '4'}); }, 200, kBlackWhite},
        {"P5", [](const RgbaPicture& p) { return MakePnm(p, {.kind = '5'}); }, 200, kGrey},
        {"P6", [](const RgbaPicture& p) { return MakePnm(p); }, 200, kColour},
        {"P6 of 16 bits", [](const RgbaPicture& p) { return MakePnm(p, {.maxval = 65535}); }, 200,
         kColour},
        {"P7 RGB_ALPHA",
         [](const RgbaPicture& p) { return MakePnm(p, {.kind = '7', .alpha = true}); }, 200,
         kColour, true, false, 1},
        {"P7 GRAYSCALE_ALPHA of 16 bits",
         [](const RgbaPicture& p) {
             return MakePnm(p, {.kind = '7', .maxval = 65535, .alpha = true, .grey = true});
         },
         200, kGrey, true, false, 1},
        {"lossless grey JPEG XL with alpha",
         [](const RgbaPicture& p) {
             return MakeJxl(p, {.lossless = true, .alpha = true, .grey = true});
         },
         200, kGrey, true, false, 1},
        {"float TIFF with associated alpha",
         [](const RgbaPicture& p) {
             return MakeTiff(p, {.alpha = true, .associated = true, .float32 = true});
         },
         200, kColour, true, false, 1},
        {"GIF", [](const RgbaPicture& p) { return MakeGif(p); }, 200, kColour, false, true},
        {"interlaced GIF", [](const RgbaPicture& p) { return MakeGif(p, {.interlaced = true}); },
         200, kColour, false, true},
    };
    const RgbColour background{10, 20, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbaPicture picture{37, 23, {}};
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const int i = (x + 3 * y) % c.colours;
                const bool keeps_alpha = c.alpha || c.on_off;
                picture.pixels.insert(
                    picture.pixels.end(),
                    {uint8_t(i * 37), uint8_t(255 - i * 53 % 256), uint8_t(i * 91 % 256),
                     uint8_t(keeps_alpha ? (x * 7 + y) % 4 * 85 : 255)});
            }
        }
        const std::vector<uint8_t> file = c.make(picture);
        const SourceFormat format = DetectSourceFormat(file.data(), file.size());
        const auto open = format == SourceFormat::Bmp      ? OpenBmpReader
                          : format == SourceFormat::Pnm    ? OpenPnmReader
                          : format == SourceFormat::JpegXl ? OpenJxlReader
                                                           : OpenGifReader;
        KeptRows rows;
        const auto reader = format == SourceFormat::Tiff
                                ? OpenTiffPage(BytesInMemory(file), background, 1, ReaderLimits{})
                                : open(BytesInMemory(file), background, ReaderLimits{});
        reader->DecodeRows(rows, nullptr, nullptr);
        ASSERT_EQ(rows.rows_done, picture.height);
        ASSERT_EQ(rows.picture.Width(), picture.width);
        int worst = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* p = picture.At(x, y);
                uint8_t colour[3] = {p[0], p[1], p[2]};
                if (c.look != kColour) {
                    const uint8_t level = c.look == kGrey ? p[1] : p[1] < 128 ? 0 : 255;
                    colour[0] = colour[1] = colour[2] = level;
                }
                const int alpha = c.on_off ? (p[3] < 128 ? 0 : 255) : c.alpha ? p[3] : 255;
                for (int k = 0; k < 3; ++k) {
                    const int expected =
                        (colour[k] * alpha + background[k] * (255 - alpha) + 127) / 255;
                    worst = std::max(worst, std::abs(rows.picture.Row(y)[3 * x + k] - expected));
                }
            }
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

// Run-length coded rows are stored bottom first and may skip rows and columns: each comes out in
// its place with the skipped pixels clear, decoded a row at a time, so that a picture is never
// made whole in memory (a file claiming 60000 x 60000 took 14 GB).
TEST(OtherFormats, RunLengthBmpRowsAreDecodedWhereTheyStand) {
    // The bottom row: two green, then a move 1 right and 2 up, one red, and the end.
    // Stored top row first (a negative height), as some writers do, the same runs go down.
    const std::vector<uint8_t> runs = {2, 1, 0, 2, 1, 2, 1, 0, 0, 1};
    for (const int height : {4, -4}) {
        const auto reader =
            OpenBmpReader(BytesInMemory(RunLengthBmp(5, height, runs)), {0, 0, 255});
        KeptRows rows;
        reader->DecodeRows(rows, nullptr, nullptr);
        ASSERT_EQ(rows.rows_done, 4);
        std::vector<std::string> seen;
        for (int y = 0; y < 4; ++y) {
            std::string line;
            for (int x = 0; x < 5; ++x) {
                const uint8_t* p = rows.picture.Row(y) + 3 * x;
                line += p[0] == 255 ? 'r' : p[1] == 255 ? 'g' : p[2] == 255 ? '.' : '?';
            }
            seen.push_back(line);
        }
        EXPECT_EQ(seen, height > 0
                            ? (std::vector<std::string>{".....", "...r.", ".....", "gg..."})
                            : (std::vector<std::string>{"gg...", ".....", "...r.", "....."}));
    }

    // Runs enough to fill it, each of 255 pixels.
    std::vector<uint8_t> fill;
    for (uint64_t i = 0; i < uint64_t{60000} * 60000 / 255 + 1; ++i)
        fill.insert(fill.end(), {255, 1});
    const SourceHeader huge =
        OpenBmpReader(BytesInMemory(RunLengthBmp(60000, 60000, fill)), {0, 0, 0})->Header();
    EXPECT_LT(huge.decoder_bytes, uint64_t{128} << 20);  // not the 14 GB of the picture whole
}

// A DIB as the clipboard holds it, without the file header, is a BMP whose data follows its
// header, bit fields and palette.
TEST(OtherFormats, ADibWithoutFileHeaderReads) {
    RgbaPicture picture{12, 8, {}};
    for (int i = 0; i < 12 * 8; ++i) {
        picture.pixels.insert(picture.pixels.end(),
                              {uint8_t(i % 3 * 120), uint8_t(i % 4 * 80), 40, 255});
    }
    for (const BmpKind kind : {BmpKind{}, BmpKind{.bits = 8}, BmpKind{.bits = 16}}) {
        SCOPED_TRACE(kind.bits);
        const std::vector<uint8_t> bmp = MakeBmp(picture, kind);
        ASSERT_FALSE(bmp.empty());
        const std::vector<uint8_t> dib(bmp.begin() + 14, bmp.end());
        EXPECT_EQ(DetectSourceFormat(dib.data(), dib.size()), SourceFormat::Bmp);
        KeptRows whole, bare;
        OpenBmpReader(BytesInMemory(bmp), {0, 0, 0})->DecodeRows(whole, nullptr, nullptr);
        OpenBmpReader(BytesInMemory(dib), {0, 0, 0})->DecodeRows(bare, nullptr, nullptr);
        ASSERT_EQ(bare.rows_done, picture.height);
        EXPECT_EQ(Psnr(bare.picture, whole.picture), 99.0);
    }
}

// A grey picture handed on as RGB takes its grey profile, as a grey JPEG does, where the
// profile was ignored with a warning (PNG, TIFF and JPEG XL alike).
TEST(OtherFormats, GreyPicturesTakeTheirGreyProfiles) {
    const std::vector<uint8_t> grey = LinearGrey();
    RgbaPicture flat{16, 16, {}};
    for (int i = 0; i < 16 * 16; ++i) flat.pixels.insert(flat.pixels.end(), {100, 100, 100, 255});
    const uint8_t level = 100;
    const std::array<uint8_t, 3> expected = LcmsSrgb(grey, TYPE_GRAY_8, &level);
    TemporaryFolder folder;
    TiffKind grey_tiff;
    grey_tiff.grey = true;
    grey_tiff.icc = grey;
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"grey.png", MakePng(flat, PngKind::Grey, grey)},
        {"grey.tif", MakeTiff(flat, grey_tiff)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteBytes(folder.File(name), bytes);
        ConversionWorkspace workspace;
        const FileConversionResult result =
            ConvertFile(workspace, folder.File(name), OutputLocation::OfPath(folder.File("o.jpg")),
                        ReadingOtherFormats("100"));
        EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
        const Bitmap out = DecodeForTest(ReadBytes(folder.File("o.jpg")));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.Row(8)[3 * 8 + k], expected[k], 2);
    }
}

// An APNG's animation control before its picture: the first frame is converted, with the note
// that GIF, WebP and JPEG XL animations give.
TEST(OtherFormats, AnApngGivesItsFirstFrameWithANote) {
    RgbaPicture picture{8, 8, std::vector<uint8_t>(8 * 8 * 4, 200)};
    const std::vector<uint8_t> png = MakePng(picture, PngKind::Rgb8);
    const std::vector<uint8_t> with = WithPngChunk(png, "acTL", {0, 0, 0, 2, 0, 0, 0, 0});
    // The chunk (8 bytes of data, 20 in all) moved from before IEND to after IHDR.
    const size_t chunk = with.size() - 12 - 20, after_header = 8 + 25;
    std::vector<uint8_t> apng(with.begin(), with.begin() + after_header);
    apng.insert(apng.end(), with.begin() + chunk, with.begin() + chunk + 20);
    apng.insert(apng.end(), with.begin() + after_header, with.begin() + chunk);
    apng.insert(apng.end(), with.end() - 12, with.end());
    const auto reader = OpenPngReader(BytesInMemory(apng), {0, 0, 0});
    EXPECT_EQ(reader->Header().notes,
              std::vector<std::string>{"an animation: only its first frame was converted"});
    EXPECT_TRUE(OpenPngReader(BytesInMemory(png), {0, 0, 0})->Header().notes.empty());
}

// A GIF's first frame stands where the file puts it on its screen, and the rest of the screen
// shows the background; an animation's first frame is converted, with a note.
TEST(OtherFormats, AGifFrameStandsOnItsScreen) {
    RgbaPicture square{8, 8, {}};
    for (int i = 0; i < 64; ++i) square.pixels.insert(square.pixels.end(), {200, 0, 0, 255});
    const std::vector<uint8_t> gif = MakeGif(square, {.animated = true, .left = 4, .top = 2});
    const auto reader = OpenGifReader(BytesInMemory(gif), RgbColour{0, 0, 255});
    EXPECT_EQ(reader->Header().width, 12);
    EXPECT_EQ(reader->Header().height, 10);
    EXPECT_EQ(reader->Header().notes,
              std::vector<std::string>{"an animation: only its first frame was converted"});
    KeptRows rows;
    reader->DecodeRows(rows, nullptr, nullptr);
    const auto pixel = [&](int x, int y) {
        const uint8_t* p = rows.picture.Row(y) + 3 * x;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(3, 5), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(pixel(4, 2), (std::vector<int>{200, 0, 0}));
    EXPECT_EQ(pixel(11, 9), (std::vector<int>{200, 0, 0}));
    EXPECT_EQ(pixel(5, 1), (std::vector<int>{0, 0, 255}));
}

// Takes decoded rows and forgets them.
class DroppedRows : public DecodedRowSink {
public:
    void Start(int width, int, PixelFormat, const std::vector<PaletteEntry>&) override {
        row_.resize(size_t(width) * 3);
    }
    uint8_t* RowBuffer(int) override { return row_.data(); }
    void RowsDone(int end) override { rows_done = end; }
    int rows_done = 0;

private:
    std::vector<uint8_t> row_;
};

// A TIFF of one compressed strip is decoded once, not once for each band of rows the
// conversion takes: the file's bytes are read about once.
TEST(OtherFormats, ATiffInOneStripIsReadOnce) {
    RgbaPicture tall{600, 2000, {}};
    for (int i = 0; i < tall.width * tall.height; ++i)
        tall.pixels.insert(tall.pixels.end(), {uint8_t(i * 7), uint8_t(i / 600), 90, 255});
    const std::vector<uint8_t> tiff = MakeTiff(tall, {.one_strip = true});
    CountedBytes::Counts read;
    const auto reader = OpenTiffReader(std::make_unique<CountedBytes>(tiff, read), {255, 255, 255});
    DroppedRows rows;
    reader->DecodeRows(rows, nullptr, nullptr);
    EXPECT_EQ(rows.rows_done, 2000);
    EXPECT_LT(read.bytes, 2 * tiff.size());
}

// Takes decoded rows and forgets them, after asking for them at `eighths` of the size.
class ReducedRows : public DroppedRows {
public:
    explicit ReducedRows(int eighths) : eighths_(eighths) {}
    int ShrinkOnLoadEighths(int, int) override { return eighths_; }
    void Start(int width, int height, PixelFormat format,
               const std::vector<PaletteEntry>& palette) override {
        started = {width, height};
        DroppedRows::Start(width, height, format, palette);
    }
    std::pair<int, int> started;

private:
    int eighths_;
};

// Under --fast a WebP is decoded at a reduced size by the library, which scales while it
// decodes, and the result stays close to the exact conversion's.
TEST(OtherFormats, AWebpIsDecodedAtAReducedSizeWhenAsked) {
    const RgbaPicture picture = Upright(false);
    const std::vector<uint8_t> webp = MakeWebp(picture, false);
    ReducedRows quarter(2);
    OpenWebpReader(BytesInMemory(webp), {255, 255, 255})->DecodeRows(quarter, nullptr, nullptr);
    EXPECT_EQ(quarter.started, std::make_pair(24, 16));
    EXPECT_EQ(quarter.rows_done, 16);

    TemporaryFolder folder;
    WriteBytes(folder.File("in.webp"), webp);
    Bitmap outputs[2];
    for (const bool fast : {false, true}) {
        ConversionWorkspace workspace;
        ConversionOptions options = ReadingOtherFormats("25");
        options.shrink_on_load = fast;
        options.filter = ResampleFilter::Lanczos3;
        options.change_quality = true;
        options.encoder = {95, false, ChromaSampling::S444};
        ConvertFile(workspace, folder.File("in.webp"),
                    OutputLocation::OfPath(folder.File("out.jpg")), options);
        outputs[fast] = DecodeForTest(ReadBytes(folder.File("out.jpg")));
    }
    ASSERT_EQ(outputs[1].Width(), 24);
    EXPECT_GE(Psnr(outputs[0], outputs[1]), 30.0);
}

// A CMYK TIFF or JPEG XL with its profile comes out as lcms2 renders its inks (as a CMYK JPEG
// does), the JPEG XL's black channel with them; a TIFF whose floating-point samples pass 1 is
// clipped, with a warning that is no damage.
TEST(OtherFormats, CmykThroughItsProfileAndFloatsPastOne) {
    TemporaryFolder folder;
    const RgbaPicture picture = Upright(false);
    const std::vector<uint8_t> ink = InkCmyk();
    // Black ink rising from none at the left to full at the right.
    std::vector<uint8_t> black;
    for (int i = 0; i < picture.width * picture.height; ++i) {
        black.push_back(uint8_t(i % picture.width * 255 / (picture.width - 1)));
    }
    WriteBytes(folder.File("cmyk.tif"), MakeTiff(picture, {.cmyk = true, .icc = ink}));
    WriteBytes(folder.File("cmyk.jxl"),
               MakeJxl(picture, {.cmyk_profile = ink, .black_ink = black}));
    WriteBytes(folder.File("bright.tif"), MakeTiff(picture, {.float32 = true, .float_scale = 2}));
    const auto convert = [&](const char* name, FileConversionResult& result) {
        ConversionWorkspace workspace;
        ConversionOptions options = ReadingOtherFormats("100");
        options.change_quality = true;
        options.encoder = {100, false, ChromaSampling::S444};
        options.explain_errors = true;
        options.report_damage = true;
        options.strict = true;
        const std::string error = ErrorOf([&] {
            result = ConvertFile(workspace, folder.File(name),
                                 OutputLocation::OfPath(folder.File("out.jpg")), options);
        });
        EXPECT_EQ(error, "(no error)") << name;
        return DecodeForTest(ReadBytes(folder.File("out.jpg")));
    };
    FileConversionResult result;
    for (const auto& [name, with_black] : {std::pair{"cmyk.tif", false}, {"cmyk.jxl", true}}) {
        SCOPED_TRACE(name);
        const Bitmap cmyk = convert(name, result);
        EXPECT_TRUE(result.warnings.empty());
        // One transform for every pixel: making one a pixel took minutes.
        std::vector<uint8_t> inks;
        for (size_t i = 0; i < picture.pixels.size(); i += 4) {
            const uint8_t* p = &picture.pixels[i];
            inks.insert(inks.end(), {uint8_t(255 - p[0]), uint8_t(255 - p[1]), uint8_t(255 - p[2]),
                                     with_black ? black[i / 4] : uint8_t(0)});
        }
        const std::vector<uint8_t> srgb =
            LcmsSrgbPixels(ink, TYPE_CMYK_8, inks.data(), inks.size() / 4);
        const Bitmap rendered = MakeRgb(picture.width, picture.height, [&](int x, int y) {
            const uint8_t* p = &srgb[(size_t(y) * picture.width + x) * 3];
            return std::array<uint8_t, 3>{p[0], p[1], p[2]};
        });
        EXPECT_GE(Psnr(cmyk, rendered), 40.0);
    }

    const Bitmap bright = convert("bright.tif", result);
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"samples outside the range 0 to 1 were clipped to it"});
    EXPECT_GE(bright.Row(40)[3 * 50 + 1], std::min(255, 2 * picture.At(50, 40)[1]) - 3);
}

// A grey PNG: its level in all three channels.
TEST(OtherFormats, GreyPngBecomesGreyRgb) {
    TemporaryFolder folder;
    const RgbaPicture picture = Upright(false);
    WriteBytes(folder.File("grey"), MakePng(picture, PngKind::Grey));
    ConversionWorkspace workspace;
    ConversionOptions options = ReadingOtherFormats("100");
    options.change_quality = true;
    options.encoder = {95, false, ChromaSampling::S444};
    ConvertFile(workspace, folder.File("grey"), OutputLocation::OfPath(folder.File("out.jpg")),
                options);
    const Bitmap out = DecodeForTest(ReadBytes(folder.File("out.jpg")));
    const uint8_t* p = out.Row(40) + 3 * 50;
    EXPECT_NEAR(p[0], picture.At(50, 40)[1], 3);
    EXPECT_NEAR(p[1], p[0], 2);
    EXPECT_NEAR(p[2], p[0], 2);
}

// A PNG's embedded profile: its colours become sRGB as a JPEG's would (lcms2's result), or
// with --keep-metadata the profile stays with the untouched pixels, and its eXIf is kept.
TEST(OtherFormats, PngProfileAndExifGoWhereAJpegsWould) {
    TemporaryFolder folder;
    RgbaPicture flat{16, 16, {}};
    for (int i = 0; i < 16 * 16; ++i) flat.pixels.insert(flat.pixels.end(), {200, 60, 40, 255});
    // Big-endian TIFF with one entry: orientation 1.
    const std::vector<uint8_t> exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
                                       3,   0,   0, 0,  1, 0, 1, 0, 0, 0, 0,    0,    0};
    const std::vector<uint8_t> profile = DisplayP3();
    WriteBytes(folder.File("p3.png"), MakePng(flat, PngKind::Rgb8, profile, exif));
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "converted");
        ConversionWorkspace workspace;
        ConversionOptions options = ReadingOtherFormats("50");
        options.change_quality = true;
        options.encoder = {100, false, ChromaSampling::S444};
        options.keep_metadata = keep ? kMetadataAll : 0u;
        const FileConversionResult result =
            ConvertFile(workspace, folder.File("p3.png"),
                        OutputLocation::OfPath(folder.File("out.jpg")), options);
        EXPECT_TRUE(result.warnings.empty());
        const std::vector<uint8_t> out = ReadBytes(folder.File("out.jpg"));
        const Bitmap decoded = DecodeForTest(out);
        const uint8_t* p = decoded.Row(4) + 3 * 4;
        const uint8_t source[3] = {200, 60, 40};
        const std::array<uint8_t, 3> expected =
            keep ? std::array<uint8_t, 3>{200, 60, 40} : LcmsSrgb(profile, TYPE_RGB_8, source);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], expected[c], 2) << "channel " << c;
        const std::string text(out.begin(), out.end());
        EXPECT_EQ(text.find("ICC_PROFILE") != std::string::npos, keep);
        EXPECT_EQ(text.find(std::string("Exif\0\0MM", 8)) != std::string::npos, keep);
    }
}

// A HEIC or JPEG XL stored turned, whose EXIF still says so (as phones write it): the library
// turns it, so the EXIF orientation must not turn it again, and the kept EXIF says 1.
// Also in the shapes Debian's libheif misreads: the EXIF's reference naming a thumbnail before
// the picture (iPhones from iOS 18 on; refused as "Metadata not correctly assigned to image"),
// and the picture's size declared as stored, listed after its turn (decoded turned but reported
// as stored).
TEST(OtherFormats, ExifOfPicturesTheLibraryTurnsIsKeptMarkedUpright) {
    TemporaryFolder folder;
    // Big-endian TIFF with one entry: orientation 6.
    const std::vector<uint8_t> exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
                                       3,   0,   0, 0,  1, 0, 6, 0, 0, 0, 0,    0,    0};
    const RgbaPicture stored = StoredForOrientation6(Upright(false));
    const std::vector<uint8_t> heic = MakeHeif(stored, false, 6, exif, true);
    ASSERT_FALSE(heic.empty());
    WriteBytes(folder.File("phone.heic"), heic);
    WriteBytes(folder.File("ios18.heic"), WithExtraReferenceTarget(heic, "cdsc", 2));
    WriteBytes(folder.File("size-stored.heic"), WithStoredSizeDeclared(heic));
    const std::vector<uint8_t> avif = MakeHeif(stored, true, 6, exif);
    ASSERT_FALSE(avif.empty());
    WriteBytes(folder.File("size-stored.avif"), WithStoredSizeDeclared(avif));
    WriteBytes(folder.File("turned.jxl"), MakeJxl(stored, {.orientation = 6, .exif = exif}));
    for (const char* name :
         {"phone.heic", "ios18.heic", "size-stored.heic", "size-stored.avif", "turned.jxl"}) {
        SCOPED_TRACE(name);
        ConversionWorkspace workspace;
        ConversionOptions options = ReadingOtherFormats("50");
        options.auto_rotate = true;
        options.keep_metadata = kMetadataAll;
        const FileConversionResult result = ConvertFile(
            workspace, folder.File(name), OutputLocation::OfPath(folder.File("out.jpg")), options);
        EXPECT_EQ(result.width, 48);
        EXPECT_EQ(result.height, 32);
        const std::vector<uint8_t> out = ReadBytes(folder.File("out.jpg"));
        const Bitmap decoded = DecodeForTest(out);
        EXPECT_GT(decoded.Row(2)[3 * 2], 180);  // the red corner at the top left
        const PictureMetadata kept = MetadataOfStream(out, kMetadataExif);
        ASSERT_EQ(kept.blocks.size(), 1u);
        EXPECT_EQ(ExifOrientation(kept.blocks[0].bytes), 1);
    }
}

std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// Files in none of the formats, and damaged ones, fail with words, and no file is written.
TEST(OtherFormats, UnreadableAndDamagedFilesFailWithWords) {
    TemporaryFolder folder;
    std::vector<uint8_t> png = MakePng(Upright(false), PngKind::Rgba8);
    png.resize(png.size() / 2);
    std::vector<uint8_t> tiff = MakeTiff(Upright(false));
    tiff.resize(200);
    const std::vector<uint8_t> gif = MakeGif(FewColours(Upright(false)));
    const struct {
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {{'%', 'P', 'D', 'F', '-', '1'},
         "not a picture kestrova-batch reads (starts with 0x25 0x50)"},
        {{'P', 'f', '\n', '2', ' ', '2', '\n', '-', '1', '\n'},
         "a PFM file of floating-point samples, which kestrova-batch does not read"},
        {{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "damaged GIF file: No screen descriptor detected"},
        {Cut(gif, gif.size() - 100), "damaged GIF file: Failed to read from given file"},
        {Cut(MakeBmp(Upright(false)), 3000), "damaged BMP file: cut short"},
        {Patched(MakeBmp(Upright(false)), 28, 7), "damaged BMP file: 7 bits a pixel"},
        {Cut(MakePnm(Upright(false)), 3000), "damaged PNM file: cut short"},
        {{'P', '6', ' ', '2', ' ', '2', ' ', '7', '0', '0', '0', '0', '\n'},
         "damaged PNM file: a largest value of 70000"},
        {{'P', '2', ' ', '2', ' ', '2', ' ', '9', ' ', '1', ' ', 'x'},
         "damaged PNM file: no sample"},
        {Cut(MakeJxl(Upright(false)), 100), "damaged JPEG XL file"},
        {png, "file cut short"},
        {{'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '}, ""},
        {tiff, ""},
    };
    for (const auto& c : cases) {
        WriteBytes(folder.File("in"), c.bytes);
        ConversionWorkspace workspace;
        ConversionOptions options = ReadingOtherFormats("50");
        const std::string error = ErrorOf([&] {
            ConvertFile(workspace, folder.File("in"),
                        OutputLocation::OfPath(folder.File("out.jpg")), options);
        });
        EXPECT_NE(error, "(no error)");
        if (!c.message.empty()) {
            EXPECT_EQ(error, c.message);
        }
        EXPECT_FALSE(std::filesystem::exists(folder.File("out.jpg"))) << error;
    }
}

// libtiff reads past a damaged strip and says so only to its error handler: the damage is the
// file's warning, and --strict fails it.
TEST(OtherFormats, DamagedTiffDataIsAWarningAndFailsUnderStrict) {
    TemporaryFolder folder;
    std::vector<uint8_t> tiff = MakeTiff(Upright(false));
    // The strips lie between the header and the directory written last.
    std::fill(tiff.begin() + tiff.size() * 3 / 10, tiff.begin() + tiff.size() * 6 / 10, 0xFF);
    WriteBytes(folder.File("damaged.tif"), tiff);
    for (const bool strict : {false, true}) {
        std::filesystem::remove(folder.File("out.jpg"));
        ConversionWorkspace workspace;
        ConversionOptions options = ReadingOtherFormats("50");
        options.explain_errors = true;
        options.report_damage = true;
        options.strict = strict;
        FileConversionResult result;
        const std::string error = ErrorOf([&] {
            result = ConvertFile(workspace, folder.File("damaged.tif"),
                                 OutputLocation::OfPath(folder.File("out.jpg")), options);
        });
        if (strict) {
            EXPECT_EQ(error.rfind("damaged file: ", 0), 0u) << error;
            EXPECT_FALSE(std::filesystem::exists(folder.File("out.jpg")));
        } else {
            EXPECT_EQ(error, "(no error)");
            ASSERT_EQ(result.warnings.size(), 1u);
            EXPECT_FALSE(result.warnings[0].empty());
        }
    }
}

// Files the libraries read only when asked the right way: an uncompressed tiled TIFF (libtiff
// reads its tiles from a map of the file), and a PNG whose text chunk does not inflate (text is
// never read, so it is no warning either).
TEST(OtherFormats, TiledTiffAndPngWithBrokenTextConvert) {
    TemporaryFolder folder;
    const RgbaPicture picture = Upright(false);
    const std::vector<uint8_t> broken_text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0, 1, 2, 3};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"tiled.tif", MakeTiledTiff(picture)},
        {"text.png", WithPngChunk(MakePng(picture, PngKind::Rgb8), "zTXt", broken_text)},
    };
    for (const auto& c : cases) {
        WriteBytes(folder.File(c.name), c.bytes);
        ConversionWorkspace workspace;
        ConversionOptions options = ReadingOtherFormats("50");
        options.explain_errors = true;
        options.report_damage = true;
        FileConversionResult result;
        const std::string error = ErrorOf([&] {
            result = ConvertFile(workspace, folder.File(c.name),
                                 OutputLocation::OfPath(folder.File("out.jpg")), options);
        });
        ASSERT_EQ(error, "(no error)") << c.name;
        EXPECT_TRUE(result.warnings.empty()) << c.name << ": " << result.warnings.front();
        EXPECT_GT(Psnr(DecodeForTest(ReadBytes(folder.File("out.jpg"))), Expected(picture)), 30)
            << c.name;
    }
}

// Every format stops at the side a JPEG file can have, before anything is decoded; a target
// without pixels, and a PNG whose data cannot fill its picture, are refused from the header too.
TEST(OtherFormats, SizesAreCheckedBeforeDecoding) {
    TemporaryFolder folder;
    RgbaPicture wide{65501, 1, std::vector<uint8_t>(65501 * 4, 255)};
    WriteBytes(folder.File("wide.png"), MakePng(wide, PngKind::Rgb8));
    RgbaPicture strip{20000, 2, std::vector<uint8_t>(20000 * 2 * 4, 255)};
    WriteBytes(folder.File("strip.png"), MakePng(strip, PngKind::Interlaced));
    // Cut short: what is left cannot inflate to the picture it declares.
    RgbaPicture large{2000, 2000, std::vector<uint8_t>(2000 * 2000 * 4, 128)};
    std::vector<uint8_t> cut = MakePng(large, PngKind::Interlaced);
    cut.resize(1500);
    WriteBytes(folder.File("cut.png"), cut);
    const struct {
        const char* name;
        const char* width;
        std::string message;
    } cases[] = {
        {"wide.png", "100", "PNG picture of 65501 x 1 pixels: no JPEG file can hold it"},
        {"strip.png", "100", "the new size 100 x 0 has no pixels"},
        {"cut.png", "100", "damaged PNG file: its data cannot fill 2000 x 2000 pixels"},
    };
    for (const auto& c : cases) {
        ConversionWorkspace workspace;
        ConversionOptions options;
        options.size = SizeOptions{SizeMode::Pixels, true, c.width, ""};
        options.other_formats = true;
        options.empty_output_fails = true;
        const std::string error = ErrorOf([&] {
            ConvertFile(workspace, folder.File(c.name),
                        OutputLocation::OfPath(folder.File("out.jpg")), options);
        });
        EXPECT_EQ(error, c.message);
        // Nothing was decoded: the ring of source rows was never given a size.
        EXPECT_EQ(workspace.source_rows.Width(), 0) << c.name;
    }
}

// Little-endian bytes of a value, `size` of them.
void Put(std::vector<uint8_t>& out, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A grey TIFF of one strip, `width` x `height`, with `samples` samples of 16 bits a pixel.
std::vector<uint8_t> ManySamplesTiff(int width, int height, int samples) {
    const uint64_t strip = uint64_t(width) * height * samples * 2;
    const int entries = 11;
    const uint64_t extra_at = 8 + 2 + 12 * entries + 4;
    const uint64_t strip_at = extra_at + 2 * uint64_t(samples - 1);
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    Put(out, 8, 4);
    Put(out, entries, 2);
    const uint64_t fields[entries][4] = {{256, 4, 1, uint64_t(width)},
                                         {257, 4, 1, uint64_t(height)},
                                         {258, 3, 1, 16},
                                         {259, 3, 1, 1},
                                         {262, 3, 1, 1},
                                         {273, 4, 1, strip_at},
                                         {277, 3, 1, uint64_t(samples)},
                                         {278, 4, 1, uint64_t(height)},
                                         {279, 4, 1, strip},
                                         {284, 3, 1, 1},
                                         {338, 3, uint64_t(samples - 1), extra_at}};
    for (const auto& field : fields) {
        Put(out, field[0], 2);
        Put(out, field[1], 2);
        Put(out, field[2], 4);
        Put(out, field[3], 4);
    }
    Put(out, 0, 4);
    out.resize(out.size() + 2 * size_t(samples - 1) + strip, 0);
    return out;
}

// The memory check is told what each library will hold: both canvases of an animation, and
// libtiff's strip of however many samples a pixel.
TEST(OtherFormats, ReadersCountWhatTheirLibrariesHold) {
    const auto header_of = [](auto open, std::vector<uint8_t> bytes) {
        return open(BytesInMemory(std::move(bytes)), RgbColour{255, 255, 255}, ReaderLimits{})
            ->Header();
    };
    const SourceHeader animation = header_of(OpenWebpReader, MakeAnimatedWebp(16384));
    EXPECT_EQ(animation.width, 16384);
    EXPECT_GE(animation.decoder_bytes, 2 * uint64_t{16384} * 16384 * 4);

    // libtiff reads an uncompressed strip a row at a time (it chops such strips): at least a
    // row of every sample is held.
    const SourceHeader samples = header_of(OpenTiffReader, ManySamplesTiff(64, 16, 600));
    EXPECT_GE(samples.decoder_bytes, uint64_t{64} * 600 * 2);
    // A strip of that many samples is bounded as a picture decoded whole is.
    ReaderLimits limits;
    limits.max_pixels = 10000;
    try {
        OpenTiffReader(BytesInMemory(ManySamplesTiff(64, 16, 600)), {255, 255, 255}, limits);
        ADD_FAILURE() << "a strip larger than the limit was taken";
    } catch (const KestrovaError& error) {
        EXPECT_STREQ(error.what(),
                     "a TIFF picture of 64 x 16 pixels of 600 samples is larger "
                     "than --max-pixels allows (10000 pixels)");
    }
}

// A HEIF grid whose canvas is larger than the picture it declares is damaged, and refused before
// the canvas is allocated (it took 2.4 GB); one that keeps to its word converts, counted at its
// canvas's size.
// A codec codes whole blocks: a picture whose sides are not multiples of them is decoded larger,
// then cropped, and converts (451 x 461 coded by HEVC at 456 x 464 was refused as larger than it
// declares, as was every HEIC at most sizes).
TEST(OtherFormats, HeifPicturesOfAnySizeConvert) {
    for (const auto& [width, height] : {std::pair{451, 461}, {1001, 600}, {29, 100}}) {
        RgbaPicture picture{width, height, {}};
        for (int i = 0; i < width * height; ++i) {
            picture.pixels.insert(picture.pixels.end(), {uint8_t(i % width), 90, 200, 255});
        }
        for (const bool av1 : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) +
                         (av1 ? " AVIF" : " HEIC"));
            const std::vector<uint8_t> heif = MakeHeif(picture, av1, 1);
            if (heif.empty()) continue;  // no encoder for it here
            const auto reader = OpenHeifReader(BytesInMemory(heif), {255, 255, 255});
            EXPECT_EQ(reader->Header().width, width);
            KeptRows rows;
            reader->DecodeRows(rows, nullptr, nullptr);
            EXPECT_EQ(rows.rows_done, height);
        }
    }
}

// Files that are no damage of the usual kind say what they are: a BMP wrapping a JPEG (not "0
// bits a pixel"), a HEIF picture declared without pixels (not "Invalid floating point
// operation" from the size worked out later).
TEST(OtherFormats, OddFilesSayWhatTheyAre) {
    RgbaPicture small{4, 4, std::vector<uint8_t>(4 * 4 * 4, 100)};
    std::vector<uint8_t> wrapping = MakeBmp(small);
    wrapping[28] = 0, wrapping[29] = 0;  // no bits a pixel
    wrapping[30] = 4;                    // compression: a JPEG inside
    EXPECT_EQ(ErrorOf([&] {
                  OpenBmpReader(BytesInMemory(wrapping), {0, 0, 0});
              }),
              "BMP file that holds a JPEG picture: kestrova-batch does not read those");

    // Files of libheif's and the HEIF conformance suites, among the shared peer pictures: no
    // pixels, and kinds of HEIF the libheif here has no reader for (said where it reported a
    // missing item or an unknown brand).
    namespace fs = std::filesystem;
    const fs::path peers =
        fs::path(SamplePath("")).parent_path().parent_path().parent_path() / "peer-pictures";
    if (!fs::exists(peers)) GTEST_SKIP() << peers << " is not here";
    for (const auto& [name, message] : std::vector<std::pair<const char*, const char*>>{
             {"libheif/fuzzing__data__corpus__clusterfuzz-testcase-minimized-file-fuzzer-"
              "5120279175102464.heic",
              "damaged HEIF file: a picture of no pixels"},
             {"libheif/fuzzing__data__corpus__uncompressed_row_RGB.heic",
              "HEIF file of uncompressed samples, which this build's libheif does not read"},
             {"libheif/tests__data__lightning_mini.heif",
              "HEIF file in the compact form (a 'mini' box), which this build's libheif does "
              "not read"},
             {"heif-conformance/conformance_files__C026.heic",
              "HEIF picture sequence without a still picture, which this build's libheif does "
              "not read"},
         }) {
        const std::string error = ErrorOf([&, name = name] {
            OpenHeifReader(BytesInMemory(ReadBytes(peers / name)), {0, 0, 0});
        });
        EXPECT_EQ(error, message) << name;
    }
}

TEST(OtherFormats, AHeifGridLargerThanItDeclaresIsRefusedBeforeItsCanvas) {
    RgbaPicture tile{64, 64, std::vector<uint8_t>(64 * 64 * 4, 180)};
    std::vector<uint8_t> coded = MakeHeif(tile, false, 1);
    if (coded.empty()) coded = MakeHeif(tile, true, 1);
    if (coded.empty()) GTEST_SKIP() << "libheif has no encoder here";
    TemporaryFolder folder;
    WriteBytes(folder.File("lie.heic"), MakeHeifGrid(coded, 20000, 20000, 8, 12));
    WriteBytes(folder.File("kept.heic"), MakeHeifGrid(coded, 64, 64, 64, 64));
    const auto convert = [&](const char* name) {
        return RunInBoundedChild(
            [&] {
                ConversionWorkspace workspace;
                ConversionOptions options = ReadingOtherFormats("50");
                return ErrorOf([&] {
                    ConvertFile(workspace, folder.File(name),
                                OutputLocation::OfPath(folder.File("out.jpg")), options);
                });
            },
            256 << 20, 30);
    };
    EXPECT_EQ(convert("lie.heic"),
              "damaged HEIF file: it decodes to a larger picture than it declares");
    EXPECT_EQ(convert("kept.heic"), "(no error)");
    EXPECT_EQ(DecodeForTest(ReadBytes(folder.File("out.jpg"))).Width(), 32);
    // A grid of several tiles, as phones write every photo: 3 x 2 tiles of 64, each its own item.
    WriteBytes(folder.File("tiles.heic"), MakeHeifGrid(coded, 192, 128, 192, 128, 0, 3, 2));
    EXPECT_EQ(convert("tiles.heic"), "(no error)");
    const Bitmap tiled = DecodeForTest(ReadBytes(folder.File("out.jpg")));
    EXPECT_EQ(tiled.Width(), 96);
    EXPECT_EQ(tiled.Height(), 64);
    EXPECT_NEAR(tiled.Row(60)[3 * 90], 180, 6);  // the last tile's colour, as the first's

    // Cropped to 8 x 8, the picture is still decoded at its canvas's size first: that is what
    // the memory check is told.
    const SourceHeader cropped =
        OpenHeifReader(BytesInMemory(MakeHeifGrid(coded, 64, 64, 64, 64, 8)), {255, 255, 255})
            ->Header();
    EXPECT_EQ(cropped.width, 8);
    EXPECT_GE(cropped.decoder_bytes - RowDecoderBytes(8, 0), uint64_t{64} * 64 * 4);
}

}  // namespace
}  // namespace kestrova
