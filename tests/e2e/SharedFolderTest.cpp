// kestrova-batch in folders others can write to, and with results that say what happened:
// planted links, reports that cannot be written, outputs without pixels, EXIF crafted to trip
// the upright marking, and lists from pipes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "jpeg/JpegMarkers.h"
#include "jpeg/JpegMetadata.h"
#include "picture/ExifBlock.h"
#include "tests/support/BatchProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

const std::string kGood = "baseline_420_227x149.jpg";

// Runs a bash command line with the tool's path in $B.
ProcessResult Bash(const std::string& command) {
    return RunProgram("/bin/bash", {"-c", "B='" + kBatch + "'; " + command});
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The sample with an APP1 segment of `payload` right after its SOI.
std::vector<uint8_t> WithApp1(const std::vector<uint8_t>& payload) {
    const std::vector<uint8_t> sample = ReadBytes(SamplePath(kGood));
    std::vector<uint8_t> stream = {0xFF, 0xD8, 0xFF, 0xE1};
    stream.push_back(static_cast<uint8_t>((payload.size() + 2) >> 8));
    stream.push_back(static_cast<uint8_t>(payload.size() + 2));
    stream.insert(stream.end(), payload.begin(), payload.end());
    stream.insert(stream.end(), sample.begin() + 2, sample.end());
    return stream;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The reproduction of a shared photo folder: a link at an output's name and a linked folder
// below the target folder, both planted by someone else.
TEST(SharedFolder, OutputsNeverGoThroughPlantedLinks) {
    TemporaryFolder root;
    const std::string in = root.File("in"), out = root.File("out"), outside = root.File("v");
    fs::create_directories(in + "/sub");
    fs::create_directories(out);
    fs::create_directories(outside);
    fs::copy_file(SamplePath(kGood), in + "/a.jpg");
    fs::copy_file(SamplePath(kGood), in + "/sub/b.jpg");
    WriteBytes(outside + "/f", Bytes("precious"));
    fs::create_symlink("../v/f", out + "/a.jpg");
    fs::create_symlink("../v", out + "/sub");

    const ProcessResult result = Batch({"--recursive", "--keep-going", "--width", "16",
                                        "--proportional", "--target-folder", out, in});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kestrova-batch: " + in + "/sub/b.jpg: Cannot create file \"" + out +
                              "/sub/b.jpg\". Too many levels of symbolic links\n"
                              "kestrova-batch: 1 converted, 1 failed, 0 skipped\n");
    EXPECT_EQ(Text(ReadBytes(outside + "/f")), "precious");
    EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "f");  // nothing added there
    EXPECT_FALSE(fs::is_symlink(out + "/a.jpg"));
    EXPECT_EQ(DecodeForTest(ReadBytes(out + "/a.jpg")).Width(), 16);
}

// A report named in a folder others may write is never written through a link planted at its
// name; a link in one's own folder is followed as before.
TEST(SharedFolder, AReportNeverGoesThroughALinkPlantedInASharedFolder) {
    TemporaryFolder root;
    const std::string shared = root.File("shared"), own = root.File("own");
    fs::create_directories(shared);
    fs::create_directories(own);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    WriteBytes(root.File("precious"), Bytes("precious"));
    fs::create_symlink("../precious", shared + "/report.jsonl");
    const ProcessResult planted =
        Batch({"--report", shared + "/report.jsonl", "--width", "16", "--proportional",
               "--target-folder", root.File("out"), SamplePath(kGood)});
    EXPECT_EQ(planted.status, 1);
    EXPECT_EQ(planted.err,
              "kestrova-batch: " + shared +
                  "/report.jsonl: a link in a folder others may write; not followed\n");
    EXPECT_EQ(Text(ReadBytes(root.File("precious"))), "precious");

    fs::create_symlink("../mine.jsonl", own + "/report.jsonl");
    const ProcessResult followed =
        Batch({"--report", own + "/report.jsonl", "--width", "16", "--proportional",
               "--target-folder", root.File("out"), SamplePath(kGood)});
    EXPECT_EQ(followed.status, 0) << followed.err;
    EXPECT_NE(Text(ReadBytes(root.File("mine.jsonl"))).find("\"converted\""), std::string::npos);
}

// The calls the run made on each of its temporaries, by name, in order: "flush" (its fdatasync,
// or a syncfs while it was open), "utimensat" and "rename"; from strace's trace. A descriptor is
// the one its openat returned (threads share descriptors; a number is the latest temporary's
// that got it).
std::map<std::string, std::vector<std::string>> CallsOnTemporaries(const std::string& trace) {
    std::map<std::string, std::string> temporary_of_fd;
    std::map<std::string, std::string> opening;             // pid -> name, until openat returns
    std::map<std::string, std::vector<std::string>> calls;  // name -> calls in order
    std::set<std::string> open;                             // temporaries not yet renamed
    const auto argument_after = [](const std::string& line, const std::string& start) {
        const size_t at = line.find(start);
        if (at == std::string::npos) return std::string();
        const size_t begin = at + start.size();
        return line.substr(begin, line.find_first_of(",)\" ", begin) - begin);
    };
    const auto returned = [](const std::string& line) { return line.substr(line.rfind("= ") + 2); };
    for (const std::string& line : SplitLines(trace)) {
        const std::string pid = line.substr(0, line.find(' '));
        const std::string name = argument_after(line, "\".kestrova-");
        const bool failed = line.find(" = -1 ") != std::string::npos;
        if (line.find("<... openat resumed>") != std::string::npos) {
            if (opening.count(pid) != 0) temporary_of_fd[returned(line)] = opening[pid];
            opening.erase(pid);
        } else if (line.find("resumed>") != std::string::npos) {
            continue;
        } else if (line.find("openat(") != std::string::npos && !name.empty()) {
            open.insert(name);
            if (line.find("<unfinished") != std::string::npos) {
                opening[pid] = name;
            } else {
                temporary_of_fd[returned(line)] = name;
            }
        } else if (line.find("rename") != std::string::npos && !name.empty()) {
            calls[name].push_back("rename");
            open.erase(name);
        } else if (line.find("syncfs(") != std::string::npos) {
            // The whole file system: every temporary written so far, when it did not fail.
            if (failed) continue;
            for (const std::string& temporary : open) calls[temporary].push_back("flush");
        } else {
            for (const char* call : {"fdatasync", "utimensat"}) {
                const std::string fd = argument_after(line, std::string(call) + "(");
                if (!fd.empty() && temporary_of_fd.count(fd) != 0) {
                    calls[temporary_of_fd[fd]].push_back(call[0] == 'f' ? "flush" : call);
                }
            }
        }
    }
    return calls;
}

// After a power cut an output's name shows the old file or the new one, never an empty one, and
// a run killed at any moment leaves no output with today's time under --keep-dates: each file's
// data is flushed and its time set while it still has its temporary name, when the flushes of
// several files are grouped, for a run of one file, and where syncfs fails (each file then
// flushed on its own). Seen in the system calls of each temporary, in order.
TEST(SharedFolder, OutputsAreFlushedAndDatedBeforeTheyGetTheirName) {
    ASSERT_TRUE(fs::exists("/usr/bin/strace")) << "strace (package strace) is missing";
    TemporaryFolder in;
    for (int i = 0; i < 6; ++i) CopySample(kGood, in.File("p" + std::to_string(i) + ".jpg"));
    for (const auto& [files, syncfs_fails] : {std::pair{6, false}, {1, false}, {6, true}}) {
        SCOPED_TRACE(std::to_string(files) + " files" + (syncfs_fails ? ", syncfs failing" : ""));
        TemporaryFolder out;
        std::vector<std::string> arguments = {
            "-f",
            "-E",
            "ASAN_OPTIONS=detect_leaks=0",
            "-o",
            out.File("trace"),
            "-e",
            "trace=openat,fdatasync,syncfs,utimensat,rename,renameat,renameat2"};
        if (syncfs_fails) arguments.insert(arguments.end(), {"-e", "inject=syncfs:error=EIO"});
        arguments.insert(arguments.end(), {kBatch, "--keep-dates", "--jobs", "2", "--width", "8",
                                           "--height", "8", "--target-folder", out.File("small")});
        for (int i = 0; i < files; ++i)
            arguments.push_back(in.File("p" + std::to_string(i) + ".jpg"));
        const ProcessResult result = RunProgram("/usr/bin/strace", arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto calls = CallsOnTemporaries(Text(ReadBytes(out.File("trace"))));
        EXPECT_EQ(calls.size(), size_t(files));
        for (const auto& [temporary, made] : calls) {
            // A flush after the time is set (the last write) and before the rename; a file
            // system flushed while the file was still being written counts for nothing.
            const auto dated = std::find(made.begin(), made.end(), "utimensat");
            const auto renamed = std::find(made.begin(), made.end(), "rename");
            ASSERT_NE(dated, made.end()) << temporary;
            EXPECT_NE(std::find(dated, renamed, "flush"), renamed) << temporary;
            EXPECT_EQ(renamed + 1, made.end()) << temporary;
        }
        struct stat source {
        }, output{};
        ::stat(in.File("p0.jpg").c_str(), &source);
        ::stat(out.File("small/p0.jpg").c_str(), &output);
        EXPECT_EQ(output.st_mtim.tv_sec, source.st_mtim.tv_sec);
    }
}

// An output whose rename fails when its group is committed (a folder stands at its name) fails
// its file, said as such, while the others convert: never told as converted.
TEST(SharedFolder, AFailedRenameAtCommitFailsTheFile) {
    TemporaryFolder in, out;
    CopySample(kGood, in.File("a.jpg"));
    CopySample(kGood, in.File("b.jpg"));
    fs::create_directory(out.File("b.jpg"));
    const ProcessResult result =
        Batch({"--jobs", "2", "--width", "8", "--height", "8", "--target-folder", out.Path(),
               in.File("a.jpg"), in.File("b.jpg")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(out.File("b.jpg") + "\". Is a directory"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("1 converted, 1 failed"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_regular_file(out.File("a.jpg")));
}

// A run that ends at its first failure commits its outputs in groups too, but in list order:
// a failure, of converting or of committing, ends it with every file before it on the disk
// whole and none after it, nor a temporary.
TEST(SharedFolder, AStopOnErrorRunKeepsTheFilesBeforeItsFailureAndNoneAfter) {
    for (const bool commit_fails : {true, false}) {
        SCOPED_TRACE(commit_fails ? "the rename fails" : "the conversion fails");
        TemporaryFolder in, out;
        std::vector<std::string> arguments = {
            "--stop-on-error", "--jobs",  "1", "--width", "8", "--height", "8",
            "--target-folder", out.Path()};
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
            CopySample(kGood, in.File(std::string(name) + ".jpg"));
            arguments.push_back(in.File(std::string(name) + ".jpg"));
        }
        if (commit_fails) {
            fs::create_directory(out.File("d.jpg"));
        } else {
            WriteBytes(in.File("d.jpg"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
        }
        const ProcessResult result = Batch(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(commit_fails ? std::string("\". Is a directory")
                                               : std::string("not a picture")),
                  std::string::npos)
            << result.err;
        for (const char* name : {"a", "b", "c"}) {
            EXPECT_EQ(DecodeForTest(ReadBytes(out.File(std::string(name) + ".jpg"))).Width(), 8)
                << name;
        }
        for (const char* name : {"e", "f"}) {
            EXPECT_FALSE(fs::exists(out.File(std::string(name) + ".jpg"))) << name;
        }
        for (const auto& entry : fs::directory_iterator(out.Path())) {
            EXPECT_NE(entry.path().filename().string().rfind(".kestrova-", 0), 0u) << entry.path();
        }
    }
}

// A report that cannot be written is an error naming it, the run's status is 1, the converted
// files stay, and a report file never ends inside a line.
TEST(SharedFolder, AReportThatCannotBeWrittenFailsTheRun) {
    TemporaryFolder out;
    const ProcessResult full = Batch({"--report", "/dev/full", "--width", "8", "--height", "8",
                                      "--target-folder", out.Path(), SamplePath(kGood)});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "kestrova-batch: /dev/full: No space left on device\n");
    EXPECT_TRUE(fs::exists(out.File(kGood)));

    const ProcessResult unopened =
        Batch({"--report", out.File("no/r.jsonl"), "--width", "8", "--height", "8",
               "--target-folder", out.Path(), SamplePath(kGood)});
    EXPECT_EQ(unopened.status, 1);
    EXPECT_EQ(unopened.err,
              "kestrova-batch: " + out.File("no/r.jsonl") + ": No such file or directory\n");

    // A file size limit of 1 KiB stands for a disk that fills: outputs (about 700 bytes) fit,
    // the report's fifth line does not.
    std::string files;
    for (int i = 0; i < 8; ++i) {
        const std::string copy = out.File("in" + std::to_string(i) + ".jpg");
        fs::copy_file(SamplePath(kGood), copy);
        files += " '" + copy + "'";
    }
    const std::string report = out.File("r.jsonl");
    const ProcessResult limited =
        Bash("trap '' XFSZ; ulimit -f 1; \"$B\" --jobs 1 --keep-going --report '" + report +
             "' --width 8 --height 8 --target-folder '" + out.File("small") + "'" + files);
    EXPECT_EQ(limited.status, 1);
    EXPECT_NE(limited.err.find("kestrova-batch: " + report + ": File too large\n"),
              std::string::npos)
        << limited.err;
    const std::string lines = Text(ReadBytes(report));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), '\n');
    EXPECT_LT(lines.size(), 1024u);
}

// A strip fitted into a box keeps a pixel across; an output without pixels never counts as
// converted, and an empty file or a link standing at an output's name is no reason to skip it
// (the link is replaced, what it points to left alone).
TEST(SharedFolder, NoEmptyOutputCountsAsDone) {
    TemporaryFolder out;
    const std::string strip = SamplePath("gray_strip_1000x1.jpg");
    ProcessResult result = Batch({"--long-edge", "64", "--target-folder", out.Path(), strip});
    ASSERT_EQ(result.status, 0) << result.err;
    const Bitmap fitted = DecodeForTest(ReadBytes(out.File("gray_strip_1000x1.jpg")));
    EXPECT_EQ(std::make_pair(fitted.Width(), fitted.Height()), std::make_pair(64, 1));

    WriteBytes(out.File(kGood), {});  // what a cut-off write of another tool leaves
    result = Batch({"--skip-existing", "--width", "20", "--height", "10", "--report", "-",
                    "--target-folder", out.Path(), SamplePath(kGood)});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"status\":\"converted\""), std::string::npos) << result.out;
    EXPECT_EQ(DecodeForTest(ReadBytes(out.File(kGood))).Width(), 20);

    TemporaryFolder elsewhere;
    CopySample(kGood, elsewhere.File("finished.jpg"));
    fs::remove(out.File(kGood));
    fs::create_symlink(elsewhere.File("finished.jpg"), out.File(kGood));
    result = Batch({"--skip-existing", "--width", "20", "--height", "10", "--report", "-",
                    "--target-folder", out.Path(), SamplePath(kGood)});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"status\":\"converted\""), std::string::npos) << result.out;
    EXPECT_FALSE(fs::is_symlink(out.File(kGood)));
    EXPECT_EQ(ReadBytes(elsewhere.File("finished.jpg")), ReadBytes(SamplePath(kGood)));

    // A name that is no file is an error, skipping or not.
    for (const char* option : {"--keep-going", "--skip-existing"}) {
        result = Batch({option, "--width", "20", "--height", "10", "--target-folder", out.Path(),
                        out.File("nonexistent/")});
        EXPECT_EQ(result.status, 1) << option;
        EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
    }
}

// After the turn every orientation a reader can find says 1, in EXIF and in XMP; an EXIF block
// crafted so that marking it would write over another entry is left out, with a warning.
TEST(SharedFolder, TurnedPicturesCarryNoOrientationThatTurnsThemAgain) {
    TemporaryFolder out;
    const std::string crafted = out.File("crafted.jpg");
    WriteBytes(crafted, WithApp1(ExifWithOverlappingIfds()));
    // A plain EXIF orientation 6 with an XMP packet saying the same.
    const std::string plain = out.File("plain.jpg");
    std::vector<uint8_t> stream =
        WithApp1({'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                  0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,  0, 0, 0, 0, 0, 0, 0});
    const std::vector<uint8_t> xmp =
        Bytes(std::string("http://ns.adobe.com/xap/1.0/\0", 29) + R"(<x tiff:Orientation="6"/>)");
    std::vector<uint8_t> with_xmp = {0xFF, 0xE1, 0, static_cast<uint8_t>(xmp.size() + 2)};
    with_xmp.insert(with_xmp.end(), xmp.begin(), xmp.end());
    stream.insert(stream.begin() + 2, with_xmp.begin(), with_xmp.end());
    WriteBytes(plain, stream);

    fs::create_directories(out.File("o"));
    const ProcessResult result =
        Batch({"--auto-rotate", "--keep-metadata", "--width", "100", "--proportional",
               "--target-folder", out.File("o"), crafted, plain});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "kestrova-batch: " + crafted +
                              ": warning: the EXIF block could not be marked upright safely and "
                              "was left out\n");
    const std::vector<uint8_t> from_crafted = ReadBytes(out.File("o/crafted.jpg"));
    const Bitmap upright = DecodeForTest(from_crafted);
    EXPECT_EQ(std::make_pair(upright.Width(), upright.Height()), std::make_pair(100, 152));
    EXPECT_TRUE(MetadataMarkers(from_crafted, kMetadataExif).empty());

    const std::vector<uint8_t> from_plain = ReadBytes(out.File("o/plain.jpg"));
    const PictureMetadata exif = MetadataOfStream(from_plain, kMetadataExif);
    ASSERT_EQ(exif.blocks.size(), 1u);
    EXPECT_EQ(ExifOrientationValues(exif.blocks[0].bytes), std::vector<int>{1});
    const std::vector<JpegMarker> kept_xmp = MetadataMarkers(from_plain, kMetadataXmp);
    ASSERT_EQ(kept_xmp.size(), 1u);
    EXPECT_NE(Text(kept_xmp[0].payload).find(R"(tiff:Orientation="1")"), std::string::npos);
}

// Lists come from pipes too: process substitution and named pipes.
TEST(SharedFolder, ListsAreReadFromPipes) {
    TemporaryFolder out;
    const std::string sample = SamplePath(kGood);
    ProcessResult result = Bash("\"$B\" --width 8 --height 8 --target-folder '" + out.Path() +
                                "' --list <(echo '" + sample + "')");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(out.File(kGood)));

    const std::string fifo = out.File("list.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    result = Bash("(echo '" + sample + "' > '" + fifo + "') & \"$B\" --width 9 --height 9 " +
                  "--target-folder '" + out.Path() + "' --list '" + fifo + "'; wait");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(DecodeForTest(ReadBytes(out.File(kGood))).Width(), 9);
}

}  // namespace
}  // namespace kestrova
