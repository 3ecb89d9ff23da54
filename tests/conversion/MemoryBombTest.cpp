// Small files that claim huge pictures: the conversion refuses them with a message instead of
// getting the process killed for lack of memory.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "conversion/ImageConversion.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

// Runs the conversion in a child process whose address space may grow by at most `headroom`
// bytes, so the result does not depend on this machine's memory. Returns the message of the
// conversion, or a description of how the child died.
std::string ConvertUnderLimit(const std::vector<uint8_t>& stream, uint64_t headroom) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        unsigned long long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%llu", &pages) != 1) std::_Exit(3);
        std::fclose(statm);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);

        ConversionWorkspace workspace;
        ConversionOptions options;
        options.size = SizeOptions{SizeMode::Percent, true, "1", ""};
        const std::string message = ErrorOf([&] {
            workspace.image.LoadFromMemory(stream.data(), stream.size());
            ConvertLoadedPicture(workspace, options);
        });
        const ssize_t written = ::write(pipe_ends[1], message.data(), message.size());
        std::_Exit(written == static_cast<ssize_t>(message.size()) ? 0 : 5);
    }
    ::close(pipe_ends[1]);
    std::string message;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit " + std::to_string(WEXITSTATUS(status));
    return message;
}

TEST(MemoryBomb, HugeClaimsFailWithOutOfSystemResources) {
    constexpr uint64_t kHeadroom = uint64_t{1} << 30;
    // Several scans: the library would hold every coefficient of the frame.
    for (const int side : {60000, 65500}) {
        const std::vector<uint8_t> bomb = StreamClaimingFrame(side, side, true);
        EXPECT_LT(bomb.size(), 2048u);
        EXPECT_EQ(ConvertUnderLimit(bomb, kHeadroom), "Out of system resources") << side;
    }
    // One scan is decoded a band at a time, so only a lower limit refuses its rows.
    EXPECT_EQ(ConvertUnderLimit(StreamClaimingFrame(60000, 60000, false), uint64_t{16} << 20),
              "Out of system resources");
    // A claim that fits converts as usual (the library fills in the missing data).
    EXPECT_EQ(ConvertUnderLimit(StreamClaimingFrame(3000, 2000, false), kHeadroom), "(no error)");
    EXPECT_EQ(ConvertUnderLimit(StreamClaimingFrame(3000, 2000, true), kHeadroom), "(no error)");
}

TEST(MemoryBomb, PictureSizesDoNotWrapAround) {
    Bitmap bitmap;
    EXPECT_EQ(ErrorOf([&] { bitmap.Reset(2147483647, 2147483647, PixelFormat::Rgb24); }),
              "Out of system resources");
    EXPECT_EQ(bitmap.Width(), 0);
}

}  // namespace
}  // namespace kestrova
