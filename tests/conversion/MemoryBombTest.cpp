// Small files that claim huge pictures: the conversion refuses them with a message instead of
// getting the process killed for lack of memory.

#include <gtest/gtest.h>

#include "conversion/ImageConversion.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

// The conversion in a child process whose address space may grow by at most `headroom` bytes.
std::string ConvertUnderLimit(const std::vector<uint8_t>& stream, uint64_t headroom,
                              bool explain_errors = false) {
    return RunInBoundedChild(
        [&] {
            ConversionWorkspace workspace;
            ConversionOptions options;
            options.explain_errors = explain_errors;
            options.size = SizeOptions{SizeMode::Percent, true, "1", ""};
            return ErrorOf([&] {
                workspace.image.LoadFromMemory(stream.data(), stream.size());
                ConvertLoadedPicture(workspace, options);
            });
        },
        headroom, 600);
}

TEST(MemoryBomb, HugeClaimsFailWithOutOfSystemResources) {
    constexpr uint64_t kHeadroom = uint64_t{1} << 30;
    // Several scans: the library would hold every coefficient of the frame.
    for (const int side : {60000, 65500}) {
        const std::vector<uint8_t> bomb = StreamClaimingFrame(side, side, true);
        EXPECT_LT(bomb.size(), 2048u);
        EXPECT_EQ(ConvertUnderLimit(bomb, kHeadroom), "Out of system resources") << side;
    }
    // The terminal tool refuses a progressive picture past --max-pixels from its header, as it
    // does pictures other libraries decode whole: a 613-byte file took 3.5 GB.
    EXPECT_EQ(ConvertUnderLimit(StreamClaimingFrame(49157, 27397, true), kHeadroom, true),
              "a picture of 49157 x 27397 pixels is larger than --max-pixels allows "
              "(268 megapixels)");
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
