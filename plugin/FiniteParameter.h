#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace FiniteParameterDetail
{
// JUCE's float and choice parameters store what they are given snapped to their step; its on/off
// parameter keeps any value between 0 and 1 and only reads it as on from 0.5. Read back through
// the parameter interface, an on/off value is what the parameter stores, 0 or 1, so a host that
// writes 0.32 reads 0 and a saved and reloaded state gives back the same value.
template <typename Base>
class SnappedReading : public Base
{
public:
    using Base::Base;
};

template <>
class SnappedReading<juce::AudioParameterBool> : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
} // namespace FiniteParameterDetail

// One of JUCE's parameter classes that never holds a normalised value outside 0..1 and reads
// back what it stores (see SnappedReading). JUCE clamps what a host sends into the range, but a
// NaN passes every comparison and would reach the engine, the saved state and the host
// unchanged. This class is the parameter's first listener, which JUCE calls last: once everyone
// has heard of a new value, a NaN is replaced by the default and anything outside 0..1 by its
// nearest end, and everyone hears the corrected value.
template <typename Base>
class FiniteParameter : public FiniteParameterDetail::SnappedReading<Base>,
                        private juce::AudioProcessorParameter::Listener
{
public:
    template <typename... Args>
    explicit FiniteParameter (Args&&... args)
        : FiniteParameterDetail::SnappedReading<Base> (std::forward<Args> (args)...)
    {
        Base::addListener (this);
    }

    ~FiniteParameter() override { Base::removeListener (this); }

private:
    void parameterValueChanged (int, float newValue) override
    {
        // JUCE's classes keep setValue and getValue private; the base interface reaches them.
        // An on/off parameter reads a NaN as off, so the value it was given counts too.
        juce::AudioProcessorParameter& parameter = *this;
        const auto current = parameter.getValue();
        const auto usable = std::isnan (current) || std::isnan (newValue) ? parameter.getDefaultValue() : juce::jlimit (0.0f, 1.0f, current);

        if (usable != current || std::isnan (newValue))
            parameter.setValueNotifyingHost (usable);
    }

    void parameterGestureChanged (int, bool) override {}
};
