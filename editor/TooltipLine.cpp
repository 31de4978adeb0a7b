#include "editor/TooltipLine.h"

TooltipLine::TooltipLine() = default;

void TooltipLine::show (const juce::String& text)
{
    stopTimer();
    setText (text, juce::dontSendNotification);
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
