#include "editor/TooltipLine.h"

TooltipLine::TooltipLine() = default;

void TooltipLine::show (const juce::String& text)
{
    // The line is short: a path in the user's home reads from "~".
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    stopTimer();
    setText (home.length() > 1 ? text.replace (home + "/", "~/") : text, juce::dontSendNotification);
    setVisible (true);
}

void TooltipLine::hide()
{
    stopTimer();
    setVisible (false);
}

void TooltipLine::tell (const juce::String& news)
{
    show (news);
    startTimer (newsMilliseconds);
}

void TooltipLine::timerCallback()
{
    hide();
}
