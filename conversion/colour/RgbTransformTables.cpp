/*
 * Builds integer tables from an lcms2 transform, then converts 8-bit RGB rows with them without
 * calling lcms2 again. For reads the pipeline out of a device link made from the transform and
 * returns nullptr unless it is curves, a matrix and curves with products that fit. Apply then
 * needs only additions, a shift and a look-up per channel. It only reads the finished tables, so
 * several threads can share them if each has its own row.
 */
#include "conversion/colour/RgbTransformTables.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <cmath>

#include "conversion/colour/LcmsHandles.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrova {

namespace {

constexpr double kOne = 1 << 14;    // 1.0 in the curves' and the matrix's fixed point
constexpr double kLimit = 1 << 29;  // three products of this size still sum within 32 bits

}  // namespace

std::unique_ptr<RgbTransformTables> RgbTransformTables::For(void* source, void* target) {
    // In floating point lcms2 optimises the pipeline without sampling it into a grid, so its
    // stages are the curves and the one matrix it joined the profiles' into.
    Transform transform(cmsCreateTransform(source, TYPE_RGB_FLT, target, TYPE_RGB_FLT,
                                           INTENT_RELATIVE_COLORIMETRIC,
                                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
    if (transform.handle == nullptr) return nullptr;
    Profile link(cmsTransform2DeviceLink(transform.handle, 4.3, 0));
    if (link.handle == nullptr) return nullptr;
    // The pipeline and its stages belong to the link profile and are valid only until `link`
    // closes, so the loops below copy out the values Apply needs.
    const auto* pipeline = static_cast<const cmsPipeline*>(cmsReadTag(link.handle, cmsSigAToB0Tag));
    cmsStage* input_curves = nullptr;
    cmsStage* matrix = nullptr;
    cmsStage* output_curves = nullptr;
    if (pipeline == nullptr ||
        !cmsPipelineCheckAndRetreiveStages(pipeline, 3, cmsSigCurveSetElemType,
                                           cmsSigMatrixElemType, cmsSigCurveSetElemType,
                                           &input_curves, &matrix, &output_curves)) {
        return nullptr;
    }
    const auto* in = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(input_curves));
    const auto* m = static_cast<const _cmsStageMatrixData*>(cmsStageData(matrix));
    const auto* out = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(output_curves));
    if (in->nCurves != 3 || out->nCurves != 3) return nullptr;

    // Zeroed, which leaves the unused fourth lane of each row at 0.
    std::unique_ptr<RgbTransformTables> tables(new RgbTransformTables());
    for (int o = 0; o < 3; ++o) {
        const double offset = m->Offset != nullptr ? m->Offset[o] * kOne * kOne : 0.0;
        for (int i = 0; i < 3; ++i) {
            const double factor = std::lround(m->Double[o * 3 + i] * kOne);
            for (int level = 0; level < 256; ++level) {
                const double curve = std::lround(
                    cmsEvalToneCurveFloat(in->TheCurves[i], static_cast<float>(level) / 255.0f) *
                    kOne);
                // A level whose curve gives 1.0 (16384), times a matrix entry of 0.5 (8192), is
                // 2^27; Apply's shift by 14 makes that step 8192, the middle of the output curve.
                double product = factor * curve;
                if (i == 0) product += std::lround(offset) + kOne / 2;  // rounds the sum's shift
                // At a magnitude of 2.0 (2^29) or more no tables are made, and ProfileToSrgb::Make
                // turns to an ordinary lcms2 transform.
                if (!std::isfinite(product) || std::fabs(product) >= kLimit) return nullptr;
                tables->products_[i][level][o] = static_cast<int32_t>(product);
            }
        }
        // Runs to kOutputSteps inclusive, because a sum of exactly 1.0 looks up that last entry.
        for (int step = 0; step <= kOutputSteps; ++step) {
            const float value = cmsEvalToneCurveFloat(
                out->TheCurves[o], static_cast<float>(step) / static_cast<float>(kOutputSteps));
            // Clamped before the cast, because a curve slightly above 1 would wrap: 1.004 gives
            // 256, which as a byte is 0.
            const long level = std::isfinite(value) ? std::lround(value * 255.0f) : 0;
            tables->output_[o][step] = static_cast<uint8_t>(level < 0     ? 0
                                                            : level > 255 ? 255
                                                                          : level);
        }
    }
    return tables;
}

void RgbTransformTables::Apply(uint8_t* row, int width) const {
#if defined(__SSE2__)
    // One vector sum makes the three outputs; saturating to 16 bits and clamping there is
    // the same clamp as the portable loop's, in fewer steps.
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(kOutputSteps);
    for (int x = 0; x < width; ++x, row += 3) {
        // Aligned loads, which rely on products_ being alignas(16) and on each level filling four
        // 32-bit lanes.
        const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(products_[0][row[0]]));
        const __m128i g = _mm_load_si128(reinterpret_cast<const __m128i*>(products_[1][row[1]]));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(products_[2][row[2]]));
        __m128i steps = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(r, g), b), 14);
        // The largest sums shift to nearly 98304, beyond 16 bits; saturation holds them at 32767
        // and the clamp brings them to 16384.
        steps = _mm_packs_epi32(steps, steps);
        steps = _mm_min_epi16(_mm_max_epi16(steps, zero), top);
        row[0] = output_[0][_mm_extract_epi16(steps, 0)];
        row[1] = output_[1][_mm_extract_epi16(steps, 1)];
        row[2] = output_[2][_mm_extract_epi16(steps, 2)];
    }
#else
    for (int x = 0; x < width; ++x, row += 3) {
        // All three pointers are taken before any output is written, since the row is converted in
        // place and row[o] overwrites the inputs.
        const int32_t* r = products_[0][row[0]];
        const int32_t* g = products_[1][row[1]];
        const int32_t* b = products_[2][row[2]];
        for (int o = 0; o < 3; ++o) {
            const int32_t step = (r[o] + g[o] + b[o]) >> 14;
            row[o] = output_[o][step < 0 ? 0 : step > kOutputSteps ? kOutputSteps : step];
        }
    }
#endif
}

}  // namespace kestrova
