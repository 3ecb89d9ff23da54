#include "conversion/TargetSize.h"

#include <cmath>
#include <limits>

#include "core/BlankText.h"
#include "core/IntegerConversion.h"
#include "core/KestrovaError.h"

// The target sizes are defined by arithmetic in the 80-bit extended format (a 64-bit mantissa);
// any other precision gives other sizes for some pictures. GCC and Clang on x86 and x86-64
// have it as long double; elsewhere the build stops here rather than compute other sizes.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double is not the 80-bit extended format (64-bit mantissa) that the target "
              "size rules need: build for x86 or x86-64 with GCC or Clang");

namespace kestrova {

namespace {

using Extended = long double;

// Division with the two failures raised as errors instead of yielding inf or NaN.
Extended Divide(Extended dividend, Extended divisor) {
    if (divisor == 0) {
        if (dividend == 0) throw KestrovaError("Invalid floating point operation");
        throw KestrovaError("Floating point division by zero");
    }
    return dividend / divisor;
}

// Rounds an extended result to a double; volatile keeps the compiler from carrying the wider
// value on into the next formula.
double ToDouble(Extended value) {
    volatile double rounded = static_cast<double>(value);
    return rounded;
}

}  // namespace

MissingSizeError::MissingSizeError(Missing which)
    : KestrovaError(which == Missing::WidthOrHeight ? "a width or a height is needed"
                                                    : "a width and a height are needed"),
      which(which) {}

TargetSize ComputeTargetSize(int source_width, int source_height, const SizeOptions& options) {
    const Extended W = source_width;
    const Extended H = source_height;
    const bool width_blank = IsBlank(options.width_text);
    const bool height_blank = IsBlank(options.height_text);
    const bool percent = options.mode == SizeMode::Percent;

    TargetSize target;
    if (options.proportional) {
        if (width_blank && height_blank) {
            throw MissingSizeError(MissingSizeError::Missing::WidthOrHeight);
        }
        if (!width_blank) {
            const Extended w = TextToInteger(options.width_text);
            target.width = percent ? ToDouble((w * W) / 100) : ToDouble(w);
            const Extended divisor = percent ? Extended(target.width) : w;
            target.height = ToDouble(Divide(H, Divide(W, divisor)));
        } else {
            const Extended h = TextToInteger(options.height_text);
            target.height = percent ? ToDouble((h * H) / 100) : ToDouble(h);
            const Extended divisor = percent ? Extended(target.height) : h;
            target.width = ToDouble(Divide(W, Divide(H, divisor)));
        }
        return target;
    }

    if (width_blank && height_blank) {
        throw MissingSizeError(MissingSizeError::Missing::WidthAndHeight);
    }
    const Extended w = TextToInteger(options.width_text);
    const Extended h = TextToInteger(options.height_text);
    target.width = percent ? ToDouble((w * W) / 100) : ToDouble(w);
    target.height = percent ? ToDouble((h * H) / 100) : ToDouble(h);
    return target;
}

int TargetPixels(double side) {
    const double whole = std::trunc(side);
    if (whole < 0) {
        throw KestrovaError("The target size cannot be negative (" +
                            std::to_string(static_cast<long long>(whole)) + " pixels)");
    }
    // A side larger than any bitmap can have: the allocation would fail.
    if (whole > 2147483647.0) throw KestrovaError(kOutOfSystemResources);
    return static_cast<int>(whole);
}

SizeOptions SizeOptionsOf(SizeMode mode, bool proportional, const SizeBoxTexts& boxes) {
    const bool pixels = mode == SizeMode::Pixels;
    return {mode, proportional, pixels ? boxes.width : boxes.percent_width,
            pixels ? boxes.height : boxes.percent_height};
}

}  // namespace kestrova
