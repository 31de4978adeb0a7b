#pragma once

#include "dsp/HalfBandFir.h"
#include "dsp/PolyphaseOversampler.h"

#include <array>
#include <vector>

// 4x down-sampling for one or two channels given as LinearPhaseUpsampler's rows (row p holding the
// samples 4i + p), designed for what the glue leaves above the band. 4x to 2x keeps a quarter of
// its band: a half-band FIR of five taps a side folds back only what lies past three quarters,
// 70 dB down, and reads the rows as they lie. 2x to the host rate, where the transition is
// narrow, is a polyphase IIR half-band, flat to 20 kHz at a 48 kHz host and 65 dB down from
// 28 kHz on with two sections a path, for a short delay: the way down follows the curve, so it
// needs no linear phase.
class HalfBandDownsampler
{
public:
    using Rows = std::array<float*, 4>;

    // vector: the IIR stage's two paths of both channels as four SSE2 lanes (else the plain
    // kernel runs); scalar: the plain per-channel loops the lanes must equal to rounding.
    using Kernel = PolyphaseOversampler::Kernel;

    explicit HalfBandDownsampler (Kernel kernel = Kernel::vector);

    // Sizes the rows for blocks of up to this many host-rate samples; clears state.
    void prepare (size_t maximumNumSamples);
    void reset() noexcept;

    // The delay in host-rate samples.
    float getLatencyInSamples() const noexcept;

    // Where this block's four rows of channel 0 or 1 go, numSamples each; their history lies
    // before them. Called once per channel and block, before process.
    Rows getRows (int channel, int numSamples) noexcept;

    // Brings the rows of channels 0 .. numChannels - 1 (one or two) down into out[c].
    void process (float* const* out, int numChannels, int numSamples) noexcept;

private:
    // The FIR's taps halved, and a last pair a quarter of the centre sample twice: half of (the
    // centre sample + the sums) in one pass.
    HalfBandFir first;
    PolyphaseOversampler::Stage second;
    Kernel kernel;

    struct Channel
    {
        std::array<std::vector<float>, 4> rows;  // history, then the block
        std::array<std::vector<float>, 2> twice; // the 2x signal's even and odd samples
        int lastBlock = 0;
    };

    Channel channels[2];

    void toTwice (Channel& channel, int numSamples) noexcept;
    void toHostVector (float* const* out, int numChannels, int numSamples) noexcept;
    void toHostScalar (float* const* out, int numChannels, int numSamples) noexcept;
};
