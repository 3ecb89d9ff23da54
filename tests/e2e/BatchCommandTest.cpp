// kestrova-batch end to end: real files in, real files out, messages and exit statuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "jpeg/TJPEGImage.h"
#include "tests/support/BatchProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

const std::string kSample = "baseline_420_227x149.jpg";

TEST(BatchCommand, ConvertsTheSamplesToTheirSizes) {
    TemporaryFolder out;
    const ProcessResult result = Batch(
        {"--target-folder", out.Path(), "--percent", "--percent-width", "50", "--proportional",
         SamplePath("baseline_420_227x149.jpg"), SamplePath("gray_progressive_227x149.jpg"),
         SamplePath("exif_canon_s40_480x360.jpg")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");  // nothing on success when not on a terminal
    // Sides worked out are rounded to the nearest pixel (113.5 x 74.5), as web tools do.
    EXPECT_EQ(SizeOf(out.File("baseline_420_227x149.jpg")), std::make_pair(114, 75));
    EXPECT_EQ(SizeOf(out.File("gray_progressive_227x149.jpg")), std::make_pair(114, 75));
    EXPECT_EQ(SizeOf(out.File("exif_canon_s40_480x360.jpg")), std::make_pair(240, 180));
    // 1920 x 1600 at width 1280: 1066.67 gives 1067; the window's way truncates to 1066.
    TemporaryFolder in;
    WriteBytes(
        in.File("wide.jpg"),
        EncodeForTest(MakeRgb(1920, 1600, [](int, int) { return std::array<uint8_t, 3>{}; })));
    ASSERT_EQ(Batch({"--width", "1280", "--target-folder", out.Path(), in.File("wide.jpg")}).status,
              0);
    EXPECT_EQ(SizeOf(out.File("wide.jpg")), std::make_pair(1280, 1067));
    fs::create_directories(out.File("window"));  // the window's way makes no folder
    ASSERT_EQ(Batch({"--as-window", "--width", "1280", "--proportional", "--target-folder",
                     out.File("window"), in.File("wide.jpg")})
                  .status,
              0);
    EXPECT_EQ(SizeOf(out.File("window/wide.jpg")), std::make_pair(1280, 1066));

    // A target below one pixel is no picture: the file fails and nothing is written (where the
    // window writes an empty file, which a later --skip-existing would take for done).
    const ProcessResult empty =
        Batch({"--target-folder", out.Path(), "--percent", "--percent-width", "40",
               "--proportional", SamplePath("size_1x1.jpg")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "kestrova-batch: " + SamplePath("size_1x1.jpg") +
                             ": the new size 0 x 0 has no pixels\n"
                             "kestrova-batch: 0 converted, 1 failed, 0 skipped\n");
    EXPECT_FALSE(fs::exists(out.File("size_1x1.jpg")));
}

TEST(BatchCommand, OptionsStandForTheControls) {
    TemporaryFolder out;
    const std::string file = SamplePath("baseline_420_227x149.jpg");
    ProcessResult result = Batch({"--target-folder=" + out.Path(), "--width", "100", "--height",
                                  "20", "--quality", "95", "--progressive", file});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SizeOf(out.File("baseline_420_227x149.jpg")), std::make_pair(100, 20));
    TJPEGImage image;
    image.LoadFromFile(out.File("baseline_420_227x149.jpg"));
    EXPECT_TRUE(image.ProgressiveEncoding());

    // Optimized Huffman tables (progressive files always have them): the same pixels in fewer
    // bytes.
    for (const char* encoding : {"plain", "optimized"}) {
        std::vector<std::string> arguments = {
            "--target-folder", out.File(encoding), "--width", "100", "--height", "20", file};
        if (encoding == std::string("optimized")) arguments.push_back("--optimize");
        result = Batch(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
    }
    const std::vector<uint8_t> plain = ReadBytes(out.File("plain/baseline_420_227x149.jpg"));
    const std::vector<uint8_t> optimized =
        ReadBytes(out.File("optimized/baseline_420_227x149.jpg"));
    EXPECT_LT(optimized.size(), plain.size());
    EXPECT_EQ(DecodeForTest(optimized).Row(10)[150], DecodeForTest(plain).Row(10)[150]);

    // A list file adds its non-blank lines after the files of the command line.
    const std::string list = out.File("list.txt");
    std::string lines = "\n" + SamplePath("size_1x1.jpg") + "\r\n \t\n";
    WriteBytes(list, std::vector<uint8_t>(lines.begin(), lines.end()));
    result =
        Batch({"--target-folder", out.Path(), "--width", "7", "--height", "7", "--list", list});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SizeOf(out.File("size_1x1.jpg")), std::make_pair(7, 7));
}

// The window's messages, as --as-window gives them, exactly.
TEST(BatchCommand, ErrorsGoToStandardErrorWithStatusOne) {
    TemporaryFolder out;
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--target-folder", out.Path(), "--width", "10", SamplePath("not_jpeg_text.jpg")},
         "kestrova-batch: " + SamplePath("not_jpeg_text.jpg") + ": JPEG error #53\n"},
        {{"--target-folder", out.Path(), "--width", "10", "--height", "10",
          SamplePath("empty_0_bytes.jpg")},
         "kestrova-batch: " + SamplePath("empty_0_bytes.jpg") + ": JPEG error #42\n"},
        {{"--target-folder", out.Path(), "--width", "10", "--proportional",
          SamplePath("empty_0_bytes.jpg")},
         "kestrova-batch: " + SamplePath("empty_0_bytes.jpg") +
             ": Invalid floating point operation\n"},
        {{"--target-folder", out.Path(), "--width", "640", SamplePath("size_1x1.jpg")},
         "kestrova-batch: " + SamplePath("size_1x1.jpg") + ": '' is not a valid integer value\n"},
        {{"--target-folder", out.Path(), "--proportional", SamplePath("size_1x1.jpg")},
         "kestrova-batch: " + SamplePath("size_1x1.jpg") + ": Please enter a width or a height.\n"},
        {{"--target-folder", "  ", "--width", "10", SamplePath("size_1x1.jpg")},
         "Please choose a target folder for the converted pictures.\n"},
        {{"--target-folder", out.Path() + "/missing", "--width", "10", "--height", "10",
          SamplePath("size_1x1.jpg")},
         "kestrova-batch: " + SamplePath("size_1x1.jpg") + ": Cannot create file \"" + out.Path() +
             "/missing/size_1x1.jpg\". No such file or directory\n"},
        {{"--target-folder", out.Path(), "--width", "10", out.Path() + "/absent.jpg"},
         "kestrova-batch: " + out.Path() + "/absent.jpg: Cannot open file \"" + out.Path() +
             "/absent.jpg\". No such file or directory\n"},
        // Relative paths are named from the working directory, which is `out` here.
        {{"--target-folder", "missing", "--width", "10", "--height", "10",
          SamplePath("size_1x1.jpg")},
         "kestrova-batch: " + SamplePath("size_1x1.jpg") + ": Cannot create file \"" + out.Path() +
             "/missing/size_1x1.jpg\". No such file or directory\n"},
        {{"--target-folder", ".", "--width", "10", "./absent.jpg"},
         "kestrova-batch: ./absent.jpg: Cannot open file \"" + out.Path() +
             "/absent.jpg\". No such file or directory\n"},
        {{"--target-folder", out.Path(), "--width", "10", "--list", out.Path() + "/absent.txt"},
         "kestrova-batch: Cannot open file \"" + out.Path() +
             "/absent.txt\". No such file or directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--as-window");
        const ProcessResult result = Batch(arguments, out.Path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message);
    }
    // The same messages in Russian, from the other language file.
    const ProcessResult russian = Batch(
        {"--as-window", "--language", "ru", "--target-folder", " ", SamplePath("size_1x1.jpg")});
    EXPECT_EQ(russian.err, "Укажите папку для преобразованных изображений.\n");
}

// Every message of the tool starts with its name, also one from before any file is read; a
// folder named without --recursive says how to convert what it holds.
TEST(BatchCommand, MessagesNameTheToolAndTheWayOut) {
    TemporaryFolder out;
    const ProcessResult result = Batch(
        {"--list", out.File("absent.txt"), "--width", "10", "--target-folder", out.File("o")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kestrova-batch: Cannot open file \"" + out.File("absent.txt") +
                              "\". No such file or directory\n");
    fs::create_directories(out.File("photos"));
    const ProcessResult folder =
        Batch({"--width", "10", "--target-folder", out.File("o"), out.File("photos")});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "kestrova-batch: " + out.File("photos") + ": Cannot open file \"" +
                              out.File("photos") +
                              "\". Is a directory (a folder: give --recursive to convert the "
                              "pictures in it)\n"
                              "kestrova-batch: 0 converted, 1 failed, 0 skipped\n");
}

// A sharp filter's ringing stays within the levels: next to a white bar on black it dips to
// black, never wrapping round to white; the area average has no ringing to compare against.
TEST(BatchCommand, FiltersKeepLevelsInRange) {
    TemporaryFolder folder;
    const Bitmap bar = MakeRgb(200, 60, [](int x, int) {
        const uint8_t level = x >= 90 && x < 100 ? 255 : 0;
        return std::array<uint8_t, 3>{level, level, level};
    });
    WriteBytes(folder.File("bar.jpg"), EncodeForTest(bar, 100));
    std::vector<Bitmap> outputs;
    for (const char* filter : {"lanczos3", "area"}) {
        const ProcessResult result =
            Batch({"--filter", filter, "--width", "77", "--quality", "100", "--sampling", "444",
                   "--target-folder", folder.File(filter), folder.File("bar.jpg")});
        ASSERT_EQ(result.status, 0) << result.err;
        outputs.push_back(DecodeForTest(ReadBytes(folder.File(std::string(filter) + "/bar.jpg"))));
    }
    for (int x = 0; x < 77; ++x) {
        EXPECT_NEAR(outputs[0].Row(11)[3 * x], outputs[1].Row(11)[3 * x], 80) << "x " << x;
    }
}

// The luminance's sampling factors in the frame header: 0x22 for 4:2:0, 0x21 for 4:2:2, 0x11
// for 4:4:4 (the chrominance's are always 0x11).
TEST(BatchCommand, SamplingSetsTheFramesFactors) {
    TemporaryFolder out;
    const struct {
        std::vector<std::string> option;
        int luminance;
    } cases[] = {{{}, 0x22},
                 {{"--sampling", "420"}, 0x22},
                 {{"--sampling=422"}, 0x21},
                 {{"--sampling", "444"}, 0x11}};
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {
            "--target-folder", out.Path(), "--width", "64", "--proportional", SamplePath(kSample)};
        arguments.insert(arguments.begin(), c.option.begin(), c.option.end());
        ASSERT_EQ(Batch(arguments).status, 0);
        const std::vector<uint8_t> s = ReadBytes(out.File(kSample));
        size_t sof = 2;
        while (sof + 4 <= s.size() && !(s[sof] == 0xFF && s[sof + 1] == 0xC0)) {
            sof += 2 + (size_t(s[sof + 2]) << 8 | s[sof + 3]);
        }
        ASSERT_LT(sof + 17, s.size());
        EXPECT_EQ(s[sof + 9], 3);  // three components
        EXPECT_EQ(s[sof + 11], c.luminance) << ::testing::PrintToString(c.option);
        EXPECT_EQ(s[sof + 14], 0x11);
        EXPECT_EQ(s[sof + 17], 0x11);
    }
}

// The slider's ends: quality 100 divides by one everywhere, quality 0 (the library's 1) by the
// largest baseline entry. Beyond them is a usage error, before any file is touched.
TEST(BatchCommand, QualityTakesTheSlidersRangeOnly) {
    TemporaryFolder out;
    const struct {
        const char* quality;
        int entry;  // 0: refused
    } cases[] = {{"300", 0}, {"101", 0}, {"100", 1}, {"-5", 0}, {"0", 255}};
    for (const auto& c : cases) {
        const ProcessResult result =
            Batch({"--target-folder", out.Path(), "--width", "32", "--height", "32", "--quality",
                   c.quality, SamplePath("baseline_420_227x149.jpg")});
        if (c.entry == 0) {
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, std::string("kestrova-batch: --quality: '") + c.quality +
                                      "' is out of range: 0 to 100\n"
                                      "Try 'kestrova-batch --help'.\n");
            EXPECT_FALSE(fs::exists(out.File("baseline_420_227x149.jpg")));
            continue;
        }
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<int> entries =
            QuantisationEntries(ReadBytes(out.File("baseline_420_227x149.jpg")));
        EXPECT_EQ(entries, std::vector<int>(128, c.entry)) << "--quality " << c.quality;
        fs::remove(out.File("baseline_420_227x149.jpg"));
    }
}

// A size limit: the report gives the quality it chose; a file that cannot be made small
// enough fails with the size reached and leaves nothing, and the run goes on.
TEST(BatchCommand, MaxSizeReportsTheQualityOrTheSmallestSize) {
    TemporaryFolder out;
    const std::string sample = SamplePath("baseline_420_227x149.jpg");
    const std::string output = out.File("baseline_420_227x149.jpg");
    ProcessResult result = Batch({"--target-folder", out.Path(), "--width", "200", "--max-size",
                                  "4K", "--report", "-", sample});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_LE(fs::file_size(output), 4096u);
    EXPECT_NE(result.out.find("\"quality\":"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("\"quality\":100"), std::string::npos) << result.out;
    fs::remove(output);

    result = Batch({"--target-folder", out.Path(), "--width", "200", "--max-size", "300", sample});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(sample + ": cannot be made as small as 300 bytes: "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(" bytes at quality 1\n"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(output));
}

// The files of a list come after those of the command line: the first failure in that order
// is the one reported, with one job or several.
TEST(BatchCommand, ListedFilesComeAfterTheCommandLineFiles) {
    TemporaryFolder out;
    const std::string list = out.File("list.txt");
    const std::string listed = SamplePath("empty_0_bytes.jpg") + "\n";
    WriteBytes(list, std::vector<uint8_t>(listed.begin(), listed.end()));
    for (const char* jobs : {"1", "2"}) {
        const ProcessResult result =
            Batch({"--as-window", "--jobs", jobs, "--target-folder", out.Path(), "--width", "10",
                   "--height", "10", "--list", list, SamplePath("not_jpeg_text.jpg")});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "kestrova-batch: " + SamplePath("not_jpeg_text.jpg") + ": JPEG error #53\n")
            << "--jobs " << jobs;
    }
}

// A run removes the temporaries that killed runs left in its target folder and in each folder
// below it that it writes into, and leaves alone one whose writer still holds it locked,
// whatever process id its name shows: ids mean nothing across process namespaces or machines.
TEST(BatchCommand, RunsRemoveOnlyTheTemporariesNoWriterHolds) {
    TemporaryFolder in;
    CopySample("baseline_420_227x149.jpg", in.File("a.jpg"));
    CopySample("size_1x1.jpg", in.File("sub/b.jpg"));
    for (const char* jobs : {"1", "2"}) {
        TemporaryFolder out;
        // Named after this live process, but nobody holds it: a killed writer's.
        const std::string stale = out.File(".kestrova-" + std::to_string(::getpid()) + "-abcdef");
        const std::string stale_below = out.File("sub/.kestrova-1-abcdef");
        // Named after a process that is gone, but locked: a writer elsewhere is at work.
        const std::string live =
            out.File(".kestrova-" + std::to_string(EndedProcessId()) + "-ghijkl");
        fs::create_directories(out.File("sub"));
        for (const std::string& path : {stale, stale_below, live}) WriteBytes(path, {1, 2, 3});
        const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const ProcessResult result =
            Batch({"--jobs", jobs, "--recursive", "--target-folder", out.Path(), "--width", "10",
                   "--height", "10", in.Path()});
        ::close(held);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_FALSE(fs::exists(stale)) << "--jobs " << jobs;
        EXPECT_FALSE(fs::exists(stale_below)) << "--jobs " << jobs;
        EXPECT_TRUE(fs::exists(live)) << "--jobs " << jobs;
        EXPECT_TRUE(fs::exists(out.File("sub/b.jpg")));
    }
}

// On a terminal the tool redraws one line: files done, percentage, bar and the current file's
// name, and ends the line when the run ends.
TEST(BatchCommand, TerminalShowsAProgressBar) {
    TemporaryFolder in, out;
    std::vector<std::string> arguments = {"--jobs",  "1",  "--target-folder", out.Path(),
                                          "--width", "10", "--height",        "10"};
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        fs::copy_file(SamplePath(name[0] == 'b' ? "empty_0_bytes.jpg" : "size_1x1.jpg"),
                      in.File(name));
        arguments.push_back(in.File(name));
    }
    // A failed file counts as dealt with, so the bar still ends at 100 %; its message takes
    // the bar's line, which is drawn again below it. The bar names the file last reached or
    // told of and counts the files whose outcome is told (outputs get their names in groups,
    // on a thread of their own), so its steps in between depend on timing.
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        arguments[1] = jobs;
        const ProcessResult run = RunOnTerminal(kBatch, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.rfind("\r[..............................] 0/3   0% a.jpg\033[K", 0), 0u)
            << run.out;
        for (const std::string& drawn : std::vector<std::string>{
                 "\r[##########....................] 1/3  33% ",
                 "\r\033[Kkestrova-batch: " + in.File("b.jpg") + ": empty file\r\n\r[",
                 "\r[####################..........] 2/3  66% "}) {
            EXPECT_NE(run.out.find(drawn), std::string::npos) << drawn << " in " << run.out;
        }
        // The last bar names the file told of last: c with one job; with two, whichever was
        // told of later, b's failure included (seen in a clean run: a, c, then b).
        const auto ends_with = [&](const char* name) {
            const std::string end =
                "\r[##############################] 3/3 100% " + std::string(name) +
                "\033[K\r\nkestrova-batch: 2 converted, 1 failed, 0 skipped\r\n";
            return run.out.size() >= end.size() &&
                   run.out.compare(run.out.size() - end.size(), end.size(), end) == 0;
        };
        EXPECT_TRUE(ends_with("c.jpg") ||
                    (jobs[0] == '2' && (ends_with("a.jpg") || ends_with("b.jpg"))))
            << run.out;
    }

    // No bar when the report is written to the same terminal.
    arguments.insert(arguments.begin(), {"--report", "-"});
    const ProcessResult reported = RunOnTerminal(kBatch, arguments);
    EXPECT_EQ(reported.out.find("[#"), std::string::npos);
    EXPECT_NE(reported.out.find("\"status\":\"converted\""), std::string::npos);
}

// The samples with EXIF, ICC, XMP, IPTC and comments through every photo option; and the
// photographs stored turned every way come out alike, upright.
TEST(BatchCommand, PhotoOptionsOnRealMetadataAndOrientations) {
    TemporaryFolder out;
    std::vector<std::string> arguments = {
        "--target-folder", out.Path(),      "--long-edge",    "200",
        "--shrink-only",   "--auto-rotate", "--keep-metadata"};
    for (const char* sample : {"exif_canon_s40_480x360.jpg", "exif_iptc_nokia_422_640x480.jpg",
                               "exif_mpo_3ds_two_images_640x480.jpg", "icc_adobe_444_100x100.jpg",
                               "icc_big_progressive_444_425x250.jpg", "comment_420_128x128.jpg"}) {
        arguments.push_back(SamplePath(sample));
    }
    ProcessResult result = Batch(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SizeOf(out.File("exif_canon_s40_480x360.jpg")), std::make_pair(200, 150));
    EXPECT_EQ(SizeOf(out.File("icc_adobe_444_100x100.jpg")), std::make_pair(100, 100));
    // The seven chunks of the big profile, whole.
    const std::vector<int> markers =
        MarkersOf(ReadBytes(out.File("icc_big_progressive_444_425x250.jpg")));
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE2), 7);

    const std::string examples = SamplePath("../../peer-jpegs/exif-orientation-examples");
    if (!fs::exists(examples)) GTEST_SKIP() << "no " << examples;
    for (const char* kind : {"Landscape", "Portrait"}) {
        std::vector<std::string> turned = {"--target-folder", out.Path(), "--long-edge", "90",
                                           "--auto-rotate"};
        for (int n = 1; n <= 8; ++n) {
            turned.push_back(examples + "/" + kind + "_" + std::to_string(n) + ".jpg");
        }
        result = Batch(turned);
        ASSERT_EQ(result.status, 0) << result.err;
        const Bitmap upright = DecodeForTest(ReadBytes(out.File(std::string(kind) + "_1.jpg")));
        for (int n = 2; n <= 8; ++n) {
            const Bitmap other = DecodeForTest(
                ReadBytes(out.File(std::string(kind) + "_" + std::to_string(n) + ".jpg")));
            ASSERT_EQ(other.Width(), upright.Width()) << kind << n;
            ASSERT_EQ(other.Height(), upright.Height()) << kind << n;
            double difference = 0;
            for (int y = 0; y < other.Height(); ++y) {
                for (size_t i = 0; i < other.RowBytes(); ++i) {
                    difference += std::abs(other.Row(y)[i] - upright.Row(y)[i]);
                }
            }
            // The same picture up to the different compression of each file (the digit drawn
            // in each differs too).
            EXPECT_LT(difference / (other.Height() * other.RowBytes()), 12.0) << kind << n;
        }
    }
}

TEST(BatchCommand, UsageErrorsGiveStatusTwo) {
    TemporaryFolder out;
    const std::string empty_list = out.File("empty.txt");
    WriteBytes(empty_list, {'\n', ' ', '\n'});
    const struct {
        std::vector<std::string> arguments;
        std::string first_line;
    } cases[] = {
        {{"--bogus"}, "kestrova-batch: unknown option --bogus"},
        {{"--width"}, "kestrova-batch: --width needs a value"},
        {{"--quality", "abc"}, "kestrova-batch: --quality: 'abc' is not a whole number"},
        {{"--progressive=1"}, "kestrova-batch: --progressive takes no value"},
        {{"-x"}, "kestrova-batch: unknown option -x"},
        {{"--fit", "100", "a.jpg"},
         "kestrova-batch: --fit needs WxH, such as 1920x1080, not '100'"},
        {{"--fit", "0x10", "a.jpg"}, "kestrova-batch: --fit: '0' is out of range: 1 to 65500"},
        {{"--long-edge", "-4", "a.jpg"},
         "kestrova-batch: --long-edge: '-4' is out of range: 1 to 65500"},
        {{"--keep-metadata=exif,gps", "a.jpg"},
         "kestrova-batch: --keep-metadata takes a list of exif, icc, xmp, iptc and comment, not "
         "'gps'"},
        {{"--shard", "3/2", "a.jpg"},
         "kestrova-batch: --shard needs K/N with 1 <= K <= N, not '3/2'"},
        // No files at all: a hint, not the window's message.
        {{"--target-folder", out.Path(), "--width", "10"},
         "kestrova-batch: no files to convert: name them, or give a list with --list"},
        {{"--target-folder", out.Path(), "--list", empty_list},
         "kestrova-batch: no files to convert: name them, or give a list with --list"},
        {{"--language", "xx", "a.jpg"},
         "kestrova-batch: no language 'xx'; the languages beside the program are: en, ru"},
        // What a run needs, before any file is touched.
        {{"--width", "10", "a.jpg"},
         "kestrova-batch: no target folder: name one with --target-folder"},
        {{"--target-folder", out.File("new"), "--width", "abc", "a.jpg"},
         "kestrova-batch: --width: 'abc' is not a whole number"},
        {{"--target-folder", out.File("new"), "--width", "0", "--proportional", "a.jpg"},
         "kestrova-batch: --width: '0' is out of range: 1 to 65500"},
        {{"--target-folder", out.File("new"), "--width", "70000", "a.jpg"},
         "kestrova-batch: --width: '70000' is out of range: 1 to 65500"},
        {{"--target-folder", out.File("new"), "--percent", "--percent-height", "20000", "a.jpg"},
         "kestrova-batch: --percent-height: '20000' is out of range: 1 to 10000"},
        {{"--target-folder", out.File("new"), "--recursive", "--width", "10", out.File("void")},
         "kestrova-batch: no files to convert: the folders named hold no pictures kestrova-batch "
         "reads"},
    };
    fs::create_directories(out.File("void/deeper"));
    for (const auto& c : cases) {
        const ProcessResult result = Batch(c.arguments);
        EXPECT_EQ(result.status, 2) << c.first_line;
        EXPECT_EQ(result.err, c.first_line + "\nTry 'kestrova-batch --help'.\n");
    }
    EXPECT_FALSE(fs::exists(out.File("new/a.jpg")));
    for (const char* help : {"--help", "-h"}) {
        const ProcessResult result = Batch({help});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind("Usage: kestrova-batch", 0), 0u) << help;
    }
    for (const char* version : {"--version", "-V"}) {
        const ProcessResult result = Batch({version});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind("kestrova-batch ", 0), 0u) << version;
    }
}

TEST(BatchCommand, InterruptActsAsStop) {
    TemporaryFolder out;
    const std::string source = SamplePath("exif_iptc_nokia_422_640x480.jpg");
    std::vector<std::string> arguments = {"--target-folder", out.Path(), "--percent",
                                          "--percent-width", "150",      "--proportional"};
    for (int i = 0; i < 400; ++i) {
        const std::string copy = out.File("in" + std::to_string(i) + ".jpg");
        fs::copy_file(source, copy);
        arguments.push_back(copy);
    }
    // Also when the run would go on past failing files.
    for (const bool keep_going : {false, true}) {
        const std::string converted = out.File(keep_going ? "kept-going" : "converted");
        fs::create_directory(converted);
        arguments[1] = converted;
        if (keep_going) arguments.push_back("--keep-going");
        const std::string said = out.File(keep_going ? "kept-going.err" : "converted.err");
        std::vector<std::string> shell = {"-c", "exec \"$@\" 2>" + said, "sh", kBatch};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        const pid_t pid = StartProgram("/bin/sh", shell);
        // Wait for the first output, then interrupt.
        for (int i = 0; i < 2000 && fs::is_empty(converted); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGINT);
        EXPECT_EQ(WaitForProgram(pid), 130);
        size_t outputs = 0;
        for (const auto& entry : fs::directory_iterator(converted)) {
            ++outputs;
            // Every file written is whole: the current one was finished.
            EXPECT_EQ(SizeOf(entry.path().string()), std::make_pair(960, 720));
        }
        EXPECT_GE(outputs, 1u);
        EXPECT_LT(outputs, 400u);
        // It says it was stopped, and how far it got.
        const std::vector<uint8_t> words = ReadBytes(said);
        EXPECT_EQ(std::string(words.begin(), words.end()),
                  "kestrova-batch: stopped: " + std::to_string(outputs) +
                      " converted, 0 failed, 0 skipped, " + std::to_string(400 - outputs) +
                      " not done\n");
    }
}

// Several files at once give the very bytes of the sequential run, also where files share
// paths: the same output twice, and an output that is another entry's input.
TEST(BatchCommand, JobsGiveTheBytesOfTheSequentialRun) {
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(SamplePath(""))) {
        const std::string name = entry.path().filename().string();
        // The samples that convert (the failing ones end a run).
        if (entry.path().extension() != ".jpg" || name.find("err") != std::string::npos ||
            name.find("zero") != std::string::npos || name.find("empty") != std::string::npos ||
            name.find("not_jpeg") != std::string::npos || name.find("png") != std::string::npos ||
            name.find("too_") != std::string::npos || name.find("lossless") != std::string::npos ||
            name.find("precision") != std::string::npos || name.find("sof5") != std::string::npos ||
            name.find("hierarchical") != std::string::npos ||
            name.find("two_components") != std::string::npos ||
            name.find("strip_65500") != std::string::npos ||
            name.find("size_1x1") != std::string::npos ||  // no pixels at 70 %: fail
            name.find("strip_1") != std::string::npos) {
            continue;
        }
        inputs.push_back(entry.path().string());
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_GE(inputs.size(), 18u);

    std::vector<std::string> outputs;
    for (const char* jobs : {"1", "2", "3"}) {
        TemporaryFolder out;
        // A copy converted in its own folder twice (a chain through one path), then as input.
        const std::string own = out.File("own.jpg");
        fs::copy_file(SamplePath("progressive_420_227x149.jpg"), own);
        std::vector<std::string> arguments = {
            "--jobs",          jobs, "--target-folder", out.Path(),  "--percent",
            "--percent-width", "70", "--proportional",  "--in-place"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {own, own, inputs[0], inputs[0]});
        const ProcessResult result = Batch(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        std::string all;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out.Path()))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::vector<uint8_t> bytes = ReadBytes(name);
            all += name.substr(out.Path().size()) + ":" + std::string(bytes.begin(), bytes.end());
        }
        outputs.push_back(all);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

// A long run under the sanitizers: the leak checker runs when the tool exits, and a leak would
// change its exit status and print a report.
TEST(BatchCommand, AThousandFilesLeakNothing) {
    TemporaryFolder in, out;
    const std::string list = in.File("list.txt");
    std::string lines;
    for (int i = 0; i < 1000; ++i) {
        const std::string copy = in.File("p" + std::to_string(i) + ".jpg");
        fs::copy_file(SamplePath(i % 2 ? "size_1x1.jpg" : "restarts_444_33x33.jpg"), copy);
        lines += copy + "\n";
    }
    WriteBytes(list, std::vector<uint8_t>(lines.begin(), lines.end()));
    for (const char* jobs : {"1", "2"}) {
        const ProcessResult result = Batch({"--jobs", jobs, "--target-folder", out.Path(),
                                            "--width", "20", "--height", "20", "--list", list});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()), 1000);
}

TEST(BatchCommand, JobsReportTheFirstFailureInListOrder) {
    TemporaryFolder out;
    const ProcessResult result =
        Batch({"--as-window", "--jobs", "2", "--target-folder", out.Path(), "--width", "10",
               "--proportional", SamplePath("baseline_420_227x149.jpg"),
               SamplePath("precision12_227x149.jpg"), SamplePath("size_1x1.jpg"),
               SamplePath("not_jpeg_text.jpg")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "kestrova-batch: " + SamplePath("precision12_227x149.jpg") + ": JPEG error #15\n");
}

}  // namespace
}  // namespace kestrova
