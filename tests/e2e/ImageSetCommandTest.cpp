// kestrova-batch making image sets: every size times every format of each source, from one
// decode, named by what was made, listed in the report and the page markup, never enlarged, and
// skipped whole when finished.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "jpeg/TJPEGImage.h"
#include "readers/PictureFormats.h"
#include "tests/support/BatchProgram.h"
#include "tests/support/MadePictures.h"
#include "tests/support/TestImages.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

// 300 x 200, smooth shading.
std::vector<uint8_t> ShadedPng() {
    RgbaPicture picture{300, 200, {}};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            picture.pixels.insert(picture.pixels.end(),
                                  {uint8_t(x * 255 / 299), uint8_t(y), uint8_t(128), 255});
        }
    }
    return MakePng(picture, PngKind::Rgb8);
}

struct Made {
    SourceFormat format = SourceFormat::Unknown;
    int width = 0;
    int height = 0;
};

// An output's format by its first bytes, and its size as its reader gives it.
Made MadeFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    TJPEGImage image;
    const auto reader = OpenPictureReader({path, image, {255, 255, 255}, 0, 1}, false);
    return {DetectSourceFormat(bytes.data(), bytes.size()), reader->Header().width,
            reader->Header().height};
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

TEST(ImageSetCommand, EverySizeAndFormatIsMadeNamedAndListed) {
    TemporaryFolder in, out;
    CopySample("exif_canon_s40_480x360.jpg", in.File("a.jpg"));
    WriteBytes(in.File("b.png"), ShadedPng());
    const ProcessResult result =
        Batch({"--width", "100,250,400", "--format", "jpeg,webp", "--report", out.File("r.jsonl"),
               "--html", out.File("p.html"), "--target-folder", out.File("set"), in.File("a.jpg"),
               in.File("b.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    // Heights rounded to the nearest pixel; b is 300 wide, so 400 gives one output at 300.
    const struct {
        const char* name;
        int width, height;
    } expected[] = {{"a-100", 100, 75}, {"a-250", 250, 188}, {"a-400", 400, 300},
                    {"b-100", 100, 67}, {"b-250", 250, 167}, {"b-300", 300, 200}};
    for (const auto& each : expected) {
        for (const auto& [extension, format] :
             {std::pair{".jpg", SourceFormat::Jpeg}, std::pair{".webp", SourceFormat::WebP}}) {
            const std::string path = out.File(std::string("set/") + each.name + extension);
            SCOPED_TRACE(path);
            ASSERT_TRUE(fs::exists(path));
            const Made made = MadeFile(path);
            EXPECT_EQ(made.format, format);
            EXPECT_EQ(made.width, each.width);
            EXPECT_EQ(made.height, each.height);
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out.File("set")), fs::directory_iterator()), 12);

    const std::string report = ReadText(out.File("r.jsonl"));
    // A set's line names its first output, not a file of the single output's name.
    EXPECT_NE(report.find("{\"input\":\"" + in.File("a.jpg") + "\",\"output\":\"" +
                          out.File("set/a-100.jpg") + "\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("{\"path\":\"" + out.File("set/b-300.webp") +
                          "\",\"format\":\"webp\",\"size\":[300,200],\"bytes\":" +
                          std::to_string(fs::file_size(out.File("set/b-300.webp"))) +
                          ",\"at_source_size\":true}"),
              std::string::npos)
        << report;
    // Links lead from the page's folder to the outputs.
    const std::string html = ReadText(out.File("p.html"));
    EXPECT_NE(html.find("<source type=\"image/webp\" srcset=\"set/a-100.webp 100w, "
                        "set/a-250.webp 250w, set/a-400.webp 400w\""),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<img src=\"set/b-300.jpg\" srcset=\"set/b-100.jpg 100w, "
                        "set/b-250.jpg 250w, set/b-300.jpg 300w\" sizes=\"100vw\" width=\"300\" "
                        "height=\"200\""),
              std::string::npos)
        << html;
    EXPECT_LT(html.find("a-100.webp"), html.find("b-100.webp"));  // in list order
}

TEST(ImageSetCommand, ASetHasTheBytesOfSeparateRuns) {
    TemporaryFolder in, out;
    CopySample("exif_canon_s40_480x360.jpg", in.File("a.jpg"));
    CopySample("icc_big_progressive_444_425x250.jpg", in.File("c.jpg"));
    WriteBytes(in.File("t.png"), MakeTurnedPng());  // turned upright after the resample
    for (const char* filter : {"area", "lanczos3"}) {
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(std::string(filter) + " jobs " + jobs);
            const std::string set = out.File(std::string("set-") + filter + jobs);
            const std::string single = out.File(std::string("single-") + filter + jobs);
            const ProcessResult made =
                Batch({"--filter", filter, "--jobs", jobs, "--width", "50,100", "--format",
                       "jpeg,webp", "--keep-metadata", "--target-folder", set, in.File("a.jpg"),
                       in.File("c.jpg"), in.File("t.png")});
            ASSERT_EQ(made.status, 0) << made.err;
            for (const char* width : {"50", "100"}) {
                for (const char* format : {"jpeg", "webp"}) {
                    const ProcessResult one = Batch(
                        {"--filter", filter, "--jobs", jobs, "--width", width, "--format", format,
                         "--suffix", std::string("-") + width, "--keep-metadata", "--target-folder",
                         single, in.File("a.jpg"), in.File("c.jpg"), in.File("t.png")});
                    ASSERT_EQ(one.status, 0) << one.err;
                }
            }
            for (const char* name :
                 {"a-50.jpg", "a-100.jpg", "a-50.webp", "a-100.webp", "c-50.jpg", "c-100.jpg",
                  "c-50.webp", "c-100.webp", "t-50.jpg", "t-100.jpg", "t-50.webp", "t-100.webp"}) {
                EXPECT_EQ(ReadBytes(set + "/" + name), ReadBytes(single + "/" + name)) << name;
            }
        }
    }
}

// A transparent source keeps its transparency in the formats that have it, as a single run
// keeps it, while the set's JPEG shows it on the background: each output byte for byte a single
// run's (the JPEG was put on the background after resampling, where a single run does it before).
TEST(ImageSetCommand, TransparencyIsKeptBesideAJpegOnTheBackground) {
    TemporaryFolder in, out;
    RgbaPicture picture{64, 32, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            picture.pixels.insert(picture.pixels.end(),
                                  {uint8_t(4 * x), uint8_t(140), uint8_t(8 * y), uint8_t(4 * x)});
        }
    }
    WriteBytes(in.File("clear.png"), MakePng(picture, PngKind::Rgba8));
    ASSERT_EQ(Batch({"--width", "32,20", "--format", "png,jpeg,webp", "--target-folder",
                     out.File("set"), in.File("clear.png")})
                  .status,
              0);
    for (const char* width : {"32", "20"}) {
        for (const char* format : {"png", "jpeg", "webp"}) {
            ASSERT_EQ(Batch({"--width", width, "--suffix", std::string("-") + width, "--format",
                             format, "--target-folder", out.File("single"), in.File("clear.png")})
                          .status,
                      0);
        }
        for (const char* extension : {".png", ".jpg", ".webp"}) {
            const std::string name = std::string("clear-") + width + extension;
            EXPECT_EQ(ReadBytes(out.File("set/" + name)), ReadBytes(out.File("single/" + name)))
                << name;
        }
    }
}

TEST(ImageSetCommand, AFinishedSetIsSkippedWithoutDecoding) {
    TemporaryFolder in, out;
    CopySample("exif_canon_s40_480x360.jpg", in.File("a.jpg"));
    const std::vector<std::string> run = {"--width",         "100,200",         "--format",
                                          "jpeg,webp",       "--skip-existing", "--strict",
                                          "--target-folder", out.Path(),        in.File("a.jpg")};
    ASSERT_EQ(Batch(run).status, 0);
    const std::vector<uint8_t> made = ReadBytes(out.File("a-100.jpg"));
    // The scan cut short: decoding it would fail under --strict, reading its header does not.
    const std::vector<uint8_t> whole = ReadBytes(in.File("a.jpg"));
    WriteBytes(in.File("a.jpg"), Cut(whole, whole.size() * 2 / 3));
    std::vector<std::string> reported = run;
    reported.insert(reported.begin(), {"--report", "-"});
    const ProcessResult skipped = Batch(reported);
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(skipped.out.find("\"status\":\"skipped\",\"outputs\":[{\"path\":\"" +
                               out.File("a-100.jpg") +
                               "\",\"format\":\"jpeg\",\"size\":[100,75],\"existed\":true}"),
              std::string::npos)
        << skipped.out;

    // One output missing: the set is decoded again for it, and the damage fails the file. Its
    // outputs that stand are still listed: on its report line, and in the markup.
    fs::remove(out.File("a-200.webp"));
    std::vector<std::string> listed = run;
    listed.insert(listed.begin(), {"--report", "-", "--html", out.File("p.html")});
    const ProcessResult decoded = Batch(listed);
    EXPECT_NE(decoded.status, 0);
    EXPECT_NE(decoded.err.find("damaged file"), std::string::npos) << decoded.err;
    EXPECT_FALSE(fs::exists(out.File("a-200.webp")));
    EXPECT_EQ(ReadBytes(out.File("a-100.jpg")), made);
    EXPECT_NE(decoded.out.find("\"status\":\"failed\""), std::string::npos) << decoded.out;
    EXPECT_NE(decoded.out.find("\"outputs\":[{\"path\":\"" + out.File("a-100.jpg") + "\""),
              std::string::npos)
        << decoded.out;
    EXPECT_EQ(decoded.out.find("a-200.webp"), std::string::npos) << decoded.out;
    const std::string html = ReadText(out.File("p.html"));
    EXPECT_NE(html.find("a-100.jpg 100w"), std::string::npos) << html;
}

TEST(ImageSetCommand, NamesThatCouldMeetOrLeaveTheFolderAreRefused) {
    TemporaryFolder in, out;
    CopySample("exif_canon_s40_480x360.jpg", in.File("a.jpg"));
    CopySample("exif_canon_s40_480x360.jpg", in.File("other/a.jpg"));
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> files;
        const char* words;
    } cases[] = {
        {{"--width", "100,200", "--name", "{name}.{ext}"}, {"a.jpg"}, "{width} or {height}"},
        {{"--width", "100", "--format", "jpeg,png", "--name", "{name}-{width}.jpg"},
         {"a.jpg"},
         "{ext}"},
        {{"--width", "100,200"}, {"a.jpg", "other/a.jpg"}, "would both be written to"},
        {{"--width", "100", "--name", "../{name}.{ext}"}, {"a.jpg"}, "inside the target folder"},
        {{"--width", "100", "--name", "{name}-{size}.{ext}"}, {"a.jpg"}, "no field {size}"},
        {{"--as-window", "--width", "100,200"}, {"a.jpg"}, "cannot be used with --as-window"},
    };
    for (const auto& each : cases) {
        std::vector<std::string> arguments = each.options;
        arguments.insert(arguments.end(), {"--target-folder", out.Path()});
        for (const std::string& file : each.files) arguments.push_back(in.File(file));
        const ProcessResult result = Batch(arguments);
        EXPECT_EQ(result.status, 2) << each.words;
        EXPECT_NE(result.err.find(each.words), std::string::npos) << result.err;
    }
    EXPECT_TRUE(fs::is_empty(out.Path()));

    // Named from what is made, an output that is another input of the run fails its source.
    CopySample("size_1x1.jpg", in.File("a-100.jpg"));
    const std::vector<uint8_t> kept = ReadBytes(in.File("a-100.jpg"));
    const ProcessResult replaced = Batch({"--width", "100,200", "--target-folder", in.Path(),
                                          in.File("a.jpg"), in.File("a-100.jpg")});
    EXPECT_NE(replaced.err.find("a-100.jpg would replace a file this run reads"), std::string::npos)
        << replaced.err;
    EXPECT_EQ(ReadBytes(in.File("a-100.jpg")), kept);
}

// --html and --report write files of their own, which are never a file the run reads or
// writes, nor one another: an unquoted "--html *.jpg" replaced the first photo with markup.
// Each is refused before any file is touched, naming both.
TEST(ImageSetCommand, TheRunsOwnFilesAreNeitherItsInputsNorItsOutputs) {
    TemporaryFolder in, out;
    CopySample("exif_canon_s40_480x360.jpg", in.File("a.jpg"));
    CopySample("exif_canon_s40_480x360.jpg", in.File("b.jpg"));
    const std::vector<uint8_t> photo = ReadBytes(in.File("a.jpg"));
    const struct {
        std::vector<std::string> options;
        std::string words;
    } cases[] = {
        {{"--width", "400,800", "--html", in.File("a.jpg")},
         "--html " + in.File("a.jpg") + " is " + in.File("a.jpg") + ", which this run reads"},
        {{"--width", "400", "--report", in.File("b.jpg")}, "which this run reads"},
        {{"--width", "100", "--html", out.File("b-100.jpg")},
         "--html " + out.File("b-100.jpg") + " would be written by this run as the output of " +
             in.File("b.jpg")},
        {{"--width", "100", "--format", "png", "--report", out.File("a.png")},
         "as the output of " + in.File("a.jpg")},
        {{"--html", out.File("r.txt"), "--report", out.File("r.txt"), "--width", "100"},
         "name one file"},
    };
    for (const auto& each : cases) {
        std::vector<std::string> arguments = each.options;
        arguments.insert(arguments.end(),
                         {"--target-folder", out.Path(), in.File("a.jpg"), in.File("b.jpg")});
        const ProcessResult result = Batch(arguments);
        EXPECT_EQ(result.status, 2) << each.words;
        EXPECT_NE(result.err.find(each.words), std::string::npos) << result.err;
    }
    EXPECT_EQ(ReadBytes(in.File("a.jpg")), photo);
    EXPECT_EQ(ReadBytes(in.File("b.jpg")), photo);
    EXPECT_TRUE(fs::is_empty(out.Path()));

    // A run whose sets all fail leaves earlier markup as it stands.
    WriteBytes(out.File("p.html"), {'o', 'l', 'd'});
    WriteBytes(in.File("c.jpg"), {0xFF, 0xD8, 0xFF});
    const ProcessResult failed =
        Batch({"--width", "100,200", "--keep-going", "--html", out.File("p.html"),
               "--target-folder", out.Path(), in.File("c.jpg")});
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_EQ(ReadText(out.File("p.html")), "old");
}

// Set names are checked for clashes as the template makes them for each source's sizes: with
// "{name}{width}", a at 120 and a1 at 20 are both "a120". --on-clash number numbers the later
// source's name; a template without {name} cannot be numbered, and the advice says so.
TEST(ImageSetCommand, SetNamesClashAsTheyAreMade) {
    TemporaryFolder in, out;
    CopySample("exif_canon_s40_480x360.jpg", in.File("a.jpg"));
    CopySample("exif_canon_s40_480x360.jpg", in.File("a1.jpg"));
    const std::vector<std::string> files = {in.File("a.jpg"), in.File("a1.jpg")};
    std::vector<std::string> arguments = {"--name", "{name}{width}.{ext}", "--width",
                                          "20,120", "--target-folder",     out.Path()};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const ProcessResult refused = Batch(arguments);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(in.File("a.jpg") + " and " + in.File("a1.jpg") +
                               " would both be written to " + out.File("a120.jpg")),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::is_empty(out.Path()));

    arguments.insert(arguments.begin(), {"--on-clash", "number"});
    const ProcessResult numbered = Batch(arguments);
    ASSERT_EQ(numbered.status, 0) << numbered.err;
    for (const auto& [name, width] : {std::pair{"a20.jpg", 20}, std::pair{"a120.jpg", 120},
                                      std::pair{"a1-220.jpg", 20}, std::pair{"a1-2120.jpg", 120}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(out.File(name)));
        EXPECT_EQ(MadeFile(out.File(name)).width, width);
    }

    const ProcessResult unnumbered =
        Batch({"--on-clash", "number", "--name", "x/{width}.{ext}", "--width", "20",
               "--target-folder", out.File("x2"), files[0], files[1]});
    EXPECT_EQ(unnumbered.status, 2);
    EXPECT_NE(unnumbered.err.find("give --name a field that tells them apart, such as {name}"),
              std::string::npos)
        << unnumbered.err;
}

}  // namespace
}  // namespace kestrova
