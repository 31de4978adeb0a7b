// Built with fast maths (see dsp/CMakeLists.txt) so that the loops below call the vector versions
// of tanh, atan and sin. Nothing in this file tests for NaN.
#include "dsp/SaturationCurves.h"
#include "dsp/VectorClones.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace SaturationCurves
{
const std::array<float, TubeTable::size> TubeTable::values = []
{
    std::array<float, size> table {};

    for (size_t k = 0; k < table.size(); ++k)
        table[k] = static_cast<float> (2.0 / 3.14159265358979323846 * std::atan (1.2 * std::tanh (static_cast<double> (k) / perUnit)));

    return table;
}();

namespace
{
    // A drive per sample, or one drive for the whole run: the constant form lets the compiler
    // hoist every drive-dependent term (gains, the SOFT bias and its tanh) out of the loop.
    struct PerSample
    {
        const float* h;
        float operator[] (int i) const noexcept { return h[i]; }
    };

    struct Constant
    {
        float h;
        float operator[] (int) const noexcept { return h; }
    };

    template <typename Curve, typename Drive>
    inline __attribute__ ((always_inline)) void runOf (Curve curve, float* __restrict samples, Drive drive, int numSamples, float m) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = curve (samples[i], drive[i], m);
    }

    // At the ends of the blend one side of each cross-fade is multiplied by exactly zero: the
    // terms that vanish are skipped (a tanh, an atan or a sine per sample), the rest is the same
    // arithmetic, so the results are those of the full curves.
    template <typename Drive>
    inline __attribute__ ((always_inline)) void softOf (float* samples, Drive drive, int numSamples, float m) noexcept
    {
        if (m == 0.0f)
            return runOf ([] (float x, float h, float)
                          { return 0.95f * std::tanh (x * (1.0f + 8.0f * (h * h))); },
                          samples,
                          drive,
                          numSamples,
                          m);

        if (m == 1.0f)
            return runOf ([] (float x, float h, float)
                          {
                              const auto u = x * (1.0f + 8.0f * (h * h));
                              const auto b = 0.1f * h;
                              return 0.95f * (std::tanh (u + b) - std::tanh (b)); },
                          samples,
                          drive,
                          numSamples,
                          m);

        runOf (softCurve, samples, drive, numSamples, m);
    }

    // A curve with nothing to skip: its run is the curve over every sample.
    template <float (*curve) (float, float, float) noexcept, typename Drive>
    inline __attribute__ ((always_inline)) void plainOf (float* samples, Drive drive, int numSamples, float m) noexcept
    {
        runOf (curve, samples, drive, numSamples, m);
    }

    template <typename Drive>
    inline __attribute__ ((always_inline)) void bloomOf (float* samples, Drive drive, int numSamples, float m) noexcept
    {
        if (m == 0.0f)
            return runOf ([] (float x, float h, float)
                          {
                              const auto u = x * (1.0f + 6.0f * h);
                              return 0.9f * std::tanh (1.1f * (twoOverPi * std::atan (u * (1.0f + 0.5f * u * u)))); },
                          samples,
                          drive,
                          numSamples,
                          m);

        if (m == 1.0f)
            return runOf ([] (float x, float h, float)
                          {
                              const auto u = x * (1.0f + 6.0f * h);
                              const auto a = std::tanh (0.8f * (u * (1.0f + 0.5f * u * u)));
                              return 0.9f * std::tanh (1.1f * (a + 0.15f * std::abs (u) * std::sin ((pi * a) * 2.0f))); },
                          samples,
                          drive,
                          numSamples,
                          m);

        runOf (bloomCurve, samples, drive, numSamples, m);
    }

    template <typename Drive>
    inline __attribute__ ((always_inline)) void hardAntialiased (float* __restrict samples, Drive drive, int numSamples, float m, AntiderivativeHistory& history, float* __restrict scratch) noexcept
    {
        // Two passes, each a plain loop over the run: the curve's inputs and their remainders, then
        // each output from its two neighbouring inputs. Element 0 carries the previous run's end.
        auto* __restrict u = scratch;
        auto* __restrict r = scratch + numSamples + 1;
        u[0] = history.input;
        r[0] = history.remainder;

        for (int i = 0; i < numSamples; ++i)
        {
            u[i + 1] = samples[i] * hardGain (drive[i], m);
            r[i + 1] = HardAntiderivative::remainder (u[i + 1]);
        }

        // Each output from its two neighbouring inputs. A remainder is spent once its output is
        // made: its slot then holds 1 where that step is nearly flat and 0 elsewhere.
        auto numClose = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto flat = HardAntiderivative::nearlyEqual (u[i], u[i + 1]) ? 1.0f : 0.0f;
            samples[i] = 0.8f * HardAntiderivative::quotient (u[i], u[i + 1], r[i], r[i + 1]);
            r[i] = flat;
            numClose += flat;
        }

        // Nearly flat steps take the curve at their midpoint, looked for eight at a time through
        // the bits of their flags (0.0f is all zero bits). Loud or fast material has none and
        // skips this altogether.
        constexpr int group = 8;

        for (int start = 0; start < numSamples && numClose > 0.0f; start += group)
        {
            const auto end = std::min (start + group, numSamples);

            if (end - start == group)
            {
                std::uint64_t bits[group / 2];
                std::memcpy (bits, r + start, sizeof (bits));

                if ((bits[0] | bits[1] | bits[2] | bits[3]) == 0)
                    continue;
            }

            for (int i = start; i < end; ++i)
                samples[i] = r[i] > 0.0f ? 0.8f * HardAntiderivative::midpointMean (u[i], u[i + 1]) : samples[i];
        }

        history = { u[numSamples], r[numSamples], u[numSamples] };
    }

    // SOFT and WARM through their antiderivatives: two passes over a run of one tanh, each a plain
    // loop that the compiler vectorises. The first takes the inputs and what each brings to its two
    // steps, the curve's magnitude and the remainder; the second makes each output from its two
    // neighbouring inputs. Element 0 of each carries the previous run's last input.
    struct TanhRun
    {
        float* u;
        float* a; // the curve's magnitude
        float* r;
    };

    inline TanhRun tanhRunIn (float* scratch, int numSamples) noexcept
    {
        const auto length = static_cast<size_t> (numSamples) + 1;
        return { scratch, scratch + length, scratch + 2 * length };
    }

    template <typename Input>
    inline __attribute__ ((always_inline)) void tanhEnds (const TanhAntiderivative::Slopes& slopes, float last, Input input, float* __restrict u, float* __restrict a, float* __restrict r, int numSamples) noexcept
    {
        u[0] = last;
        TanhAntiderivative::ends (slopes, last, a[0], r[0]);

        for (int i = 0; i < numSamples; ++i)
        {
            u[i + 1] = input (i);
            TanhAntiderivative::ends (slopes, u[i + 1], a[i + 1], r[i + 1]);
        }
    }

    // Writes weight times the mean over each step, less centre (i), into the samples, or adds it
    // to them.
    template <bool add, bool bends, typename Centre>
    inline __attribute__ ((always_inline)) void tanhMeans (const TanhAntiderivative::Slopes& slopes, float weight, Centre centre, const float* __restrict u, const float* __restrict a, const float* __restrict r, float* __restrict samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto mean = TanhAntiderivative::mean<bends> (slopes, u[i], u[i + 1], a[i], r[i], r[i + 1]);
            samples[i] = (add ? samples[i] : 0.0f) + weight * (mean - centre (i));
        }
    }

    constexpr auto uncentred = [] (int) noexcept
    { return 0.0f; };

    template <typename Drive>
    inline __attribute__ ((always_inline)) void warmAntialiased (float* __restrict samples, Drive drive, int numSamples, float m, AntiderivativeHistory& history, float* __restrict scratch) noexcept
    {
        const auto slopes = TanhAntiderivative::Slopes::of (warmPositiveSlope (m), warmNegativeSlope (m));
        const auto run = tanhRunIn (scratch, numSamples);
        tanhEnds (
            slopes, history.input, [&] (int i)
            { return samples[i] * warmGain (drive[i]); },
            run.u,
            run.a,
            run.r,
            numSamples);

        // At odd/even 0 both halves have slope 1, and the curve does not bend at zero.
        if (m == 0.0f)
            tanhMeans<false, false> (slopes, 0.9f, uncentred, run.u, run.a, run.r, samples, numSamples);
        else
            tanhMeans<false, true> (slopes, 0.9f, uncentred, run.u, run.a, run.r, samples, numSamples);

        history = { run.u[numSamples], 0.0f, run.u[numSamples] };
    }

    // SOFT is 0.95 ((1 - m) tanh (u) + m (tanh (u + b) - tanh (b))): the mean of tanh over each step
    // of u and that over each step of the shifted input u + b, which carries the bias as it moves
    // with the drive, less tanh (b) made the same way, so that silence stays silent. At either end
    // of the blend only one of them is made.
    template <typename Drive>
    inline __attribute__ ((always_inline)) void softAntialiased (float* __restrict samples, Drive drive, int numSamples, float m, AntiderivativeHistory& history, float* __restrict scratch) noexcept
    {
        if (numSamples <= 0)
            return;

        const auto slopes = TanhAntiderivative::Slopes::of (1.0f, 1.0f);
        const auto run = tanhRunIn (scratch, numSamples);
        const auto last = numSamples - 1;
        const auto lastInput = samples[last] * softGain (drive[last]);
        const auto plainInput = [&] (int i)
        { return samples[i] * softGain (drive[i]); };
        const auto biasTanh = [&] (int i)
        { return TanhAntiderivative::magnitudeOf (TanhAntiderivative::decayAt (slopes, softBias (drive[i], m))); };

        if (m == 1.0f)
        {
            tanhEnds (
                slopes, history.shiftedInput, [&] (int i)
                { return plainInput (i) + softBias (drive[i], 1.0f); },
                run.u,
                run.a,
                run.r,
                numSamples);
            tanhMeans<false, false> (slopes, 0.95f, biasTanh, run.u, run.a, run.r, samples, numSamples);
            history = { lastInput, 0.0f, run.u[numSamples] };
            return;
        }

        tanhEnds (slopes, history.input, plainInput, run.u, run.a, run.r, numSamples);
        tanhMeans<false, false> (slopes, 0.95f * (1.0f - m), uncentred, run.u, run.a, run.r, samples, numSamples);

        if (m == 0.0f)
        {
            history = { run.u[numSamples], 0.0f, run.u[numSamples] };
            return;
        }

        // The shifted tanh in the same scratch, once the first is done with it: its inputs where
        // the remainders were, their remainders where the inputs were, its magnitudes over the
        // first's.
        const TanhRun shifted { run.r, run.a, run.u };

        for (int i = 0; i < numSamples; ++i)
            shifted.u[i + 1] = run.u[i + 1] + softBias (drive[i], m);

        shifted.u[0] = history.shiftedInput;

        for (int i = 0; i <= numSamples; ++i)
            TanhAntiderivative::ends (slopes, shifted.u[i], shifted.a[i], shifted.r[i]);

        tanhMeans<true, false> (slopes, 0.95f * m, biasTanh, shifted.u, shifted.a, shifted.r, samples, numSamples);
        history = { lastInput, 0.0f, shifted.u[numSamples] };
    }
} // namespace

// Each curve's two entry points, built once for any x86-64 and once for AVX2 (eight lanes of
// glibc's vector maths); the loader picks the one the processor runs.
#define ORLANT_CURVE_RUN(curve, runOfCurve)                                                  \
    ORLANT_VECTOR_CLONES                                                                     \
    void curve##PerSample (float* samples, const float* h, int numSamples, float m) noexcept \
    {                                                                                        \
        runOfCurve (samples, PerSample { h }, numSamples, m);                                \
    }                                                                                        \
    ORLANT_VECTOR_CLONES                                                                     \
    void curve##AtDrive (float* samples, float h, int numSamples, float m) noexcept          \
    {                                                                                        \
        runOfCurve (samples, Constant { h }, numSamples, m);                                 \
    }

ORLANT_CURVE_RUN (soft, softOf)
ORLANT_CURVE_RUN (hard, plainOf<hardCurve>)
ORLANT_CURVE_RUN (warm, plainOf<warmCurve>)
ORLANT_CURVE_RUN (tube, plainOf<tubeCurve>)
ORLANT_CURVE_RUN (bloom, bloomOf)
ORLANT_CURVE_RUN (tubeDoubled, plainOf<tubeCurveDoubled>)

// The same for each curve through its antiderivative.
#define ORLANT_ANTIDERIVATIVE_RUN(curve)                                                                                                          \
    ORLANT_VECTOR_CLONES                                                                                                                          \
    void curve##RunAntialiased (float* samples, const float* h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept \
    {                                                                                                                                             \
        curve##Antialiased (samples, PerSample { h }, numSamples, m, history, scratch);                                                           \
    }                                                                                                                                             \
    ORLANT_VECTOR_CLONES                                                                                                                          \
    void curve##RunAntialiasedAtDrive (float* samples, float h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept \
    {                                                                                                                                             \
        curve##Antialiased (samples, Constant { h }, numSamples, m, history, scratch);                                                            \
    }

ORLANT_ANTIDERIVATIVE_RUN (soft)
ORLANT_ANTIDERIVATIVE_RUN (hard)
ORLANT_ANTIDERIVATIVE_RUN (warm)
} // namespace SaturationCurves
