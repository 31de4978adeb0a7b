/*
 * Builds the parameter list that the processor hands to its tree at construction. Each entry is a
 * JUCE parameter wrapped in FiniteParameter, and the order of the push_back calls is the order the
 * host sees. Defaults are given in real units such as Hz or a choice index, not as 0..1.
 */
#include "plugin/ParameterLayout.h"
#include "dsp/SaturationModes.h"
#include "plugin/FiniteParameter.h"
#include "plugin/Params.h"

namespace ParameterLayout
{
juce::StringArray modeNames()
{
    juce::StringArray names;

    // The position in modes becomes the choice index, which the engine receives and saved states
    // store; reordering modes would change what existing states select.
    for (const auto& mode : SaturationModes::modes)
        names.add (juce::String (mode.name.data(), mode.name.size()));

    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout create()
{
    // Both cutoffs share one range whose middle sits at 640 Hz.
    juce::NormalisableRange<float> frequencyRange { 20.0f, 20000.0f, 0.1f };
    // Without the skew the middle of the control would be 10010 Hz; with it, 0.5 gives 640 Hz and
    // 0.25 about 39 Hz. The parameters copy the range, so it is set before they are made.
    frequencyRange.setSkewForCentre (640.0f);

    // This form of JUCE's constructor uses a step of 0.01, so 0.154 is stored as 0.15.
    const auto linear = [] (const juce::String& id, const juce::String& name, float min, float max, float def)
    {
        return std::make_unique<FiniteParameter<juce::AudioParameterFloat>> (juce::ParameterID { id, 0 }, name, min, max, def);
    };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back (linear (Params::ID_SATURATION, "Saturation", 0.0f, 1.0f, 0.0f));
    params.push_back (linear (Params::ID_ODD_EVEN_MIX, "Odd/Even Mix", 0.0f, 1.0f, 0.0f));
    // Hosts see the index spread over 0..1: with three choices index 1 is 0.5, with five it is
    // 0.25, so adding a mode shifts recorded automation.
    params.push_back (std::make_unique<FiniteParameter<juce::AudioParameterChoice>> (juce::ParameterID { Params::ID_SATURATION_MODE, 0 },
                                                                                     "Saturation Mode",
                                                                                     modeNames(),
                                                                                     0));
    params.push_back (std::make_unique<FiniteParameter<juce::AudioParameterFloat>> (juce::ParameterID { Params::ID_LOW_PASS_FREQ, 0 },
                                                                                    "Low Pass Frequency",
                                                                                    frequencyRange,
                                                                                    20000.0f));
    params.push_back (std::make_unique<FiniteParameter<juce::AudioParameterFloat>> (juce::ParameterID { Params::ID_HI_PASS_FREQ, 0 },
                                                                                    "High Pass Frequency",
                                                                                    frequencyRange,
                                                                                    20.0f));
    params.push_back (linear (Params::ID_MIX, "Mix", 0.0f, 1.0f, 1.0f));
    // EngineParameters does not read this one, but the state loader does: its presence marks a
    // whole state as opposed to a preset.
    params.push_back (std::make_unique<FiniteParameter<juce::AudioParameterBool>> (juce::ParameterID { Params::ID_MORE_CONTROL, 0 },
                                                                                   "More Control",
                                                                                   true));
    params.push_back (linear (Params::ID_TONE, "Tone", -12.0f, 12.0f, 0.0f));
    params.push_back (linear (Params::ID_WIDTH, "Width", 0.0f, 2.0f, 1.0f));
    params.push_back (linear (Params::ID_ANALOG, "Analog", 0.0f, 1.0f, 0.15f));
    params.push_back (linear (Params::ID_OUTPUT, "Output", -24.0f, 24.0f, 0.0f));

    // How the engine runs rather than how it sounds: a host does not automate it.
    params.push_back (std::make_unique<FiniteParameter<juce::AudioParameterChoice>> (juce::ParameterID { Params::ID_QUALITY, 0 },
                                                                                     "Quality",
                                                                                     qualityNames,
                                                                                     0,
                                                                                     juce::AudioParameterChoiceAttributes().withAutomatable (false)));

    // The layout moves the parameters out of the vector and takes ownership.
    return { params.begin(), params.end() };
}
} // namespace ParameterLayout
