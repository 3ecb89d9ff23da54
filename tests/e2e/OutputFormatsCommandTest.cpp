// kestrova-batch writing WebP, AVIF and PNG: each output read back by the format's own library,
// at its size, upright, close to the JPEG path's pixels, with the metadata asked for; names,
// clashes and size limits follow the format.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "jpeg/TJPEGImage.h"
#include "picture/ExifBlock.h"
#include "readers/PictureFormats.h"
#include "tests/support/BatchProgram.h"
#include "tests/support/MadePictures.h"
#include "tests/support/TestImages.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

struct ReadBack {
    SourceFormat format = SourceFormat::Unknown;
    Bitmap picture;
    PictureMetadata metadata;
};

// An output as the readers see it: its format by its first bytes, its pixels and metadata.
ReadBack ReadOutput(const std::string& path, RgbColour background = {255, 255, 255}) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ReadBack back;
    back.format = DetectSourceFormat(bytes.data(), bytes.size());
    TJPEGImage image;
    const auto reader = OpenPictureReader({path, image, background, kMetadataAll, 1}, false);
    back.metadata = reader->Header().metadata;
    KeptRows rows;
    reader->DecodeRows(rows, nullptr, nullptr);
    back.picture = std::move(rows.picture);
    return back;
}

TEST(OutputFormatsCommand, EachFormatIsReadBackUprightAndCloseWithItsMetadata) {
    TemporaryFolder in, out;
    WriteBytes(in.File("turned.png"), MakeTurnedPng());
    CopySample("icc_adobe_444_100x100.jpg", in.File("tagged.jpg"));
    const auto convert = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"--width", "60", "--keep-metadata", "--target-folder",
                                              out.Path()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {in.File("turned.png"), in.File("tagged.jpg")});
        const ProcessResult result = Batch(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
    };
    convert({"--quality", "95", "--sampling", "444"});
    const ReadBack jpeg = ReadOutput(out.File("turned.jpg"));
    const struct {
        std::vector<std::string> options;
        const char* extension;
        SourceFormat format;
        std::string coding;  // the chunk or box of the coded picture
    } cases[] = {
        {{"--format", "webp"}, "webp", SourceFormat::WebP, "VP8 "},
        {{"--format", "webp", "--lossless"}, "webp", SourceFormat::WebP, "VP8L"},
        {{"--format", "avif"}, "avif", SourceFormat::Heif, "av01"},
        {{"--format", "png"}, "png", SourceFormat::Png, "IDAT"},
        {{"--format", "jxl"}, "jxl", SourceFormat::JpegXl, "jxlp"},
        {{"--format", "jxl", "--lossless"}, "jxl", SourceFormat::JpegXl, "jxlp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        convert(c.options);
        const ReadBack turned = ReadOutput(out.File(std::string("turned.") + c.extension));
        EXPECT_EQ(turned.format, c.format);
        const std::vector<uint8_t> coded =
            ReadBytes(out.File(std::string("turned.") + c.extension));
        const std::string coded_text(coded.begin(), coded.end());
        EXPECT_NE(coded_text.find(c.coding), std::string::npos);
        if (c.coding == "VP8L") {
            EXPECT_EQ(coded_text.find("VP8 "), std::string::npos);
        }
        ASSERT_EQ(turned.picture.Width(), 60);
        ASSERT_EQ(turned.picture.Height(), 40);
        // Upright: the red block at the top left; and close to what the JPEG path made.
        EXPECT_GT(turned.picture.Row(3)[3 * 3], 180);
        EXPECT_LT(turned.picture.Row(3)[3 * 3 + 1], 80);
        EXPECT_GE(Psnr(turned.picture, jpeg.picture), 30.0);
        // The kept EXIF says upright; the tagged JPEG's EXIF, profile and XMP are all there.
        const MetadataBlock* exif = turned.metadata.First(kMetadataExif);
        ASSERT_NE(exif, nullptr);
        EXPECT_EQ(ExifOrientation(exif->bytes), 1);
        const ReadBack tagged = ReadOutput(out.File(std::string("tagged.") + c.extension));
        EXPECT_NE(tagged.metadata.First(kMetadataExif), nullptr);
        // libjxl stores a profile it knows as its colour encoding (this one is sRGB's).
        if (c.format != SourceFormat::JpegXl) EXPECT_FALSE(tagged.metadata.IccProfile().empty());
        // XMP: the WebP and JPEG XL readers read it back; the others' readers leave it, so its
        // container is looked for (PNG's iTXt chunk, HEIF's item of XMP's type).
        if (c.format == SourceFormat::WebP || c.format == SourceFormat::JpegXl) {
            EXPECT_NE(tagged.metadata.First(kMetadataXmp), nullptr);
        } else {
            const std::vector<uint8_t> bytes =
                ReadBytes(out.File(std::string("tagged.") + c.extension));
            const std::string text(bytes.begin(), bytes.end());
            EXPECT_NE(text.find(c.format == SourceFormat::Png ? std::string("iTXtXML:com.adobe.xmp")
                                                              : std::string("application/rdf+xml")),
                      std::string::npos);
        }
    }
    // Without --keep-metadata nothing is carried.
    const ProcessResult bare = Batch({"--width", "60", "--format", "webp", "--target-folder",
                                      out.File("bare"), in.File("tagged.jpg")});
    ASSERT_EQ(bare.status, 0) << bare.err;
    const ReadBack plain = ReadOutput(out.File("bare/tagged.webp"));
    EXPECT_EQ(plain.metadata.First(kMetadataExif), nullptr);
    EXPECT_TRUE(plain.metadata.IccProfile().empty());
}

// Formats with transparency keep it (its colours resampled premultiplied, so a half-clear
// colour comes back as it was), unless --background is given; JPEG puts it on white.
TEST(OutputFormatsCommand, TransparencyIsKeptUnlessABackgroundIsAsked) {
    TemporaryFolder in, out;
    // 64 x 32: the left half opaque green-grey, the right half's left part half clear orange,
    // its right part clear.
    RgbaPicture picture{64, 32, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::array<uint8_t, 4> p = x < 32   ? std::array<uint8_t, 4>{90, 140, 100, 255}
                                             : x < 48 ? std::array<uint8_t, 4>{200, 100, 50, 128}
                                                      : std::array<uint8_t, 4>{0, 0, 0, 0};
            picture.pixels.insert(picture.pixels.end(), p.begin(), p.end());
        }
    }
    WriteBytes(in.File("clear.png"), MakePng(picture, PngKind::Rgba8));
    const RgbColour black{0, 0, 0};
    // PNG's colour type: alpha only where a pixel is not opaque, though the source has alpha.
    RgbaPicture opaque = picture;
    for (size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    WriteBytes(in.File("opaque.png"), MakePng(opaque, PngKind::Rgba8));
    ASSERT_EQ(Batch({"--width", "32", "--format", "png", "--target-folder", out.File("types"),
                     in.File("clear.png"), in.File("opaque.png")})
                  .status,
              0);
    EXPECT_EQ(ReadBytes(out.File("types/clear.png"))[25], 6);   // RGB with alpha
    EXPECT_EQ(ReadBytes(out.File("types/opaque.png"))[25], 2);  // RGB
    for (const char* format : {"png", "webp", "avif", "jxl"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> lossless = std::string(format) == "png"
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"--lossless"};
        std::vector<std::string> arguments = {
            "--width", "32", "--format", format, "--target-folder", out.File("kept")};
        arguments.insert(arguments.end(), lossless.begin(), lossless.end());
        arguments.push_back(in.File("clear.png"));
        ASSERT_EQ(Batch(arguments).status, 0);
        const Bitmap kept =
            ReadOutput(out.File(std::string("kept/clear.") + format), black).picture;
        const uint8_t* half = kept.Row(8) + 3 * 19;  // half clear orange, on black
        EXPECT_NEAR(half[0], 100, 4);
        EXPECT_NEAR(half[1], 50, 4);
        EXPECT_NEAR(half[2], 25, 4);
        const uint8_t* clear = kept.Row(8) + 3 * 30;
        EXPECT_LE(clear[0] + clear[1] + clear[2], 6);
        const uint8_t* opaque = kept.Row(8) + 3 * 4;
        EXPECT_NEAR(opaque[1], 140, 4);

        arguments = {"--background", "#ff0000", "--width",         "32",
                     "--format",     format,    "--target-folder", out.File("red")};
        arguments.insert(arguments.end(), lossless.begin(), lossless.end());
        arguments.push_back(in.File("clear.png"));
        ASSERT_EQ(Batch(arguments).status, 0);
        const Bitmap red = ReadOutput(out.File(std::string("red/clear.") + format), black).picture;
        EXPECT_GE(red.Row(8)[3 * 30], 250);
        EXPECT_LE(red.Row(8)[3 * 30 + 1], 5);
    }
    // A TIFF's alpha too, which libtiff gives premultiplied.
    WriteBytes(in.File("clear.tif"), MakeTiff(picture, {.alpha = true}));
    ASSERT_EQ(Batch({"--width", "32", "--format", "png", "--target-folder", out.File("tiff"),
                     in.File("clear.tif")})
                  .status,
              0);
    const Bitmap tiff = ReadOutput(out.File("tiff/clear.png"), black).picture;
    EXPECT_NEAR(tiff.Row(8)[3 * 19], 100, 4);
    EXPECT_LE(tiff.Row(8)[3 * 30] + tiff.Row(8)[3 * 30 + 1], 4);
}

// The output's name takes its format's extension, and the clash check, --suffix and
// --skip-existing go by that name.
TEST(OutputFormatsCommand, NamesAndClashesFollowTheFormat) {
    TemporaryFolder in, out;
    CopySample("baseline_420_227x149.jpg", in.File("photo.jpg"));
    WriteBytes(in.File("photo.PNG"), MakeTurnedPng());
    const ProcessResult clash = Batch({"--width", "20", "--format", "webp", "--target-folder",
                                       out.Path(), in.File("photo.jpg"), in.File("photo.PNG")});
    EXPECT_EQ(clash.status, 2);
    EXPECT_NE(clash.err.find("photo.webp"), std::string::npos) << clash.err;

    const ProcessResult named = Batch({"--width", "20", "--format", "avif", "--suffix", "-small",
                                       "--target-folder", out.Path(), in.File("photo.jpg")});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(fs::exists(out.File("photo-small.avif")));
    const auto written = fs::last_write_time(out.File("photo-small.avif"));
    const ProcessResult again =
        Batch({"--width", "20", "--format", "avif", "--suffix", "-small", "--skip-existing",
               "--target-folder", out.Path(), in.File("photo.jpg")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(fs::last_write_time(out.File("photo-small.avif")), written);
    EXPECT_FALSE(fs::exists(out.File("photo-small.jpg")));

    // An extension that names another kind of file gives way to the output's, known or not
    // (a TIFF-based slide scan, an APNG); a number after the dot is part of the name.
    WriteBytes(in.File("slide.svs"), MakeTurnedPng());
    WriteBytes(in.File("moving.apng"), MakeTurnedPng());
    WriteBytes(in.File("holiday.2024"), MakeTurnedPng());
    const ProcessResult renamed =
        Batch({"--width", "20", "--target-folder", out.File("renamed"), in.File("slide.svs"),
               in.File("moving.apng"), in.File("holiday.2024")});
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    for (const char* name : {"slide.jpg", "moving.jpg", "holiday.2024"}) {
        EXPECT_TRUE(fs::exists(out.File(std::string("renamed/") + name))) << name;
    }
    ASSERT_EQ(Batch({"--width", "20", "--format", "png", "--target-folder", out.File("png"),
                     in.File("slide.svs")})
                  .status,
              0);
    EXPECT_TRUE(fs::exists(out.File("png/slide.png")));

    // A format may be named by its extension too: jpg is what most people type.
    const ProcessResult jpg = Batch({"--width", "20", "--format", "jpg", "--target-folder",
                                     out.File("jpg"), in.File("photo.PNG")});
    ASSERT_EQ(jpg.status, 0) << jpg.err;
    EXPECT_EQ(MarkersOf(ReadBytes(out.File("jpg/photo.jpg"))).front(), 0xD8);
}

// --max-size holds for the lossy formats, is refused for lossless ones, and a picture larger
// than a format allows fails that file in words, leaving nothing.
TEST(OutputFormatsCommand, SizeLimitsAndLargestSides) {
    TemporaryFolder in, out;
    CopySample("baseline_420_227x149.jpg", in.File("photo.jpg"));
    for (const char* format : {"webp", "avif", "jxl"}) {
        SCOPED_TRACE(format);
        const ProcessResult limited =
            Batch({"--width", "200", "--format", format, "--max-size", "3000", "--target-folder",
                   out.Path(), in.File("photo.jpg")});
        ASSERT_EQ(limited.status, 0) << limited.err;
        const uint64_t bytes = fs::file_size(out.File(std::string("photo.") + format));
        EXPECT_LE(bytes, 3000u);
        EXPECT_GT(bytes, 1000u);  // the highest quality that fits, not the lowest
    }
    for (const std::vector<std::string>& lossless : {std::vector<std::string>{"--format", "png"},
                                                     {"--format", "webp", "--lossless"},
                                                     {"--format", "jxl", "--lossless"}}) {
        std::vector<std::string> arguments = {
            "--width",         "20",       "--max-size",        "3000",
            "--target-folder", out.Path(), in.File("photo.jpg")};
        arguments.insert(arguments.begin(), lossless.begin(), lossless.end());
        const ProcessResult refused = Batch(arguments);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("--max-size needs a lossy format"), std::string::npos)
            << refused.err;
    }
    const ProcessResult wide = Batch({"--width", "17000", "--height", "10", "--format", "webp",
                                      "--target-folder", out.File("wide"), in.File("photo.jpg")});
    EXPECT_EQ(wide.status, 1);
    EXPECT_NE(wide.err.find("the new size 17000 x 10 is larger than WebP allows (16383 pixels a "
                            "side)"),
              std::string::npos)
        << wide.err;
    EXPECT_FALSE(fs::exists(out.File("wide/photo.webp")));
    const ProcessResult wider =
        Batch({"--percent", "--percent-width", "500", "--percent-height", "100", "--format", "jxl",
               "--target-folder", out.File("wide"), SamplePath("strip_65500x8.jpg")});
    EXPECT_EQ(wider.status, 1);
    EXPECT_NE(wider.err.find("the new size 327500 x 8 is larger than JPEG XL allows (262144 "
                             "pixels a side)"),
              std::string::npos)
        << wider.err;
    // JPEG XL's efforts start at 1: 0 is refused before anything is read.
    const ProcessResult effort = Batch({"--width", "20", "--format", "webp,jxl", "--effort", "0",
                                        "--target-folder", out.Path(), in.File("photo.jpg")});
    EXPECT_EQ(effort.status, 2);
    EXPECT_NE(effort.err.find("--effort 0 is not one JPEG XL has: give 1 to 9"), std::string::npos)
        << effort.err;
    // Made whole, an output is bounded by --max-pixels, said with its size, where it ran out of
    // memory or took minutes; none lifts the limit.
    const ProcessResult large = Batch({"--width", "40000", "--format", "png", "--target-folder",
                                       out.File("large"), in.File("photo.jpg")});
    EXPECT_EQ(large.status, 1);
    EXPECT_NE(large.err.find("is larger than --max-pixels allows (268 megapixels)"),
              std::string::npos)
        << large.err;
    const ProcessResult lifted =
        Batch({"--width", "300", "--format", "png", "--max-pixels", "none", "--target-folder",
               out.File("lifted"), in.File("photo.jpg")});
    EXPECT_EQ(lifted.status, 0) << lifted.err;
    const ProcessResult lowered =
        Batch({"--width", "300", "--format", "png", "--max-pixels", "1000", "--target-folder",
               out.File("lowered"), in.File("photo.jpg")});
    EXPECT_EQ(lowered.status, 1);
    EXPECT_NE(lowered.err.find("is larger than --max-pixels allows (1000 pixels)"),
              std::string::npos)
        << lowered.err;
    EXPECT_EQ(Batch({"--max-pixels", "0", "--width", "3", in.File("photo.jpg")}).status, 2);
    // JPEG's own limit is said in the tool's words too; the window's behaviour keeps its
    // encoder's.
    const ProcessResult tall =
        Batch({"--height", "65000", "--target-folder", out.File("tall"), in.File("photo.jpg")});
    EXPECT_NE(tall.err.find("the new size 99027 x 65000 is larger than JPEG allows (65500 pixels a "
                            "side)"),
              std::string::npos)
        << tall.err;
    const ProcessResult tall_window =
        Batch({"--as-window", "--height", "65000", "--proportional", "--target-folder",
               out.File("tall"), in.File("photo.jpg")});
    EXPECT_NE(tall_window.err.find("JPEG error #41"), std::string::npos) << tall_window.err;
    const ProcessResult window =
        Batch({"--as-window", "--format", "png", "--width", "20", "--height", "20",
               "--target-folder", out.Path(), in.File("photo.jpg")});
    EXPECT_EQ(window.status, 2);
}

// A JPEG written to JPEG XL without loss at its own size, unturned and with its colours as
// stored keeps its coefficients: djxl gives back the very file, and the report says so. What
// changes the picture falls back to its pixels, the report saying why.
TEST(OutputFormatsCommand, JpegsKeptInJpegXlComeBackByteForByte) {
    ASSERT_TRUE(fs::exists("/usr/bin/djxl")) << "djxl (package libjxl-tools) is missing";
    TemporaryFolder out;
    const std::vector<std::string> samples = {
        "baseline_420_227x149.jpg",   "progressive_420_227x149.jpg", "gray_baseline_227x149.jpg",
        "exif_canon_s40_480x360.jpg", "icc_adobe_444_100x100.jpg",   "restarts_444_33x33.jpg",
        "comment_420_128x128.jpg"};
    std::vector<std::string> arguments = {
        "--format",      "jxl", "--lossless", "--percent=100",          "--no-auto-rotate",
        "--jobs",        "2",   "--report",   out.File("report.jsonl"), "--target-folder",
        out.File("kept")};
    for (const std::string& sample : samples) arguments.push_back(SamplePath(sample));
    const ProcessResult kept = Batch(arguments);
    ASSERT_EQ(kept.status, 0) << kept.err;
    const std::vector<uint8_t> report = ReadBytes(out.File("report.jsonl"));
    const std::string lines(report.begin(), report.end());
    size_t reconstructible = 0;
    for (size_t at = lines.find("\"reconstructible\":true"); at != std::string::npos;
         at = lines.find("\"reconstructible\":true", at + 1)) {
        ++reconstructible;
    }
    EXPECT_EQ(reconstructible, samples.size()) << lines;
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        const std::string name = sample.substr(0, sample.size() - 4);
        const std::string stored = out.File("kept/" + name + ".jxl");
        const ProcessResult back =
            RunProgram("/usr/bin/djxl", {stored, out.File("kept/" + name + ".back.jpg")});
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(ReadBytes(out.File("kept/" + name + ".back.jpg")), ReadBytes(SamplePath(sample)));
    }

    const std::string turned =
        SamplePath("../../peer-jpegs/exif-orientation-examples/Portrait_6.jpg");
    const struct {
        std::vector<std::string> options;
        std::string input;
        const char* reason;
    } fallbacks[] = {
        {{"--width", "100"}, SamplePath("baseline_420_227x149.jpg"), "resized"},
        {{"--percent=100"}, turned, "turned upright"},
        {{"--percent=100"},
         SamplePath("cmyk_adobe_32x32.jpg"),
         "a form of JPEG that JPEG XL has no room for"},
    };
    for (const auto& c : fallbacks) {
        SCOPED_TRACE(c.reason);
        TemporaryFolder pixels;
        std::vector<std::string> options = {
            "--format", "jxl", "--lossless", "--report", "-", "--target-folder", pixels.Path()};
        options.insert(options.end(), c.options.begin(), c.options.end());
        options.push_back(c.input);
        const ProcessResult made = Batch(options);
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_NE(
            made.out.find(std::string("\"reconstructible\":false,\"reason\":\"") + c.reason + "\""),
            std::string::npos)
            << made.out;
        EXPECT_EQ(made.err, "");  // nothing of the library's on the terminal
        const std::string name = fs::path(c.input).stem().string() + ".jxl";
        EXPECT_NO_THROW(ReadOutput(pixels.File(name)));
    }
}

}  // namespace
}  // namespace kestrova
