/*
 * Bends samples through a power curve whose exponent comes from the drive. setParameters writes
 * exponent and blend at once, for shapeSample, and also aims the two ramps; process then
 * overwrites both fields with the ramps' values, frame by frame. Both paths share curve.
 */
#pragma once

#include "dsp/zelk/RamperLinear.h"

#include <juce_dsp/juce_dsp.h>

namespace zelk
{
// Power-law waveshaper with an even fold; the curve the editor draws.
class SaturatorVelmor : public juce::dsp::ProcessorBase
{
public:
    ~SaturatorVelmor() override = default;

    void setParameters (float newBlend, float drive) noexcept
    {
        blend = newBlend;
        blendRamper.setTarget (newBlend);

        // Drive 0 gives exponent 1, a straight line at blend 0; drive 0.5 gives 2^4 = 16.
        const auto base = 1.0f + 2.0f * drive;
        exponent = base * base * base * base;
        exponentRamper.setTarget (exponent);
    }

    float shapeSample (float x) const noexcept
    {
        return curve (x, exponent, blend);
    }

    static float curve (float x, float p, float b) noexcept
    {
        // With b from 0 to 1, the clamp keeps f within -1 to 1, so pow never gets a negative base.
        // For x = -0.5 and p = 2, b = 0 gives -0.75, while b = 1 folds it to f = 0.25 and gives
        // 0.4375.
        const auto clamped = juce::jlimit (-1.0f, 1.0f, x);
        const auto f = b * clamped * clamped + (1.0f - b) * clamped;

        if (f > 0.0f)
            return 1.0f - std::pow (1.0f - f, p);

        return -(1.0f - std::pow (1.0f + f, p));
    }

    void prepare (const juce::dsp::ProcessSpec&) override {}

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        const auto& input = context.getInputBlock();
        auto& output = context.getOutputBlock();

        for (size_t k = 0; k < input.getNumSamples(); ++k)
        {
            // The ramps step once per frame, outside the channel loop, so both channels meet the
            // same curve.
            exponent = exponentRamper.getNext();
            blend = blendRamper.getNext();

            for (size_t c = 0; c < input.getNumChannels(); ++c)
                output.setSample (static_cast<int> (c),
                                  static_cast<int> (k),
                                  curve (input.getSample (static_cast<int> (c), static_cast<int> (k)), exponent, blend));
        }
    }

    void reset() override
    {
        exponentRamper.current = exponentRamper.target;
        blendRamper.current = blendRamper.target;
    }

    RamperLinear exponentRamper { 0.1f };
    RamperLinear blendRamper { 0.01f };
    float exponent = 1.0f;
    float blend = 0.0f;
};
} // namespace zelk
