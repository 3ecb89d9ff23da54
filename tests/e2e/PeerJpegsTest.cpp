// Every JPEG file of other projects' test suites (../shared/peer-jpegs): each converts, or fails
// with a clear error where libjpeg-turbo's own decoder fails on it too; nothing crashes, hangs or
// leaves a broken or stray file.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <set>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

TEST(PeerJpegs, EachConvertsOrFailsAsTheLibraryItselfDoes) {
    const fs::path peers =
        fs::path(SamplePath("")).parent_path().parent_path().parent_path() / "peer-jpegs";
    if (!fs::exists(peers)) GTEST_SKIP() << "no " << peers;
    std::set<std::string> inputs;
    // Files of one name from several projects go to separate runs, as one run refuses two
    // inputs that would be written to one output.
    std::vector<std::string> lists;
    std::vector<std::set<std::string>> names_in_list;
    for (const auto& entry : fs::recursive_directory_iterator(peers)) {
        if (!entry.is_regular_file() || entry.path().filename() == "SOURCES.md") continue;
        inputs.insert(entry.path().string());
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
    ASSERT_GT(inputs.size(), 500u);

    TemporaryFolder out;
    std::set<std::string> reported;
    std::vector<std::string> failed;
    for (size_t round = 0; round < lists.size(); ++round) {
        const ProcessResult run =
            RunProgram(KESTROVA_BATCH_EXECUTABLE,
                       {"--null", "--list", "-", "--jobs", "2", "--report", "-", "--width", "64",
                        "--target-folder", out.File(std::to_string(round))},
                       "", lists[round]);
        ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << "\n"
                                                        << run.err;

        size_t start = 0;
        while (start < run.out.size()) {
            const size_t end = run.out.find('\n', start);
            ASSERT_NE(end, std::string::npos);
            const QJsonObject line =
                QJsonDocument::fromJson(
                    QByteArray::fromStdString(run.out.substr(start, end - start)))
                    .object();
            start = end + 1;
            const std::string input = line.value("input").toString().toStdString();
            reported.insert(input);
            const QString status = line.value("status").toString();
            if (status == QStringLiteral("failed")) {
                const QString message = line.value("message").toString();
                EXPECT_FALSE(message.isEmpty()) << input;
                // A strip whose short side falls below one pixel has nothing to write.
                if (!message.endsWith(QStringLiteral("has no pixels"))) failed.push_back(input);
            } else {
                EXPECT_EQ(status, QStringLiteral("converted")) << input;
            }
        }
    }
    EXPECT_EQ(reported, inputs);

    // A file that fails here fails in libjpeg-turbo's own decoder too.
    for (const std::string& input : failed) {
        EXPECT_NE(RunProgram("/usr/bin/djpeg", {"-outfile", "/dev/null", input}).status, 0)
            << input << " decodes with djpeg but failed here";
    }
    // What is left in the target folder is whole pictures, and nothing else.
    for (const auto& entry : fs::recursive_directory_iterator(out.Path())) {
        if (entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind(".kestrova-", 0), 0u) << "a temporary was left: " << name;
        EXPECT_NO_THROW(DecodeForTest(ReadBytes(entry.path().string()))) << name;
    }
}

}  // namespace
}  // namespace kestrova
