/*
 * Tests the JPEG image class along its whole path: load a file, decode it into a Bitmap, assign
 * the bitmap back, compress and inspect the new stream. A table of sample files drives the main
 * test and says for each one whether it converts or at which stage it fails. The other tests cover
 * stream headers, quality, empty and oversized pictures, saving, agreement with djpeg, and damaged
 * input. Errors are compared as text through ErrorOf, which yields "(no error)" when nothing was
 * thrown.
 */
#include "jpeg/TJPEGImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

// Reencodes and Grey both decode and compress again, but Grey must decode to an indexed picture
// with a palette. The two error values differ in the stage that fails: LoadFromFile or AssignTo.
enum class Outcome { Reencodes, Grey, LoadError, DecodeError };

// One row of the table. In error rows the size fields are 0 and are not read; in picture rows the
// message is empty and is not read.
struct Sample {
    const char* file;
    Outcome outcome;
    int width_or_code;  // width for pictures, the message for errors
    int height;
    const char* message;
};

// Some outcomes are easy to mistake. An empty file loads and fails only when decoded, and
// truncated files still give full-size pictures. The two strips mark the library's size limit:
// 65500 pixels wide is accepted and 65501 is refused.
const Sample kSamples[] = {
    {"arith_420_227x149.jpg", Outcome::Reencodes, 227, 149, ""},
    {"arith_progressive_420_227x149.jpg", Outcome::Reencodes, 227, 149, ""},
    {"bad_huffman_table_load_err8.jpg", Outcome::LoadError, 0, 0, "JPEG error #8"},
    {"baseline_420_227x149.jpg", Outcome::Reencodes, 227, 149, ""},
    {"cmyk_adobe_32x32.jpg", Outcome::Reencodes, 32, 32, ""},
    {"comment_420_128x128.jpg", Outcome::Reencodes, 128, 128, ""},
    {"corrupt_decode_err8_32x176.jpg", Outcome::DecodeError, 0, 0, "JPEG error #8"},
    {"corrupt_finish_err35_32x32.jpg", Outcome::DecodeError, 0, 0, "JPEG error #35"},
    {"empty_0_bytes.jpg", Outcome::DecodeError, 0, 0, "JPEG error #42"},
    {"exif_canon_s40_480x360.jpg", Outcome::Reencodes, 480, 360, ""},
    {"exif_iptc_nokia_422_640x480.jpg", Outcome::Reencodes, 640, 480, ""},
    {"exif_mpo_3ds_two_images_640x480.jpg", Outcome::Reencodes, 640, 480, ""},
    {"gray_baseline_227x149.jpg", Outcome::Grey, 227, 149, ""},
    {"gray_progressive_227x149.jpg", Outcome::Grey, 227, 149, ""},
    {"gray_strip_1000x1.jpg", Outcome::Grey, 1000, 1, ""},
    {"gray_strip_1x1000.jpg", Outcome::Grey, 1, 1000, ""},
    {"hierarchical_dhp_227x149.jpg", Outcome::LoadError, 0, 0, "JPEG error #68"},
    {"icc_adobe_444_100x100.jpg", Outcome::Reencodes, 100, 100, ""},
    {"icc_big_progressive_444_425x250.jpg", Outcome::Reencodes, 425, 250, ""},
    {"lossless16_sof3_256x256.jpg", Outcome::LoadError, 0, 0, "JPEG error #60"},
    {"not_jpeg_text.jpg", Outcome::LoadError, 0, 0, "JPEG error #53"},
    {"png_named_jpg_6x6.jpg", Outcome::LoadError, 0, 0, "JPEG error #53"},
    {"precision12_227x149.jpg", Outcome::LoadError, 0, 0, "JPEG error #15"},
    {"progressive_420_227x149.jpg", Outcome::Reencodes, 227, 149, ""},
    {"restarts_444_33x33.jpg", Outcome::Reencodes, 33, 33, ""},
    {"rgb_colorspace_227x149.jpg", Outcome::Reencodes, 227, 149, ""},
    {"sampling_411_227x149.jpg", Outcome::Reencodes, 227, 149, ""},
    {"size_1x1.jpg", Outcome::Reencodes, 1, 1, ""},
    {"sof5_differential_227x149.jpg", Outcome::LoadError, 0, 0, "JPEG error #60"},
    {"strip_65500x8.jpg", Outcome::Grey, 65500, 8, ""},
    {"too_big_65535x65535.jpg", Outcome::LoadError, 0, 0, "JPEG error #41"},
    {"too_wide_strip_65501x8.jpg", Outcome::LoadError, 0, 0, "JPEG error #41"},
    {"truncated_baseline_227x149.jpg", Outcome::Reencodes, 227, 149, ""},
    {"truncated_progressive_100x100.jpg", Outcome::Reencodes, 100, 100, ""},
    {"two_components_254x176.jpg", Outcome::DecodeError, 0, 0,
     "JPEG images with 2 colour components are not supported"},
    {"ycck_adobe_100x100.jpg", Outcome::Reencodes, 100, 100, ""},
    {"zero_components.jpg", Outcome::LoadError, 0, 0, "JPEG error #32"},
    {"zero_height_227x0.jpg", Outcome::LoadError, 0, 0, "JPEG error #32"},
    {"zero_width_0x800.jpg", Outcome::LoadError, 0, 0, "JPEG error #32"},
};

// GoogleTest finds this through the namespace of Sample, so it must stay beside the type. Without
// it a failing parameter would be printed as raw bytes.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.file; }

class SampleTest : public ::testing::TestWithParam<Sample> {};

// Every sample loads, decodes and re-encodes to what it must give, with no sanitizer report.
TEST_P(SampleTest, ConvertsToWhatItMustGive) {
    const Sample& sample = GetParam();
    TJPEGImage image;
    const std::string load_error = ErrorOf([&] { image.LoadFromFile(SamplePath(sample.file)); });
    if (sample.outcome == Outcome::LoadError) {
        EXPECT_EQ(load_error, sample.message);
        // An error row ends here, and so does the decode-error case further down; the steps after
        // it need a loaded and decoded picture.
        return;
    }
    // ASSERT leaves the test if loading failed unexpectedly, so that decoding does not report a
    // second, misleading error.
    ASSERT_EQ(load_error, "(no error)");

    Bitmap decoded;
    const std::string decode_error = ErrorOf([&] { image.AssignTo(decoded); });
    if (sample.outcome == Outcome::DecodeError) {
        EXPECT_EQ(decode_error, sample.message);
        return;
    }
    ASSERT_EQ(decode_error, "(no error)");
    EXPECT_EQ(decoded.Width(), sample.width_or_code);
    EXPECT_EQ(decoded.Height(), sample.height);
    if (sample.outcome == Outcome::Grey) {
        ASSERT_EQ(decoded.Format(), PixelFormat::Indexed8);
        // A grey picture comes with 236 palette entries rather than 256, and the loop below
        // requires red, green and blue to be equal in each.
        ASSERT_EQ(decoded.Palette().size(), 236u);
        for (const PaletteEntry& entry : decoded.Palette()) {
            EXPECT_TRUE(entry[0] == entry[1] && entry[1] == entry[2]);
        }
    } else {
        EXPECT_EQ(decoded.Format(), PixelFormat::Rgb24);
    }

    // Assign replaces the loaded stream with the decoded pixels, so Compress has to encode anew
    // and cannot hand back the source bytes.
    image.Assign(decoded);
    image.Compress();
    const std::vector<uint8_t>& stream = image.CompressedData();
    const std::vector<int> markers = MarkersOf(stream);
    // Secures the fixed indexes and back() used below.
    ASSERT_GE(markers.size(), 3u);
    EXPECT_EQ(markers[0], 0xD8);
    EXPECT_EQ(markers[1], 0xE0);  // the JFIF APP0 comes first
    EXPECT_EQ(markers.back(), 0xD9);
    // Besides start, end and JFIF header the list admits quantisation tables, Huffman tables,
    // scans, and baseline or progressive frames. The arithmetic frame codes 0xC9 and 0xCA are not
    // in it, so arithmetic-coded samples must come out Huffman coded.
    for (const int marker : markers) {
        // Nothing of the source: no EXIF, ICC, Adobe, IPTC, comment or restart interval.
        EXPECT_TRUE(marker == 0xD8 || marker == 0xE0 || marker == 0xDB || marker == 0xC0 ||
                    marker == 0xC2 || marker == 0xC4 || marker == 0xDA || marker == 0xD9)
            << std::hex << marker;
    }
    const Bitmap again = DecodeForTest(stream);
    EXPECT_EQ(again.Width(), decoded.Width());
    EXPECT_EQ(again.Height(), decoded.Height());
    EXPECT_EQ(again.Format(), PixelFormat::Rgb24);  // always three components
}

// Builds the test names from the file names. GoogleTest accepts letters, digits and underscores
// here, so "size_1x1.jpg" becomes "size_1x1_jpg"; names must also stay unique after that change.
INSTANTIATE_TEST_SUITE_P(SharedSamples, SampleTest, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 // std::isalnum is undefined for negative values, which a plain
                                 // char may hold, hence the cast.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Checks both directions: each .jpg on disk must have a row, and the equal counts at the end then
// rule out a row without a file, as long as no row is repeated.
TEST(TJPEGImage, EveryFileOfTheSampleFolderIsInTheTable) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SamplePath(""))) {
        if (entry.path().extension() != ".jpg") continue;
        ++files;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::any_of(std::begin(kSamples), std::end(kSamples), [&](const Sample& s) {
            return name == s.file;
        })) << name;
    }
    EXPECT_EQ(files, std::size(kSamples));
}

TEST(TJPEGImage, LoadReadsSizeAndScanCountFromTheHeader) {
    // One object is used for all loads, so each check also shows that a load replaces the size and
    // the progressive flag left by the one before.
    TJPEGImage image;
    EXPECT_EQ(image.CompressionQuality(), 90);
    EXPECT_FALSE(image.ProgressiveEncoding());
    image.LoadFromFile(SamplePath("progressive_420_227x149.jpg"));
    EXPECT_TRUE(image.ProgressiveEncoding());
    EXPECT_EQ(image.Width(), 227);
    EXPECT_EQ(image.Height(), 149);
    image.LoadFromFile(SamplePath("baseline_420_227x149.jpg"));
    EXPECT_FALSE(image.ProgressiveEncoding());
    image.LoadFromFile(SamplePath("empty_0_bytes.jpg"));
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    // Empty data is still data: having loaded zero bytes differs from having none.
    EXPECT_TRUE(image.HasCompressedData());
    EXPECT_EQ(image.CompressionQuality(), 90);  // a load leaves the quality alone
}

TEST(TJPEGImage, OutputIsAJfif101StreamOfTheChosenProcess) {
    TJPEGImage image;
    const Bitmap picture = MakeRgb(40, 30, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x * 6), uint8_t(y * 8), 100};
    });
    image.Assign(picture);
    for (const bool progressive : {false, true}) {
        // Only the setting changes between the rounds; Compress encodes again from the picture
        // assigned before the loop.
        image.SetProgressiveEncoding(progressive);
        image.Compress();
        const std::vector<uint8_t>& s = image.CompressedData();
        // Skips the two bytes of the start marker and takes 18: two for the APP0 marker and 16 for
        // the segment, whose length field 0x0010 counts itself.
        const std::vector<uint8_t> app0(s.begin() + 2, s.begin() + 20);
        // After the identifier come version 1.01, unit 0 with a density of 1 by 1, which states
        // just the pixel shape, and a thumbnail of 0 by 0.
        const std::vector<uint8_t> jfif = {0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                                           0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
        EXPECT_EQ(app0, jfif);
        const std::vector<int> markers = MarkersOf(s);
        const int frame = progressive ? 0xC2 : 0xC0;
        EXPECT_NE(std::find(markers.begin(), markers.end(), frame), markers.end());
        // Counts the scans. Ten is the number in libjpeg's default progressive script for a
        // three-component picture; baseline output has a single scan.
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xDA), progressive ? 10 : 1);
    }
}

TEST(TJPEGImage, QualityZeroReachesTheLibraryAndEncodesAsOne) {
    const Bitmap picture = MakeRgb(64, 48, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x * 4), uint8_t(y * 5), uint8_t(x ^ y)};
    });
    TJPEGImage image;
    image.Assign(picture);
    image.SetCompressionQuality(0);
    image.Compress();
    // A copy and not a reference, because the next Compress changes the data it is compared with.
    const std::vector<uint8_t> at_zero = image.CompressedData();
    image.SetCompressionQuality(1);
    image.Compress();
    EXPECT_EQ(at_zero, image.CompressedData());
    image.SetCompressionQuality(2);
    image.Compress();
    // Quality 2 must differ, or the equality of 0 and 1 would say nothing about the setting.
    EXPECT_NE(at_zero, image.CompressedData());
}

TEST(TJPEGImage, GreySourceBecomesThreeComponentsWithGreyPixels) {
    TJPEGImage image;
    image.LoadFromFile(SamplePath("gray_baseline_227x149.jpg"));
    Bitmap grey;
    image.AssignTo(grey);
    image.Assign(grey);
    image.Compress();
    const std::vector<uint8_t>& s = image.CompressedData();
    // The frame header's component count.
    const uint8_t sof_marker[] = {0xFF, 0xC0};
    // Searching for the baseline frame marker works because the source loaded here is baseline.
    const auto sof = std::search(s.begin(), s.end(), std::begin(sof_marker), std::end(sof_marker));
    ASSERT_NE(sof, s.end());
    // The count follows the marker (2 bytes), length (2), precision (1), height (2) and width (2),
    // so it is at offset 9.
    EXPECT_EQ(*(sof + 9), 3);
    const Bitmap colour = DecodeForTest(s);
    for (int y = 0; y < colour.Height(); ++y) {
        for (int x = 0; x < colour.Width(); ++x) {
            const uint8_t* p = colour.Row(y) + 3 * x;
            // Allows a difference of one level between channels for rounding in the colour
            // conversion.
            ASSERT_LE(std::abs(p[0] - p[1]), 1);
            ASSERT_LE(std::abs(p[1] - p[2]), 1);
        }
    }
}

// The library's own decoder program with the same settings: float inverse DCT, block smoothing
// and fancy upsampling (its defaults), and for greyscale 236 levels in one pass. Returns the
// pixels of its PPM or PGM output, three bytes a pixel either way.
std::vector<uint8_t> DecodeWithDjpeg(const std::string& file, bool grey) {
    // The folder lasts as long as this call, so the output is read into memory before the function
    // returns.
    TemporaryFolder folder;
    const std::string output = folder.File("out.pnm");
    std::vector<std::string> arguments = {"-dct", "float", "-pnm", "-outfile", output};
    if (grey) arguments.insert(arguments.end(), {"-colors", "236", "-onepass"});
    arguments.push_back(file);
    const ProcessResult result = RunProgram("/usr/bin/djpeg", arguments);
    // ASSERT cannot be used in a function that returns a value. After a failure the result is
    // whatever could be read, and the caller's comparison fails as well.
    EXPECT_EQ(result.status, 0) << "djpeg (libjpeg-turbo-progs) " << result.err;
    const std::vector<uint8_t> pnm = ReadBytes(output);
    // "P6\n<w> <h>\n255\n" then the samples: skip three whitespace-ended fields after the magic.
    size_t at = 2;
    // The three fields are width, height and maximum value. Each round skips leading whitespace
    // and then the digits, so the position ends on the whitespace after the last field.
    for (int field = 0; field < 3 && at < pnm.size(); ++field) {
        while (at < pnm.size() && std::isspace(pnm[at])) ++at;
        while (at < pnm.size() && !std::isspace(pnm[at])) ++at;
    }
    std::vector<uint8_t> rgb;
    // Steps over exactly one whitespace byte. Skipping more would be wrong, since a sample value
    // may itself look like whitespace.
    for (size_t i = at + 1; i < pnm.size(); ++i) {
        // A grey sample is written three times, 80 becoming 80 80 80, while each colour byte is
        // copied once.
        rgb.insert(rgb.end(), grey ? 3 : 1, pnm[i]);
    }
    return rgb;
}

TEST(TJPEGImage, DecodesAsTheLibrarysFloatIdctDecoder) {
    for (const auto& [file, grey] : {std::pair{"exif_canon_s40_480x360.jpg", false},
                                     std::pair{"progressive_420_227x149.jpg", false},
                                     std::pair{"gray_baseline_227x149.jpg", true}}) {
        TJPEGImage image;
        image.LoadFromFile(SamplePath(file));
        Bitmap picture;
        image.AssignTo(picture);
        // Holds one row at three bytes a pixel. Copying by this size leaves out any padding at the
        // end of a bitmap row.
        std::vector<uint8_t> rgb(static_cast<size_t>(picture.Width()) * 3);
        std::vector<uint8_t> ours;
        for (int y = 0; y < picture.Height(); ++y) {
            if (picture.Format() == PixelFormat::Indexed8) {
                ExpandIndexedRow(picture.Row(y), picture.Palette(), rgb.data(), picture.Width());
            } else {
                std::copy_n(picture.Row(y), rgb.size(), rgb.begin());
            }
            ours.insert(ours.end(), rgb.begin(), rgb.end());
        }
        // The match must be exact to the byte. Comparing inside EXPECT_TRUE prints just the file
        // name on failure, not the two pixel arrays.
        EXPECT_TRUE(ours == DecodeWithDjpeg(SamplePath(file), grey)) << file;
    }
}

TEST(TJPEGImage, EmptyPicturesEncodeToEmptyDataAndEmptyFiles) {
    TemporaryFolder folder;
    // A picture is empty as soon as one side is zero, so both mixed cases are tried as well.
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 10}, std::pair{10, 0}}) {
        Bitmap empty;
        empty.Reset(width, height, PixelFormat::Rgb24);
        TJPEGImage image;
        image.Assign(empty);
        image.Compress();
        EXPECT_TRUE(image.HasCompressedData());
        EXPECT_TRUE(image.CompressedData().empty());
        const std::string path = folder.File("empty.jpg");
        // Puts three bytes in the file first, so that the check below shows that saving empty data
        // truncates an existing file.
        WriteBytes(path, {1, 2, 3});
        image.SaveToFile(path);
        EXPECT_TRUE(ReadBytes(path).empty());
    }
}

TEST(TJPEGImage, SaveCompressesOnlyWhenTheDataIsAbsent) {
    TemporaryFolder folder;
    TJPEGImage image;
    image.LoadFromFile(SamplePath("comment_420_128x128.jpg"));
    image.SaveToFile(folder.File("copy.jpg"));  // loaded data is written byte for byte
    EXPECT_EQ(ReadBytes(folder.File("copy.jpg")), ReadBytes(SamplePath("comment_420_128x128.jpg")));

    Bitmap picture;
    image.AssignTo(picture);
    image.Assign(picture);
    // Assigning a picture drops the compressed data, so the save that follows has to compress by
    // itself; the test does not call Compress.
    EXPECT_FALSE(image.HasCompressedData());
    image.SaveToFile(folder.File("new.jpg"));
    EXPECT_EQ(MarkersOf(ReadBytes(folder.File("new.jpg")))[1], 0xE0);
}

TEST(TJPEGImage, TooWideAPictureFailsToEncode) {
    Bitmap wide;
    wide.Reset(65501, 2, PixelFormat::Rgb24);
    // Fills both rows in one go, treating them as one block that starts at Row(0).
    std::fill(wide.Row(0), wide.Row(0) + wide.RowBytes() * 2, 128);
    TJPEGImage image;
    image.Assign(wide);
    // One pixel beyond the limit seen in the sample table. Assign takes the picture, and the error
    // comes from Compress.
    EXPECT_EQ(ErrorOf([&] { image.Compress(); }), "JPEG error #41");
}

TEST(TJPEGImage, CmykIsShownAsPhotoToolsShowIt) {
    // Red letters on black, stored as inverted Adobe YCCK: photo tools show a mean level of
    // about 14 and pure red strokes. Read uninverted, the picture would be mostly light.
    TJPEGImage image;
    image.LoadFromFile(SamplePath("ycck_adobe_100x100.jpg"));
    Bitmap rgb;
    image.AssignTo(rgb);
    ASSERT_EQ(rgb.Format(), PixelFormat::Rgb24);
    long sum = 0;
    int red = 0;
    for (int y = 0; y < rgb.Height(); ++y) {
        for (int x = 0; x < rgb.Width(); ++x) {
            const uint8_t* p = rgb.Row(y) + 3 * x;
            sum += p[0] + p[1] + p[2];
            // Counts clearly red pixels. The mean alone could also be met by a dark picture in the
            // wrong colour.
            if (p[0] > 200 && p[1] < 80 && p[2] < 80) ++red;
        }
    }
    // The sample is 100 by 100, so the sum is divided by 30000 channel values; a mean of 14.1 give
    // or take 2 corresponds to a sum between 363000 and 483000.
    EXPECT_NEAR(static_cast<double>(sum) / (3 * rgb.Width() * rgb.Height()), 14.1, 2.0);
    EXPECT_GT(red, 300);
}

// Damaged streams: truncations at many lengths and random byte flips never crash, hang or
// leak; each gives a picture or a message.
TEST(TJPEGImage, DamagedStreamsFailCleanly) {
    // With a fixed seed the same damage is made in each run, so a failure can be repeated.
    std::mt19937 random(20261217);
    for (const char* name : {"baseline_420_227x149.jpg", "progressive_420_227x149.jpg",
                             "gray_progressive_227x149.jpg", "restarts_444_33x33.jpg",
                             "ycck_adobe_100x100.jpg", "arith_progressive_420_227x149.jpg"}) {
        const std::vector<uint8_t> original = ReadBytes(SamplePath(name));
        std::vector<std::vector<uint8_t>> damaged;
        // Gives at most 40 lengths, starting with the empty stream. For 10000 bytes the step is
        // 251, and the lengths run from 0 to 9789.
        for (size_t length = 0; length < original.size(); length += original.size() / 40 + 1) {
            damaged.emplace_back(original.begin(), original.begin() + static_cast<long>(length));
        }
        for (int flip = 0; flip < 60; ++flip) {
            std::vector<uint8_t> bytes = original;
            // Damages one to four bytes, depending on the round.
            for (int k = 0; k < 1 + flip % 4; ++k) {
                // The value combined by exclusive or is between 1 and 255 and never 0, so each
                // step changes the byte it hits.
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            }
            damaged.push_back(std::move(bytes));
        }
        for (const std::vector<uint8_t>& bytes : damaged) {
            TJPEGImage image;
            Bitmap picture;
            // The whole chain runs inside one ErrorOf call: the first stage that throws ends it,
            // and a stream that still decodes is also encoded again.
            const std::string error = ErrorOf([&] {
                image.LoadFromMemory(bytes.data(), bytes.size());
                image.AssignTo(picture);
                image.Assign(picture);
                image.Compress();
            });
            // Accepts a finished conversion, a library error by its prefix, the refusal of an
            // unsupported component count, or the resource message. Other texts fail and are
            // printed.
            EXPECT_TRUE(error == "(no error)" || error.rfind("JPEG error #", 0) == 0 ||
                        error.find("not supported") != std::string::npos ||
                        error == "Out of system resources")
                << error;
        }
    }
}

}  // namespace
}  // namespace kestrova
