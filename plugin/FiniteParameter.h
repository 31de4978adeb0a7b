#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One of JUCE's parameter classes that never holds a normalised value outside 0..1. JUCE clamps
// what a host sends into the range, but a NaN passes every comparison and would reach the
// engine, the saved state and the host unchanged. This class is the parameter's first listener,
// which JUCE calls last: once everyone has heard of a new value, a NaN is replaced by the default
// and anything outside 0..1 by its nearest end, and everyone hears the corrected value.
template <typename Base>
class FiniteParameter final : public Base,
                              private juce::AudioProcessorParameter::Listener
{
public:
    template <typename... Args>
    explicit FiniteParameter (Args&&... args)
        : Base (std::forward<Args> (args)...)
    {
        Base::addListener (this);
    }

    ~FiniteParameter() override { Base::removeListener (this); }

private:
    void parameterValueChanged (int, float) override
    {
        // JUCE's classes keep setValue and getValue private; the base interface reaches them.
        juce::AudioProcessorParameter& parameter = *this;
        const auto current = parameter.getValue();
        const auto usable = std::isnan (current) ? parameter.getDefaultValue() : juce::jlimit (0.0f, 1.0f, current);

        if (usable != current)
            parameter.setValueNotifyingHost (usable);
    }

    void parameterGestureChanged (int, bool) override {}
};
