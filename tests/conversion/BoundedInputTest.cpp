// Files that do not follow the marker structure, or hold a long run of fill bytes before it goes
// on: they cost what the codec itself spends on them, never the whole file in memory nor time
// that grows with the square of their length.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "conversion/ImageConversion.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

std::string Convert(const std::string& input, const std::string& output) {
    ConversionWorkspace workspace;
    ConversionOptions options;
    options.size = SizeOptions{SizeMode::Percent, true, "50", ""};
    return ErrorOf([&] { ConvertFile(workspace, input, OutputLocation::OfPath(output), options); });
}

// A gigabyte that is no JPEG (a sparse file of zeros) is refused as the codec refuses it, from
// its first bytes, within 64 MB.
TEST(BoundedInput, AHugeFileThatIsNoJpegIsRefusedFromItsFirstBytes) {
    TemporaryFolder folder;
    const std::string huge = folder.File("v.jpg");
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    EXPECT_EQ(
        RunInBoundedChild([&] { return Convert(huge, folder.File("out.jpg")); }, 64 << 20, 30),
        "JPEG error #53");

    TJPEGImage image;
    EXPECT_EQ(ErrorOf([&] { image.OpenFile(huge); }), "JPEG error #53");
    EXPECT_LE(image.CompressedData().size(), 1u << 20);  // what was held of it

    // Nor does a gigabyte that starts as PNG or TIFF get read whole: their libraries are handed
    // the bytes they ask for.
    const struct {
        std::vector<uint8_t> start;
        const char* message;
    } others[] = {
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "PNG"},
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, "TIFF"},
    };
    for (const auto& other : others) {
        const int file = ::open(huge.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(file, other.start.data(), other.start.size(), 0),
                  static_cast<ssize_t>(other.start.size()));
        ::close(file);
        const std::string error = RunInBoundedChild(
            [&] {
                ConversionWorkspace workspace;
                ConversionOptions options;
                options.size = SizeOptions{SizeMode::Percent, true, "50", ""};
                options.other_formats = true;
                return ErrorOf([&] {
                    ConvertFile(workspace, huge, OutputLocation::OfPath(folder.File("out.jpg")),
                                options);
                });
            },
            64 << 20, 30);
        EXPECT_NE(error, "(no error)") << other.message;
        EXPECT_NE(error, kOutOfSystemResources) << other.message;
        EXPECT_EQ(error.find("killed"), std::string::npos) << other.message << ": " << error;
        EXPECT_EQ(error.find("exit"), std::string::npos) << other.message << ": " << error;
    }
}

// Fill bytes may stand before any marker, as many as a writer likes; the search for the first
// scan goes on where the last piece ended instead of starting over.
TEST(BoundedInput, ALongRunOfFillBytesCostsTimeInProportion) {
    TemporaryFolder folder;
    const std::vector<uint8_t> sample = ReadBytes(SamplePath("baseline_420_227x149.jpg"));
    std::vector<uint8_t> padded = {0xFF, 0xD8};
    padded.resize(2 + (40 << 20), 0xFF);
    padded.insert(padded.end(), sample.begin() + 2, sample.end());
    const std::string input = folder.File("padded.jpg");
    WriteBytes(input, padded);

    // Searched over again with every piece, 40 MB took minutes of processor time.
    EXPECT_EQ(
        RunInBoundedChild([&] { return Convert(input, folder.File("out.jpg")); }, 256 << 20, 20),
        "(no error)");
    EXPECT_EQ(DecodeForTest(ReadBytes(folder.File("out.jpg"))).Width(), 113);
}

}  // namespace
}  // namespace kestrova
