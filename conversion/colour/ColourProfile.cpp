#include "conversion/colour/ColourProfile.h"

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

#include "conversion/colour/LcmsHandles.h"
#include "conversion/colour/RgbTransformTables.h"

namespace kestrova {

namespace {

// The colorants and curves of sRGB, within these tolerances, make a profile sRGB.
constexpr double kColorantTolerance = 0.002;  // in XYZ (D50), about a unit of the 16-bit fields
constexpr double kCurveTolerance = 0.005;     // of the 0..1 range, about 1.3 levels of 255

bool SameColorants(cmsHPROFILE a, cmsHPROFILE b) {
    for (const cmsTagSignature tag :
         {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        const auto* x = static_cast<const cmsCIEXYZ*>(cmsReadTag(a, tag));
        const auto* y = static_cast<const cmsCIEXYZ*>(cmsReadTag(b, tag));
        if (x == nullptr || y == nullptr) return false;
        if (std::fabs(x->X - y->X) > kColorantTolerance ||
            std::fabs(x->Y - y->Y) > kColorantTolerance ||
            std::fabs(x->Z - y->Z) > kColorantTolerance) {
            return false;
        }
    }
    return true;
}

bool SameCurves(cmsHPROFILE a, cmsHPROFILE b) {
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        const auto* x = static_cast<const cmsToneCurve*>(cmsReadTag(a, tag));
        const auto* y = static_cast<const cmsToneCurve*>(cmsReadTag(b, tag));
        if (x == nullptr || y == nullptr) return false;
        for (int i = 0; i <= 32; ++i) {
            const float v = static_cast<float>(i) / 32.0f;
            if (std::fabs(cmsEvalToneCurveFloat(x, v) - cmsEvalToneCurveFloat(y, v)) >
                kCurveTolerance) {
                return false;
            }
        }
    }
    return true;
}

// Whether an opened profile is sRGB (`srgb` is lcms2's own) by colorants and curves.
bool IsSrgb(cmsHPROFILE profile, cmsHPROFILE srgb) {
    return cmsGetColorSpace(profile) == cmsSigRgbData && SameColorants(profile, srgb) &&
           SameCurves(profile, srgb);
}

}  // namespace

bool IsGreyProfile(const std::vector<uint8_t>& bytes) {
    Profile profile(
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    return profile.handle != nullptr && cmsGetColorSpace(profile.handle) == cmsSigGrayData;
}

ProfileToSrgb::Outcome ProfileToSrgb::For(const std::vector<uint8_t>& bytes,
                                          DecodedColours colours) {
    if (bytes.empty()) return {};
    // The photographs of one run mostly carry the same few profiles (a camera's, an editor's),
    // and making a transform costs a good part of converting a photograph at web size, so the
    // last few are kept. Transforms are used by any number of threads at once.
    constexpr size_t kKept = 4;
    constexpr size_t kLargestKept = 64 * 1024;
    struct Kept {
        std::vector<uint8_t> bytes;
        DecodedColours colours;
        Outcome outcome;
    };
    static std::mutex mutex;
    static std::deque<Kept> kept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Kept& entry : kept) {
            if (entry.colours == colours && entry.bytes == bytes) return entry.outcome;
        }
    }
    Outcome outcome = Make(bytes, colours);
    if (bytes.size() <= kLargestKept) {
        std::lock_guard<std::mutex> lock(mutex);
        if (kept.size() == kKept) kept.pop_back();
        kept.push_front({bytes, colours, outcome});
    }
    return outcome;
}

ProfileToSrgb::Outcome ProfileToSrgb::Make(const std::vector<uint8_t>& bytes,
                                           DecodedColours colours) {
    Outcome outcome;
    Profile profile(
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (profile.handle == nullptr) {
        outcome.problem = "the colour profile cannot be read and was ignored";
        return outcome;
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.handle);
    cmsUInt32Number input = 0;
    switch (colours) {
        case DecodedColours::Grey:
            if (space == cmsSigGrayData) input = TYPE_GRAY_8;
            break;
        case DecodedColours::GreyAsRgb:
            // The level read from the first of the three parts, the other two passed over.
            if (space == cmsSigGrayData) {
                input = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);
            }
            break;
        case DecodedColours::Rgb:
            if (space == cmsSigRgbData) input = TYPE_RGB_8;
            break;
        case DecodedColours::InvertedCmyk:
            // Adobe writes CMYK inverted, and the decoder gives it as written.
            if (space == cmsSigCmykData) input = TYPE_CMYK_8_REV;
            break;
    }
    if (input == 0) {
        outcome.problem = "the colour profile does not fit the picture's colours and was ignored";
        return outcome;
    }
    Profile srgb(cmsCreate_sRGBProfile());
    if (colours == DecodedColours::Rgb && IsSrgb(profile.handle, srgb.handle)) return outcome;
    if (colours == DecodedColours::Rgb) {
        std::unique_ptr<RgbTransformTables> tables =
            RgbTransformTables::For(profile.handle, srgb.handle);
        if (tables != nullptr) {
            outcome.converter.reset(new ProfileToSrgb(nullptr, std::move(tables)));
            return outcome;
        }
    }
    // The transform keeps its last pixel cached, which pays in the flat areas of photographs.
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile.handle, input, srgb.handle, TYPE_RGB_8,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (transform == nullptr) {
        outcome.problem = "the colour profile cannot be used and was ignored";
        return outcome;
    }
    outcome.converter.reset(new ProfileToSrgb(transform, nullptr));
    return outcome;
}

ProfileToSrgb::ProfileToSrgb(void* transform, std::unique_ptr<RgbTransformTables> tables)
    : transform_(transform), tables_(std::move(tables)) {}

ProfileToSrgb::~ProfileToSrgb() {
    if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void ProfileToSrgb::Rgb(uint8_t* row, int width) const {
    if (tables_ != nullptr) {
        tables_->Apply(row, width);
        return;
    }
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), row, row,
                   static_cast<cmsUInt32Number>(width));
}

void ProfileToSrgb::Cmyk(const uint8_t* cmyk, uint8_t* rgb, int width) const {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, rgb,
                   static_cast<cmsUInt32Number>(width));
}

PaletteEntry ProfileToSrgb::Grey(uint8_t level) const {
    uint8_t rgb[3];
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), &level, rgb, 1);
    return {rgb[0], rgb[1], rgb[2]};
}

}  // namespace kestrova
