#include "core/FileAccess.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "core/AtomicFileWriter.h"
#include "core/KestrovaError.h"
#include "core/TextLines.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestrova-files-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Read(const std::string& path) {
        std::vector<unsigned char> bytes;
        ReadWholeFile(path, bytes);
        return std::string(bytes.begin(), bytes.end());
    }
    std::string dir_;
};

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const KestrovaError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(FileAccessTest, OpenErrorsGiveTheAbsolutePathAndTheSystemsReason) {
    const std::string missing = dir_ + "/missing.txt";
    EXPECT_EQ(MessageOf([&] { ReadTextFileLines(missing); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(MessageOf([&] { Read(dir_); }), "Cannot open file \"" + dir_ + "\". Is a directory");
    EXPECT_EQ(MessageOf([&] { Read("/dev/zero"); }),
              "Cannot open file \"/dev/zero\". No such device");

    // A relative path is completed from the current directory, with "." and ".." resolved.
    const fs::path saved = fs::current_path();
    fs::current_path(dir_);
    EXPECT_EQ(MessageOf([&] { Read("./sub/../x.jpg"); }),
              "Cannot open file \"" + dir_ + "/x.jpg\". No such file or directory");
    fs::current_path(saved);
}

TEST_F(FileAccessTest, SystemDescriptionLosesTrailingFullStopsAndBlanks) {
    for (int error_number = 1; error_number < 134; ++error_number) {
        const std::string text = SystemErrorDescription(error_number);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), '.');
        EXPECT_NE(text.back(), ' ');
        EXPECT_NE(text.back(), '\n');
    }
}

TEST_F(FileAccessTest, ReadsWholeFilesByteForByte) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    EXPECT_EQ(Read(Write("all.bin", bytes)), bytes);
    EXPECT_EQ(Read(Write("empty.bin", "")), "");
}

TEST_F(FileAccessTest, AtomicWriteReplacesWholeAndKeepsPermissions) {
    const std::string target = Write("photo.jpg", "original");
    ::chmod(target.c_str(), 0640);
    const std::string content = "converted";
    WriteFileAtomically(target, reinterpret_cast<const unsigned char*>(content.data()),
                        content.size());
    EXPECT_EQ(Read(target), "converted");
    struct stat info {};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    WriteFileAtomically(target, nullptr, 0);
    EXPECT_EQ(Read(target), "");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Writes `text` with WriteFileAtomically and gives the error, or "(no error)".
std::string MessageOfWriting(const std::string& path, const std::string& text) {
    return MessageOf([&] {
        WriteFileAtomically(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    });
}

// Runs `action` in a child process that has given up root for the unprivileged user 65534, and
// returns what it wrote; nothing when privileges cannot be dropped here.
std::optional<std::string> AsUnprivilegedUser(const std::function<std::string()>& action) {
    if (::geteuid() != 0) return std::nullopt;
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            std::_Exit(3);
        }
        const std::string result = action();
        const bool whole =
            ::write(ends[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        std::_Exit(whole ? 0 : 4);
    }
    ::close(ends[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

// Replacing a file by rename needs only the folder's write permission; a file the user may not
// write to is refused all the same, with the error of opening it for writing, and stays as it
// was.
TEST_F(FileAccessTest, ATargetTheUserMayNotWriteIsRefusedAndLeftAlone) {
    ::chmod(dir_.c_str(), 0777);  // the folder is writable for everyone
    const std::string others = Write("others.jpg", "theirs");
    ::chmod(others.c_str(), 0644);
    const std::string own_read_only = Write("own.jpg", "mine");
    ::chown(own_read_only.c_str(), 65534, 65534);
    ::chmod(own_read_only.c_str(), 0444);
    const std::string own_writable = Write("writable.jpg", "mine");
    ::chown(own_writable.c_str(), 65534, 65534);

    const std::optional<std::string> seen = AsUnprivilegedUser([&] {
        return MessageOfWriting(others, "new") + "\n" + MessageOfWriting(own_read_only, "new") +
               "\n" + MessageOfWriting(own_writable, "new");
    });
    if (!seen) GTEST_SKIP() << "cannot run as an unprivileged user here (needs root)";
    EXPECT_EQ(*seen, "Cannot create file \"" + others + "\". Permission denied\n" +
                         "Cannot create file \"" + own_read_only + "\". Permission denied\n" +
                         "(no error)");
    EXPECT_EQ(Read(others), "theirs");
    EXPECT_EQ(Read(own_read_only), "mine");
    EXPECT_EQ(Read(own_writable), "new");
    // Nothing is left behind by the refused writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

TEST_F(FileAccessTest, AReplacedTargetKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const std::string target = Write("photo.jpg", "original");
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ::chmod(target.c_str(), 0640);
    EXPECT_EQ(MessageOfWriting(target, "converted"), "(no error)");
    struct stat info {};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Read(target), "converted");
}

TEST_F(FileAccessTest, AWriteThatFailsPartWayLeavesTheExistingFileAlone) {
    const std::string target = Write("photo.jpg", "the original photograph");
    // A file size limit makes the write fail after 4 KiB, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::vector<unsigned char> big(100000, 0xAB);
    const std::string error =
        MessageOf([&] { WriteFileAtomically(target, big.data(), big.size()); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(error, "Cannot create file \"" + target + "\". File too large");
    EXPECT_EQ(Read(target), "the original photograph");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileAccessTest, AtomicWriteIntoAMissingFolderNamesTheOutputPath) {
    const std::string target = dir_ + "/no such folder/a.jpg";
    EXPECT_EQ(MessageOf([&] { WriteFileAtomically(target, nullptr, 0); }),
              "Cannot create file \"" + target + "\". No such file or directory");
    EXPECT_FALSE(fs::exists(dir_ + "/no such folder"));
}

// In a folder others can write to, anyone may plant a link at an output's name or in place of a
// folder below the target folder. The output is always a new entry in the target folder's tree:
// a link at its name is replaced, a linked folder below is refused, and nothing is written
// through either. The target folder itself may be a link: the user named it.
TEST_F(FileAccessTest, AtomicWritesNeverGoThroughAPlantedLink) {
    const std::string precious = Write("precious", "keep me");
    ::chmod(precious.c_str(), 0600);
    fs::create_directories(dir_ + "/out");
    fs::create_directories(dir_ + "/outside");
    fs::create_symlink(precious, dir_ + "/out/a.jpg");
    fs::create_symlink("../outside", dir_ + "/out/sub");
    fs::create_symlink("out", dir_ + "/named");
    const std::string content = "new";
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());

    WriteFileAtomically(OutputLocation{dir_ + "/named", "a.jpg"}, bytes, content.size());
    EXPECT_EQ(Read(precious), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir_ + "/out/a.jpg"));
    EXPECT_EQ(Read(dir_ + "/out/a.jpg"), "new");
    struct stat info {};
    ::stat(precious.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(
        MessageOf([&] {
            WriteFileAtomically(OutputLocation{dir_ + "/out", "sub/b.jpg"}, bytes, content.size());
        }),
        "Cannot create file \"" + dir_ + "/out/sub/b.jpg\". Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_empty(dir_ + "/outside"));

    // Folders missing below the target folder are made; a ".." never leaves it.
    WriteFileAtomically(OutputLocation{dir_ + "/out", "x/y/c.jpg"}, bytes, content.size());
    EXPECT_EQ(Read(dir_ + "/out/x/y/c.jpg"), "new");
    EXPECT_EQ(MessageOf([&] {
                  WriteFileAtomically(OutputLocation{dir_ + "/out", "x/../../d.jpg"}, bytes,
                                      content.size());
              }),
              "Cannot create file \"" + dir_ + "/d.jpg\". Invalid argument");
}

// The time is the temporary's before it gets the output's name, so a run killed at any moment
// leaves no output with the wrong time.
TEST_F(FileAccessTest, AtomicWriteSetsTheModificationTimeItIsGiven) {
    const timespec time{1234567890, 500};
    WriteFileAtomically(OutputLocation{dir_, "dated.jpg"}, nullptr, 0, time);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ + "/dated.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, time.tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, time.tv_nsec);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kestrova
