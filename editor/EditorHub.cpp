/*
 * Turns parameter changes and theme switches into ordered calls to the editor's components. A
 * change is handled directly on the message thread, or parked as a bit until the next timer tick;
 * either way the colours are renewed before the listeners hear of it. The theme, its mode and its
 * light flag are kept together as the state that listeners read.
 */
#include "editor/EditorHub.h"

#include "plugin/Params.h"

EditorHub::EditorHub (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree),
      parameterIDs (Params::ID_SATURATION_MODE, Params::ID_ODD_EVEN_MIX, Params::ID_CHANNEL_MODE)
{
    // Picks the first colours before anyone can listen, so no notification is needed.
    refreshTheme();

    for (const auto& id : parameterIDs)
        apvts.addParameterListener (id, this);

    ColorTheme::getThemeBroadcaster().addChangeListener (this);
    startTimer (pollIntervalMs);
}

EditorHub::~EditorHub()
{
    stopTimer();
    ColorTheme::getThemeBroadcaster().removeChangeListener (this);

    for (const auto& id : parameterIDs)
        apvts.removeParameterListener (id, this);
}

ColorTheme EditorHub::getThemeAtBlend (float blend) const
{
    return modeIndex < 0 ? theme : ColorTheme::getThemeForMode (modeIndex, lightTheme, blend);
}

void EditorHub::switchTheme()
{
    // The flag must flip before the message goes out, because each hub compares its own copy with
    // it.
    ColorTheme::isLightTheme = ! ColorTheme::isLightTheme;
    ColorTheme::getThemeBroadcaster().sendSynchronousChangeMessage();
}

void EditorHub::parameterChanged (const juce::String& parameterID, float)
{
    const auto index = parameterIDs.indexOf (parameterID);

    if (index < 0)
        return;

    // Changes to one parameter between two ticks merge into a single bit. Nothing is lost, since
    // the handler reads the current value.
    if (juce::MessageManager::existsAndIsCurrentThread())
        handleParameterChange (parameterID);
    else
        pending.fetch_or (1u << index, std::memory_order_release);
}

void EditorHub::timerCallback()
{
    // Reading and clearing in one step keeps a bit set meanwhile for the next tick. A value of 5
    // means indices 0 and 2, the saturation mode and the channel mode.
    const auto bits = pending.exchange (0, std::memory_order_acquire);

    for (int i = 0; i < parameterIDs.size(); ++i)
        if ((bits & (1u << i)) != 0)
            handleParameterChange (parameterIDs[i]);
}

void EditorHub::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (lightTheme == ColorTheme::isLightTheme)
        return;

    lightTheme = ColorTheme::isLightTheme;
    refreshTheme();
    notifyThemeChanged();
}

void EditorHub::handleParameterChange (const juce::String& parameterID)
{
    // The blend recolours only while the current mode's palette uses it; the channel mode never
    // does.
    const auto recolours = parameterID == Params::ID_SATURATION_MODE || (parameterID == Params::ID_ODD_EVEN_MIX && ColorTheme::followsBlend (ColorTheme::getModeIndex (apvts)));

    if (recolours && refreshTheme())
        notifyThemeChanged();

    for (auto* listener : listeners)
        listener->parameterChanged (parameterID);
}

void EditorHub::notifyThemeChanged()
{
    for (auto* listener : listeners)
        listener->themeChanged();
}

bool EditorHub::refreshTheme()
{
    const auto mode = ColorTheme::getModeIndex (apvts);

    // Without a readable mode the colours stay as they are.
    if (mode < 0)
        return false;

    // Stays in force if the blend parameter cannot be read; palettes that do not blend ignore it.
    auto blend = 0.5f;

    if (ColorTheme::followsBlend (mode))
        if (auto* oddEven = apvts.getRawParameterValue (Params::ID_ODD_EVEN_MIX))
            blend = oddEven->load();

    modeIndex = mode;
    theme = ColorTheme::getThemeForMode (mode, lightTheme, blend);
    return true;
}
