/*
 * Builds ICC profiles in memory with lcms2, embeds them in JPEG streams and computes reference
 * colours to compare against. Each profile maker sets up curves or a table, hands them to a new
 * profile and passes that to one shared function, which serialises and closes it, so callers only
 * hold bytes. Those bytes can then be split into APP2 chunks of a stream, or opened again for a
 * transform to sRGB. Nothing is kept between calls, and every lcms2 object is released in the
 * function that made it or by that shared function.
 */
#include "tests/support/TestProfiles.h"

#include <algorithm>
#include <iterator>

namespace kestrova::testing {

namespace {

cmsToneCurve* SrgbCurve() {
    // Type 4 takes g, a, b, c, d: (a * X + b) ^ g from d upwards and c * X below. An input of 1
    // gives (1 / 1.055 + 0.055 / 1.055) ^ 2.4 = 1. The caller frees the curve.
    const double parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// CMYK to Lab by a simple ink model: each ink darkens and tints, black darkens all.
cmsInt32Number InkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    cmsCIELab lab;
    // Full cyan alone gives L 70, a -36, b -30. Full black gives 0 for all three whatever the
    // other inks, and C, M and Y together without black still leave L at 20, so L never goes
    // negative.
    lab.L = 100.0 * (1 - k) * (1 - 0.3 * c - 0.4 * m - 0.1 * y);
    lab.a = 60.0 * (m - 0.6 * c) * (1 - k);
    lab.b = 60.0 * (y - 0.5 * c - 0.3 * m) * (1 - k);
    cmsFloat2LabEncoded(out, &lab);
    // A zero here would stop the sampling of the table.
    return TRUE;
}

}  // namespace

std::vector<uint8_t> Saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    // With no buffer, lcms2 only reports the size needed; the second call fills the vector. The
    // handle must not be used after this function.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<uint8_t> DisplayP3() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    cmsToneCurve* curve = SrgbCurve();
    // One curve serves all three channels. The profile stores copies, so the curve is freed once,
    // before saving.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return Saved(profile);
}

std::vector<uint8_t> ProPhoto() {
    const cmsCIExyYTRIPLE primaries = {
        {0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(curve);
    return Saved(profile);
}

std::vector<uint8_t> SrgbPrimariesRec709Curve() {
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    // The camera curve inverted: Y = ((X + 0.099) / 1.099) ^ (1 / 0.45) above 0.081, X / 4.5
    // below.
    const double rec709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    // Both branches give about 0.018 at 0.081, so the curve has no visible jump. An input of 0.5
    // becomes about 0.26 here against 0.21 by SrgbCurve, which is the difference a test can
    // detect.
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, rec709);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return Saved(profile);
}

std::vector<uint8_t> LinearGrey() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    return Saved(profile);
}

std::vector<uint8_t> InkCmyk() {
    // A placeholder starts without these header fields, so class, colour space and connection
    // space are set by hand to match the table's four inputs and three Lab outputs.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine nodes along each of four inks make 9 ^ 4 = 6561 nodes of 3 values. InkToLab runs once
    // for each node, and colours in between are interpolated, so they only approximate its
    // formula.
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(table, InkToLab, nullptr, 0);
    // The pipeline now owns the table, so freeing the pipeline below frees both. Writing the tag
    // stores a copy, which is why that can happen before saving.
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    return Saved(profile);
}

// A stream with `profile` in APP2 chunks right after its SOI.
std::vector<uint8_t> Tagged(const std::vector<uint8_t>& stream,
                            const std::vector<uint8_t>& profile) {
    std::vector<uint8_t> segments;
    const size_t chunk = 60000;
    // Rounds up: 130000 bytes make 3 chunks, of 60000, 60000 and 10000. An empty profile makes
    // none, and the stream comes back unchanged.
    const size_t count = (profile.size() + chunk - 1) / chunk;
    for (size_t n = 0; n < count; ++n) {
        const size_t begin = n * chunk, end = std::min(profile.size(), begin + chunk);
        // Two length bytes, then 14 of name, number and count. A full chunk gives 60016, which
        // fits the 16-bit field.
        const size_t length = 2 + 14 + (end - begin);
        const uint8_t head[] = {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)};
        segments.insert(segments.end(), std::begin(head), std::end(head));
        const char* name = "ICC_PROFILE";
        // The 12 bytes include the name's terminating zero, which the format requires.
        segments.insert(segments.end(), name, name + 12);
        // Chunks are numbered from 1. Number and count are single bytes, so the profile must fit
        // in 255 chunks.
        segments.push_back(uint8_t(n + 1));
        segments.push_back(uint8_t(count));
        segments.insert(segments.end(), profile.begin() + begin, profile.begin() + end);
    }
    // The stream must have at least its two SOI bytes.
    std::vector<uint8_t> tagged(stream.begin(), stream.begin() + 2);
    tagged.insert(tagged.end(), segments.begin(), segments.end());
    tagged.insert(tagged.end(), stream.begin() + 2, stream.end());
    return tagged;
}

// What lcms2 itself makes of `count` colours of `profile` in sRGB, 3 bytes each.
std::vector<uint8_t> LcmsSrgbPixels(const std::vector<uint8_t>& profile, cmsUInt32Number format,
                                    const uint8_t* colours, size_t count) {
    // `colours` must hold `count` pixels laid out as `format` says, and `format` must suit the
    // profile's colour space.
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, format, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION);
    std::vector<uint8_t> rgb(count * 3);
    cmsDoTransform(transform, colours, rgb.data(), cmsUInt32Number(count));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return rgb;
}

std::array<uint8_t, 3> LcmsSrgb(const std::vector<uint8_t>& profile, cmsUInt32Number format,
                                const uint8_t* colour) {
    const std::vector<uint8_t> rgb = LcmsSrgbPixels(profile, format, colour, 1);
    return {rgb[0], rgb[1], rgb[2]};
}

}  // namespace kestrova::testing
