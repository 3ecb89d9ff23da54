/*
 * Joins two row sinks, one for colours and one for transparency, to the caller's buffers. The
 * constructor prepares the targets, the decoder feeds Sink(), and Picture() and Alpha() then read
 * the results. Buffers and plan are held by reference, so both must outlive this object.
 */
#include "conversion/WholeTargetDecoding.h"

namespace kestrova {

WholeTargetDecoding::WholeTargetDecoding(TargetBuffers& buffers, const PlannedTarget& plan,
                                         const ColourPlan& colours, bool keep_alpha)
    : buffers_(buffers),
      plan_(plan),
      keep_alpha_(keep_alpha),
      whole_(buffers.target),
      sink_(buffers.source_rows, plan.stored_width, plan.stored_height, whole_, buffers.resampler,
            plan.filter, plan.shrink_on_load, colours.OnTargetRows()),
      alpha_whole_(buffers.alpha_target),
      alpha_sink_(buffers.alpha_rows, plan.stored_width, plan.stored_height, alpha_whole_,
                  buffers.alpha_resampler, plan.filter, plan.shrink_on_load, nullptr) {
    SizeForTarget(buffers.target, plan);
    if (keep_alpha_) {
        SizeForTarget(buffers.alpha_target, plan);
        // Without this link the alpha sink is constructed but not attached to the colour sink.
        sink_.KeepAlphaIn(alpha_sink_);
    }
}

const Bitmap* WholeTargetDecoding::Picture() {
    if (buffers_.target.Empty()) return nullptr;
    return Upright(buffers_.target, plan_, buffers_.upright);
}

const Bitmap* WholeTargetDecoding::Alpha() {
    // SawAlpha() is only conclusive once all rows have passed.
    if (!keep_alpha_ || !sink_.SawAlpha()) return nullptr;
    return Upright(buffers_.alpha_target, plan_, buffers_.alpha_upright);
}

}  // namespace kestrova
