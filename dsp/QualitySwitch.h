#pragma once

#include "dsp/SwitchCrossfade.h"
#include "dsp/TessunEngine.h"

#include <juce_dsp/juce_dsp.h>

// The chain in either quality, both prepared, so that switching allocates nothing. A switch takes
// effect at the next block: the new engine goes on where the running one stands, and for a short
// crossfade both run and their outputs are blended, so the change of latency and character does
// not click. The dry path of each engine waits out that engine's own latency.
class QualitySwitch
{
public:
    // How long the two chains' outputs are blended.
    static constexpr double crossfadeSeconds = SwitchCrossfade::seconds;

    QualitySwitch();

    // Before prepare, and once per block before process: both engines hear every value.
    void setParameters (const TessunEngine::Settings& settings) noexcept;

    // Prepares both engines for the spec and starts in the given quality, without a crossfade.
    void prepare (const juce::dsp::ProcessSpec& spec, EngineQuality quality);

    // The quality asked for from the next block on; a switch already under way finishes first.
    void select (EngineQuality quality) noexcept { requested = quality; }

    // Runs in the quality from the next block on, without a crossfade: for a state restored, which
    // is a new start rather than a switch while the music plays.
    void jumpTo (EngineQuality quality) noexcept;

    // The quality the output is heading for: the one asked for once its crossfade has begun.
    EngineQuality getQuality() const noexcept { return running; }

    // The whole-sample latency of each quality as prepared.
    int getLatencySamples (EngineQuality quality) const noexcept { return latencies[index (quality)]; }

    bool isCrossfading() const noexcept { return fadePosition < fadeLength; }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void reset() noexcept;

private:
    static size_t index (EngineQuality quality) noexcept { return quality == EngineQuality::high ? 1 : 0; }
    TessunEngine& engine (EngineQuality quality) noexcept { return engines[index (quality)]; }

    void crossfade (juce::dsp::AudioBlock<float>& block, TessunEngine& from, TessunEngine& to) noexcept;

    std::array<TessunEngine, 2> engines;
    std::array<int, 2> latencies {};

    EngineQuality requested = EngineQuality::standard;
    EngineQuality running = EngineQuality::standard;
    EngineQuality previous = EngineQuality::standard;

    // The incoming engine's copy of each block while the two are blended.
    juce::AudioBuffer<float> incoming;
    int fadeLength = 0;
    int fadePosition = 0;

    JUCE_DECLARE_NON_COPYABLE (QualitySwitch)
};
