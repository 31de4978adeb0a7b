#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A soft radial halo that fades to transparent; never takes the mouse.
class Glow : public juce::Component
{
public:
    Glow();
    ~Glow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    float size = 1.0f;   // radius as a fraction of half the height
    float alpha = 1.0f;  // opacity at the centre
    juce::Colour colour { 0xFFFFFFFF };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Glow)
};
