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
//   orlant-measure autogain-fit
//       measures each character's loudness change with auto gain off at every setting of
//       AutoGain.h's grid, on both loudness signals, and prints dsp/AutoGainTables.h: the gain
//       that puts the two halfway around 0 LU, and the same for a clean channel through the glue
//   orlant-measure autogain
//       with auto gain on, the largest loudness change (LU, either way) of every character at
//       saturation 0 to 1 (glue at its default 0.15) over odd/even 0 and 1, both signals and both
//       qualities, for the README's table
//
// The curves are the signal layer's shaping functions, the rest is the processor itself.

#include "dsp/AutoGain.h"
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
// The centre of the two signals' loudness changes, whatever gain the settings already have.
double centre (const OrlantMeasure::LoudnessChange& change)
{
    return 0.5 * (change.pink + change.drums);
}

juce::String decibelsText (double value)
{
    // Never "-0.00": the table should read the same however the rounding falls.
    const auto rounded = std::round (value * 100.0) / 100.0;
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 2) + "f";
}

// The gain that centres a pair of loudness changes on 0 LU, halfway between the two qualities.
double centringGain (const OrlantMeasure::LoudnessChange& standard, const OrlantMeasure::LoudnessChange& high)
{
    return -0.5 * (centre (standard) + centre (high));
}

void printTable (const std::string& name, const std::vector<double>& gains)
{
    using namespace AutoGain;
    std::cout << "    // " << name << "\n    { {\n";

    for (size_t a = 0; a < analogs.size(); ++a)
    {
        std::cout << "        { { ";

        for (size_t o = 0; o < oddEvens.size(); ++o)
        {
            std::cout << (o == 0 ? "{ " : "            { ");

            for (size_t i = 0; i < saturations.size(); ++i)
                std::cout << decibelsText (gains[(a * oddEvens.size() + o) * saturations.size() + i]) << (i + 1 < saturations.size() ? ", " : " }");

            std::cout << (o + 1 < oddEvens.size() ? ",\n" : " } }");
        }

        std::cout << (a + 1 < analogs.size() ? ", // glue " : "  // glue ") << analogs[a] << "\n";
    }

    std::cout << "    } }";
}

int autoGainFit()
{
    using namespace AutoGain;
    constexpr int perMode = static_cast<int> (analogs.size() * oddEvens.size() * saturations.size());

    // Per mode and setting: both qualities in each choice of channels.
    constexpr int numRoutings = ChannelModes::count;
    using Measured = std::array<OrlantMeasure::LoudnessChanges, 2>;
    std::vector<std::array<Measured, numRoutings>> points (static_cast<size_t> (SaturationModes::count * perMode));

    OrlantMeasure::forEachInParallel (static_cast<int> (points.size()) * numRoutings * 2, [&] (int job)
                                      {
                                          const auto index = job / (numRoutings * 2), point = index % perMode, quality = job % 2, routing = job / 2 % numRoutings;
                                          TessunEngine::Settings settings;
                                          settings.mode = index / perMode;
                                          settings.analog = analogs[static_cast<size_t> (point) / (oddEvens.size() * saturations.size())];
                                          settings.oddEvenMix = oddEvens[static_cast<size_t> (point) / saturations.size() % oddEvens.size()];
                                          settings.saturation = saturations[static_cast<size_t> (point) % saturations.size()];
                                          settings.channelMode = routing;
                                          points[static_cast<size_t> (index)][(size_t) routing][(size_t) quality] = OrlantMeasure::engineLoudnessChanges (settings, quality == 0 ? EngineQuality::standard : EngineQuality::high); });

    std::cout << "#pragma once\n\n"
              << "// Auto gain's tables, written by `orlant-measure autogain-fit` from the chain's own sound (see\n"
              << "// AutoGain.h); write them again with it after any change to a curve, its drive or the glue.\n"
              << "// Each gain in dB is measured with auto gain off, halfway between what -18 LUFS of\n"
              << "// half-correlated pink noise and of the drum loop need to come out at their loudness again\n"
              << "// (the whole signal in stereo, else its mid or its side), and halfway between the two\n"
              << "// qualities. Each table holds, for each glue setting, a row of saturation 0 to 1 per odd/even\n"
              << "// setting.\n\n"
              << "#include \"dsp/AutoGain.h\"\n\n"
              << "namespace AutoGainTables\n{\n";

    using Part = OrlantMeasure::LoudnessChange OrlantMeasure::LoudnessChanges::*;

    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        const auto name = juce::String (std::string (SaturationModes::at (mode).name));
        std::cout << "inline constexpr AutoGain::Tables " << name.toLowerCase() << " {\n";

        const auto table = [&] (int routing, Part part, const std::string& title)
        {
            std::vector<double> gains;

            for (int point = 0; point < perMode; ++point)
            {
                const auto& measured = points[static_cast<size_t> (mode * perMode + point)][(size_t) routing];
                gains.push_back (centringGain (measured[0].*part, measured[1].*part));
            }

            printTable (title, gains);
        };

        table (ChannelModes::stereo, &OrlantMeasure::LoudnessChanges::whole, "Stereo: left and right");

        for (const auto* routing : { "Mid/Side", "Mid", "Side" })
        {
            std::cout << ",\n    {\n";
            table (ChannelModes::indexOf (routing), &OrlantMeasure::LoudnessChanges::mid, std::string (routing) + ": the mid");
            std::cout << ",\n";
            table (ChannelModes::indexOf (routing), &OrlantMeasure::LoudnessChanges::side, std::string (routing) + ": the side");
            std::cout << " }";
        }

        std::cout << "\n};\n\n";
    }

    std::cout << "} // namespace AutoGainTables\n";
    return 0;
}

int autoGainTable()
{
    const auto& saturations = AutoGain::saturations;
    constexpr int numSaturations = static_cast<int> (AutoGain::saturations.size());
    std::vector<double> worst (static_cast<size_t> (SaturationModes::count * numSaturations));

    OrlantMeasure::forEachInParallel (static_cast<int> (worst.size()), [&] (int job)
                                      {
                                          auto largest = 0.0;

                                          for (const auto oddEven : { 0.0f, 1.0f })
                                          {
                                              for (const auto quality : { EngineQuality::standard, EngineQuality::high })
                                              {
                                                  TessunEngine::Settings settings;
                                                  settings.mode = job / numSaturations;
                                                  settings.saturation = saturations[static_cast<size_t> (job % numSaturations)];
                                                  settings.oddEvenMix = oddEven;
                                                  settings.analog = 0.15f;
                                                  settings.autoGain = 1;
                                                  const auto change = OrlantMeasure::engineLoudnessChanges (settings, quality).whole;

                                                  for (const auto each : { change.pink, change.drums })
                                                      largest = juce::jmax (largest, std::abs (each));
                                              }
                                          }

                                          worst[static_cast<size_t> (job)] = largest; });

    std::cout << "mode\tsaturation\tworst LU\n";

    for (int mode = 0; mode < SaturationModes::count; ++mode)
        for (int i = 0; i < numSaturations; ++i)
            std::cout << SaturationModes::at (mode).name << "\t" << saturations[(size_t) i] << "\t" << juce::String (worst[static_cast<size_t> (mode * numSaturations + i)], 2) << "\n";

    return 0;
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

    if (args[0] == "autogain-fit" && args.size() == 1)
        return autoGainFit();

    if (args[0] == "autogain" && args.size() == 1)
        return autoGainTable();

    return fail ("usage: orlant-measure presets [--source FILE] | modes | curves | sine MODE SATURATION RATE OUT | autogain-fit | autogain");
}
