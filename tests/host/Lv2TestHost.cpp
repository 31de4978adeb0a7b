// A small LV2 host on lilv, built without JUCE, to check the bundle the way other hosts see it.
//
//   orlant-lv2-host describe URI
//       prints what the bundle declares: binary, name, latency port, parameters, scale points
//   orlant-lv2-host render URI IN OUT RATE CHANNELS BLOCK [ID=VALUE ...]
//       runs IN (raw float32, interleaved) through the plugin and writes OUT the same way; the
//       parameter values go to the plugin as patch:Set messages in the first block, as a host
//       sends them after instantiation. Prints the latency the plugin reports.
//
// The plugin is given what it requires: urid:map, options with maxBlockLength and
// boundedBlockLength.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Gives each URI a number for the life of a render. The number is the URI's position in uris
// counted from one: the first URI mapped gets 1, the second 2. Zero is never handed out, because
// LV2 reserves it for "no URID". Entries are only added, so a number keeps its meaning.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        const auto found = self.ids.find (uri);

        if (found != self.ids.end())
            return found->second;

        // The append comes before the size is read, which is what makes the numbers start at 1 and
        // lets unmap find the text at id - 1.
        self.uris.emplace_back (uri);
        const auto id = static_cast<LV2_URID> (self.uris.size());
        self.ids.emplace (uri, id);
        return id;
    }

    // Answers null for 0 and for numbers that map never gave out, so the index id - 1 stays inside
    // uris.
    static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        auto& self = *static_cast<UridMap*> (handle);
        return id >= 1 && id <= self.uris.size() ? self.uris[id - 1].c_str() : nullptr;
    }
};

// Returns 1 so that a caller can report and leave in one statement; main passes that value on as
// the exit status.
int fail (const std::string& message)
{
    std::cerr << "orlant-lv2-host: " << message << std::endl;
    return 1;
}

// Owns the lilv world that the plugin pointer and the nodes come from. main holds it for the whole
// run, so the nodes made in describe and render are freed before it.
struct World
{
    LilvWorld* world = lilv_world_new();
    ~World() { lilv_world_free (world); }

    // Makes a new node that the caller must free; the callers here do so by wrapping it in a Node.
    LilvNode* uri (const char* text) { return lilv_new_uri (world, text); }
};

// Frees the node it is given when the scope ends, so it may only hold nodes the caller owns. A
// borrowed one, such as the result of lilv_plugin_get_uri, must stay a plain pointer.
struct Node
{
    LilvNode* node;
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    operator const LilvNode*() const { return node; }
};

// Copies the text out, so the string remains usable after the node is freed, as getOne needs. A
// null node becomes an empty string.
std::string text (const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string (node) : "";
}

// The null object is the wildcard lilv looks up: it returns a value stored for this subject and
// predicate. Without one, the result is an empty string.
std::string getOne (World& w, const LilvNode* subject, const char* predicateUri)
{
    Node predicate (w.uri (predicateUri));
    Node value (lilv_world_get (w.world, subject, predicate, nullptr));
    return text (value);
}

const LilvPlugin* findPlugin (World& w, const char* uriText)
{
    lilv_world_load_all (w.world);
    Node uri (w.uri (uriText));
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.world), uri);

    // Called for its side effect. describe asks the world directly for the parameters, and such
    // queries only see data that has already been loaded.
    if (plugin != nullptr)
        lilv_plugin_get_num_ports (plugin); // loads the plugin's data files

    return plugin;
}

int describe (World& w, const LilvPlugin* plugin)
{
    std::cout << "uri " << text (lilv_plugin_get_uri (plugin)) << "\n";
    // lilv allocates the decoded path, so it is released with lilv_free rather than by a Node.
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
    LilvNodes* params = lilv_world_find_nodes (w.world, lilv_plugin_get_uri (plugin), writable, nullptr);

    LILV_FOREACH (nodes, i, params)
    {
        const auto* param = lilv_nodes_get (params, i);
        // The id is what follows the last colon: a parameter URI ending in ":mix" gives "mix".
        // Without a colon, npos + 1 wraps to 0 and the whole URI is kept. render builds its
        // property URIs the opposite way.
        const auto id = text (param).substr (text (param).rfind (':') + 1);
        // A missing label or limit prints as an empty field, so the columns keep their places
        // between the bars.
        std::cout << "param " << id << "|" << getOne (w, param, LILV_NS_RDFS "label")
                  << "|" << getOne (w, param, LV2_CORE__minimum) << "|" << getOne (w, param, LV2_CORE__maximum)
                  << "|" << getOne (w, param, LV2_CORE__default) << "\n";

        Node scalePoint (w.uri (LV2_CORE__scalePoint));
        LilvNodes* points = lilv_world_find_nodes (w.world, param, scalePoint, nullptr);

        LILV_FOREACH (nodes, j, points)
        {
            const auto* point = lilv_nodes_get (points, j);
            std::cout << "scale " << id << "|" << getOne (w, point, LILV_NS_RDF "value") << "|"
                      << getOne (w, point, LILV_NS_RDFS "label") << "\n";
        }

        lilv_nodes_free (points);
    }

    lilv_nodes_free (params);
    return 0;
}

// Works in a fixed order: read the input, instantiate, connect the ports, write the parameter
// messages, activate, then run block by block. main has checked that argv reaches index 7;
// settings start at 8.
int render (World& w, const LilvPlugin* plugin, int argc, char** argv)
{
    const std::string inPath = argv[3], outPath = argv[4];
    const double rate = std::atof (argv[5]);
    const auto channels = static_cast<uint32_t> (std::atoi (argv[6]));
    const auto block = static_cast<uint32_t> (std::atoi (argv[7]));

    // Opened at the end so that tellg gives the file's size; the seek below returns to the start
    // before reading.
    std::ifstream in (inPath, std::ios::binary | std::ios::ate);

    if (! in.good())
        return fail ("cannot read " + inPath);

    // Counts whole floats only: a file of 10 bytes gives 2 samples, and the last 2 bytes are left
    // out.
    std::vector<float> input (static_cast<size_t> (in.tellg()) / sizeof (float), 0.0f);
    in.seekg (0);
    in.read (reinterpret_cast<char*> (input.data()), static_cast<std::streamsize> (input.size() * sizeof (float)));

    // Whole frames only: 7 samples in 2 channels make 3 frames. The seventh is not played, and its
    // place in the output stays zero.
    const auto frames = input.size() / channels;

    UridMap uridMap;
    LV2_URID_Map map { &uridMap, UridMap::map };
    LV2_URID_Unmap unmap { &uridMap, UridMap::unmap };
    const auto urid = [&] (const char* uri) { return UridMap::map (&uridMap, uri); };

    // The options carry pointers to these values, not copies, so they have to live as long as the
    // plugin may read them.
    const int32_t maxBlock = static_cast<int32_t> (block), minBlock = 1;
    const float sampleRate = static_cast<float> (rate);
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), sizeof (float), urid (LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };

    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    // Carries no data: its presence promises that no run is longer than maxBlockLength. The block
    // loop keeps that promise by capping each length at block.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, rate, features);

    if (instance == nullptr)
        return fail ("the plugin refused to instantiate");

    Node audioClass (w.uri (LV2_CORE__AudioPort));
    Node controlClass (w.uri (LV2_CORE__ControlPort));
    Node atomClass (w.uri (LV2_ATOM__AtomPort));
    Node inputClass (w.uri (LV2_CORE__InputPort));
    Node outputClass (w.uri (LV2_CORE__OutputPort));

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<std::vector<float>> audioIn, audioOut;
    // One slot per port, sized before any port is connected, since the plugin keeps the addresses
    // and a growing vector would move them.
    std::vector<float> controls (numPorts, 0.0f);
    // Atoms must start on a 64-bit boundary, hence the alignment.
    alignas (8) static uint8_t sequenceIn[65536];
    alignas (8) static uint8_t sequenceOut[65536];
    Node latencyDesignation (w.uri (LV2_CORE__latency));
    const auto* latencyPort = lilv_plugin_get_port_by_designation (plugin, outputClass, latencyDesignation);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& list = isInput ? audioIn : audioOut;
            // Growing the outer list moves the inner vectors but not their samples, so addresses
            // already given to the plugin stay valid.
            list.emplace_back (block, 0.0f);
            lilv_instance_connect_port (instance, index, list.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
            // Inputs start at their declared default, or 0 without one. The plugin writes its
            // output controls, latency among them, into the same array.
            controls[index] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            lilv_instance_connect_port (instance, index, &controls[index]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, index, isInput ? sequenceIn : sequenceOut);
        }
    }

    // The copy loops index both lists by channel, so the counts must match exactly. Channel order
    // is the order of the audio ports' indices.
    if (audioIn.size() != channels || audioOut.size() != channels)
        return fail ("the plugin has " + std::to_string (audioIn.size()) + " inputs and " + std::to_string (audioOut.size())
                     + " outputs; asked for " + std::to_string (channels));

    // The parameter messages of the first block.
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map);
    lv2_atom_forge_set_buffer (&forge, sequenceIn, sizeof (sequenceIn));
    LV2_Atom_Forge_Frame sequenceFrame;
    // Opens the sequence that the messages are appended to; the time unit 0 means that events are
    // stamped in frames.
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    const auto pluginUri = text (lilv_plugin_get_uri (plugin));

    for (int i = 8; i < argc; ++i)
    {
        const std::string setting = argv[i];
        const auto equals = setting.find ('=');

        if (equals == std::string::npos)
            return fail ("expected ID=VALUE, got " + setting);

        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
        // For "mix=0.5" the property is the plugin's URI followed by ":mix", and the value is read
        // from the text after the equals sign.
        lv2_atom_forge_urid (&forge, urid ((pluginUri + ":" + setting.substr (0, equals)).c_str()));
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, std::strtof (setting.c_str() + equals + 1, nullptr));
        // Closes this message before the next begins; otherwise the next event would be counted as
        // part of this object.
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);

    lilv_instance_activate (instance);
    std::vector<float> output (input.size(), 0.0f);

    for (size_t start = 0; start < frames; start += block)
    {
        // The last block may be shorter: 1000 frames in blocks of 256 run as 256, 256, 256 and
        // 232.
        const auto length = static_cast<uint32_t> (std::min<size_t> (block, frames - start));

        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t n = 0; n < length; ++n)
                audioIn[c][n] = input[(start + n) * channels + c];

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (sequenceOut);
        // Tells the plugin how much room it has after the atom header. The plugin replaces size
        // and type with those of the sequence it writes, so both are set again before each run.
        out->atom.size = sizeof (sequenceOut) - sizeof (LV2_Atom);
        out->atom.type = urid (LV2_ATOM__Chunk);

        lilv_instance_run (instance, length);

        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t n = 0; n < length; ++n)
                output[(start + n) * channels + c] = audioOut[c][n];

        // Later blocks carry no messages.
        lv2_atom_forge_set_buffer (&forge, sequenceIn, sizeof (sequenceIn));
        // An empty sequence replaces the first block's, so the settings are not sent again with
        // every run.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        lv2_atom_forge_pop (&forge, &sequenceFrame);
    }

    lilv_instance_deactivate (instance);

    // Read after the last run, so this is the plugin's latest figure. The output is written as it
    // came, without shifting it by that delay.
    if (latencyPort != nullptr)
        std::cout << "latency " << controls[lilv_port_get_index (plugin, latencyPort)] << "\n";

    lilv_instance_free (instance);

    std::ofstream out (outPath, std::ios::binary);
    out.write (reinterpret_cast<const char*> (output.data()), static_cast<std::streamsize> (output.size() * sizeof (float)));
    return out.good() ? 0 : fail ("cannot write " + outPath);
}
} // namespace

int main (int argc, char** argv)
{
    // Both commands need a URI, and argv[2] is read before the command is looked at.
    if (argc < 3)
        return fail ("usage: orlant-lv2-host describe URI | render URI IN OUT RATE CHANNELS BLOCK [ID=VALUE ...]");

    World w;
    const auto* plugin = findPlugin (w, argv[2]);

    if (plugin == nullptr)
        return fail (std::string ("no plugin ") + argv[2] + " in LV2_PATH");

    const std::string command = argv[1];

    if (command == "describe")
        return describe (w, plugin);

    // A render with too few arguments falls through to the failure below, so render never reads
    // past argv.
    if (command == "render" && argc >= 8)
        return render (w, plugin, argc, argv);

    return fail ("unknown command or missing arguments: " + command);
}
