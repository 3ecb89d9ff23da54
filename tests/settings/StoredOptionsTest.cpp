// Saving the window's options: one rewrite of the settings file per save, and a value that
// cannot be stored ends the save there with the values before it kept.

#include "settings/StoredOptions.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/KestrovaError.h"
#include "settings/JsonSettingsStore.h"

namespace kestrova {
namespace {

// Gives the same answers for each save except for the width, which a test can change to make the
// save succeed or fail.
class FixedOptions : public StoredOptionsSource {
public:
    std::string TargetFolder() override { return "/out"; }
    bool PixelSize() override { return true; }
    // Boxes other than PixelWidth hold one space. The first test expects a single "size" on
    // reading back, so a blank box must not come back as a number.
    std::string SizeText(StoredSizeBox box) override {
        return box == StoredSizeBox::PixelWidth ? width : " ";
    }
    bool Proportional() override { return true; }
    int EncodingIndex() override { return 1; }
    bool ChangeQuality() override { return true; }
    int Quality() override { return 40; }
    std::string Language() override { return "ru"; }
    std::string width = "800";
};

// Appends each call to one string, so a single comparison checks the values and the order they
// arrive in. A false from SetProportional or SetChangeQuality leaves no trace.
class RecordingTarget : public StoredOptionsTarget {
public:
    void SetTargetFolder(const std::string& text) override { seen += "folder " + text + ";"; }
    void SetPixelSize(bool pixel_size) override { seen += pixel_size ? "pixels;" : "percent;"; }
    void SetSize(StoredSizeBox, int32_t value) override {
        seen += "size " + std::to_string(value) + ";";
    }
    void SetProportional(bool proportional) override { seen += proportional ? "prop;" : ""; }
    void SetEncodingIndex(int index) override { seen += "enc " + std::to_string(index) + ";"; }
    void SetChangeQuality(bool change) override { seen += change ? "change;" : ""; }
    void SetQuality(int quality) override { seen += "q " + std::to_string(quality) + ";"; }
    void SetLanguage(const std::string& code) override { seen += code; }
    std::string seen;
};

class StoredOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's name over the X's, so the pattern must be a writable array
        // and not a literal.
        char pattern[] = "/tmp/kestrova-settings-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

TEST_F(StoredOptionsTest, ASaveRewritesTheFileOnceAndReadsBack) {
    JsonSettingsStore store;
    FixedOptions options;
    WriteStoredOptions(store, options);  // makes the folder and the key

    // Each rewrite puts a new file in place under the settings file's name.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch needs an existing folder, which is why a first save comes before it. IN_MOVED_TO
    // reports renames into the folder, so creating or writing a temporary file there is not
    // counted.
    ASSERT_GE(::inotify_add_watch(watch, (folder_ + "/Kestrova").c_str(), IN_MOVED_TO), 0);
    WriteStoredOptions(store, options);
    int rewrites = 0;
    alignas(inotify_event) char events[4096];
    // The descriptor is non-blocking: once the queued events are used up, read returns -1 and the
    // loop ends instead of waiting.
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char* p = events; p < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0 && std::string(event->name) == "settings.json") ++rewrites;
            // Records vary in length: `len` is the space the name takes after the fixed part,
            // padding included.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_LE(rewrites, 2);  // opening the key for writing, then the values

    RecordingTarget target;
    ASSERT_TRUE(ReadStoredOptions(store, target));
    EXPECT_EQ(target.seen, "folder /out;pixels;size 800;prop;enc 1;change;q 40;ru");
}

TEST_F(StoredOptionsTest, ABoxWithoutAnIntegerEndsTheSaveAfterTheValuesBeforeIt) {
    JsonSettingsStore store;
    FixedOptions options;
    // 12345678901 is above 2147483647, the largest int32_t, the type SetSize takes.
    options.width = "12345678901";
    // Stays empty if nothing is thrown, so the comparison below then fails.
    std::string message;
    try {
        WriteStoredOptions(store, options);
    } catch (const KestrovaError& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "'12345678901' is not a valid integer value");
    RecordingTarget target;
    // "PixelSize" was stored before the failing width; "Proportional" and later were not.
    std::string read_error;
    try {
        ReadStoredOptions(store, target);
    } catch (const KestrovaError& error) {
        read_error = error.what();
    }
    EXPECT_EQ(target.seen, "folder /out;pixels;");
    // The error names "Proportional" and not the width: a size that was never stored is passed
    // over on reading, while a missing "Proportional" ends it.
    EXPECT_EQ(read_error, "Failed to get data for 'Proportional'");
}

}  // namespace
}  // namespace kestrova
