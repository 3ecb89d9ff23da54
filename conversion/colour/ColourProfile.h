#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/ColourConverter.h"

namespace kestrova {

class RgbTransformTables;

// What the decoder gives of a stream: grey levels, RGB, or CMYK as Adobe writes it (inverted).
// GreyAsRgb: grey pixels handed on as RGB of three equal parts.
enum class DecodedColours { Grey, GreyAsRgb, Rgb, InvertedCmyk };

// The colours of one embedded profile converted to sRGB by lcms2, relative colorimetric with
// black-point compensation, for the decoder to apply row by row.
class ProfileToSrgb : public ColourConverter {
public:
    // What to do with a profile for pixels of `colours`.
    struct Outcome {
        std::shared_ptr<const ProfileToSrgb> converter;  // none: leave the pixels as they are
        std::string problem;  // why the profile was not used, when it could not be
    };
    // Nothing to do for a profile that is sRGB (by its colorants and curves, not its name); a
    // problem for one that lcms2 cannot read or whose colour space does not fit the pixels.
    // The last few outcomes are kept for the profiles that come again.
    static Outcome For(const std::vector<uint8_t>& profile, DecodedColours colours);
    ~ProfileToSrgb() override;

    void Rgb(uint8_t* row, int width) const override;
    void Cmyk(const uint8_t* cmyk, uint8_t* rgb, int width) const override;
    PaletteEntry Grey(uint8_t level) const override;

private:
    static Outcome Make(const std::vector<uint8_t>& profile, DecodedColours colours);
    ProfileToSrgb(void* transform, std::unique_ptr<RgbTransformTables> tables);
    void* transform_;                             // cmsHTRANSFORM
    std::unique_ptr<RgbTransformTables> tables_;  // for RGB rows, when lcms2's pipeline allows
};

// Whether a profile describes grey (false for one lcms2 cannot read).
bool IsGreyProfile(const std::vector<uint8_t>& profile);

}  // namespace kestrova
