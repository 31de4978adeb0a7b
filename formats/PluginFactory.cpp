/*
 * Creates the processor with the editor's create function, then reports it to
 * noteCreatedOnThisThread before handing it over.
 */
#include "formats/PluginFactory.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VelmorSaturatorAudioProcessor (VelmorSaturatorAudioProcessorEditor::create);
    VelmorSaturatorAudioProcessor::noteCreatedOnThisThread (processor);
    return processor;
}
