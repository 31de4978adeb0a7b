#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The size the user last gave the editor, as a factor of its design size, kept for the user in a
// small settings file of their configuration folder rather than in a session's state: a session
// opened on another screen, or by someone else, does not come up at a size chosen elsewhere.
// One per open editor; what it is told is written half a second later, or when it goes.
class EditorSizeMemory
{
public:
    EditorSizeMemory();

    // The remembered factor, if there is one and it lies within the limits.
    std::optional<float> recall (float smallest, float largest) const;
    void remember (float scale);

    // $XDG_CONFIG_HOME/orlant/editor.settings, or under ~/.config where that is unset.
    static juce::File file();

private:
    juce::PropertiesFile settings;

    JUCE_DECLARE_NON_COPYABLE (EditorSizeMemory)
};
