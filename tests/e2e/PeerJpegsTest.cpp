// Every file of other projects' test suites: the JPEGs (../shared/peer-jpegs) convert, or fail
// where libjpeg-turbo's own decoder fails on them too; the pictures of every format
// (../shared/peer-pictures) convert or fail with a cause. Nothing crashes, hangs or leaves a
// broken or stray file.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

// What a run over every file of a folder of peer files gave.
struct PeerRun {
    std::set<std::string> inputs;
    std::set<std::string> reported;
    std::map<std::string, std::string> failed;  // input -> message
};

// Converts every file below `peers` (but SOURCES.md) to width 64 into `out`, with --report,
// in as many runs as files of one name need (one run refuses two inputs that would be written
// to one output; a.heic and a.avif are numbered). Each run ends with status 0 or 1, never with
// a crash or a sanitizer's report, and within a bound of memory; every file is reported.
PeerRun ConvertEveryPeer(const fs::path& peers, const TemporaryFolder& out) {
    PeerRun result;
    std::vector<std::string> lists;
    std::vector<std::set<std::string>> names_in_list;
    for (const auto& entry : fs::recursive_directory_iterator(peers)) {
        if (!entry.is_regular_file() || entry.path().filename() == "SOURCES.md") continue;
        result.inputs.insert(entry.path().string());
        size_t round = 0;
        while (round < lists.size() && names_in_list[round].count(entry.path().filename())) {
            ++round;
        }
        if (round == lists.size()) {
            lists.emplace_back();
            names_in_list.emplace_back();
        }
        names_in_list[round].insert(entry.path().filename());
        lists[round] += entry.path().string() + '\0';
    }
    for (size_t round = 0; round < lists.size(); ++round) {
        const ProcessResult run =
            RunProgram(KESTROVA_BATCH_EXECUTABLE,
                       {"--null", "--list", "-", "--jobs", "2", "--report", "-", "--width", "64",
                        "--on-clash", "number", "--target-folder", out.File(std::to_string(round))},
                       "", lists[round]);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << "\n"
                                                        << run.err;
        // The largest peer picture takes about 230 MB (350 MB under the address sanitizer, which
        // also keeps 256 MB of freed memory aside). A few bytes that claim a huge chunk or a
        // huge progressive picture took 1 GB and 3.5 GB.
        EXPECT_LT(run.peak_resident_bytes, uint64_t{1} << 30)
            << "a run held " << (run.peak_resident_bytes >> 20) << " MB at once";
        // The sanitizers end a process with status 1 too: their reports tell them apart.
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.err;
        size_t start = 0;
        while (start < run.out.size()) {
            const size_t end = run.out.find('\n', start);
            if (end == std::string::npos) {
                ADD_FAILURE() << "a report line cut short";
                break;
            }
            const QJsonObject line =
                QJsonDocument::fromJson(
                    QByteArray::fromStdString(run.out.substr(start, end - start)))
                    .object();
            start = end + 1;
            const std::string input = line.value("input").toString().toStdString();
            result.reported.insert(input);
            const QString status = line.value("status").toString();
            if (status == QStringLiteral("failed")) {
                result.failed[input] = line.value("message").toString().toStdString();
            } else {
                EXPECT_EQ(status, QStringLiteral("converted")) << input;
            }
        }
    }
    EXPECT_EQ(result.reported, result.inputs);
    return result;
}

// What is left in the target folder is whole pictures, and nothing else.
void ExpectOnlyWholePictures(const TemporaryFolder& out) {
    for (const auto& entry : fs::recursive_directory_iterator(out.Path())) {
        if (entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind(".kestrova-", 0), 0u) << "a temporary was left: " << name;
        EXPECT_NO_THROW(DecodeForTest(ReadBytes(entry.path().string()))) << name;
    }
}

fs::path SharedFolder(const char* name) {
    return fs::path(SamplePath("")).parent_path().parent_path().parent_path() / name;
}

TEST(PeerJpegs, EachConvertsOrFailsAsTheLibraryItselfDoes) {
    const fs::path peers = SharedFolder("peer-jpegs");
    if (!fs::exists(peers)) GTEST_SKIP() << "no " << peers;
    TemporaryFolder out;
    const PeerRun run = ConvertEveryPeer(peers, out);
    ASSERT_GT(run.inputs.size(), 500u);
    // A file that fails here fails in libjpeg-turbo's own decoder too; a strip whose short side
    // falls below one pixel has nothing to write.
    for (const auto& [input, message] : run.failed) {
        EXPECT_FALSE(message.empty()) << input;
        if (message.ends_with("has no pixels")) continue;
        EXPECT_NE(RunProgram("/usr/bin/djpeg", {"-outfile", "/dev/null", input}).status, 0)
            << input << " decodes with djpeg but failed here";
    }
    ExpectOnlyWholePictures(out);
}

// Every picture of other projects' test suites in every format read (../shared/peer-pictures):
// each converts, or fails with a message that gives a cause; nothing crashes, hangs or leaves
// a broken or stray file.
TEST(PeerPictures, EachConvertsOrFailsWithItsCause) {
    const fs::path peers = SharedFolder("peer-pictures");
    if (!fs::exists(peers)) GTEST_SKIP() << "no " << peers;
    TemporaryFolder out;
    const PeerRun run = ConvertEveryPeer(peers, out);
    ASSERT_GT(run.inputs.size(), 1500u);
    EXPECT_GT(run.inputs.size() - run.failed.size(), 1200u);  // most convert
    for (const auto& [input, message] : run.failed) {
        EXPECT_GT(message.size(), 5u) << input << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << input << ": " << message;
    }
    ExpectOnlyWholePictures(out);
}

}  // namespace
}  // namespace kestrova
