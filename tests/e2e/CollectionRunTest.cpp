// kestrova-batch over collections of files: keeping going past failures, folder trees,
// suffixes, restartable runs, lists from pipes, reports, stored settings and shares.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "tests/support/BatchProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

// 227 by 149 pixels, the size the scaled widths below are worked out from: half of 227 is 113.5, a
// quarter is 56.75.
const std::string kGood = "baseline_420_227x149.jpg";
// Text under a picture's name. It starts with the bytes 0x54 0x68, which the failure messages
// below quote.
const std::string kNotJpeg = "not_jpeg_text.jpg";

// The regular files below a folder, as sorted relative paths.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;  // a file renamed away while the folder is read is simply not listed
    // Given an error code, a folder that cannot be opened yields an empty list instead of an
    // exception. Links to folders are not entered, so a link back up the tree cannot make this
    // walk endless.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        // is_regular_file looks through a link to what it points at, so links need the second test
        // to be left out.
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) {
            files.push_back(fs::relative(entry.path(), folder, error).string());
        }
    }
    // A folder is read in no fixed order. Sorted by byte value, the list can be compared with a
    // literal one, where capitals come before small letters.
    std::sort(files.begin(), files.end());
    return files;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Every line of a report as a JSON object; a line that is not one fails the test.
std::vector<QJsonObject> ReportLines(const std::string& text) {
    std::vector<QJsonObject> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // EXPECT and not ASSERT here: the ASSERT macros return without a value, which a function
        // that returns a list does not allow.
        EXPECT_NE(end, std::string::npos) << "the last line is not ended";
        const std::string line = text.substr(start, end - start);
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        // A line that did not parse still adds an empty object, so positions in the list match
        // lines of the report.
        lines.push_back(document.object());
        // Without this break an unended last line would loop for ever: npos + 1 wraps round to 0
        // and the text would be read again from its start.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A missing key gives an empty string, which equals none of the states the tests compare with, so
// the comparison fails rather than crashes.
std::string Status(const QJsonObject& line) {
    return line.value("status").toString().toStdString();
}
std::string Input(const QJsonObject& line) { return line.value("input").toString().toStdString(); }

// A bad file is reported and the run goes on, with the summary and status 1 at the end;

// A folder the user cannot read is a failure with its reason, not a part of the tree skipped
// without a word. Permissions do not hold for root, so root runs the tool as nobody.
TEST(CollectionRun, AFolderThatCannotBeReadFailsWithItsReason) {
    std::vector<std::string> as_user;
    if (::geteuid() == 0) {
        // Clearing the supplementary groups matters as much as changing the ids: root's groups
        // would otherwise stay with the process and could still open files by group permission.
        as_user = {"--reuid=65534", "--regid=65534", "--clear-groups"};
        std::vector<std::string> probe = as_user;
        // The program may lie below a folder that only root can enter. Running test -x as the
        // other user finds that out first, so the case is skipped and not mistaken for a failed
        // conversion.
        probe.insert(probe.end(), {"test", "-x", kBatch});
        if (RunProgram("/usr/bin/setpriv", probe).status != 0) {
            GTEST_SKIP() << "nobody cannot run " << kBatch << " from here";
        }
    }
    TemporaryFolder root;
    const std::string in = root.File("in"), out = root.File("out");
    CopySample(kGood, in + "/a.jpg");
    // Copied in before the permissions are taken away below.
    CopySample(kGood, in + "/locked/b.jpg");
    fs::create_directories(out);
    // The other user must pass through the root folder, list the input folder and create files in
    // the output folder, none of which it owns when root set them up.
    for (const std::string& folder : {root.Path(), in, out}) {
        fs::permissions(folder, fs::perms::all);
    }
    // Read permission for others is what lets the other user convert this file, the one success
    // the summary counts.
    fs::permissions(in + "/a.jpg", fs::perms::owner_all | fs::perms::others_read);
    fs::permissions(in + "/locked", fs::perms::none);
    std::vector<std::string> arguments = as_user;
    arguments.insert(arguments.end(),
                     {kBatch, "--recursive", "--width", "16", "--target-folder", out, in});
    // setpriv needs the program's path after its own options. Batch is given options only, so the
    // path, first in the list when no user options precede it, is dropped.
    const ProcessResult result = as_user.empty() ? Batch({arguments.begin() + 1, arguments.end()})
                                                 : RunProgram("/usr/bin/setpriv", arguments);
    // Put back before the checks, so that the folder can be opened and emptied again whatever they
    // find.
    fs::permissions(in + "/locked", fs::perms::owner_all);
    EXPECT_EQ(result.status, 1);
    // The locked folder itself is the one failure. The file inside it is not counted, since its
    // name could not be read.
    EXPECT_EQ(result.err, "kestrova-batch: " + in + "/locked: Cannot open file \"" + in +
                              "/locked\". Permission denied\n"
                              "kestrova-batch: 1 converted, 1 failed, 0 skipped\n");
    EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"a.jpg"});
}
// --stop-on-error, like the window, ends the run at it. An earlier output stays as it is.
TEST(CollectionRun, ABadFileIsReportedAndTheRunGoesOn) {
    TemporaryFolder in;
    CopySample(kGood, in.File("a.jpg"));
    CopySample(kNotJpeg, in.File("b.jpg"));
    CopySample(kGood, in.File("c.jpg"));
    // The bad file stands in the middle: the first shows what was done before the failure, the
    // last whether the run went on after it.
    const std::vector<std::string> files = {in.File("a.jpg"), in.File("b.jpg"), in.File("c.jpg")};
    // The window's words are its library's error number; kestrova-batch's say what the file is.
    const std::string failure = "kestrova-batch: " + in.File("b.jpg") + ": JPEG error #53";
    const std::string explained = "kestrova-batch: " + in.File("b.jpg") +
                                  ": not a picture kestrova-batch reads (starts with 0x54 0x68)\n";
    const std::string summary = "kestrova-batch: 2 converted, 1 failed, 0 skipped\n";
    // The summary line goes with going on: a run that stops at the bad file prints the failure
    // alone. Going on is the default, but under --as-window it has to be asked for.
    const struct {
        std::vector<std::string> options;
        std::string err;
        bool went_on;
    } cases[] = {
        {{}, explained + summary, true},
        {{"--keep-going"}, explained + summary, true},
        {{"--stop-on-error"}, explained, false},
        {{"--as-window"}, failure + "\n", false},
        {{"--as-window", "--keep-going"}, failure + "\n" + summary, true},
    };
    for (const char* jobs : {"1", "2"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.options) + " --jobs " + jobs);
            TemporaryFolder out;
            // An older output stands where the bad file's would go, to show that a failed
            // conversion neither empties nor removes it.
            WriteBytes(out.File("b.jpg"), {'o', 'l', 'd'});
            std::vector<std::string> arguments = c.options;
            arguments.insert(arguments.end(), {"--jobs", jobs, "--target-folder", out.Path(),
                                               "--width", "20", "--height", "10"});
            arguments.insert(arguments.end(), files.begin(), files.end());
            const ProcessResult result = Batch(arguments);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(Text(ReadBytes(out.File("b.jpg"))), "old");
            // Only a run that went on must have reached the third file. Decoding it proves a whole
            // picture of the asked width, not merely a file of that name.
            if (c.went_on) {
                EXPECT_EQ(DecodeForTest(ReadBytes(out.File("c.jpg"))).Width(), 20);
            } else if (std::string(jobs) == "1") {
                // Checked with one job only. With two, the third file may already be under way
                // when the second fails, so whether its output exists is a matter of timing.
                EXPECT_EQ(FilesBelow(out.Path()), std::vector<std::string>({"a.jpg", "b.jpg"}));
            }
        }
    }
    // A clean run says nothing when nobody watches.
    TemporaryFolder out;
    // Leaves out files[1], the bad one.
    const ProcessResult clean = Batch(
        {"--target-folder", out.Path(), "--width", "20", "--height", "10", files[0], files[2]});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
}

TEST(CollectionRun, RecursiveMirrorsAFolderTreeUnderTheTargetFolder) {
    TemporaryFolder in, out;
    const std::string top = in.File("photos");
    CopySample(kGood, top + "/a.JPG");
    CopySample(kGood, top + "/sub/b.jpeg");
    CopySample(kGood, top + "/sub/deeper/c.jfif");
    CopySample(kGood, top + "/z.jpe");
    WriteBytes(top + "/sub/notes.txt", {'n'});
    fs::create_directory_symlink("..", top + "/sub/loop");  // back up to photos: a loop
    fs::create_directory_symlink(top + "/sub/deeper", top + "/sub/also-deeper");

    // One job, so that the order of the report's lines is the order of conversion. The report lies
    // beside the photos folder, not in it, and so stays out of the tree being walked.
    const ProcessResult result =
        Batch({"--recursive", "--jobs", "1", "--report", in.File("report.jsonl"), "--target-folder",
               out.Path(), "--width", "20", "--height", "10", top});
    ASSERT_EQ(result.status, 0) << result.err;
    // The link to deeper is followed and its picture comes out a second time under the link's
    // name. The link back up adds nothing, and the text file is passed over.
    const std::vector<std::string> mirrored = {"a.JPG", "sub/also-deeper/c.jfif", "sub/b.jpeg",
                                               "sub/deeper/c.jfif", "z.jpe"};
    EXPECT_EQ(FilesBelow(out.Path()), mirrored);
    // Converted in name order, byte for byte, folder by folder.
    std::vector<std::string> order;
    for (const QJsonObject& line : ReportLines(Text(ReadBytes(in.File("report.jsonl"))))) {
        // Cuts off the top folder and the slash after it, leaving the path relative to the tree.
        order.push_back(Input(line).substr(top.size() + 1));
    }
    // The folder listing above was sorted by the helper and says nothing about order; the report
    // does. The folder sub takes its place by name between a.JPG and z.jpe, so files do not all
    // come before folders.
    EXPECT_EQ(order, std::vector<std::string>({"a.JPG", "sub/also-deeper/c.jfif", "sub/b.jpeg",
                                               "sub/deeper/c.jfif", "z.jpe"}));

    // Without --recursive a folder is refused as a file would be.
    const ProcessResult refused = Batch({"--target-folder", out.Path(), "--width", "20", top});
    // Status 1, as for a file that failed, and not the 2 that refused arguments give.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Is a directory"), std::string::npos) << refused.err;
}

TEST(CollectionRun, SuffixIntoTheSourceFolderLeavesEveryOriginalAlone) {
    TemporaryFolder folder;
    // Target and source are the same folder, so the suffix alone keeps outputs and originals
    // apart.
    std::vector<std::string> arguments = {"--target-folder", folder.Path(), "--suffix", "_small",
                                          "--width",         "20",          "--height", "10"};
    // Three shapes of name: one dot, several dots and none. The suffix goes before the last dot,
    // so two.parts.JPG gives two.parts_small.JPG, and at the end of a name without a dot.
    for (const char* name : {"IMG_1.jpg", "two.parts.JPG", "photo"}) {
        CopySample(kGood, folder.File(name));
        arguments.push_back(folder.File(name));
    }
    const ProcessResult result = Batch(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(FilesBelow(folder.Path()),
              std::vector<std::string>({"IMG_1.jpg", "IMG_1_small.jpg", "photo", "photo_small",
                                        "two.parts.JPG", "two.parts_small.JPG"}));
    for (const char* name : {"IMG_1.jpg", "two.parts.JPG", "photo"}) {
        EXPECT_EQ(ReadBytes(folder.File(name)), ReadBytes(SamplePath(kGood))) << name;
    }
}

TEST(CollectionRun, KeepDatesGivesTheOutputItsSourcesTime) {
    TemporaryFolder in, out;
    CopySample(kGood, in.File("old.jpg"));
    // Access time first, then modification time. Both lie far enough back that a file written now
    // cannot share them by chance.
    const struct timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, in.File("old.jpg").c_str(), times, 0), 0);
    // Both runs write the same output. The second, with the option, replaces the first one's file
    // and must give it the old time.
    for (const bool keep : {false, true}) {
        std::vector<std::string> arguments = {
            "--target-folder", out.Path(), "--width", "20", "--height", "10", in.File("old.jpg")};
        if (keep) arguments.push_back("--keep-dates");
        ASSERT_EQ(Batch(arguments).status, 0);
        struct stat info {};
        ::stat(out.File("old.jpg").c_str(), &info);
        // One comparison covers both runs: the times must be equal with the option and must differ
        // without it.
        EXPECT_EQ(info.st_mtim.tv_sec == 978307200, keep);
    }
}

// A run killed part-way, run again with --skip-existing: the files converted before the kill
// are skipped, the others converted, so every file is converted exactly once.
TEST(CollectionRun, AnInterruptedRunRestartsWhereItStopped) {
    TemporaryFolder in, out;
    // One job converts the files one after another, and enlarging each from 640 by 480 to 960 by
    // 720 gives the run enough work to be caught part-way.
    std::vector<std::string> arguments = {"--jobs",          "1",        "--skip-existing",
                                          "--target-folder", out.Path(), "--percent",
                                          "--percent-width", "150",      "--proportional"};
    for (int i = 0; i < 60; ++i) {
        // Counting from 100 keeps the numbers three digits long, p100 to p159, so name order and
        // number order agree.
        const std::string file = in.File("p" + std::to_string(100 + i) + ".jpg");
        CopySample("exif_iptc_nokia_422_640x480.jpg", file);
        arguments.push_back(file);
    }
    // Started without waiting for it to end, so that the test can watch the output folder while
    // the program works.
    const pid_t pid = StartProgram(kBatch, arguments);
    // Outputs finished, not temporaries still being written.
    const auto finished = [&] {
        size_t count = 0;
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the name begins with the prefix of a temporary.
        for (const std::string& name : FilesBelow(out.Path()))
            count += name.rfind(".kestrova-", 0) != 0 ? 1 : 0;
        return count;
    };
    // Gives up after 4000 waits of 2 milliseconds, at least 8 seconds. A run too slow to finish
    // three files is then caught by the size check below.
    for (int i = 0; i < 4000 && finished() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    // The outputs are read only once the process is gone, so none can change between being
    // recorded and being compared after the second run.
    WaitForProgram(pid);
    std::map<std::string, std::vector<uint8_t>> before;
    for (const std::string& name : FilesBelow(out.Path())) {
        if (name.rfind(".kestrova-", 0) != 0) before[name] = ReadBytes(out.File(name));
    }
    // With fewer than three outputs there would be little to skip, and with 60 nothing left to
    // convert; either way the restart would not be tested.
    ASSERT_GE(before.size(), 3u);
    ASSERT_LT(before.size(), 60u) << "the run ended before it was killed";

    // The killed run had no report, so the lines read below are those of the second run alone. The
    // other arguments are unchanged, --skip-existing among them.
    arguments.insert(arguments.begin(), {"--report", in.File("report.jsonl")});
    const ProcessResult rerun = Batch(arguments);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    size_t skipped = 0, converted = 0;
    for (const QJsonObject& line : ReportLines(Text(ReadBytes(in.File("report.jsonl"))))) {
        const std::string name = fs::path(Input(line)).filename().string();
        if (Status(line) == "skipped") {
            ++skipped;
            // Checked in both directions: a skipped file must have had its output before, and a
            // converted one must not.
            EXPECT_TRUE(before.count(name)) << name;
        } else {
            ++converted;
            EXPECT_EQ(Status(line), "converted");
            EXPECT_FALSE(before.count(name)) << name;
        }
    }
    EXPECT_EQ(skipped, before.size());
    EXPECT_EQ(skipped + converted, 60u);
    const std::vector<std::string> outputs = FilesBelow(out.Path());
    // The listing includes names with the temporary prefix, so one left behind by the kill would
    // make the count 61.
    EXPECT_EQ(outputs.size(), 60u);  // no temporary left either
    // Skipping must leave the earlier outputs as they were, byte for byte.
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(out.File(name)), bytes) << name;
}

TEST(CollectionRun, ListsFromStandardInputLineByLineOrNulSeparated) {
    TemporaryFolder in;
    // A legal file name that a list read line by line would split in two; only the NUL-separated
    // form can carry it.
    const std::string newline = in.File("with\nnewline.jpg");
    const std::string space = in.File(" with space .jpg");
    CopySample(kGood, newline);
    CopySample(kGood, space);
    for (const char* null_option : {"--null", "-0"}) {
        TemporaryFolder out;
        // The NULs are built as one-character strings because a literal "\0" added to a string
        // would count as empty and the two names would run together.
        const ProcessResult result =
            BatchWithInput({null_option, "--list", "-", "--target-folder", out.Path(), "--width",
                            "20", "--height", "10"},
                           newline + std::string(1, '\0') + space + std::string(1, '\0'));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(FilesBelow(out.Path()),
                  std::vector<std::string>({" with space .jpg", "with\nnewline.jpg"}));
    }
    TemporaryFolder out;
    // The empty first line is passed over and the carriage return dropped from the end, while the
    // blanks at the start of the name and before its dot are kept.
    const ProcessResult lines = BatchWithInput(
        {"--list", "-", "--target-folder", out.Path(), "--width", "20", "--height", "10"},
        "\n" + space + "\r\n");
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(FilesBelow(out.Path()), std::vector<std::string>({" with space .jpg"}));
}

TEST(CollectionRun, ReportHasOneJsonLinePerFile) {
    TemporaryFolder in, out;
    CopySample(kGood, in.File("good.jpg"));
    CopySample(kNotJpeg, in.File("bad.jpg"));
    CopySample(kGood, in.File("there.jpg"));
    // An output already in place, so that --skip-existing has something to skip and the three
    // files end in three different states.
    CopySample(kGood, out.File("there.jpg"));
    // With one job the report's lines follow the order of the inputs, which lets the checks below
    // go by position.
    const std::vector<std::string> common = {
        "--keep-going",    "--skip-existing",   "--jobs",           "1",
        "--target-folder", out.Path(),          "--width",          "100",
        "--proportional",  in.File("good.jpg"), in.File("bad.jpg"), in.File("there.jpg")};
    std::vector<std::string> to_file = common;
    to_file.insert(to_file.end(), {"--report", in.File("report.jsonl")});
    ASSERT_EQ(Batch(to_file).status, 1);
    std::vector<std::string> to_output = common;
    to_output.insert(to_output.end(), {"--report", "-"});
    // The first run left this output behind. If it stayed, --skip-existing would skip the file in
    // the second run and the two reports would differ.
    fs::remove(out.File("good.jpg"));
    const ProcessResult printed = Batch(to_output);

    // One set of checks serves both reports. The size on disk is that of the second run's output,
    // so the first report agrees only because the same input and options give the same number of
    // bytes.
    for (const std::string& text : {Text(ReadBytes(in.File("report.jsonl"))), printed.out}) {
        const std::vector<QJsonObject> lines = ReportLines(text);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(Input(lines[0]), in.File("good.jpg"));
        EXPECT_EQ(lines[0].value("output").toString().toStdString(), out.File("good.jpg"));
        EXPECT_EQ(Status(lines[0]), "converted");
        EXPECT_EQ(lines[0].value("source_size").toArray(), QJsonArray({227, 149}));
        // 149 * 100 / 227 is 65.64, rounded to 66.
        EXPECT_EQ(lines[0].value("output_size").toArray(), QJsonArray({100, 66}));  // 65.64
        EXPECT_EQ(lines[0].value("bytes_read").toInteger(),
                  static_cast<qint64>(fs::file_size(in.File("good.jpg"))));
        EXPECT_EQ(lines[0].value("bytes_written").toInteger(),
                  static_cast<qint64>(fs::file_size(out.File("good.jpg"))));
        // A missing key reads as -1 and fails the check, where a default of 0 would pass it.
        EXPECT_GE(lines[0].value("milliseconds").toDouble(-1), 0.0);
        EXPECT_EQ(Status(lines[1]), "failed");
        EXPECT_EQ(lines[1].value("message").toString().toStdString(),
                  "not a picture kestrova-batch reads (starts with 0x54 0x68)");
        EXPECT_EQ(Status(lines[2]), "skipped");
    }
    // A run started again adds its lines to the file's.
    ASSERT_EQ(Batch(to_file).status, 1);
    // Three lines from the first run and three from this one. The run between them printed its
    // report and added nothing to the file.
    const std::vector<QJsonObject> both = ReportLines(Text(ReadBytes(in.File("report.jsonl"))));
    ASSERT_EQ(both.size(), 6u);
    EXPECT_EQ(Status(both[0]), "converted");
    EXPECT_EQ(Status(both[3]), "skipped");  // done by the first run
    EXPECT_EQ(Status(both[4]), "failed");
}

TEST(CollectionRun, SettingsStartFromWhatTheWindowStored) {
    TemporaryFolder config, in, out;
    // Four backslashes here are two in the JSON, which stand for a single one in the key.
    const std::string settings = "{\"Software\\\\Kestrova\": {\"TargetFolder\": \"" + out.Path() +
                                 "\", \"PixelSize\": 0, \"PercentageWidth\": 50, "
                                 "\"Proportional\": 1, \"ProgressiveEncoding\": 1, "
                                 "\"ChangeCompressionQuality\": 1, \"CompressionQuality\": 40, "
                                 "\"Language\": \"ru\"}}";
    fs::create_directories(config.File("Kestrova"));
    WriteBytes(config.File("Kestrova/settings.json"),
               std::vector<uint8_t>(settings.begin(), settings.end()));
    CopySample(kGood, in.File("a.jpg"));
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);

    // The command line names only the input. The target folder, half size, progressive encoding
    // and quality must all come from the stored settings.
    const ProcessResult stored = Batch({"--settings", in.File("a.jpg")});
    ASSERT_EQ(stored.status, 0) << stored.err;
    std::vector<uint8_t> output = ReadBytes(out.File("a.jpg"));
    EXPECT_EQ(DecodeForTest(output).Width(), 114);  // 113.5, rounded as web tools round
    const std::vector<int> markers = MarkersOf(output);
    // 0xC2 is the marker that starts a progressive frame; a baseline one has 0xC0.
    EXPECT_NE(std::find(markers.begin(), markers.end(), 0xC2), markers.end());  // progressive
    const std::vector<int> entries = QuantisationEntries(output);
    ASSERT_FALSE(entries.empty());
    // By libjpeg's rule, quality 40 scales the standard table by 5000 / 40 = 125 percent, and its
    // first entry of 16 becomes 20.
    EXPECT_EQ(entries.front(), 20);  // quality 40

    // What the command line says wins; the stored language gives the messages.
    const ProcessResult overridden =
        Batch({"--settings", "--percent-width", "25", in.File("a.jpg")});
    ASSERT_EQ(overridden.status, 0) << overridden.err;
    EXPECT_EQ(DecodeForTest(ReadBytes(out.File("a.jpg"))).Width(), 57);  // 56.75
    // The blank target folder overrides the stored one and counts as none, which brings up a
    // message to read the language from.
    const ProcessResult russian =
        Batch({"--as-window", "--settings", "--target-folder", " ", in.File("a.jpg")});
    EXPECT_EQ(russian.err, "Укажите папку для преобразованных изображений.\n");
    // Without --settings, the design state as always.
    EXPECT_EQ(Batch({"--as-window", in.File("a.jpg")}).err,
              "Please choose a target folder for the converted pictures.\n");
    ::unsetenv("XDG_CONFIG_HOME");
}

// Two shares run side by side by GNU parallel write exactly what one run writes.
TEST(CollectionRun, ShardsUnderGnuParallelTogetherMakeOneRun) {
    // A missing tool fails the test here and does not skip it.
    ASSERT_TRUE(fs::exists("/usr/bin/parallel")) << "GNU parallel (package parallel) is missing";
    TemporaryFolder in, whole, shared;
    std::vector<std::string> files;
    const char* samples[] = {kGood.c_str(), "progressive_420_227x149.jpg", "restarts_444_33x33.jpg",
                             "gray_baseline_227x149.jpg"};
    // Nine files, an odd number, so two shares cannot be equal. The four samples are used in turn,
    // and f0, f4 and f8 are copies of the same one.
    for (int i = 0; i < 9; ++i) {
        files.push_back(in.File("f" + std::to_string(i) + ".jpg"));
        CopySample(samples[i % 4], files.back());
    }
    std::vector<std::string> one_run = {"--target-folder", whole.Path(), "--percent",
                                        "--percent-width", "50",         "--proportional"};
    one_run.insert(one_run.end(), files.begin(), files.end());
    ASSERT_EQ(Batch(one_run).status, 0);

    // Parallel replaces {} by each value after the three colons, which gives the shares 1/2 and
    // 2/2. The pictures stand before the colons, so both jobs receive the full list and pick their
    // own part. The halt option ends everything at the first job that fails.
    std::vector<std::string> sharded = {
        "--will-cite", "--halt",          "now,fail=1",  kBatch,      "--shard",
        "{}/2",        "--target-folder", shared.Path(), "--percent", "--percent-width",
        "50",          "--proportional"};
    sharded.insert(sharded.end(), files.begin(), files.end());
    sharded.insert(sharded.end(), {":::", "1", "2"});
    const ProcessResult result = RunProgram("/usr/bin/parallel", sharded);
    ASSERT_EQ(result.status, 0) << result.err;
    // Equal lists show that no file was left out by both shares; the loop below then compares the
    // contents.
    ASSERT_EQ(FilesBelow(shared.Path()), FilesBelow(whole.Path()));
    for (const std::string& name : FilesBelow(whole.Path())) {
        EXPECT_EQ(ReadBytes(shared.File(name)), ReadBytes(whole.File(name))) << name;
    }
    // Each share alone holds about half.
    TemporaryFolder first;
    std::vector<std::string> share = one_run;
    // Position 1 holds the value of --target-folder. It must be replaced before the insertion
    // below moves everything along by two.
    share[1] = first.Path();
    share.insert(share.begin(), {"--shard", "1/2"});
    ASSERT_EQ(Batch(share).status, 0);
    // Five of the nine files, which leaves four for the other share. A program that ignored
    // --shard would write nine and still pass the comparison above.
    EXPECT_EQ(FilesBelow(first.Path()).size(), 5u);
}

}  // namespace
}  // namespace kestrova
