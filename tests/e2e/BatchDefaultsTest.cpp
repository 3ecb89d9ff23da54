// kestrova-batch as a newcomer first runs it: defaults for photos, and what it refuses or
// warns about before anything goes wrong.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/BatchProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MadePictures.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

// The first command of the help text: a phone photo stored on its side comes out upright,
// 800 wide with the height in proportion, in a target folder made for it.
TEST(BatchDefaults, APhonePhotoComesOutUprightInAFolderMadeForIt) {
    const std::string portrait =
        SamplePath("../../peer-jpegs/exif-orientation-examples/Portrait_6.jpg");
    if (!fs::exists(portrait)) GTEST_SKIP() << "no " << portrait;
    TemporaryFolder work;
    const ProcessResult result =
        Batch({"--width", "800", "--target-folder", "out/web", portrait}, work.Path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(SizeOf(work.File("out/web/Portrait_6.jpg")), std::make_pair(800, 1200));

    const ProcessResult stored =
        Batch({"--no-auto-rotate", "--width", "800", "--target-folder", "out/stored", portrait},
              work.Path());
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(SizeOf(work.File("out/stored/Portrait_6.jpg")), std::make_pair(800, 533));

    // The window's way: stored orientation, and a target folder that must exist.
    const ProcessResult window = Batch({"--as-window", "--width", "800", "--proportional",
                                        "--target-folder", "out/none", portrait},
                                       work.Path());
    EXPECT_EQ(window.status, 1);
    EXPECT_FALSE(fs::exists(work.File("out/none")));
}

// Two inputs that would be written to one output are refused before anything is written; the
// same file named twice is no clash.
TEST(BatchDefaults, ClashingOutputsAreRefusedBeforeAnythingIsWritten) {
    TemporaryFolder in, out;
    CopyFile(SamplePath("baseline_420_227x149.jpg"), in.File("a/photo.jpg"));
    CopyFile(SamplePath("size_1x1.jpg"), in.File("b/photo.jpg"));
    CopyFile(SamplePath("size_1x1.jpg"), in.File("first.jpg"));
    const ProcessResult clash =
        Batch({"--width", "10", "--height", "10", "--target-folder", out.File("web"),
               in.File("first.jpg"), in.File("a/photo.jpg"), in.File("b/photo.jpg")});
    EXPECT_EQ(clash.status, 2);
    EXPECT_EQ(clash.err, "kestrova-batch: " + in.File("a/photo.jpg") + " and " +
                             in.File("b/photo.jpg") + " would both be written to " +
                             out.File("web/photo.jpg") +
                             "; name the folder that holds both with --recursive, or give "
                             "--on-clash number\n"
                             "Try 'kestrova-batch --help'.\n");
    EXPECT_FALSE(fs::exists(out.File("web")));  // not even the target folder is made
    // One name in two formats: the advice that separates them, which works.
    WriteBytes(in.File("a/photo.png"),
               MakePng(RgbaPicture{4, 4, std::vector<uint8_t>(64, 200)}, PngKind::Rgb8));
    const std::vector<std::string> formats = {"--width",
                                              "10",
                                              "--height",
                                              "10",
                                              "--target-folder",
                                              out.File("web"),
                                              in.File("a/photo.jpg"),
                                              in.File("a/photo.png")};
    EXPECT_EQ(Batch(formats).err, "kestrova-batch: " + in.File("a/photo.jpg") + " and " +
                                      in.File("a/photo.png") + " would both be written to " +
                                      out.File("web/photo.jpg") +
                                      "; give --on-clash number to number the later one\n"
                                      "Try 'kestrova-batch --help'.\n");
    std::vector<std::string> numbered = formats;
    numbered.insert(numbered.end(), {in.File("b/photo.jpg"), "--on-clash", "number"});
    const ProcessResult separated = Batch(numbered);
    EXPECT_EQ(separated.status, 0) << separated.err;
    for (const char* name : {"web/photo.jpg", "web/photo-2.jpg", "web/photo-3.jpg"}) {
        EXPECT_EQ(SizeOf(out.File(name)), std::make_pair(10, 10)) << name;
    }

    const ProcessResult twice =
        Batch({"--width", "10", "--height", "10", "--target-folder", out.Path(),
               in.File("a/photo.jpg"), in.File("a/../a/photo.jpg")});
    EXPECT_EQ(twice.status, 0) << twice.err;
    // The window's way writes one over the other.
    const ProcessResult window =
        Batch({"--as-window", "--width", "10", "--height", "10", "--target-folder", out.Path(),
               in.File("a/photo.jpg"), in.File("b/photo.jpg")});
    EXPECT_EQ(window.status, 0) << window.err;
    EXPECT_EQ(SizeOf(out.File("photo.jpg")), std::make_pair(10, 10));
}

// A damaged file the decoder reads past converts with warnings, on standard error and in the
// report; --strict fails it and writes nothing.
TEST(BatchDefaults, DamagedButDecodableFilesWarnOrFailUnderStrict) {
    // Streamed, and decoded whole to be encoded within a size limit.
    for (const std::vector<std::string>& limit :
         {std::vector<std::string>{}, std::vector<std::string>{"--max-size", "20K"}}) {
        SCOPED_TRACE(limit.empty() ? "streamed" : "within a size");
        TemporaryFolder out;
        const std::string truncated = SamplePath("truncated_baseline_227x149.jpg");
        const std::string report = out.File("report.jsonl");
        const auto with_limit = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), limit.begin(), limit.end());
            return arguments;
        };
        const ProcessResult warned = Batch(with_limit(
            {"--width", "100", "--target-folder", out.File("w"), "--report", report, truncated}));
        EXPECT_EQ(warned.status, 0) << warned.err;
        EXPECT_EQ(warned.err, "kestrova-batch: " + truncated +
                                  ": warning: Premature end of JPEG file\n"
                                  "kestrova-batch: " +
                                  truncated +
                                  ": warning: Corrupt JPEG data: premature end of data segment\n");
        EXPECT_TRUE(fs::exists(out.File("w/truncated_baseline_227x149.jpg")));
        const std::vector<uint8_t> line = ReadBytes(report);
        EXPECT_NE(std::string(line.begin(), line.end())
                      .find("\"warnings\":[\"Premature end of JPEG file\","),
                  std::string::npos);

        const ProcessResult strict = Batch(with_limit(
            {"--strict", "--width", "100", "--target-folder", out.File("s"), truncated}));
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, "kestrova-batch: " + truncated +
                                  ": damaged file: Premature end of JPEG file\n"
                                  "kestrova-batch: 0 converted, 1 failed, 0 skipped\n");
        EXPECT_FALSE(fs::exists(out.File("s/truncated_baseline_227x149.jpg")));

        // The window converts it silently.
        const ProcessResult window = Batch({"--as-window", "--width", "100", "--proportional",
                                            "--target-folder", out.File("w"), truncated});
        EXPECT_EQ(window.status, 0);
        EXPECT_EQ(window.err, "");
    }
}

// A target folder inside the folder walked is not read again, however the two are spelled:
// runs repeated give the same outputs, never outputs of outputs.
TEST(BatchDefaults, RecursiveRunsNeverReadTheirOwnOutputs) {
    for (const char* target : {"ph/small", "ph/small/", "./ph/small"}) {
        SCOPED_TRACE(target);
        TemporaryFolder folder;
        CopyFile(SamplePath("baseline_420_227x149.jpg"), folder.File("ph/a.jpg"));
        CopyFile(SamplePath("size_1x1.jpg"), folder.File("ph/trip/b.jpg"));
        for (int run = 0; run < 2; ++run) {
            const ProcessResult result = Batch(
                {"--recursive", "--width", "50", "--target-folder", target, "ph"}, folder.Path());
            ASSERT_EQ(result.status, 0) << result.err;
        }
        EXPECT_TRUE(fs::exists(folder.File("ph/small/a.jpg")));
        EXPECT_TRUE(fs::exists(folder.File("ph/small/trip/b.jpg")));
        EXPECT_FALSE(fs::exists(folder.File("ph/small/small")));
    }
}

// An original is never replaced by its own small copy unless that is asked for; the window's
// way does as the window does.
TEST(BatchDefaults, OriginalsAreReplacedOnlyWhenAsked) {
    TemporaryFolder photos;
    CopySample("exif_canon_s40_480x360.jpg", photos.File("a.jpg"));
    const std::vector<uint8_t> original = ReadBytes(photos.File("a.jpg"));
    const ProcessResult refused =
        Batch({"--target-folder", ".", "--width", "10", "a.jpg"}, photos.Path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "kestrova-batch: ./a.jpg would replace a.jpg, which this run reads; name another "
              "--target-folder, or give --in-place to replace it\n"
              "Try 'kestrova-batch --help'.\n");
    EXPECT_EQ(ReadBytes(photos.File("a.jpg")), original);

    for (const char* asked : {"--in-place", "--as-window"}) {
        CopySample("exif_canon_s40_480x360.jpg", photos.File("a.jpg"));
        const ProcessResult replaced =
            Batch({asked, "--target-folder", ".", "--width", "10", "--proportional", "a.jpg"},
                  photos.Path());
        EXPECT_EQ(replaced.status, 0) << asked << ": " << replaced.err;
        EXPECT_EQ(SizeOf(photos.File("a.jpg")).first, 10) << asked;
    }
}

}  // namespace
}  // namespace kestrova
