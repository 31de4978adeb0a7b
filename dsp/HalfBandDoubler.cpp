#include "dsp/HalfBandDoubler.h"

namespace
{
using Stage = PolyphaseOversampler::Stage;

// Pass band to a sixteenth of the doubled rate (the host band at 8x), stop band from seven
// sixteenths on: one allpass section per path reaches -90 dB there.
Stage wideStage()
{
    return Stage::design (0.375f, -90.0f);
}
} // namespace

HalfBandDoubler::HalfBandDoubler (Kernel k)
    : kernel (k),
      up (wideStage()),
      down (wideStage()),
      latency (0.5f * (up.delayAtDc() + down.delayAtDc()))
{
#if ORLANT_SSE2
    if (up.numDirect != 1 || up.numDelayed != 1)
        kernel = Kernel::scalar;
#else
    kernel = Kernel::scalar;
#endif
}

void HalfBandDoubler::prepare()
{
    chunks.assign (4 * maxDoubledChunk, 0.0f);
    reset();
}

void HalfBandDoubler::reset() noexcept
{
    for (auto* stage : { &up, &down })
    {
        for (auto& channel : stage->state)
            std::fill (std::begin (channel), std::end (channel), 0.0f);

        stage->delay[0] = stage->delay[1] = 0.0f;
    }
}
