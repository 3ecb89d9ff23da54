#pragma once

#include <string>

#include "core/KestrovaError.h"

namespace kestrova {

enum class SizeMode { Pixels, Percent };

// The size options as the boxes hold them: the two texts of the chosen mode's boxes, untrimmed.
struct SizeOptions {
    SizeMode mode = SizeMode::Pixels;
    bool proportional = false;
    std::string width_text;
    std::string height_text;
};

// The texts of all four size boxes, as the window and the command line hold them.
struct SizeBoxTexts {
    std::string width, height;                  // pixels
    std::string percent_width, percent_height;  // percent
};

// The size options of the boxes: the chosen mode's pair of texts.
SizeOptions SizeOptionsOf(SizeMode mode, bool proportional, const SizeBoxTexts& boxes);

// Raised when the boxes a size needs are all blank. Its text is the language's, so the layer
// that owns the language catalogue gives it (see batch/ConversionMessages.h).
class MissingSizeError : public KestrovaError {
public:
    enum class Missing {
        WidthOrHeight,   // proportional: one box is needed
        WidthAndHeight,  // both boxes are needed
    };
    explicit MissingSizeError(Missing which);
    Missing which;
};

// Wt and Ht, each rounded to a double as soon as its formula is complete.
struct TargetSize {
    double width = 0;
    double height = 0;
};

// Computes the target size of a W x H picture. Every operation runs in the 80-bit extended
// format in the operand order of the rules: pixel mode w, H / (W / w) (or W / (H / h), h);
// percent mode (p * W) / 100, H / (W / Wt) (or W / (H / Ht), (q * H) / 100); without
// proportions both boxes. Raises:
// - MissingSizeError when both boxes are blank (WidthOrHeight with proportions, WidthAndHeight
//   without);
// - "'<text>' is not a valid integer value" for a box that is converted and holds no integer
//   (with proportions the width box wins and the height box is then not read);
// - "Floating point division by zero" / "Invalid floating point operation" for x / 0 and 0 / 0.
TargetSize ComputeTargetSize(int source_width, int source_height, const SizeOptions& options);

// A side of the target as a whole number of pixels: the value truncated toward zero.
// Raises "Out of system resources" for a side no bitmap can have, and a clear error for a
// negative one (negative numbers reach the boxes only by pasting or from stored settings).
int TargetPixels(double side);

}  // namespace kestrova
