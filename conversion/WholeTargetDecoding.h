#pragma once

#include "conversion/ConversionPlanning.h"
#include "conversion/ConversionWorkspace.h"
#include "conversion/ResampleWhileDecoding.h"

namespace kestrova {

// Decoded rows made into one whole target of the plan's size in `buffers`, and with
// `keep_alpha` its transparency beside it (the colours then premultiplied), each turned upright
// once decoding is done.
class WholeTargetDecoding {
public:
    WholeTargetDecoding(TargetBuffers& buffers, const PlannedTarget& plan,
                        const ColourPlan& colours, bool keep_alpha);
    WholeTargetDecoding(const WholeTargetDecoding&) = delete;
    WholeTargetDecoding& operator=(const WholeTargetDecoding&) = delete;

    // Where the decoder's rows go.
    ResampleWhileDecoding& Sink() { return sink_; }
    // After decoding, each called once: the target upright, nullptr for an empty one; its
    // alpha upright, nullptr unless kept and the source had some.
    const Bitmap* Picture();
    const Bitmap* Alpha();

private:
    TargetBuffers& buffers_;
    const PlannedTarget& plan_;
    const bool keep_alpha_;
    WholeTarget whole_;
    ResampleWhileDecoding sink_;
    WholeTarget alpha_whole_;
    ResampleWhileDecoding alpha_sink_;
};

}  // namespace kestrova
