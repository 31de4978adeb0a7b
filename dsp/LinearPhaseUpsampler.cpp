// The interpolators' loops are plain multiply-adds over contiguous samples, which the compiler
// spreads across vector lanes (eight of them in the AVX2 clone).
#include "dsp/LinearPhaseUpsampler.h"
#include "dsp/VectorClones.h"

LinearPhaseUpsampler::Stage LinearPhaseUpsampler::Stage::design (float transitionWidth, float stopbandDb)
{
    const auto lowpass = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto* h = lowpass->getRawCoefficients();
    const auto centre = static_cast<int> (lowpass->getFilterOrder()) / 2;

    // A half-band lowpass is 1/2 at its centre and zero at every even distance from it.
    jassert (centre % 2 == 1 && std::abs (h[centre] - 0.5f) < 1.0e-6f);

    Stage stage;

    for (int offset = 1; offset <= centre; offset += 2)
        stage.taps.push_back (2.0f * h[centre + offset]);

    return stage;
}

ORLANT_VECTOR_CLONES
void LinearPhaseUpsampler::Stage::run (const float* __restrict in, float* __restrict out, float* __restrict sums, int numSamples) const noexcept
{
    const auto d = delay();

    // Tap by tap over the whole block, so that each pass is a multiply-add over contiguous samples.
    for (int i = 0; i < numSamples; ++i)
        sums[i] = taps[0] * (in[i - d - 1] + in[i - d]);

    for (int j = 1; j <= d; ++j)
    {
        const auto tap = taps[(size_t) j];

        for (int i = 0; i < numSamples; ++i)
            sums[i] += tap * (in[i - d - 1 - j] + in[i - d + j]);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        out[2 * i] = sums[i];
        out[2 * i + 1] = in[i - d];
    }
}

LinearPhaseUpsampler::LinearPhaseUpsampler()
    // At a 48 kHz host: 48 to 96 kHz flat to 20 kHz with the images 88 dB down from 28 kHz on
    // (71 taps); 96 to 192 kHz, where the band is a quarter of the rate, as far down from 72 kHz on
    // with 31 taps. Together they delay by 21.25 host samples, which puts the glue's and the
    // saturation stage's delays, for every mode, within half a sample of one whole number.
    : first (Stage::design (0.083f, -90.0f)),
      second (Stage::design (0.25f, -110.0f))
{
}

float LinearPhaseUpsampler::getLatencyInSamples() const noexcept
{
    return static_cast<float> (2 * first.delay() + 1) / 2.0f + static_cast<float> (2 * second.delay() + 1) / 4.0f;
}

void LinearPhaseUpsampler::prepare (size_t maximumNumSamples)
{
    const auto n = static_cast<size_t> (maximumNumSamples);

    for (auto& channel : work)
    {
        channel[0].assign ((size_t) first.historyLength() + n, 0.0f);
        channel[1].assign ((size_t) second.historyLength() + 2 * n, 0.0f);
    }

    twice.assign (2 * n, 0.0f);
    sums.assign (2 * n, 0.0f);
}

void LinearPhaseUpsampler::reset() noexcept
{
    for (auto& channel : work)
        for (auto& stage : channel)
            std::fill (stage.begin(), stage.end(), 0.0f);
}

void LinearPhaseUpsampler::runStage (const Stage& stage, std::vector<float>& buffer, const float* in, float* out, int numSamples) noexcept
{
    const auto history = static_cast<size_t> (stage.historyLength());
    std::copy (in, in + numSamples, buffer.begin() + (std::ptrdiff_t) history);
    stage.run (buffer.data() + history, out, sums.data(), numSamples);

    // The block's last samples become the next block's history.
    std::copy (buffer.begin() + numSamples, buffer.begin() + numSamples + (std::ptrdiff_t) history, buffer.begin());
}

void LinearPhaseUpsampler::process (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numSamples = static_cast<int> (input.getNumSamples());
    const auto numChannels = juce::jmin (input.getNumChannels(), output.getNumChannels(), static_cast<size_t> (2));
    jassert (output.getNumSamples() >= 4 * input.getNumSamples());

    for (size_t c = 0; c < numChannels; ++c)
    {
        runStage (first, work[c][0], input.getChannelPointer (c), twice.data(), numSamples);
        runStage (second, work[c][1], twice.data(), output.getChannelPointer (c), 2 * numSamples);
    }
}
