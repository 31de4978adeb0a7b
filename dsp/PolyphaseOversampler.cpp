#include "dsp/PolyphaseOversampler.h"

namespace
{
using Stage = PolyphaseOversampler::Stage;

// The reference's per-stage design, for stage index n of the factor-4 cascade at maximum quality.
Stage designStage (bool upward, int n)
{
    const auto transitionWidth = (upward ? 0.10f : 0.12f) * (n == 0 ? 0.5f : 1.0f);
    const auto stopbandDb = (upward ? -90.0f : -75.0f) + 10.0f * static_cast<float> (n);
    return PolyphaseOversampler::Stage::design (transitionWidth, stopbandDb);
}

float referenceLatency()
{
    // Computed once by the reference itself: the latency is part of the sound's timing.
    static const auto latency = juce::dsp::Oversampling<float> (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false).getLatencyInSamples();
    return latency;
}

} // namespace

PolyphaseOversampler::Stage PolyphaseOversampler::Stage::design (float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

    juce::Array<float> alphas;

    for (int i = 0; i < structure.directPath.size(); ++i)
        alphas.add (structure.directPath.getObjectPointer (i)->coefficients[0]);

    // The delayed path's first element is the pure one-sample delay.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        alphas.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    jassert (alphas.size() <= Stage::maxSections);

    Stage stage;
    stage.numDelayed = alphas.size() / 2;
    stage.numDirect = alphas.size() - stage.numDelayed;
    std::copy (alphas.begin(), alphas.end(), stage.alpha.begin());
    return stage;
}

float PolyphaseOversampler::Stage::delayAtDc() const noexcept
{
    // A first-order allpass section in z^2 delays low frequencies by 2 (1 - a) / (1 + a) samples;
    // the output is the mean of the two paths, the delayed one starting a sample late.
    const auto pathDelay = [this] (int first, int count, double total)
    {
        for (int n = first; n < first + count; ++n)
            total += 2.0 * (1.0 - alpha[(size_t) n]) / (1.0 + alpha[(size_t) n]);

        return total;
    };

    return static_cast<float> (0.5 * (pathDelay (0, numDirect, 0.0) + pathDelay (numDirect, numDelayed, 1.0)));
}

PolyphaseOversampler::PolyphaseOversampler (Kernel k)
    : kernel (k),
      up1 (designStage (true, 0)),
      up2 (designStage (true, 1)),
      down2 (designStage (false, 1)),
      down1 (designStage (false, 0)),
      latency (referenceLatency())
{
#if ORLANT_SSE2
    if (! polyphase_kernels::hasVectorShape (up1, up2, down2, down1))
        kernel = Kernel::scalar;
#else
    kernel = Kernel::scalar;
#endif
}

void PolyphaseOversampler::initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
{
    const auto maximum = static_cast<int> (maximumNumberOfSamplesBeforeOversampling);
    buffer.setSize (2, maximum * static_cast<int> (factor), false, false, true);

    // The vector kernel keeps everything between the stages in registers.
    const auto scratch = kernel == Kernel::scalar ? maximum : 0;
    twiceRate.setSize (2, scratch * 2, false, false, true);
    hostRate.setSize (2, scratch, false, false, true);
    reset();
}

void PolyphaseOversampler::reset() noexcept
{
    for (auto* stage : { &up1, &up2, &down2, &down1 })
    {
        for (auto& channel : stage->state)
            std::fill (std::begin (channel), std::end (channel), 0.0f);

        stage->delay[0] = stage->delay[1] = 0.0f;
    }

    buffer.clear();
    twiceRate.clear();
    hostRate.clear();
}

void PolyphaseOversampler::continueFrom (const PolyphaseOversampler& other) noexcept
{
    up1 = other.up1;
    up2 = other.up2;
    down2 = other.down2;
    down1 = other.down1;
}
