/*
 * Feeds the ChoiceButtons base with everything that sets the two selectors apart: a parameter ID,
 * the caption of that parameter's row, and one button per table entry. All of it is gathered while
 * the base is being constructed, and the buttons follow the order of the tables.
 */
#include "editor/ModeSelector.h"

#include "dsp/ChannelModes.h"
#include "dsp/SaturationModes.h"
#include "plugin/ParameterTable.h"

namespace
{
juce::String textOf (std::string_view text)
{
    // A string_view need not end in a zero, so its length goes along.
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

// A table's rows as buttons: the caption each row gives (its name where it gives none) and its help.
template <typename Modes, typename Caption>
std::vector<ChoiceButtons::Choice> choicesOf (const Modes& modes, Caption caption)
{
    std::vector<ChoiceButtons::Choice> choices;

    for (const auto& mode : modes)
        choices.push_back ({ textOf (caption (mode)), textOf (mode.help) });

    return choices;
}

juce::String captionOf (const juce::String& parameterID)
{
    // The result is dereferenced unchecked: every ID passed here must have a row in the table.
    return ParameterTable::find (parameterID)->caption;
}
} // namespace

ModeSelector::ModeSelector (EditorHub& editorHub, SaturationPanel& panel)
    : ChoiceButtons (editorHub, panel, Params::ID_SATURATION_MODE, captionOf (Params::ID_SATURATION_MODE), choicesOf (SaturationModes::modes, [] (const auto& mode)
                                                                                                                      { return mode.name; }))
{
}

ChannelSelector::ChannelSelector (EditorHub& editorHub, SaturationPanel& panel)
    : ChoiceButtons (editorHub, panel, Params::ID_CHANNEL_MODE, captionOf (Params::ID_CHANNEL_MODE), choicesOf (ChannelModes::modes, [] (const auto& mode)
                                                                                                                { return mode.caption; }))
{
}
