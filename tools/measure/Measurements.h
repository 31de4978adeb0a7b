#pragma once

#include "dsp/QualitySwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Test signals and measurements for judging presets and drawing the characters: BS.1770
// loudness (through libebur128), THD+N of a sine, and the processor run the way orlant-render runs
// it. Shared by orlant-measure and the preset tests.
namespace OrlantMeasure
{
inline constexpr double sampleRate = 48000.0;
inline constexpr double referenceLoudness = -18.0; // LUFS of every loudness test signal

// Stereo pink noise with equal energy per octave from 20 Hz to 20 kHz and nothing outside, the
// channels correlated by 0.5; 2^19 samples (10.9 s at 48 kHz), seamless when looped.
juce::AudioBuffer<float> pinkNoise (double rate);

// Four bars of a drum-like loop at 120 beats a minute (8 s): kick and snare in the middle,
// closed hats to the right, an open hat to the left, ghost notes: sharp attacks with decays
// between them, a crest factor far above the noise's.
juce::AudioBuffer<float> drumLoop (double rate);

// A sine on every channel, at a peak level in dBFS.
juce::AudioBuffer<float> sine (double rate, int numChannels, int numSamples, double frequency, double peakDb);

// Integrated loudness (ITU-R BS.1770, gated) in LUFS; channels 0 and 1 are left and right.
double integratedLoudness (const juce::AudioBuffer<float>& audio, double rate);

// Scales the audio so that its integrated loudness is the given one.
void setLoudness (juce::AudioBuffer<float>& audio, double rate, double lufs);

// The audio through a fresh processor that was given the state before it was prepared, in blocks
// of blockSize, as orlant-render runs it (without removing the latency).
juce::AudioBuffer<float> process (const juce::MemoryBlock& state, const juce::AudioBuffer<float>& input, double rate, int blockSize = 512);

// The audio through the signal engine alone in one quality, with settings the processor's
// parameters cannot reach yet, in blocks of blockSize (without removing the latency).
juce::AudioBuffer<float> processEngine (const TessunEngine::Settings& settings, EngineQuality quality, const juce::AudioBuffer<float>& input, double rate, int blockSize = 512);

// The loudness change (LU) of -18 LUFS pink noise and of the drum loop through the engine alone, at
// 48 kHz: of the whole signal, and of its mid ((L + R) / 2 on both channels) and its side
// ((L - R) / 2 and its negative) apart.
struct LoudnessChange
{
    double pink = 0.0;
    double drums = 0.0;
};

struct LoudnessChanges
{
    LoudnessChange whole, mid, side;
};

LoudnessChanges engineLoudnessChanges (const TessunEngine::Settings& settings, EngineQuality quality);

// The mid or the side alone of a stereo signal, as a stereo signal.
juce::AudioBuffer<float> midOf (const juce::AudioBuffer<float>& audio);
juce::AudioBuffer<float> sideOf (const juce::AudioBuffer<float>& audio);

// Runs job (i) for i from 0 to count - 1 on every core.
void forEachInParallel (int count, const std::function<void (int)>& job);

// THD+N of channel 0 as a ratio: everything but the fundamental, relative to the fundamental,
// over the whole band. The fundamental is fitted over whole periods from `skip` samples on.
double thdPlusN (const juce::AudioBuffer<float>& audio, double rate, double frequency, int skip);

// The loudness change of a state block on both test signals, and its THD+N of a 1 kHz sine at
// -18 dBFS, all at 48 kHz.
struct PresetFigures
{
    double pinkChange = 0.0;  // LU
    double drumsChange = 0.0; // LU
    double thdPlusN = 0.0;    // ratio
};

PresetFigures measurePreset (const juce::MemoryBlock& state);
} // namespace OrlantMeasure
