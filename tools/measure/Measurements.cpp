/*
 * Synthesises repeatable test signals from fixed random seeds, sends them through either the
 * complete plugin processor or the signal engine alone, and turns the results into loudness
 * changes and a distortion ratio. Pink noise and the drum loop are scaled to one reference
 * loudness, so a change is output loudness minus input loudness. Both run functions build and
 * prepare a new instance per call, so nothing held in it carries over to the next measurement. The
 * measuring functions keep their inputs in static locals, and processing works on copies of them.
 */
#include "tools/measure/Measurements.h"
#include "plugin/PluginProcessor.h"

#include <ebur128.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <thread>

namespace OrlantMeasure
{
namespace
{
    // Sets both the FFT size and the length of pinkNoise's buffer, which must agree because the
    // channels are copied over whole.
    constexpr int noiseOrder = 19;

    // One channel of pink noise: random phases, amplitudes falling 3 dB an octave, made by an
    // inverse FFT so the band edges are exact.
    std::vector<float> pinkChannel (double rate, juce::int64 seed)
    {
        const auto size = 1 << noiseOrder;
        juce::dsp::FFT fft (noiseOrder);
        // The real-only inverse transform works in place and needs twice the FFT size: interleaved
        // complex bins go in, and the samples come out in the first half.
        std::vector<float> data (static_cast<size_t> (2 * size), 0.0f);
        juce::Random random (seed);

        // DC and Nyquist stay zero. At 48 kHz the bins are about 0.0916 Hz apart, so the first one
        // filled is bin 219.
        for (int bin = 1; bin < size / 2; ++bin)
        {
            const auto frequency = bin * rate / size;

            if (frequency < 20.0 || frequency > 20000.0)
                continue;

            // Power falls as 1/f while each octave holds twice as many bins as the one below, so
            // octaves carry equal energy. For example, 100 Hz gets 0.1 and 400 Hz gets 0.05.
            const auto magnitude = static_cast<float> (1.0 / std::sqrt (frequency));
            const auto phase = random.nextFloat() * juce::MathConstants<float>::twoPi;
            data[static_cast<size_t> (2 * bin)] = magnitude * std::cos (phase);
            data[static_cast<size_t> (2 * bin + 1)] = magnitude * std::sin (phase);
        }

        fft.performRealOnlyInverseTransform (data.data());
        data.resize (static_cast<size_t> (size));

        // Near -20 dBFS RMS, well above the loudness meter's -70 LUFS gate, before the level is set.
        double power = 0.0;

        for (auto sample : data)
            power += static_cast<double> (sample) * sample;

        // Dividing by the measured RMS cancels the FFT's own scaling. It also gives every channel
        // the same power, which the 0.5 correlation in pinkNoise depends on.
        const auto gain = static_cast<float> (0.1 / std::sqrt (power / size));

        for (auto& sample : data)
            sample *= gain;

        return data;
    }

    // Adds one hit at `start`, `left` and `right` its level per channel, and the small room's
    // answer to it: a diffuse tail, different on each side, that dies away in about 0.8 s.
    template <typename Voice>
    void addHit (juce::AudioBuffer<float>& out, double rate, int start, double seconds, float left, float right, Voice&& voice, juce::Random& random)
    {
        // A hit near the end is cut at the buffer's end and does not wrap. At 48 kHz the last open
        // hat starts at sample 372000 of 384000, so only 12000 of its 28800 samples are added.
        const auto length = juce::jmin (static_cast<int> (seconds * rate), out.getNumSamples() - start);

        for (int i = 0; i < length; ++i)
        {
            // Called once per sample, in time order, and shared by both channels: the voices draw
            // random numbers, so a second call would give a different value.
            const auto value = voice (i / rate);
            out.addSample (0, start + i, left * value);
            out.addSample (1, start + i, right * value);
        }

        const auto level = 0.1f * 0.5f * (left + right);
        const auto tail = juce::jmin (static_cast<int> (0.8 * rate), out.getNumSamples() - start);

        for (int i = 0; i < tail; ++i)
        {
            // The second factor fades the tail in from zero over a few milliseconds, so it does
            // not start with a step. By 0.8 s the first has fallen to about 0.0013, which makes
            // the cut-off there negligible.
            const auto decay = level * static_cast<float> (std::exp (-i / (0.12 * rate)) * (1.0 - std::exp (-i / (0.004 * rate))));
            out.addSample (0, start + i, decay * (random.nextFloat() * 2.0f - 1.0f));
            out.addSample (1, start + i, decay * (random.nextFloat() * 2.0f - 1.0f));
        }
    }
} // namespace

juce::AudioBuffer<float> pinkNoise (double rate)
{
    juce::AudioBuffer<float> audio (2, 1 << noiseOrder);
    const auto shared = pinkChannel (rate, 1000);

    // Half of each channel's power is shared with the other (correlation 0.5), as in most mixes:
    // width changes the level of this noise about as much as it changes a mix's.
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto own = pinkChannel (rate, 1001 + channel);
        audio.copyFrom (channel, 0, shared.data(), audio.getNumSamples());
        audio.addFrom (channel, 0, own.data(), audio.getNumSamples());
    }

    // Must follow the mixing, since summing two independent signals raises the level. One gain for
    // both channels leaves their correlation unchanged.
    setLoudness (audio, rate, referenceLoudness);
    return audio;
}

juce::AudioBuffer<float> drumLoop (double rate)
{
    constexpr int stepsPerBar = 16, bars = 4;
    // Truncated to whole samples, so every step has the same length: 6000 at 48 kHz, 5512 at 44.1
    // kHz, where the loop ends slightly short of 8 s.
    const auto stepLength = static_cast<int> (rate * 0.125); // sixteenths at 120 beats a minute
    juce::AudioBuffer<float> audio (2, stepLength * stepsPerBar * bars);
    audio.clear();
    // All voices and room tails draw from this one generator in turn. Adding, removing or
    // reordering a hit therefore changes the noise of everything after it, and the figures
    // measured from the loop.
    juce::Random random (77);

    // Bright noise: the difference of white noise rises 6 dB an octave.
    float previous = 0.0f;
    const auto brightNoise = [&]
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        const auto bright = 0.5f * (white - previous);
        previous = white;
        return bright;
    };

    // The phase is the integral of the falling frequency 45 + 110 * exp (-t / 0.03). Multiplying
    // that frequency by t instead would give a different pitch curve.
    const auto kick = [&] (double t)
    {
        // The pitch falls from 155 Hz to 45 Hz within a few tens of milliseconds.
        const auto phase = 2.0 * juce::MathConstants<double>::pi * (45.0 * t + 110.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
        const auto click = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t / 0.002);
        return static_cast<float> (std::sin (phase) * std::exp (-t / 0.05) + 1.5 * click);
    };

    const auto snare = [&] (double t)
    {
        const auto body = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 185.0 * t) * std::exp (-t / 0.04);
        return static_cast<float> (body + 1.4 * brightNoise() * std::exp (-t / 0.04));
    };

    const auto hat = [&] (double decay)
    {
        // decay is captured by value because hat's parameter is gone by the time the returned
        // voice runs; brightNoise outlives the voice and can stay a reference.
        return [&, decay] (double t)
        { return static_cast<float> (0.7 * brightNoise() * std::exp (-t / decay)); };
    };

    for (int bar = 0; bar < bars; ++bar)
    {
        for (int step = 0; step < stepsPerBar; ++step)
        {
            const auto start = (bar * stepsPerBar + step) * stepLength;
            const auto lastBarOfTwo = bar % 2 == 1;

            if (step == 0 || step == 8 || step == 10 || (lastBarOfTwo && step == 3))
                addHit (audio, rate, start, 0.6, 1.0f, 1.0f, kick, random);

            // The quiet hits on steps 7 and 15 are ghost notes, about 12 dB below the backbeat.
            if (step == 4 || step == 12)
                addHit (audio, rate, start, 0.5, 0.9f, 0.8f, snare, random);
            else if (step == 7 || step == 15)
                addHit (audio, rate, start, 0.3, 0.22f, 0.2f, snare, random);

            // The open hat takes the place of the closed one on step 14. The other even steps get
            // a closed hat, further to the right on each quarter note.
            if (step == 14)
                addHit (audio, rate, start, 0.6, 0.8f, 0.45f, hat (0.25), random);
            else if (step % 2 == 0)
                addHit (audio, rate, start, 0.15, 0.3f, step % 4 == 0 ? 0.6f : 0.4f, hat (0.015), random);
        }
    }

    setLoudness (audio, rate, referenceLoudness);
    return audio;
}

juce::AudioBuffer<float> sine (double rate, int numChannels, int numSamples, double frequency, double peakDb)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    const auto amplitude = juce::Decibels::decibelsToGain (peakDb);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = static_cast<float> (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));

        for (int channel = 0; channel < numChannels; ++channel)
            audio.setSample (channel, i, value);
    }

    return audio;
}

// Returns minus infinity when measuring fails, and also when nothing passes the gate, as with
// silence, so callers cannot tell the two apart.
double integratedLoudness (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto channels = static_cast<unsigned int> (audio.getNumChannels());
    auto* state = ebur128_init (channels, static_cast<unsigned long> (rate), EBUR128_MODE_I);

    if (state == nullptr)
        return -HUGE_VAL;

    std::vector<float> interleaved (static_cast<size_t> (audio.getNumSamples()) * channels);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (unsigned int channel = 0; channel < channels; ++channel)
            interleaved[static_cast<size_t> (i) * channels + channel] = audio.getSample (static_cast<int> (channel), i);

    auto loudness = -HUGE_VAL;

    // The result is reset on failure because the call may already have written to it. Both
    // outcomes go on to the destroy call below.
    if (ebur128_add_frames_float (state, interleaved.data(), static_cast<size_t> (audio.getNumSamples())) != EBUR128_SUCCESS || ebur128_loudness_global (state, &loudness) != EBUR128_SUCCESS)
        loudness = -HUGE_VAL;

    ebur128_destroy (&state);
    return loudness;
}

// The audio needs a finite measured loudness, because the gain comes from the difference: -21 LUFS
// with a target of -18 gives +3 dB, a factor of about 1.41.
void setLoudness (juce::AudioBuffer<float>& audio, double rate, double lufs)
{
    // Integrated loudness scales with the level: one measurement gives the gain.
    audio.applyGain (static_cast<float> (juce::Decibels::decibelsToGain (lufs - integratedLoudness (audio, rate))));
}

juce::AudioBuffer<float> process (const juce::MemoryBlock& state, const juce::AudioBuffer<float>& input, double rate, int blockSize)
{
    auto processor = std::make_unique<VelmorSaturatorAudioProcessor>();
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The layout, state, offline flag and rate are all in place before prepareToPlay, so the
    // processor can take them into account when it prepares.
    processor->setBusesLayout (layout);
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // Refers to output's own memory, so processing happens in place. The last block may be
        // shorter: 72000 samples in blocks of 512 end with one of 320.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, juce::jmin (blockSize, output.getNumSamples() - start));
        processor->processBlock (block, midi);
    }

    processor->releaseResources();
    return output;
}

juce::AudioBuffer<float> processEngine (const TessunEngine::Settings& settings, EngineQuality quality, const juce::AudioBuffer<float>& input, double rate, int blockSize)
{
    auto chains = std::make_unique<QualitySwitch>();
    chains->setParameters (settings);
    chains->prepare ({ rate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (input.getNumChannels()) }, quality);

    juce::AudioBuffer<float> output (input);
    juce::dsp::AudioBlock<float> whole (output);

    for (size_t start = 0; start < whole.getNumSamples(); start += static_cast<size_t> (blockSize))
    {
        auto block = whole.getSubBlock (start, juce::jmin (static_cast<size_t> (blockSize), whole.getNumSamples() - start));
        chains->setParameters (settings);
        chains->process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    return output;
}

namespace
{
    // Mid and side made this way add up to the original. With L = 0.8 and R = 0.2, mid is 0.5 on
    // both channels and side is 0.3 and -0.3. The input must have two channels.
    juce::AudioBuffer<float> partOf (const juce::AudioBuffer<float>& audio, float sign)
    {
        juce::AudioBuffer<float> part (2, audio.getNumSamples());

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto value = 0.5f * (audio.getSample (0, i) + sign * audio.getSample (1, i));
            part.setSample (0, i, value);
            part.setSample (1, i, sign * value);
        }

        return part;
    }

    // A signal and its mid and side, with the loudness of each.
    struct Measured
    {
        explicit Measured (juce::AudioBuffer<float> audio)
            : whole (integratedLoudness (audio, sampleRate)),
              mid (integratedLoudness (midOf (audio), sampleRate)),
              side (integratedLoudness (sideOf (audio), sampleRate)),
              signal (std::move (audio))
        {
        }

        // Declaration order matters: members are initialised in this order, so the three loudness
        // values are measured before the audio is moved into signal.
        double whole, mid, side;
        juce::AudioBuffer<float> signal;
    };
} // namespace

juce::AudioBuffer<float> midOf (const juce::AudioBuffer<float>& audio)
{
    return partOf (audio, 1.0f);
}

juce::AudioBuffer<float> sideOf (const juce::AudioBuffer<float>& audio)
{
    return partOf (audio, -1.0f);
}

LoudnessChanges engineLoudnessChanges (const TessunEngine::Settings& settings, EngineQuality quality)
{
    static const Measured pink { pinkNoise (sampleRate) };
    static const Measured drums { drumLoop (sampleRate) };
    const Measured pinkOut { processEngine (settings, quality, pink.signal, sampleRate) };
    const Measured drumsOut { processEngine (settings, quality, drums.signal, sampleRate) };

    return { { pinkOut.whole - pink.whole, drumsOut.whole - drums.whole },
             { pinkOut.mid - pink.mid, drumsOut.mid - drums.mid },
             { pinkOut.side - pink.side, drumsOut.side - drums.side } };
}

// Workers take the next index from a shared counter, so each job runs exactly once but in no fixed
// order. Jobs run concurrently and must guard anything they share. Returns when all are done.
void forEachInParallel (int count, const std::function<void (int)>& job)
{
    std::atomic<int> next { 0 };
    std::vector<std::thread> workers;

    // hardware_concurrency may return 0 when the count is unknown; at least one worker is still
    // started.
    for (unsigned int t = 0; t < juce::jmax (1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back ([&]
                              {
                                  for (auto i = next++; i < count; i = next++)
                                      job (i); });

    for (auto& worker : workers)
        worker.join();
}

double thdPlusN (const juce::AudioBuffer<float>& audio, double rate, double frequency, int skip)
{
    const auto period = rate / frequency;
    // Needs at least one whole period after skip. For 72000 samples at 48 kHz, a skip of 24000 and
    // 1 kHz, the period is 48 samples and 1000 periods are used.
    const auto periods = std::floor ((audio.getNumSamples() - skip) / period);
    const auto length = static_cast<int> (std::round (periods * period));
    const auto* samples = audio.getReadPointer (0, skip);

    // Over whole periods the sine and the cosine are orthogonal, so each projection is exact.
    double sinPart = 0.0, cosPart = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto angle = 2.0 * juce::MathConstants<double>::pi * frequency * (skip + i) / rate;
        sinPart += samples[i] * std::sin (angle);
        cosPart += samples[i] * std::cos (angle);
    }

    // A squared sine averages one half, so twice the mean product is the amplitude. Fitting sine
    // and cosine together absorbs any phase shift, including one from latency.
    sinPart *= 2.0 / length;
    cosPart *= 2.0 / length;

    double residual = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto angle = 2.0 * juce::MathConstants<double>::pi * frequency * (skip + i) / rate;
        const auto error = samples[i] - sinPart * std::sin (angle) - cosPart * std::cos (angle);
        residual += error * error;
    }

    const auto fundamentalPower = 0.5 * (sinPart * sinPart + cosPart * cosPart);
    // Ratio of RMS values, not of powers: 0.001 means 0.1 %, or -60 dB. The residual holds
    // harmonics, noise and any DC offset.
    return std::sqrt (residual / length / fundamentalPower);
}

PresetFigures measurePreset (const juce::MemoryBlock& state)
{
    static const auto pink = pinkNoise (sampleRate);
    static const auto drums = drumLoop (sampleRate);
    static const auto tone = sine (sampleRate, 2, static_cast<int> (sampleRate * 1.5), 1000.0, -18.0);

    PresetFigures figures;
    figures.pinkChange = integratedLoudness (process (state, pink, sampleRate), sampleRate) - referenceLoudness;
    figures.drumsChange = integratedLoudness (process (state, drums, sampleRate), sampleRate) - referenceLoudness;
    // Skipping the first half second keeps latency and start-up transients out of the fit, leaving
    // one second of tone to measure.
    figures.thdPlusN = thdPlusN (process (state, tone, sampleRate), sampleRate, 1000.0, static_cast<int> (sampleRate * 0.5));
    return figures;
}
} // namespace OrlantMeasure
