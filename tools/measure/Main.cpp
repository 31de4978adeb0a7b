// Measures the factory presets and draws the data for the figures of docs/:
//
//   orlant-measure presets [--source FILE]
//       each preset's loudness change on -18 LUFS pink noise and on the drum loop, its THD+N of a
//       1 kHz sine at -18 dBFS, and the output trim that would centre the two loudness changes
//       on 0 LU (tab-separated, one line per preset); FILE instead of the built-in bank
//   orlant-measure modes
//       each character's name and the colour the editor's light theme gives it, in choice order
//   orlant-measure curves
//       the curve of each character at saturation 0, 0.25, 0.5, 0.75 and 1 (odd/even 0), as
//       mode, saturation, input, output lines
//   orlant-measure sine MODE SATURATION RATE OUT
//       a 1 kHz sine at -12 dBFS through the character (glue off, everything else at its
//       default) for 1.5 s; writes the last second of the left channel as raw 32-bit floats
//
// The curves are the signal layer's shaping functions, the rest is the processor itself.

#include "dsp/ModePalettes.h"
#include "dsp/SaturationModes.h"
#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "tools/measure/Measurements.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "orlant-measure: error: " << message << std::endl;
    return 1;
}

int presets (const juce::StringArray& args)
{
    VelmorSaturatorAudioProcessor processor;
    std::vector<FactoryPresets::Preset> bank;
    const auto at = args.indexOf ("--source");
    const auto source = at >= 0 ? juce::File::getCurrentWorkingDirectory().getChildFile (args[at + 1]).loadFileAsString()
                                : FactoryPresets::builtInSource();

    if (const auto parsed = FactoryPresets::parse (source, processor, bank); parsed.failed())
        return fail (parsed.getErrorMessage());

    std::cout << "name\tmode\tpink LU\tdrums LU\tTHD+N %\tTHD+N dB\toutput\tcentred output\n";

    for (const auto& preset : bank)
    {
        const auto figures = OrlantMeasure::measurePreset (FactoryPresets::toState (preset));
        float output = 0.0f, mode = 0.0f;

        for (const auto& value : preset.values)
        {
            if (value.id == "output")
                output = value.value;
            else if (value.id == "saturationMode")
                mode = value.value;
        }

        const auto centred = output - 0.5 * (figures.pinkChange + figures.drumsChange);
        std::cout << preset.name << "\t" << SaturationModes::at (juce::roundToInt (mode)).name
                  << "\t" << juce::String (figures.pinkChange, 2) << "\t" << juce::String (figures.drumsChange, 2)
                  << "\t" << juce::String (100.0 * figures.thdPlusN, 2) << "\t" << juce::String (juce::Decibels::gainToDecibels (figures.thdPlusN), 1)
                  << "\t" << juce::String (output, 2) << "\t" << juce::String (std::round (centred * 100.0) / 100.0, 2) << "\n";
    }

    return 0;
}

int modes()
{
    std::cout << "mode\tcolour\n";

    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        const auto argb = ModePalettes::of (mode).light[0][ModePalettes::primary];
        std::cout << SaturationModes::at (mode).name << "\t#"
                  << juce::String::toHexString (argb & 0xffffffu).paddedLeft ('0', 6).toUpperCase() << "\n";
    }

    return 0;
}

int curves()
{
    std::cout << "mode\tsaturation\tinput\toutput\n";

    for (const auto& mode : SaturationModes::modes)
        for (const auto saturation : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            const auto h = mode.drive (saturation);

            for (int i = -300; i <= 300; ++i)
            {
                const auto x = static_cast<float> (i) / 200.0f;
                std::cout << mode.name << "\t" << saturation << "\t" << x << "\t" << mode.curve (x, h, 0.0f) << "\n";
            }
        }

    return 0;
}

int sine (const juce::StringArray& args)
{
    const auto mode = SaturationModes::indexOf (args[1].toStdString());
    const auto saturation = args[2].getFloatValue();
    const auto rate = args[3].getDoubleValue();

    if (mode < 0 || rate < 8000.0 || args[4].isEmpty())
        return fail ("usage: orlant-measure sine MODE SATURATION RATE OUT");

    VelmorSaturatorAudioProcessor processor;
    const std::map<juce::String, float> settings { { "saturationMode", static_cast<float> (mode) }, { "saturation", saturation }, { "analog", 0.0f } };

    for (const auto& [id, value] : settings)
        processor.apvts.getParameter (id)->setValueNotifyingHost (processor.apvts.getParameter (id)->convertTo0to1 (value));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto settle = static_cast<int> (rate / 2);
    const auto output = OrlantMeasure::process (state, OrlantMeasure::sine (rate, 2, settle + static_cast<int> (rate), 1000.0, -12.0), rate);

    juce::FileOutputStream out (juce::File::getCurrentWorkingDirectory().getChildFile (args[4]));

    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return fail ("cannot write " + args[4]);

    out.write (output.getReadPointer (0, settle), static_cast<size_t> (output.getNumSamples() - settle) * sizeof (float));
    return out.getStatus().wasOk() ? 0 : fail ("cannot write " + args[4]);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceSystem;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args[0] == "presets")
        return presets (args);

    if (args[0] == "modes" && args.size() == 1)
        return modes();

    if (args[0] == "curves" && args.size() == 1)
        return curves();

    if (args[0] == "sine" && args.size() == 5)
        return sine (args);

    return fail ("usage: orlant-measure presets [--source FILE] | modes | curves | sine MODE SATURATION RATE OUT");
}
