/*
 * Checks how a source picture's size and the text of the size boxes become a target size in whole
 * pixels. ComputeTargetSize yields sides that may have fractions and TargetPixels cuts them, so a
 * tiny error in the first step can cost a pixel in the second. The failure cases run the same
 * computation through AsTheRunReports, with a catalogue that supplies the wording of the
 * missing-size messages.
 */
#include "conversion/TargetSize.h"

#include <gtest/gtest.h>

#include "core/TextLines.h"
#include "tests/support/RunMessages.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using testing::AsTheRunReports;
using testing::ErrorOf;

// Holds only the two missing-size messages; the other texts expected in Errors are not in it.
LanguageCatalogue Messages() {
    LanguageCatalogue catalogue;
    catalogue.Assign(SplitTextLines(
        "SWidthOrHeightRequired=Width or height\nSWidthAndHeightRequired=Width and height\n"));
    return catalogue;
}

SizeOptions Options(SizeMode mode, bool proportional, const char* width, const char* height) {
    return SizeOptions{mode, proportional, width, height};
}

// 558 x 55 / 2046 is exactly 15, so a result a hair too small is cut to 14. 60 % of 3235 is
// exactly 1941, which the height's own percentage gives, while the proportional route lands just
// below it and is cut to 1940. Sides of zero pass here: 1 % of 50 x 40 is 0.5 x 0.4, cut to 0 x 0.
// "$40" is hexadecimal for 64, and leading blanks are accepted.
TEST(TargetSize, WorkedExamplesInExtendedPrecision) {
    const struct {
        int w, h;
        SizeOptions options;
        int tw, th;
    } cases[] = {
        {1024, 768, Options(SizeMode::Pixels, true, "100", ""), 100, 75},
        {800, 600, Options(SizeMode::Pixels, true, "", "100"), 133, 100},
        // 53-bit arithmetic throughout would give 55 x 14.
        {2046, 558, Options(SizeMode::Pixels, true, "55", ""), 55, 15},
        {4287, 3235, Options(SizeMode::Percent, true, "60", ""), 2572, 1940},
        {4287, 3235, Options(SizeMode::Percent, false, "60", "60"), 2572, 1941},
        {1000, 667, Options(SizeMode::Percent, true, "50", ""), 500, 333},
        {50, 40, Options(SizeMode::Percent, true, "1", ""), 0, 0},
        {640, 480, Options(SizeMode::Pixels, false, "0", "10"), 0, 10},
        {1, 1, Options(SizeMode::Pixels, false, "100", "100"), 100, 100},
        // The width box wins: the height box is not read.
        {640, 480, Options(SizeMode::Pixels, true, "120", "abc"), 120, 90},
        {640, 480, Options(SizeMode::Percent, true, "", "50"), 320, 240},
        {640, 480, Options(SizeMode::Pixels, false, "$40", "  32"), 64, 32},
    };
    for (const auto& c : cases) {
        const TargetSize size = ComputeTargetSize(c.w, c.h, c.options);
        EXPECT_EQ(TargetPixels(size.width), c.tw)
            << c.w << "x" << c.h << " " << c.options.width_text;
        EXPECT_EQ(TargetPixels(size.height), c.th)
            << c.w << "x" << c.h << " " << c.options.width_text;
    }
}

// Without proportions, a missing size is reported only when both boxes are blank; if one is
// filled, the blank one fails as a number and is quoted unchanged. Width is reported before
// height, as "1a" with "2b" shows. The trailing blank in "12 " is refused. A proportional zero
// ends in a division by zero, and a 0 x 0 source in the invalid operation.
TEST(TargetSize, Errors) {
    const struct {
        int w, h;
        SizeOptions options;
        const char* message;
    } cases[] = {
        {640, 480, Options(SizeMode::Pixels, true, "", " "), "Width or height"},
        {640, 480, Options(SizeMode::Percent, true, "\t", ""), "Width or height"},
        {640, 480, Options(SizeMode::Pixels, false, "", ""), "Width and height"},
        {640, 480, Options(SizeMode::Percent, false, " ", "  "), "Width and height"},
        {640, 480, Options(SizeMode::Pixels, false, "640", ""), "'' is not a valid integer value"},
        {640, 480, Options(SizeMode::Pixels, false, "  ", "5"),
         "'  ' is not a valid integer value"},
        {640, 480, Options(SizeMode::Pixels, false, "1a", "2b"),
         "'1a' is not a valid integer value"},
        {640, 480, Options(SizeMode::Pixels, true, "12 ", ""),
         "'12 ' is not a valid integer value"},
        {640, 480, Options(SizeMode::Pixels, true, "0", ""), "Floating point division by zero"},
        {640, 480, Options(SizeMode::Pixels, true, "", "0"), "Floating point division by zero"},
        {640, 480, Options(SizeMode::Percent, true, "0", ""), "Floating point division by zero"},
        {640, 480, Options(SizeMode::Percent, true, "", "0"), "Floating point division by zero"},
        {0, 0, Options(SizeMode::Pixels, true, "100", ""), "Invalid floating point operation"},
        {0, 0, Options(SizeMode::Percent, true, "", "50"), "Invalid floating point operation"},
    };
    const LanguageCatalogue catalogue = Messages();
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] {
                      AsTheRunReports(catalogue, [&] { ComputeTargetSize(c.w, c.h, c.options); });
                  }),
                  c.message);
    }
    // A language file without the keys gives errors with empty text.
    EXPECT_EQ(ErrorOf([&] {
                  AsTheRunReports(LanguageCatalogue(), [&] {
                      ComputeTargetSize(1, 1, Options(SizeMode::Pixels, true, "", ""));
                  });
              }),
              "");
}

// The cut is towards zero, so -0.5 becomes 0 and passes while -5 is refused. 3e9 is beyond
// 2147483647, the largest 32-bit int.
TEST(TargetSize, TruncationAndSidesNoBitmapCanHave) {
    EXPECT_EQ(TargetPixels(333.5), 333);
    EXPECT_EQ(TargetPixels(0.9), 0);
    EXPECT_EQ(TargetPixels(-0.5), 0);
    EXPECT_EQ(ErrorOf([] { TargetPixels(-5); }), "The target size cannot be negative (-5 pixels)");
    EXPECT_EQ(ErrorOf([] { TargetPixels(3e9); }), "Out of system resources");
}

}  // namespace
}  // namespace kestrova
