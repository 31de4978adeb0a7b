/*
 * Synthesises a short stereo phrase in memory. create adds bass notes and plucked chords at fixed
 * sample positions and scales the sum last, when its peak is known. Both generators add to what
 * the buffer holds and stop at its end, so notes may overlap or be cut off.
 */
#include "tools/render/ExampleSignal.h"

#include <cmath>

namespace OrlantRender::ExampleSignal
{
namespace
{
    constexpr double beat = 0.25; // eighth notes at 120 bpm

    float midiToHz (int note)
    {
        return 440.0f * std::pow (2.0f, static_cast<float> (note - 69) / 12.0f);
    }

    // A bass note: a few decaying harmonics with a short attack so it does not click.
    void addBassNote (juce::AudioBuffer<float>& out, int start, int length, float frequency, float gain)
    {
        const auto rate = static_cast<float> (sampleRate);

        for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
        {
            const auto t = static_cast<float> (i) / rate;
            const auto attack = juce::jmin (1.0f, t / 0.004f);
            // Fades over the last 10 ms, 480 samples at 48 kHz, so that the note is near zero
            // where the next one begins.
            const auto release = juce::jmin (1.0f, static_cast<float> (length - i) / (0.01f * rate));
            auto sample = 0.0f;

            for (int harmonic = 1; harmonic <= 6; ++harmonic)
                sample += std::sin (juce::MathConstants<float>::twoPi * frequency * static_cast<float> (harmonic) * t) * std::exp (-t * (3.0f + 2.5f * static_cast<float> (harmonic))) / static_cast<float> (harmonic);

            sample *= gain * attack * release;

            for (int channel = 0; channel < out.getNumChannels(); ++channel)
                out.addSample (channel, start + i, sample);
        }
    }

    // A plucked string (a delay line with an averaging filter), panned to one side.
    void addPluck (juce::AudioBuffer<float>& out, int start, float frequency, float pan, juce::Random& random)
    {
        // The delay holds one cycle: 220 Hz at 48 kHz takes 218 samples. At least 2, so that index
        // and next differ.
        const auto period = juce::jmax (2, juce::roundToInt (sampleRate / frequency));
        std::vector<float> line (static_cast<size_t> (period));

        for (auto& value : line)
            value = random.nextFloat() * 2.0f - 1.0f;

        const auto length = static_cast<int> (sampleRate * 1.5);
        // Cosine and sine keep the power equal across the pan: 0 is all left, 1 all right, and 0.5
        // gives about 0.71 to each.
        const auto left = std::cos (pan * juce::MathConstants<float>::halfPi);
        const auto right = std::sin (pan * juce::MathConstants<float>::halfPi);
        size_t index = 0;

        for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
        {
            const auto next = (index + 1) % line.size();
            const auto sample = line[index];
            line[index] = 0.996f * 0.5f * (line[index] + line[next]);
            index = next;

            out.addSample (0, start + i, 0.25f * sample * left);
            out.addSample (1, start + i, 0.25f * sample * right);
        }
    }
} // namespace

juce::AudioBuffer<float> create()
{
    const auto numSamples = static_cast<int> (sampleRate * seconds);
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();

    const int bassLine[] { 33, 33, 45, 33, 36, 33, 38, 40 };
    const auto step = static_cast<int> (sampleRate * beat);

    for (int i = 0; i * step < numSamples; ++i)
        addBassNote (out, i * step, step, midiToHz (bassLine[i % 8]), i % 4 == 0 ? 0.9f : 0.7f);

    const int chords[][3] { { 57, 60, 64 }, { 55, 59, 62 }, { 53, 57, 60 }, { 52, 56, 59 } };
    // The fixed seed repeats the same noise on each run; passed by reference, the generator moves
    // on, so each string starts from different noise.
    juce::Random random (20240229);

    // A bar is 8 steps of 12000 samples, or 2 s. The chord enters two steps in, its voices 120
    // samples (2.5 ms) apart.
    for (int bar = 0; bar * 8 * step < numSamples; ++bar)
        for (int voice = 0; voice < 3; ++voice)
            addPluck (out, bar * 8 * step + step * 2 + voice * 120, midiToHz (chords[bar % 4][voice]), 0.2f + 0.3f * static_cast<float> (voice), random);

    const auto peak = out.getMagnitude (0, numSamples);

    if (peak > 0.0f)
        out.applyGain (0.5f / peak);

    return out;
}
} // namespace OrlantRender::ExampleSignal
