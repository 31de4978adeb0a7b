// Built with fast maths (see dsp/CMakeLists.txt) so that the loops below call the vector versions
// of tanh, atan and sin. Nothing in this file tests for NaN.
#include "dsp/SaturationCurves.h"
#include "dsp/VectorClones.h"

namespace SaturationCurves
{
namespace
{
    template <typename Curve>
    inline __attribute__ ((always_inline)) void runOf (Curve curve, float* __restrict samples, const float* __restrict h, int numSamples, float m) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = curve (samples[i], h[i], m);
    }
} // namespace

// One build for any x86-64, one for AVX2 (eight lanes of glibc's vector maths); the loader
// picks the one the processor runs.
ORLANT_VECTOR_CLONES
void processRun (int mode, float* samples, const float* h, int numSamples, float m) noexcept
{
    // With the blend at zero the blended terms of SOFT and BLOOM vanish exactly; skipping them
    // saves a tanh (and a sine) per sample.
    if (m == 0.0f && mode == soft)
        return runOf ([] (float x, float drive, float)
                      { return 0.95f * std::tanh (x * (1.0f + 8.0f * (drive * drive))); },
                      samples,
                      h,
                      numSamples,
                      m);

    if (m == 0.0f && mode == bloom)
        return runOf ([] (float x, float drive, float)
                      {
                          const auto u = x * (1.0f + 6.0f * drive);
                          return 0.9f * std::tanh (1.1f * (twoOverPi * std::atan (u * (1.0f + 0.5f * u * u)))); },
                      samples,
                      h,
                      numSamples,
                      m);

    switch (mode)
    {
        case hard:
            runOf (hardCurve, samples, h, numSamples, m);
            break;
        case warm:
            runOf (warmCurve, samples, h, numSamples, m);
            break;
        case tube:
            runOf (tubeCurve, samples, h, numSamples, m);
            break;
        case bloom:
            runOf (bloomCurve, samples, h, numSamples, m);
            break;
        default:
            runOf (softCurve, samples, h, numSamples, m);
            break;
    }
}
} // namespace SaturationCurves
