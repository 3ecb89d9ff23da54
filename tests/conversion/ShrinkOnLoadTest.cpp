// Decoding at a reduced scale for a faster reduction: the scale chosen, and a result of the
// exact size close to the full conversion's.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "conversion/ImageConversion.h"
#include "conversion/ShrinkOnLoad.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

TEST(ShrinkOnLoad, TheSmallestEighthsLeavingTwiceTheTarget) {
    const struct {
        int sw, sh, tw, th, eighths;
    } cases[] = {
        {2560, 1600, 800, 500, 5},    // 1600 x 1000
        {2560, 1600, 160, 100, 1},    // 1/8 exactly
        {2560, 1600, 161, 100, 2},    // one pixel more takes the next scale
        {4000, 3000, 800, 600, 4},    // 2000 x 1500, twice the target
        {4000, 3000, 1000, 750, 4},   // twice the target exactly
        {4000, 3000, 1001, 750, 5},   // just over twice across: 2500 x 1875
        {4000, 3000, 2000, 1500, 8},  // half: no smaller scale leaves twice the target
        {4000, 3000, 800, 1600, 8},   // a fifth across, but down needs the full height
        {100, 100, 200, 200, 8},      // enlarged
        {17, 17, 1, 1, 1},            // ceil(17 / 8) = 3 >= 2
        {1, 300, 1, 10, 8},           // a one-pixel column cannot be twice one pixel
        {300, 2, 10, 1, 5},           // a two-pixel row keeps both rows from 5/8 on
        {0, 0, 0, 0, 8},              // nothing to decode
        {15, 15, 3, 3, 3},            // ceil(15 x 3 / 8) = 6, twice 3
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShrinkOnLoadEighths(c.sw, c.sh, c.tw, c.th), c.eighths)
            << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th;
    }
}

// Luma PSNR of two pictures of one size.
double LumaPsnr(const Bitmap& a, const Bitmap& b) {
    double squares = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const uint8_t* p = a.Row(y) + 3 * x;
            const uint8_t* q = b.Row(y) + 3 * x;
            const double d = 0.299 * (p[0] - q[0]) + 0.587 * (p[1] - q[1]) + 0.114 * (p[2] - q[2]);
            squares += d * d;
        }
    }
    const double mean = squares / (double(a.Width()) * a.Height());
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

// Every sample that converts whole, reduced to a third, turned upright and in each encoding: the
// output has the exact conversion's size, and is close to it.
TEST(ShrinkOnLoad, SamplesComeOutAtTheExactSizeCloseToTheExactConversion) {
    TemporaryFolder folder;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SamplePath(""))) {
        if (entry.path().extension() != ".jpg") continue;
        const std::string path = entry.path().string();
        Bitmap outputs[2];
        bool converted = true;
        for (const bool fast : {false, true}) {
            ConversionWorkspace workspace;
            ConversionOptions options;
            options.size = SizeOptions{SizeMode::Percent, true, "33", ""};
            options.auto_rotate = true;
            options.change_quality = true;
            options.encoder.quality = 95;
            options.shrink_on_load = fast;
            options.report_damage = true;  // damaged data comes back as warnings
            const std::string output = folder.File(fast ? "fast.jpg" : "exact.jpg");
            FileConversionResult result;
            const std::string error = ErrorOf([&] {
                result = ConvertFile(workspace, path, OutputLocation::OfPath(output), options);
            });
            // A damaged file's missing part is filled in differently at each scale.
            if (error != "(no error)" || !result.warnings.empty() || ReadBytes(output).empty()) {
                converted = false;
                break;
            }
            outputs[fast] = DecodeForTest(ReadBytes(output));
        }
        if (!converted) continue;
        SCOPED_TRACE(path);
        ASSERT_EQ(outputs[1].Width(), outputs[0].Width());
        ASSERT_EQ(outputs[1].Height(), outputs[0].Height());
        EXPECT_GE(LumaPsnr(outputs[0], outputs[1]), 30.0);
        ++compared;
    }
    EXPECT_GT(compared, 15);
}

}  // namespace
}  // namespace kestrova
