#include "plugin/PluginState.h"

namespace PluginState
{
namespace
{
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    const juce::Identifier paramType { "PARAM" };

    bool parseFinite (const juce::var& stored, float& result)
    {
        if (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool())
        {
            result = static_cast<float> (static_cast<double> (stored));
            return std::isfinite (result);
        }

        const auto text = stored.toString().trim();

        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return false;

        result = text.getFloatValue();
        return std::isfinite (result);
    }

    void sanitiseValue (juce::ValueTree& child, const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        auto value = 0.0f;

        if (parseFinite (child.getProperty (valueProperty), value))
            value = juce::jlimit (range.start, range.end, value);
        else
            value = range.convertFrom0to1 (parameter.getDefaultValue());

        child.setProperty (valueProperty, value, nullptr);
    }
} // namespace

juce::ValueTree fromXml (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& apvts)
{
    const auto stored = juce::ValueTree::fromXml (xml);
    juce::ValueTree tree (apvts.state.getType());
    tree.copyPropertiesFrom (stored, nullptr);

    for (const auto& storedChild : stored)
    {
        auto child = storedChild.createCopy();

        if (child.hasProperty (valueProperty))
            if (const auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString()))
                sanitiseValue (child, *parameter);

        tree.appendChild (child, nullptr);
    }

    // A parameter the stored state does not mention keeps its value, and says so: the tree would
    // otherwise hold a PARAM without a value until the parameter next changes.
    for (auto* parameter : apvts.processor.getParameters())
    {
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
        {
            if (! tree.getChildWithProperty (idProperty, ranged->getParameterID()).isValid())
            {
                juce::ValueTree child (paramType);
                child.setProperty (idProperty, ranged->getParameterID(), nullptr);
                child.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
                tree.appendChild (child, nullptr);
            }
        }
    }

    return tree;
}
} // namespace PluginState
