#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace zelk
{
// Developer overlay: up to thirty lines of text from a process-wide list, redrawn five times a second.
class DebugDisplay : public juce::Component, private juce::Timer
{
public:
    DebugDisplay();
    ~DebugDisplay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Written on the message thread only.
    static std::array<juce::String, 30> debugLines;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugDisplay)
};
} // namespace zelk
