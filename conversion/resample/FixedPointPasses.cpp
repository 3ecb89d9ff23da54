/*
 * Chooses on each call which implementation runs the vertical or the horizontal pass, and forwards
 * the arguments to it. ProcessorFor turns the requested PassCode into one this processor can run,
 * stepping down instead of failing, and both passes switch on its answer. The portable code takes
 * whatever no vector case claims.
 */
#include "conversion/resample/FixedPointPasses.h"

#include "conversion/resample/PortablePasses.h"
#include "conversion/resample/X86Passes.h"

namespace kestrova {

namespace {

enum class Processor { Portable, Avx2, Avx512, Avx512Vnni };

Processor ThisProcessor() {
#if KESTROVA_X86_PASSES
    // The processor is queried once, on the first call; later calls read the stored answer.
    static const Processor found = [] {
        // Both features are required for any 512-bit code; with only one of them the choice drops
        // to the AVX2 test.
        if (__builtin_cpu_supports("avx512bw") == 0 || __builtin_cpu_supports("avx512vl") == 0) {
            return __builtin_cpu_supports("avx2") != 0 ? Processor::Avx2 : Processor::Portable;
        }
        return __builtin_cpu_supports("avx512vnni") != 0 ? Processor::Avx512Vnni
                                                         : Processor::Avx512;
    }();
    return found;
#else
    return Processor::Portable;
#endif
}

Processor ProcessorFor(PassCode code) {
    const Processor fastest = ThisProcessor();
    switch (code) {
        case PassCode::Fastest: return fastest;
        case PassCode::Avx2: return fastest == Processor::Portable ? fastest : Processor::Avx2;
        case PassCode::Avx512:
            if (fastest == Processor::Avx512Vnni || fastest == Processor::Avx512) {
                return Processor::Avx512;
            }
            // On a processor with AVX2 only this gives Avx2, and without that Portable.
            return ProcessorFor(PassCode::Avx2);
        case PassCode::Portable: break;
    }
    return Processor::Portable;
}

}  // namespace
const char* FastestPassCode() {
    switch (ThisProcessor()) {
        case Processor::Avx512Vnni: return "avx512-vnni";
        case Processor::Avx512: return "avx512";
        case Processor::Avx2: return "avx2";
        case Processor::Portable: break;
    }
    return "portable";
}

void SumRowsFixedPoint(const uint8_t* const* rows, const int16_t* weights, int count,
                       int16_t* levels, size_t n, PassCode code) {
    switch (ProcessorFor(code)) {
#if KESTROVA_X86_PASSES
        case Processor::Avx512Vnni: SumRowsAvx512Vnni(rows, weights, count, levels, n); return;
        case Processor::Avx512: SumRowsAvx512(rows, weights, count, levels, n); return;
        case Processor::Avx2: SumRowsAvx2(rows, weights, count, levels, n); return;
#endif
        default: SumRowsPortable(rows, weights, count, levels, 0, n);
    }
}

void SumColumnsFixedPoint(const int16_t* levels, const ResampleAxis& axis, uint8_t* out,
                          PassCode code) {
    switch (ProcessorFor(code)) {
#if KESTROVA_X86_PASSES
        // Falls through: both AVX-512 kinds share one column pass and differ only in the row pass.
        case Processor::Avx512Vnni:
        case Processor::Avx512: SumColumnsAvx512(levels, axis, out); return;
        case Processor::Avx2: SumColumnsAvx2(levels, axis, out); return;
#endif
        default: break;
    }
    SumColumnsPortable(levels, axis, out, 0);
}

}  // namespace kestrova
