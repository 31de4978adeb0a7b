// A small LV2 host on lilv, built without JUCE, to check the bundle the way other hosts see it.
//
//   orlant-lv2-host describe URI
//       prints what the bundle declares: binary, name, latency port, parameters, scale points
//   orlant-lv2-host render URI IN OUT RATE CHANNELS BLOCK [ID=VALUE ...]
//       runs IN (raw float32, interleaved) through the plugin and writes OUT the same way; the
//       parameter values go to the plugin as patch:Set messages in the first block, as a host
//       sends them after instantiation. Prints the latency the plugin reports.
//   orlant-lv2-host preset URI PRESET IN OUT RATE CHANNELS BLOCK [ID=VALUE ...]
//       the same, but the parameter values go to the plugin in a block of silence of their own,
//       then the preset is applied through lilv's state API (as jalv and Ardour apply one), then
//       IN runs through; prints the string properties of the plugin's saved state after it, and
//       the values the plugin reported to the host (patch:Set) from the preset on.
//
// The plugin is instantiated and connected by LilvHost, which the tests and the LV2 benchmark share.

#include "tools/hosts/LilvHost.h"

#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using lilvhost::Node;
using lilvhost::text;

int fail (const std::string& message)
{
    std::cerr << "orlant-lv2-host: " << message << std::endl;
    return 1;
}

int describe (const lilvhost::World& w, const LilvPlugin* plugin)
{
    std::cout << "uri " << text (lilv_plugin_get_uri (plugin)) << "\n";
    char* binary = lilv_file_uri_parse (text (lilv_plugin_get_library_uri (plugin)).c_str(), nullptr);
    std::cout << "binary " << (binary != nullptr ? binary : "") << "\n";
    lilv_free (binary);

    Node name (lilv_plugin_get_name (plugin));
    std::cout << "name " << text (name) << "\n";

    Node latencyDesignation (w.uri (LV2_CORE__latency));
    Node outputClass (w.uri (LV2_CORE__OutputPort));
    const auto* latencyPort = lilv_plugin_get_port_by_designation (plugin, outputClass, latencyDesignation);
    std::cout << "latency-port " << (latencyPort != nullptr ? std::to_string (lilv_port_get_index (plugin, latencyPort)) : "none") << "\n";

    Node writable (w.uri (LV2_PATCH__writable));
    LilvNodes* params = lilv_world_find_nodes (w.get(), lilv_plugin_get_uri (plugin), writable, nullptr);

    LILV_FOREACH (nodes, i, params)
    {
        const auto* param = lilv_nodes_get (params, i);
        const auto id = text (param).substr (text (param).rfind (':') + 1);
        std::cout << "param " << id << "|" << w.getOne (param, LILV_NS_RDFS "label")
                  << "|" << w.getOne (param, LV2_CORE__minimum) << "|" << w.getOne (param, LV2_CORE__maximum)
                  << "|" << w.getOne (param, LV2_CORE__default) << "\n";

        Node scalePoint (w.uri (LV2_CORE__scalePoint));
        LilvNodes* points = lilv_world_find_nodes (w.get(), param, scalePoint, nullptr);

        LILV_FOREACH (nodes, j, points)
        {
            const auto* point = lilv_nodes_get (points, j);
            std::cout << "scale " << id << "|" << w.getOne (point, LILV_NS_RDF "value") << "|"
                      << w.getOne (point, LILV_NS_RDFS "label") << "\n";
        }

        lilv_nodes_free (points);
    }

    lilv_nodes_free (params);

    // Presets as hosts list them: related resources of the preset class, each with its label.
    Node presetClass (w.uri (LV2_PRESETS__Preset));
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (w.get(), preset);
        std::cout << "preset " << text (preset) << "|" << w.getOne (preset, LILV_NS_RDFS "label") << "\n";
    }

    lilv_nodes_free (presets);
    return 0;
}

// Renders with the arguments from `first` on (IN OUT RATE CHANNELS BLOCK [ID=VALUE ...]); with a
// preset, the settings are sent and applied before it is restored.
int render (const lilvhost::World& w, const LilvPlugin* plugin, int argc, char** argv, int first, const std::string& preset)
{
    const std::string inPath = argv[first], outPath = argv[first + 1];
    const double rate = std::atof (argv[first + 2]);
    const auto channels = static_cast<uint32_t> (std::atoi (argv[first + 3]));
    const auto block = static_cast<uint32_t> (std::atoi (argv[first + 4]));

    if (rate <= 0.0 || channels == 0 || block == 0)
        return fail ("rate, channels and block must be positive");

    std::ifstream in (inPath, std::ios::binary | std::ios::ate);

    if (! in.good())
        return fail ("cannot read " + inPath);

    std::vector<float> input (static_cast<size_t> (in.tellg()) / sizeof (float), 0.0f);
    in.seekg (0);
    in.read (reinterpret_cast<char*> (input.data()), static_cast<std::streamsize> (input.size() * sizeof (float)));

    const auto frames = input.size() / channels;

    std::string error;
    auto instance = lilvhost::Instance::create (w, plugin, rate, block, error);

    if (instance == nullptr)
        return fail (error);

    if (instance->numAudioInputs() != channels || instance->numAudioOutputs() != channels)
        return fail ("the plugin has " + std::to_string (instance->numAudioInputs()) + " inputs and " + std::to_string (instance->numAudioOutputs()) + " outputs; asked for " + std::to_string (channels));

    // The parameter messages of the first block.
    const auto pluginUri = text (lilv_plugin_get_uri (plugin));

    for (int i = first + 5; i < argc; ++i)
    {
        const std::string setting = argv[i];
        const auto equals = setting.find ('=');

        if (equals == std::string::npos)
            return fail ("expected ID=VALUE, got " + setting);

        if (! instance->queuePatchSet (pluginUri + ":" + setting.substr (0, equals), std::strtof (setting.c_str() + equals + 1, nullptr)))
            return fail ("the plugin takes no messages for " + setting);
    }

    instance->activate();

    if (! preset.empty())
    {
        instance->run (block);

        if (! instance->restoreState (w, preset, error))
            return fail (error);
    }

    // What the plugin tells the host from here on, as a host would show it.
    std::vector<lilvhost::Instance::Report> reported;

    std::vector<float> output (input.size(), 0.0f);

    for (size_t start = 0; start < frames; start += block)
    {
        const auto length = static_cast<uint32_t> (std::min<size_t> (block, frames - start));

        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t n = 0; n < length; ++n)
                instance->audioInput (c)[n] = input[(start + n) * channels + c];

        instance->run (length);
        reported.insert (reported.end(), instance->lastReports().begin(), instance->lastReports().end());

        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t n = 0; n < length; ++n)
                output[(start + n) * channels + c] = instance->audioOutput (c)[n];
    }

    instance->deactivate();

    if (const auto latency = instance->latency())
        std::cout << "latency " << *latency << "\n";

    if (! preset.empty())
    {
        for (const auto& [key, value] : instance->savedStrings())
            std::cout << "state " << key << " " << value << "\n";

        for (const auto& [property, value] : reported)
            std::cout << "reported " << property << " " << value << "\n";
    }

    std::ofstream out (outPath, std::ios::binary);
    out.write (reinterpret_cast<const char*> (output.data()), static_cast<std::streamsize> (output.size() * sizeof (float)));
    return out.good() ? 0 : fail ("cannot write " + outPath);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: orlant-lv2-host describe URI | render URI IN OUT RATE CHANNELS BLOCK [ID=VALUE ...]"
                     " | preset URI PRESET IN OUT RATE CHANNELS BLOCK [ID=VALUE ...]");

    const lilvhost::World w;
    const auto* plugin = w.findPlugin (argv[2]);

    if (plugin == nullptr)
        return fail (std::string ("no plugin ") + argv[2] + " in LV2_PATH");

    const std::string command = argv[1];

    if (command == "describe")
        return describe (w, plugin);

    if (command == "render" && argc >= 8)
        return render (w, plugin, argc, argv, 3, {});

    if (command == "preset" && argc >= 9)
        return render (w, plugin, argc, argv, 4, argv[3]);

    return fail ("unknown command or missing arguments: " + command);
}
