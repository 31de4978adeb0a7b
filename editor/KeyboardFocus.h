#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Gives a field the keyboard now and once more a moment later: asked from a menu's answer or a
// click, the window gets the keyboard back only once the menu or the click is done with it.
class KeyboardFocus : private juce::Timer
{
public:
    // `take` gives the focus (and chooses the text); `has` says whether the field holds it.
    KeyboardFocus (std::function<void()> take, std::function<bool()> has)
        : takeFocus (std::move (take)), hasFocus (std::move (has))
    {
    }

    ~KeyboardFocus() override { stopTimer(); }

    void takeNowAndSoon()
    {
        takeFocus();
        startTimer (50);
    }

    void forget() { stopTimer(); }

private:
    void timerCallback() override
    {
        stopTimer();

        if (! hasFocus())
            takeFocus();
    }

    std::function<void()> takeFocus;
    std::function<bool()> hasFocus;
};
