#pragma once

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
