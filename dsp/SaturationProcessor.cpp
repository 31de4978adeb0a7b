#include "dsp/SaturationProcessor.h"
#include "dsp/SwitchCrossfade.h"

SaturationProcessor::SaturationProcessor (EngineQuality quality)
    : treatments (treatmentsFor (quality))
{
}

SaturationProcessor::~SaturationProcessor() = default;

std::array<SaturationModes::Treatment, SaturationModes::count> SaturationProcessor::treatmentsFor (EngineQuality quality) noexcept
{
    std::array<Treatment, SaturationModes::count> result {};

    for (size_t i = 0; i < result.size(); ++i)
        result[i] = quality == EngineQuality::high ? SaturationModes::modes[i].highQuality : Treatment::plain;

    return result;
}

void SaturationProcessor::setParameters (const Settings& newSettings) noexcept
{
    settings = newSettings;
    // The clamped index is what later reads modes and treatments without a check: a mode of 7
    // becomes 4 and -1 becomes 0.
    currentMode = juce::jlimit (0, SaturationModes::count - 1, settings.mode);
}

void SaturationProcessor::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    dcFilter.prepare (spec);
    oversampling.initProcessing (spec.maximumBlockSize);
    const auto numOversampled = spec.maximumBlockSize * oversampling.getOversamplingFactor();
    driveRun.assign (numOversampled, 0.0f);

    const auto uses = [this] (Treatment treatment)
    { return std::find (treatments.begin(), treatments.end(), treatment) != treatments.end(); };

    if (uses (Treatment::antiderivative))
        antiderivativeScratch.assign (SaturationCurves::antiderivativeScratchSize (numOversampled), 0.0f);

    if (uses (Treatment::doubledRate))
    {
        doubler.prepare (numOversampled);
    }

    lastMode = -1;

    fadeScratch.assign (2 * fadeChunk, 0.0f);
    fadeLength = SwitchCrossfade::lengthAt (spec.sampleRate) * static_cast<int> (oversampling.getOversamplingFactor());
    fadePosition = fadeLength;
    channelModeInUse = incomingChannelMode = ChannelModes::forChannels (settings.channelMode, spec.numChannels);

    smoothedSaturation.reset (spec.sampleRate, 0.02);
    smoothedSaturation.setCurrentAndTargetValue (settings.saturation);

    smoothedCompensation.reset (spec.sampleRate, 0.02);
    smoothedCompensation.setCurrentAndTargetValue (calculateModeCompensation());
}

void SaturationProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    process (
        context, [] (zelk::StereoFrame x) noexcept
        { return x; },
        [] (zelk::StereoFrame y) noexcept
        { return y; });
}

namespace
{
// The pair the curve works on, in place: mid and side from left and right, and back. Exact for
// the signals a channel choice is meant for: with L = R the mid is L and the side 0, with L = -R
// the mid is 0 and the side L, and back again.
void toMidSide (float* first, float* second, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto left = first[i], right = second[i];
        first[i] = (left + right) * 0.5f;
        second[i] = (left - right) * 0.5f;
    }
}

void toLeftRight (float* first, float* second, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto mid = first[i], side = second[i];
        first[i] = mid + side;
        second[i] = mid - side;
    }
}

// One routing over one or two channels: the pair formed, shape (channel, samples) on the
// channels the routing shapes and clean (channel, samples) on the others, the pair undone. One
// channel is shaped as it is.
template <typename Shape, typename Clean>
void inPair (const ChannelModes::Mode& routing, float* const* channels, size_t numChannels, int numSamples, Shape&& shape, Clean&& clean) noexcept
{
    if (numChannels < 2)
    {
        if (numChannels == 1 && routing.shapes[0])
            shape (size_t { 0 }, channels[0]);
        else if (numChannels == 1)
            clean (size_t { 0 }, channels[0]);

        return;
    }

    if (routing.midSide)
        toMidSide (channels[0], channels[1], numSamples);

    for (size_t c = 0; c < 2; ++c)
    {
        if (routing.shapes[c])
            shape (c, channels[c]);
        else
            clean (c, channels[c]);
    }

    if (routing.midSide)
        toLeftRight (channels[0], channels[1], numSamples);
}

// What a curve without memory leaves of a clean channel: all of it.
constexpr auto untouched = [] (size_t, float*) noexcept {};

// Every channel clean, whatever the pair.
constexpr ChannelModes::Mode unshaped { "", false, { false, false }, "", "" };
} // namespace

void SaturationProcessor::shape (juce::dsp::AudioBlock<float>& oversampled) noexcept
{
    const auto& mode = SaturationModes::modes[static_cast<size_t> (currentMode)];
    smoothedSaturation.setTargetValue (settings.saturation);
    const auto m = settings.oddEvenMix * settings.oddEvenMix;

    // The drive ramps at the oversampled rate; both channels share each sample's drive.
    const auto numOversampled = static_cast<int> (oversampled.getNumSamples());
    const float* drive = nullptr;
    auto settled = 0.0f;

    if (smoothedSaturation.isSmoothing())
    {
        auto* ramp = driveRun.data();

        for (int i = 0; i < numOversampled; ++i)
            ramp[i] = mode.drive (smoothedSaturation.getNextValue());

        drive = ramp;
    }
    else
    {
        settled = mode.drive (smoothedSaturation.getTargetValue());
    }

    const auto entered = currentMode != lastMode;
    lastMode = currentMode;
    beginChannelChange (oversampled.getNumChannels());

    if (entered)
        slotStarting = { true, true };

    switch (treatments[static_cast<size_t> (currentMode)])
    {
        case Treatment::antiderivative:
            shapeThroughAntiderivative (oversampled, mode, drive, settled, m);
            break;
        case Treatment::doubledRate:
            shapeAtDoubledRate (oversampled, mode, drive, settled, m, entered);
            break;
        case Treatment::plain:
            shapePlain (oversampled, mode, drive, settled, m);
            break;
    }

    advanceChannelChange (numOversampled);
}

void SaturationProcessor::beginChannelChange (size_t numChannels) noexcept
{
    const auto requested = ChannelModes::forChannels (settings.channelMode, numChannels);

    if (isChangingChannels() || requested == channelModeInUse)
        return;

    incomingChannelMode = requested;
    fadePosition = 0;
    slotStarting[(size_t) (1 - slot)] = true;
}

void SaturationProcessor::advanceChannelChange (int numOversampled) noexcept
{
    slotStarting = {};

    if (! isChangingChannels())
        return;

    fadePosition = juce::jmin (fadeLength, fadePosition + numOversampled);

    if (! isChangingChannels())
    {
        channelModeInUse = incomingChannelMode;
        slot = 1 - slot;
    }
}

template <typename Apply>
void SaturationProcessor::routed (float* const* channels, size_t numChannels, int numSamples, Apply&& apply) noexcept
{
    if (curveBypassed)
        return apply (unshaped, slot, channels, numChannels, 0, numSamples);

    if (! isChangingChannels() || numChannels < 2)
        return apply (ChannelModes::at (channelModeInUse), slot, channels, numChannels, 0, numSamples);

    // Only a pair changes its routing. A straight line from the old routing's output to the new
    // one's, at the oversampled rate; in mid and side, so that each can lean towards the routing
    // whose later gain is the larger (see setBlendGains).
    const auto& from = ChannelModes::at (channelModeInUse);
    const auto& to = ChannelModes::at (incomingChannelMode);
    const auto step = 1.0f / static_cast<float> (fadeLength);

    // The weight of the new routing's mid or side when the old one's will be multiplied by a
    // and the new one's by b: then a (1 - u) + b u is the line between a and b that the later
    // gain follows, and the sum is a (1 - w) of the old sound and b w of the new.
    const auto leaning = [] (float w, float a, float b) noexcept
    { return w * b / ((1.0f - w) * a + w * b); };

    for (int offset = 0; offset < numSamples; offset += fadeChunk)
    {
        const auto length = juce::jmin (fadeChunk, numSamples - offset);
        float* ours[2] { channels[0] + offset, channels[1] + offset };
        float* theirs[2] { fadeScratch.data(), fadeScratch.data() + fadeChunk };

        for (size_t c = 0; c < 2; ++c)
            std::copy (ours[c], ours[c] + length, theirs[c]);

        apply (from, slot, ours, size_t { 2 }, offset, length);
        apply (to, 1 - slot, theirs, size_t { 2 }, offset, length);

        for (int i = 0; i < length; ++i)
        {
            const auto w = juce::jmin (1.0f, static_cast<float> (fadePosition + offset + i + 1) * step);
            const auto mid = (ours[0][i] + ours[1][i]) * 0.5f, side = (ours[0][i] - ours[1][i]) * 0.5f;
            const auto theirMid = (theirs[0][i] + theirs[1][i]) * 0.5f, theirSide = (theirs[0][i] - theirs[1][i]) * 0.5f;
            const auto blendedMid = mid + leaning (w, blendGains[0].mid, blendGains[1].mid) * (theirMid - mid);
            const auto blendedSide = side + leaning (w, blendGains[0].side, blendGains[1].side) * (theirSide - side);
            ours[0][i] = blendedMid + blendedSide;
            ours[1][i] = blendedMid - blendedSide;
        }
    }
}

void SaturationProcessor::shapePlain (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m) noexcept
{
    float* channels[2] { oversampled.getChannelPointer (0), oversampled.getChannelPointer (oversampled.getNumChannels() - 1) };

    routed (channels, oversampled.getNumChannels(), static_cast<int> (oversampled.getNumSamples()), [&] (const ChannelModes::Mode& routing, int, float* const* pair, size_t numChannels, int offset, int numSamples)
            {
                const auto curve = [&] (size_t, float* samples)
                {
                    if (drive != nullptr)
                        mode.run.perSample (samples, drive + offset, numSamples, m);
                    else
                        mode.run.atDrive (samples, h, numSamples, m);
                };

                inPair (routing, pair, numChannels, numSamples, curve, untouched); });
}

void SaturationProcessor::shapeThroughAntiderivative (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m) noexcept
{
    const auto& run = *mode.antiderivative;
    float* channels[2] { oversampled.getChannelPointer (0), oversampled.getChannelPointer (oversampled.getNumChannels() - 1) };

    routed (channels, oversampled.getNumChannels(), static_cast<int> (oversampled.getNumSamples()), [&] (const ChannelModes::Mode& routing, int routingSlot, float* const* pair, size_t numChannels, int offset, int numSamples)
            {
                // Coming from another mode, or in a routing that starts with this block, the history
                // starts at this block's first input, so the first output is the plain curve's.
                const auto starting = slotStarting[(size_t) routingSlot];
                auto& histories = antiderivativeHistory[(size_t) routingSlot];
                auto& lastSamples = cleanHistory[(size_t) routingSlot];

                const auto curve = [&] (size_t c, float* samples)
                {
                    if (starting)
                        histories[c] = run.startAt (samples[0], drive != nullptr ? drive[offset] : h, m);

                    if (drive != nullptr)
                        run.perSample (samples, drive + offset, numSamples, m, histories[c], antiderivativeScratch.data());
                    else
                        run.atDrive (samples, h, numSamples, m, histories[c], antiderivativeScratch.data());
                };

                // The mean of a straight line between neighbouring samples: the same half-sample
                // delay and gentle top, without the curve.
                const auto clean = [&] (size_t c, float* samples)
                {
                    auto previous = starting ? samples[0] : lastSamples[c];

                    for (int i = 0; i < numSamples; ++i)
                    {
                        const auto x = samples[i];
                        samples[i] = 0.5f * (previous + x);
                        previous = x;
                    }

                    lastSamples[c] = previous;
                };

                inPair (routing, pair, numChannels, numSamples, curve, clean);
                slotStarting[(size_t) routingSlot] = false; });
}

void SaturationProcessor::shapeAtDoubledRate (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m, bool entered) noexcept
{
    if (entered)
        doubler.reset();

    // Both rows of the doubled signal keep in step with the block, so each doubled sample takes
    // the drive of the oversampled sample it lies beside. The doubler's filters stay on left and
    // right; the pair is formed around the curve on each row.
    doubler.processRows (oversampled, [&] (float* const* rows, size_t numChannels, int numRowSamples)
                         { routed (rows, numChannels, numRowSamples, [&] (const ChannelModes::Mode& routing, int, float* const* pair, size_t numPaired, int offset, int numSamples)
                                   {
                                         const auto curve = [&] (size_t, float* samples)
                                         {
                                             if (drive != nullptr)
                                                 mode.doubled->perSample (samples, drive + offset, numSamples, m);
                                             else
                                                 mode.doubled->atDrive (samples, h, numSamples, m);
                                         };

                                         inPair (routing, pair, numPaired, numSamples, curve, untouched); }); });
}

float SaturationProcessor::getExactLatency (int mode) const noexcept
{
    const auto factor = static_cast<float> (oversampling.getOversamplingFactor());
    // Clamped separately because callers may ask about a mode other than the current one.
    const auto index = static_cast<size_t> (juce::jlimit (0, SaturationModes::count - 1, mode));

    switch (treatments[index])
    {
        // The treatment's delay counts oversampled samples, so it is divided by the factor: 0.5 /
        // 4 adds 0.125 host samples.
        case Treatment::antiderivative:
            return oversampling.getLatencyInSamples() + SaturationModes::antiderivativeLatency / factor;
        case Treatment::doubledRate:
            return oversampling.getLatencyInSamples() + doubler.getLatencyInSamples() / factor;
        case Treatment::plain:
            break;
    }

    return oversampling.getLatencyInSamples();
}

void SaturationProcessor::reset()
{
    dcFilter.reset();
    oversampling.reset();
    doubler.reset();
    antiderivativeHistory = {};
    cleanHistory = {};
    lastMode = -1;

    // A change under way lands at once.
    if (isChangingChannels())
        advanceChannelChange (fadeLength);
}

void SaturationProcessor::continueFrom (const SaturationProcessor& other) noexcept
{
    setParameters (other.settings);
    dcFilter.continueFrom (other.dcFilter);
    oversampling.continueFrom (other.oversampling);
    smoothedSaturation = other.smoothedSaturation;
    smoothedCompensation = other.smoothedCompensation;
    doubler.reset();
    lastMode = -1;

    // The same routing, and a change under way goes on from where the other stands.
    channelModeInUse = other.channelModeInUse;
    incomingChannelMode = other.incomingChannelMode;
    slot = other.slot;
    fadePosition = juce::jmin (other.fadePosition, fadeLength);
}

float SaturationProcessor::calculateModeCompensation() const noexcept
{
    const auto oddEven = settings.oddEvenMix;
    // At an odd/even mix of 0.5, a compensation of 0.25 gives 1 + 0.25 * 0.25 = 1.0625; at zero
    // mix the gain is exactly 1 in every mode.
    return 1.0f + SaturationModes::modes[static_cast<size_t> (currentMode)].compensation * (oddEven * oddEven);
}
