#pragma once

#include "dsp/AutoGainStage.h"
#include "dsp/HalfBandDownsampler.h"
#include "dsp/InputFilterVariable.h"
#include "dsp/LinearPhaseUpsampler.h"
#include "dsp/SaturationProcessor.h"
#include "dsp/zelk/DelaySimple.h"
#include "dsp/zelk/IIRFilterPair.h"

#include <juce_dsp/juce_dsp.h>

// The whole signal chain: dry copy, input filters, saturation, tone shelf, glue, mix, width, trim.
// It knows nothing of who owns it: its owner hands it each block's values and tells the host the
// latency prepare returns.
class TessunEngine
{
public:
    // One block's values, one per parameter that shapes the sound. As constructed: a neutral
    // chain (no drive, filters open, fully wet, no glue, unity gain).
    struct Settings
    {
        float saturation = 0.0f;
        float oddEvenMix = 0.0f;
        int mode = 0;
        float lowPassHz = 20000.0f;
        float hiPassHz = 20.0f;
        float mix = 1.0f;
        float toneDb = 0.0f;
        float width = 1.0f;
        float analog = 0.0f;
        float outputDb = 0.0f;

        // Auto gain, 0 off or 1 on. On, the wet signal after the glue is brought back to about
        // the input's loudness by a gain read from the settings (AutoGain.h); mix and output trim
        // follow it. Off, the chain is what it always was, to the bit.
        int autoGain = 0;

        // The ChannelModes index: the curve shapes left and right ("Stereo"), mid and side
        // ("Mid/Side"), or the mid or the side alone while the other passes clean ("Mid",
        // "Side"). A mono signal is shaped as in "Stereo". A change crossfades over 15 ms.
        int channelMode = ChannelModes::stereo;
    };

    // Each field is one parameter's 4-byte value, with nothing between them.
    static_assert (sizeof (Settings) == 12 * 4);

    // The quality is fixed for the engine's life: each chain is sized and run for its own.
    explicit TessunEngine (EngineQuality quality = EngineQuality::standard);
    ~TessunEngine();

    // Before prepare, and once per block before process.
    void setParameters (const Settings& settings) noexcept;

    // Sizes every stage for the spec and snaps every ramp to the values last set. Returns the wet
    // path's latency in whole host samples: the dry copy waits as long, so the host should be
    // told this figure.
    int prepare (const juce::dsp::ProcessSpec& spec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void reset() noexcept;

    // Goes on where another engine (of the other quality, prepared with the same spec) stands:
    // every filter memory, ramp, detector and the dry history it shares with this one, so that
    // the two sound alike from the first block on. What only this engine's quality holds starts
    // afresh. The way to switch quality while the audio runs, before a crossfade.
    void continueFrom (const TessunEngine& other) noexcept;

    void updateToneFilter (float toneDb) noexcept;

    EngineQuality getQuality() const noexcept { return quality; }

    // How late the wet signal really is for a mode, in host samples.
    float getExactWetLatency (int mode) const noexcept;

    const juce::dsp::IIR::Coefficients<float>& getToneCoefficients() const noexcept { return *toneFilter.state; }
    int getDryDelaySamples() const noexcept { return dryDelay.delaySamples; }

    // The per-sample work that ends every block: the glue pass, auto gain, then dry/wet mix,
    // width and output trim in one pass. Each advances its own smoothers once per sample index.
    void applyGlue (juce::dsp::AudioBlock<float>& block) noexcept;
    void applyAutoGain (juce::dsp::AudioBlock<float>& block) noexcept;
    void applyMixWidthAndOutput (juce::dsp::AudioBlock<float>& block) noexcept;

    // Auto gain's gains at the settings last set, for the channels the curve works in (see
    // AutoGainStage); a gain of 1 and nothing across when it is off.
    AutoGainStage::Matrix autoGainMatrix (int channelMode) const noexcept;

    // Runs every channel as one the curve leaves clean: the chain's linear stages alone, which a
    // clean channel of "Mid" or "Side" goes through. For measuring them; no parameter reaches it.
    void bypassCurve (bool bypassed) noexcept { saturationProcessor.bypassCurve (bypassed); }

    // Leaves magnitudes up to 0.95 alone and bends larger ones towards 1.0.
    static float softCeiling (float z) noexcept;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    std::array<std::pair<Smoother*, float>, 5> smootherBindings() noexcept;

    // The glue's detector and gain computer over the block, at the host rate: fills the scratch
    // rows with each sample's analog amount and each channel's smoothed reduction. False when the
    // stage is off for the whole block.
    bool measureGlue (juce::dsp::AudioBlock<float>& block) noexcept;

    // The delay of the glue's own way up and down, in host samples: none in standard.
    float glueLatency() const noexcept;

    void recoverFromNonFiniteOutput (juce::dsp::AudioBlock<float>& block) noexcept;

    const EngineQuality quality;
    Settings settings;

    juce::AudioBuffer<float> dryBuffer;

    // Three rows of per-sample values, for one pass at a time: the glue's analog amount and each
    // channel's detector level, later its gain reduction; then the last pass's mix, width and gain.
    juce::AudioBuffer<float> scratch;

    Smoother smoothedMix, smoothedTone, smoothedWidth, smoothedAnalog, smoothedOutput;

    InputFilterVariable inputFilter;
    SaturationProcessor saturationProcessor { quality };
    zelk::DelaySimple dryDelay { 1000 };
    zelk::IIRFilterPair toneFilter;
    AutoGainStage autoGain;

    // High quality: the glue's colouring and ceiling run at 4x, so their harmonics are filtered
    // out instead of folding back; nothing else moves. The way up has linear phase, so the
    // ceiling bends the waveform the standard chain's ceiling bends; the way down is short.
    LinearPhaseUpsampler glueUpsampler;
    HalfBandDownsampler glueDownsampler;

    // The glue's controls per host sample (the analog amount, each channel's reduction gain),
    // made as late as the way up makes the signal, so the colouring meets the samples its
    // detector measured: each row holds glueControlLag samples of history, then the block.
    juce::AudioBuffer<float> glueControls;
    int glueControlLag = 0;

    // One channel's colouring factors per host sample (see GlueCurves::colourFactors).
    juce::AudioBuffer<float> glueFactors;

    double sampleRate = 48000.0;

    float attackCoefficient = 0.0f;
    float fastReleaseCoefficient = 0.0f;
    float slowReleaseCoefficient = 0.0f;
    float averageCoefficient = 0.0f;

    float gainReductionDb[2] {};
    float envelope[2] {};
    float averageEnvelope[2] {};

    JUCE_DECLARE_NON_COPYABLE (TessunEngine)
};
