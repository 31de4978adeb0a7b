#include "presets/PresetState.h"
#include "plugin/ParameterTable.h"
#include "plugin/PluginState.h"
#include "presets/FactoryPresets.h"

namespace PresetState
{
Read read (const juce::MemoryBlock& state, const juce::AudioProcessor& processor)
{
    const auto loaded = PluginState::loadState (state.getData(), state.getSize(), processor, PluginState::ShortBlocks::refuse);

    if (! loaded)
        return { {}, loaded.refusal };

    // The loader has checked every value and written in those the state lacks.
    Read result;

    for (const auto& child : loaded.tree)
        if (const auto* row = ParameterTable::find (child.getProperty ("id").toString()); row != nullptr && row->setByPresets)
            if (const auto value = PluginState::finiteNumber (child.getProperty ("value")))
                result.values.emplace (row->id, *value);

    return result;
}

juce::Result apply (const juce::MemoryBlock& state, juce::AudioProcessor& processor)
{
    auto loaded = PluginState::loadState (state.getData(), state.getSize(), processor, PluginState::ShortBlocks::refuse);

    if (! loaded)
        return juce::Result::fail (loaded.refusal);

    // Without their entries the loader keeps these parameters' current values, as it does for a
    // factory preset's state, which never holds them.
    for (int i = loaded.tree.getNumChildren(); --i >= 0;)
        if (FactoryPresets::leavesAlone (loaded.tree.getChild (i).getProperty ("id").toString()))
            loaded.tree.removeChild (i, nullptr);

    juce::MemoryBlock block;

    if (const auto xml = loaded.tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    return juce::Result::ok();
}
} // namespace PresetState
