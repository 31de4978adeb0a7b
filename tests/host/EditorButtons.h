#pragma once

// Where the editor's buttons are, for a host test to click them on a hosted editor at 1x: asked
// of an editor of our own processor in this process. A button is found by its text or its
// component ID (the preset bar's buttons have IDs, as their texts change).

#include "editor/PluginEditor.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"

#include <functional>

inline juce::Point<int> centreOfButton (const juce::String& text, bool extendedView = true)
{
    VelmorSaturatorAudioProcessor processor;
    processor.apvts.getParameter (Params::ID_MORE_CONTROL)->setValueNotifyingHost (extendedView ? 1.0f : 0.0f);
    VelmorSaturatorAudioProcessorEditor editor (processor);

    std::function<juce::Button*(juce::Component&)> find = [&] (juce::Component& parent) -> juce::Button*
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;

            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && (button->getButtonText() == text || button->getComponentID() == text) && button->getHeight() > 0)
                return button;

            if (auto* inner = find (*child))
                return inner;
        }

        return nullptr;
    };

    auto* button = find (editor);
    return button != nullptr ? editor.getLocalArea (button, button->getLocalBounds()).getCentre() : juce::Point<int> { -1, -1 };
}
