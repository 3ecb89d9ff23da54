#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kestrova::testing {

// Colour profiles made by lcms2 for tests, as ICC bytes.
// The profile's bytes; closes it.
std::vector<uint8_t> Saved(cmsHPROFILE profile);
// Display P3: its primaries, D65 white, the sRGB curve.
std::vector<uint8_t> DisplayP3();
// ProPhoto (ROMM RGB): its primaries, D50 white, gamma 1.8.
std::vector<uint8_t> ProPhoto();
// sRGB's primaries and white with Rec. 709's tone curve: not sRGB, though its colorants are.
std::vector<uint8_t> SrgbPrimariesRec709Curve();
// Grey in linear light.
std::vector<uint8_t> LinearGrey();
// CMYK to Lab by a simple ink model, as a table.
std::vector<uint8_t> InkCmyk();

// A stream with `profile` in APP2 "ICC_PROFILE" chunks right after its SOI.
std::vector<uint8_t> Tagged(const std::vector<uint8_t>& stream,
                            const std::vector<uint8_t>& profile);

// What lcms2 itself makes of one colour (of `format`) of `profile` in sRGB, relative
// colorimetric with black-point compensation.
std::array<uint8_t, 3> LcmsSrgb(const std::vector<uint8_t>& profile, cmsUInt32Number format,
                                const uint8_t* colour);
// The same for `count` colours in a row, through one transform: 3 bytes each.
std::vector<uint8_t> LcmsSrgbPixels(const std::vector<uint8_t>& profile, cmsUInt32Number format,
                                    const uint8_t* colours, size_t count);

}  // namespace kestrova::testing
