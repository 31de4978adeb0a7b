#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one line of help, values and news, above the view button: what the control under
// the mouse does or holds, and what the last preset action did (a failure in one line). Shown
// while the mouse is over a control; news stays for a few seconds.
class TooltipLine : public juce::Label,
                    private juce::Timer
{
public:
    TooltipLine();

    // Paths in the user's home read from "~".
    void show (const juce::String& text);
    void hide();

    // Shows the text for newsMilliseconds, unless the mouse brings other text first.
    void tell (const juce::String& news);

    static constexpr int newsMilliseconds = 6000;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipLine)
};
