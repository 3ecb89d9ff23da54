// A run killed at any moment: every file is whole, the original or its complete conversion,
// and the next run leaves no temporary file behind. A settings file written while the program
// is killed is the old one or the new one, whole.

#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "jpeg/JpegCodec.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

bool IsCompleteConversion(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4 || bytes[bytes.size() - 2] != 0xFF || bytes.back() != 0xD9) return false;
    try {
        Bitmap picture;
        DecodeJpeg(bytes.data(), bytes.size(), picture);
        return picture.Width() == 64 && picture.Height() == 48;
    } catch (...) {
        return false;
    }
}

std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(".kestrova-", 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

TEST(KilledRun, EveryFileIsTheOriginalOrItsWholeConversion) {
    TemporaryFolder folder;
    const char* samples[] = {"baseline_420_227x149.jpg", "progressive_420_227x149.jpg",
                             "comment_420_128x128.jpg"};
    std::vector<std::string> files;
    std::vector<std::vector<uint8_t>> originals;
    for (int i = 0; i < 30; ++i) {
        files.push_back(folder.File("photo" + std::to_string(i) + ".jpg"));
        fs::copy_file(SamplePath(samples[i % 3]), files.back());
        originals.push_back(ReadBytes(files.back()));
    }
    std::vector<std::string> arguments = {"--target-folder", folder.Path(), "--width",   "64",
                                          "--height",        "48",          "--in-place"};
    arguments.insert(arguments.end(), files.begin(), files.end());

    // How long a whole run takes here, so the kills fall inside runs.
    TemporaryFolder scratch;
    std::vector<std::string> timed = arguments;
    timed[1] = scratch.Path();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProgram(KESTROVA_BATCH_EXECUTABLE, timed).status, 0);
    const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    // Kill at random moments until fifty kills have landed inside a run; a run that finished
    // first makes the next moments earlier, as the machine may be busier than when timed.
    std::mt19937 random(17);
    int64_t latest_kill = run_time.count() * 9 / 10 + 1;
    int killed_mid_run = 0;
    for (int attempt = 0; attempt < 400 && killed_mid_run < 50; ++attempt) {
        // Every run starts from the originals, so each kill can land anywhere in a full run.
        for (size_t i = 0; i < files.size(); ++i) WriteBytes(files[i], originals[i]);
        const pid_t pid = StartProgram(KESTROVA_BATCH_EXECUTABLE, arguments);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % latest_kill));
        ::kill(pid, SIGKILL);
        if (WaitForProgram(pid) == 128 + SIGKILL) {
            ++killed_mid_run;
        } else {
            latest_kill = latest_kill * 3 / 4 + 1;
        }
        for (size_t i = 0; i < files.size(); ++i) {
            const std::vector<uint8_t> bytes = ReadBytes(files[i]);
            ASSERT_TRUE(bytes == originals[i] || IsCompleteConversion(bytes))
                << files[i] << " after attempt " << attempt;
        }
    }
    EXPECT_GE(killed_mid_run, 50);

    // The next run tidies what killed runs left and converts everything.
    const ProcessResult last = RunProgram(KESTROVA_BATCH_EXECUTABLE, arguments);
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_TRUE(Temporaries(folder.Path()).empty());
    for (const std::string& file : files)
        EXPECT_TRUE(IsCompleteConversion(ReadBytes(file))) << file;
}

TEST(KilledRun, SettingsFileIsOldOrNewAndWhole) {
    TemporaryFolder folder;
    const std::string settings = folder.File("Kestrova/settings.json");
    std::mt19937 random(5);
    for (int kill = 0; kill < 50; ++kill) {
        const pid_t pid = StartProgram(KESTROVA_SETTINGS_WRITER, {settings});
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(pid, SIGKILL);
        WaitForProgram(pid);
        if (!fs::exists(settings)) continue;  // killed before the first write
        QFile file(QString::fromStdString(settings));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "after kill " << kill;
        ASSERT_TRUE(document.object().value("Software\\Kestrova").isObject());
    }
}

}  // namespace
}  // namespace kestrova
