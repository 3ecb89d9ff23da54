// kestrova-batch over pictures in other formats: picked from folders by their extensions, read
// by their content, written as .jpg, and a PNG and a JPEG of one name are a clash.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>

#include <cstdio>
#include <filesystem>

#include "jpeg/TJPEGImage.h"
#include "readers/PictureFormats.h"
#include "tests/support/BatchProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MadePictures.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

// 40 x 30 of one colour.
RgbaPicture Plain(std::array<uint8_t, 4> colour = {90, 140, 200, 255}) {
    // The pixel list starts empty and grows by four bytes a pixel, so the loop has to append
    // exactly 40 * 30 times to match the size given here; it ends at 4800 bytes.
    RgbaPicture picture{40, 30, {}};
    for (int i = 0; i < 40 * 30; ++i)
        picture.pixels.insert(picture.pixels.end(), colour.begin(), colour.end());
    return picture;
}

// The samples of a JPEG's pixel as the library gives them: CMYK as stored (Adobe's inverted).
std::array<uint8_t, 4> CmykPixel(const std::vector<uint8_t>& stream, int x, int y) {
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // through it. The standard one ends the process on a fatal error, so the stream passed in must
    // be a sound JPEG.
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&decoder, TRUE);
    // Set between reading the header, which picks a default output space, and starting, which
    // fixes it. libjpeg gives CMYK from CMYK or YCCK files but not from RGB or YCbCr ones, so the
    // stream has to have four components.
    decoder.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&decoder);
    // output_width is settled by jpeg_start_decompress, so the row is sized after that call, at
    // four samples a pixel.
    std::vector<uint8_t> row(size_t(decoder.output_width) * 4);
    // Stays all zero if y lies outside the picture; x is not checked and must be less than the
    // width.
    std::array<uint8_t, 4> pixel{};
    // Reads on to the last row even after row y is found, because jpeg_finish_decompress raises an
    // error when rows are left unread.
    while (decoder.output_scanline < decoder.output_height) {
        // Taken before the read, since jpeg_read_scanlines moves output_scanline on to the next
        // row.
        const int at = int(decoder.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&decoder, rows, 1);
        if (at == y) std::copy_n(row.begin() + 4 * x, 4, pixel.begin());
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return pixel;
}

TEST(OtherFormatsCommand, FoldersGiveEveryFormatAndOutputsAreJpeg) {
    TemporaryFolder in, out;
    fs::create_directories(in.File("phone"));
    // The capitals in .PNG here and .BMP below show that extensions are matched whatever their
    // case.
    WriteBytes(in.File("phone/shot.PNG"), MakePng(Plain(), PngKind::Rgba8));
    WriteBytes(in.File("phone/web.webp"), MakeWebp(Plain(), true));
    WriteBytes(in.File("phone/scan.tiff"), MakeTiff(Plain()));
    WriteBytes(in.File("phone/clip.gif"), MakeGif(Plain()));
    WriteBytes(in.File("phone/old.BMP"), MakeBmp(Plain()));
    WriteBytes(in.File("phone/grey.pgm"), MakePnm(Plain(), {.kind = '5'}));
    WriteBytes(in.File("phone/new.jxl"), MakeJxl(Plain()));
    WriteBytes(in.File("phone/notes.txt"), {'h', 'i'});
    // Read by its content: a PNG named .jpg is converted as the PNG it is.
    WriteBytes(in.File("phone/named.jpg"), MakePng(Plain(), PngKind::Grey));
    const ProcessResult result =
        Batch({"--recursive", "--width", "20", "--target-folder", out.Path(), in.File("phone")});
    ASSERT_EQ(result.status, 0) << result.err;
    // Outputs lie directly in the target folder, without the phone/ of the folder that was named.
    // The eight names stand for the eight pictures; the text file has none.
    for (const char* name : {"named.jpg", "scan.jpg", "shot.jpg", "web.jpg", "clip.jpg", "old.jpg",
                             "grey.jpg", "new.jpg"}) {
        ASSERT_TRUE(fs::exists(out.File(name))) << name;
        // The sources are 40 wide, so a width of 20 shows the picture was really resized and not
        // copied.
        EXPECT_EQ(DecodeForTest(ReadBytes(out.File(name))).Width(), 20) << name;
    }
    EXPECT_FALSE(fs::exists(out.File("notes.txt")));
    // Looked for under both names: neither copied as it is nor tried as a picture and given the
    // output extension.
    EXPECT_FALSE(fs::exists(out.File("notes.jpg")));

    // The window's way reads JPEG files only, and picks only them from folders.
    const ProcessResult window = Batch({"--as-window", "--width", "20", "--height", "15",
                                        "--target-folder", out.Path(), in.File("phone/shot.PNG")});
    EXPECT_EQ(window.status, 1);
    // The whole of the error output is compared, so one more line of any kind would fail this.
    EXPECT_EQ(window.err, "kestrova-batch: " + in.File("phone/shot.PNG") + ": JPEG error #53\n");
    // This one holds a PNG under a JPEG's extension: the walk below would pick it by name and then
    // fail to read it, and that run is expected to give status 0. A real JPEG takes its place.
    fs::remove(in.File("phone/named.jpg"));
    CopySample("baseline_420_227x149.jpg", in.File("phone/real.jpg"));
    // A folder of its own, because the first run already left shot.jpg in the other one and the
    // check that it is absent would fail there.
    TemporaryFolder window_out;
    const ProcessResult walked =
        Batch({"--as-window", "--recursive", "--width", "20", "--height", "15", "--target-folder",
               window_out.Path(), in.File("phone")});
    EXPECT_EQ(walked.status, 0) << walked.err;
    EXPECT_TRUE(fs::exists(window_out.File("real.jpg")));
    EXPECT_FALSE(fs::exists(window_out.File("shot.jpg")));
}

// Colours as the options and the file's profile say, through every way a colour can take: the
// background under transparency, a profile's conversion to sRGB whatever else is kept, and
// CMYK through its profile.
TEST(OtherFormatsCommand, ColoursComeOutAsTheOptionsAndProfilesSay) {
    const std::vector<uint8_t> p3 = DisplayP3(), rec709 = SrgbPrimariesRec709Curve(),
                               ink = InkCmyk();
    // Used both to make the sources and as the input of the lcms reference values, so the expected
    // colours follow if it is changed.
    const uint8_t warm[3] = {200, 120, 60};
    const std::vector<uint8_t> cmyk = Tagged(ReadBytes(SamplePath("cmyk_adobe_32x32.jpg")), ink);
    // Read from the file before conversion, since the expected value starts from the stored ink
    // samples. The output keeps the full size, so row and column 16 are also where the loop below
    // looks in a 32 x 32 picture.
    const std::array<uint8_t, 4> ink_at_centre = CmykPixel(cmyk, 16, 16);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<std::string> arguments;
        // The transparent cases are worked by hand for alpha 128: grey 100 on white is (100 * 128
        // + 255 * 127) / 255 = 177; blue on red leaves 255 * 127 / 255 = 127 of red and 128 of
        // blue. The profile cases take lcms's own result as the reference.
        std::array<uint8_t, 3> expected;  // at the output's centre
    } cases[] = {
        {"grey PNG half transparent, on white",
         MakePng(Plain({0, 100, 0, 128}), PngKind::GreyAlpha),
         {},
         {177, 177, 177}},
        {"RGBA PNG half transparent, on a background given",
         MakePng(Plain({0, 0, 255, 128}), PngKind::Rgba8),
         {"--background", "#ff0000"},
         {127, 0, 128}},
        {"RGBA TIFF half transparent, on a background given",
         MakeTiff(Plain({0, 0, 255, 128}), {.alpha = true}),
         {"--background", "#ff0000"},
         {127, 0, 128}},
        {"sRGB's primaries with Rec. 709's curve",
         MakePng(Plain({warm[0], warm[1], warm[2], 255}), PngKind::Rgb8, rec709),
         {},
         LcmsSrgb(rec709, TYPE_RGB_8, warm)},
        {"P3 converted though only EXIF is kept",
         Tagged(EncodeForTest(MakeRgb(40, 30,
                                      [&](int, int) {
                                          return std::array<uint8_t, 3>{warm[0], warm[1], warm[2]};
                                      }),
                              100),
                p3),
         {"--keep-metadata=exif"},
         LcmsSrgb(p3, TYPE_RGB_8, warm)},
        {"Adobe CMYK through its profile",
         cmyk,
         {"--keep-metadata=exif"},
         LcmsSrgb(ink, TYPE_CMYK_8_REV, ink_at_centre.data())},
    };
    // Guards the table: if this profile left the colour as it was, its case would pass with no
    // conversion done at all.
    ASSERT_NE(LcmsSrgb(rec709, TYPE_RGB_8, warm), (std::array<uint8_t, 3>{200, 120, 60}));
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The name has no extension, so the format can be told from the content alone. Each case
        // overwrites the file of the one before.
        WriteBytes(folder.File("picture"), c.file);
        // Full quality, no chroma subsampling and 100 percent in both directions keep coding and
        // scaling from moving the colours, which is what lets the tolerance below be as small as
        // 3.
        std::vector<std::string> arguments = {
            "--quality",       "100", "--sampling",       "444", "--percent",
            "--percent-width", "100", "--percent-height", "100", "--target-folder",
            folder.File("out")};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(folder.File("picture"));
        const ProcessResult result = Batch(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        // With no extension on the source, the output keeps the bare name too.
        const std::vector<uint8_t> out = ReadBytes(folder.File("out/picture"));
        Bitmap picture = DecodeForTest(out);
        // Three bytes a pixel: for 40 x 30 this is row 15, 60 bytes in.
        const uint8_t* centre = picture.Row(picture.Height() / 2) + 3 * (picture.Width() / 2);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(centre[channel], c.expected[channel], 3) << "channel " << channel;
        }
        // Converted colours never go out with the profile of the colours they were.
        const std::string text(out.begin(), out.end());
        // This text opens each ICC segment of a JPEG. The string was built from a range, so zero
        // bytes in the file do not cut the search short.
        EXPECT_EQ(text.find("ICC_PROFILE"), std::string::npos);
    }
}

// A TIFF stored turned comes out upright unless told not to turn it.
TEST(OtherFormatsCommand, TurnedTiffsComeOutUprightUnlessToldNot) {
    TemporaryFolder folder;
    // Orientation 6 means the stored picture needs a quarter turn to be seen upright, so its sides
    // change places.
    WriteBytes(folder.File("turned.tif"), MakeTiff(Plain(), {.orientation = 6}));
    for (const bool turn : {true, false}) {
        // Each width is half of the side it applies to: 15 of the 30 seen upright, 20 of the 40 as
        // stored. Both runs therefore scale by the same half, and the sizes expected differ only
        // by the turn.
        std::vector<std::string> arguments = {"--width", turn ? "15" : "20", "--target-folder",
                                              folder.File(turn ? "upright" : "stored")};
        if (!turn) arguments.push_back("--no-auto-rotate");
        arguments.push_back(folder.File("turned.tif"));
        const ProcessResult result = Batch(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        // Stored 40 x 30, seen 30 x 40.
        EXPECT_EQ(SizeOf(folder.File(std::string(turn ? "upright" : "stored") + "/turned.jpg")),
                  turn ? std::make_pair(15, 20) : std::make_pair(20, 15));
    }
}

// A TIFF of several pages gives its first with a warning that says how many there are, or the
// one --page names; a page that is not there fails the file.
TEST(OtherFormatsCommand, PagesOfATiff) {
    TemporaryFolder folder;
    // Each page has a colour of its own, so the colour of the output tells which page was
    // converted.
    WriteBytes(
        folder.File("pages.tif"),
        MakeTiffPages({Plain({200, 0, 0, 255}), Plain({0, 200, 0, 255}), Plain({0, 0, 200, 255})}));
    const struct {
        std::vector<std::string> arguments;
        int status;
        // Left empty and not looked at where the file fails.
        std::array<uint8_t, 3> colour;
        std::string said;
    } cases[] = {
        {{},
         0,
         {200, 0, 0},
         "warning: a TIFF file of 3 pages: page 1 was converted (--page picks one)"},
        {{"--page", "2"},
         0,
         {0, 200, 0},
         "warning: a TIFF file of 3 pages: page 2 was converted (--page picks one)"},
        {{"--page", "4"}, 1, {}, "no page 4: the TIFF file has 3 pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Without this the pages.jpg of an earlier case would still be there when the failing case
        // checks that none was written.
        fs::remove_all(folder.File("out"));
        std::vector<std::string> arguments = {"--width", "20", "--target-folder",
                                              folder.File("out"), folder.File("pages.tif")};
        // The page option comes after the file name here, so options have to be accepted behind
        // the inputs as well.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult result = Batch(arguments);
        EXPECT_EQ(result.status, c.status);
        // The path before and the line end after pin the message to this file and to its full
        // wording, while other lines may still appear around it.
        EXPECT_NE(result.err.find(folder.File("pages.tif") + ": " + c.said + "\n"),
                  std::string::npos)
            << result.err;
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(folder.File("out/pages.jpg")));
            continue;
        }
        const Bitmap out = DecodeForTest(ReadBytes(folder.File("out/pages.jpg")));
        for (int channel = 0; channel < 3; ++channel) {
            // Row 7, column 10 is the middle of the 20 x 15 output.
            EXPECT_NEAR(out.Row(7)[3 * 10 + channel], c.colour[channel], 4) << channel;
        }
    }
}

// `tiff` with its first directory's first two entries swapped: libtiff reads it, warning that
// the tags are out of order.
std::vector<uint8_t> WithUnsortedTags(std::vector<uint8_t> tiff) {
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory, put together here
    // lowest byte first, so the file has to be little-endian.
    const size_t directory = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | size_t(tiff[7]) << 24;
    // A directory opens with a two-byte count followed by entries of 12 bytes. For a directory at
    // 8, bytes 10 to 21 change places with bytes 22 to 33. There must be at least two entries, or
    // the swap reaches past the directory's entries.
    std::swap_ranges(tiff.begin() + long(directory) + 2, tiff.begin() + long(directory) + 14,
                     tiff.begin() + long(directory) + 14);
    return tiff;
}

// What a reader read past is a warning, and --strict fails the file; what a sound file holds
// beyond what is converted (an animation's later frames) is said, but no damage.
TEST(OtherFormatsCommand, ReadersWarningsAreSaidAndFailUnderStrict) {
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        std::string warning;
        // True where the file itself is faulty; this alone decides whether --strict turns the
        // message into a failure.
        bool damage;
    } cases[] = {
        {"unsorted.tif", WithUnsortedTags(MakeTiff(Plain())),
         "Invalid TIFF directory; tags are not sorted in ascending order", true},
        {"animation.webp", MakeAnimatedWebp(40, Plain()),
         "an animation: only its first frame was converted", false},
        {"animation.gif", MakeGif(Plain(), {.animated = true}),
         "an animation: only its first frame was converted", false},
        {"animation.jxl", MakeJxl(Plain(), {.animated = true}),
         "an animation: only its first frame was converted", false},
        {"runs.bmp", Cut(MakeBmp(Plain(), {.bits = 8, .rle = true}), 100),
         "damaged BMP file: its runs end early", true},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder.File(c.name), c.file);
        // The two runs write to separate folders, so the output of the plain run cannot be taken
        // for one left by a strict run that failed.
        for (const bool strict : {false, true}) {
            std::vector<std::string> arguments = {"--width", "20", "--target-folder",
                                                  folder.File(strict ? "strict" : "plain")};
            if (strict) arguments.push_back("--strict");
            arguments.push_back(folder.File(c.name));
            const ProcessResult result = Batch(arguments);
            // An animation keeps status 0 and the word "warning" even under --strict; an unsorted
            // TIFF goes from "warning: " with status 0 to "damaged file: " with status 1.
            const bool fails = strict && c.damage;
            EXPECT_EQ(result.status, fails ? 1 : 0) << result.err;
            EXPECT_NE(result.err.find(": " + std::string(fails ? "damaged file: " : "warning: ") +
                                      c.warning + "\n"),
                      std::string::npos)
                << result.err;
            const std::string output = folder.File(std::string(strict ? "strict/" : "plain/") +
                                                   fs::path(c.name).stem().string() + ".jpg");
            EXPECT_EQ(fs::exists(output), !fails);
        }
    }
}

TEST(OtherFormatsCommand, APngAndAJpegOfOneNameClash) {
    TemporaryFolder in, out;
    WriteBytes(in.File("photo.png"), MakePng(Plain(), PngKind::Rgba8));
    fs::copy_file(SamplePath("baseline_420_227x149.jpg"), in.File("photo.jpg"));
    const ProcessResult result = Batch({"--width", "20", "--target-folder", out.Path(),
                                        in.File("photo.png"), in.File("photo.jpg")});
    // Status 2, the same as for the usage error at the end of the pipe test, and not the 1 of a
    // file that fails to convert.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(" would both be written to " + out.File("photo.jpg")),
              std::string::npos)
        << result.err;
}

// One picture through a pipe: `-` reads standard input and writes the output, in the format
// asked, to standard output; a damaged picture gives status 1, its reason, and nothing there.
TEST(OtherFormatsCommand, OnePictureGoesThroughAPipe) {
    RgbaPicture picture{40, 30, {}};
    for (int i = 0; i < 40 * 30; ++i) {
        // The casts keep the low byte, so red and blue run through repeating ramps: pixel 40 has
        // red 280 - 256 = 24. Alpha is full throughout, so no background comes into it.
        picture.pixels.insert(picture.pixels.end(), {uint8_t(i * 7), 120, uint8_t(i), 255});
    }
    const std::vector<uint8_t> jpeg = ReadBytes(SamplePath("baseline_420_227x149.jpg"));
    const std::vector<uint8_t> png = MakePng(picture, PngKind::Rgba8);
    const std::vector<uint8_t> heic = MakeHeif(picture, false, 1);
    const struct {
        const char* name;
        // A reference to one of the vectors above, which therefore have to outlive the table.
        const std::vector<uint8_t>& input;
        const char* format;
        SourceFormat written;
    } cases[] = {
        {"JPEG to JPEG", jpeg, "jpeg", SourceFormat::Jpeg},
        {"PNG to WebP", png, "webp", SourceFormat::WebP},
        {"HEIC to JPEG", heic, "jpeg", SourceFormat::Jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.input.empty()) continue;  // no HEVC encoder here
        // The string is built from a range and so carries zero bytes through to standard input
        // unharmed.
        const ProcessResult result = BatchWithInput({"--width", "20", "--format", c.format, "-"},
                                                    std::string(c.input.begin(), c.input.end()));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::vector<uint8_t> out(result.out.begin(), result.out.end());
        // Detected from the bytes, as a pipe gives the output no name to judge by.
        EXPECT_EQ(DetectSourceFormat(out.data(), out.size()), c.written);
        TemporaryFolder folder;
        // The reader opens a path, so the piped bytes go to a file first; its name has no
        // extension and says nothing of the format.
        WriteBytes(folder.File("out"), out);
        // Declared before the reader it is handed to, so it is destroyed after it.
        TJPEGImage image;
        const auto reader =
            OpenPictureReader({folder.File("out"), image, {255, 255, 255}, 0, 1}, false);
        EXPECT_EQ(reader->Header().width, 20);
    }
    const std::string damaged = "not a picture at all";
    const ProcessResult failed = BatchWithInput({"--width", "20", "-"}, damaged);
    EXPECT_EQ(failed.status, 1);
    // Nothing may reach standard output on failure, or the next program in the pipe would take it
    // for a picture.
    EXPECT_EQ(failed.out, "");
    // In messages the dash stands where a file's path would be.
    EXPECT_NE(failed.err.find("kestrova-batch: -: not a picture kestrova-batch reads"),
              std::string::npos)
        << failed.err;
    // What a pipe cannot carry is a usage error.
    EXPECT_EQ(BatchWithInput({"--width", "20,40", "-"}, damaged).status, 2);
}

}  // namespace
}  // namespace kestrova
