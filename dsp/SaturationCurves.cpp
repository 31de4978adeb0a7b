// Built with fast maths (see dsp/CMakeLists.txt) so that the loops below call the vector versions
// of tanh, atan and sin. Nothing in this file tests for NaN.
#include "dsp/SaturationCurves.h"

namespace SaturationCurves
{
namespace
{
    template <typename Curve>
    void runOf (Curve curve, float* __restrict samples, const float* __restrict h, int numSamples, float m) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = curve (samples[i], h[i], m);
    }
} // namespace

void processRun (int mode, float* samples, const float* h, int numSamples, float m) noexcept
{
    switch (mode)
    {
        case hard:  runOf (hardCurve, samples, h, numSamples, m); break;
        case warm:  runOf (warmCurve, samples, h, numSamples, m); break;
        case tube:  runOf (tubeCurve, samples, h, numSamples, m); break;
        case bloom: runOf (bloomCurve, samples, h, numSamples, m); break;
        default:    runOf (softCurve, samples, h, numSamples, m); break;
    }
}
} // namespace SaturationCurves
