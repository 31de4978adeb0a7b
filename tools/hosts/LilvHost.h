#pragma once

// The lilv side of our LV2 host, shared by orlant-lv2-host, the tests and the LV2 benchmark: a
// world that has read the bundles on a path, and a plugin instance set up the way common hosts set
// one up.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lilvhost
{
// A lilv node that frees itself.
class Node
{
public:
    explicit Node (LilvNode* n)
        : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;

    operator const LilvNode*() const { return node; }

private:
    LilvNode* node;
};

std::string text (const LilvNode* node);

class World
{
public:
    // Reads every bundle on lv2Path (folders separated by ':'); an empty path means LV2_PATH, or
    // lilv's default folders when that is not set.
    explicit World (const std::string& lv2Path = {});
    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    // The plugin with this URI, its data files loaded; nullptr when no bundle declares it.
    const LilvPlugin* findPlugin (const std::string& uri) const;

    LilvNode* uri (const char* uriText) const { return lilv_new_uri (world, uriText); }
    LilvWorld* get() const { return world; }

    // The single value of subject's predicate, or "" when it has none.
    std::string getOne (const LilvNode* subject, const char* predicateUri) const;

private:
    LilvWorld* world;
};

class UridMap
{
public:
    UridMap() = default;
    UridMap (const UridMap&) = delete; // the features point at this object
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID id) const;

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri)
                              { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id)
                                  { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// One instance of a plugin with every port connected to a buffer of its own: audio ports to
// blocks of maxBlock samples, control inputs to their defaults, control outputs (latency, meters)
// and atom ports to buffers the host reads or ignores. The plugin is offered urid:map and unmap,
// options with the sample rate and the minimum and maximum block length, and boundedBlockLength.
class Instance
{
    struct Token // only create() makes instances
    {
    };

public:
    explicit Instance (Token) {}

    struct Control
    {
        std::string symbol;
        uint32_t index;
        bool isInput;
    };

    // nullptr and a one-line reason when the plugin refuses to instantiate or has a port that
    // cannot be connected.
    static std::unique_ptr<Instance> create (const World& world, const LilvPlugin* plugin, double sampleRate, uint32_t maxBlock, std::string& error);

    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    size_t numAudioInputs() const { return audioIn.size(); }
    size_t numAudioOutputs() const { return audioOut.size(); }
    float* audioInput (size_t channel) { return audioIn[channel].data(); }
    const float* audioOutput (size_t channel) const { return audioOut[channel].data(); }

    const std::vector<Control>& getControls() const { return controls; }
    float controlValue (uint32_t portIndex) const { return controlValues[portIndex]; }

    // The value on the port designated lv2:latency, if the plugin has one.
    std::optional<float> latency() const;

    // Queues a patch:Set of a float property for the next run, on the first atom input; the
    // host's copy of the property takes the value.
    bool queuePatchSet (const std::string& propertyUri, float value);

    // Restores a state that the world holds under this URI (a preset's), as hosts apply a
    // preset: lilv reads it from the loaded data and hands it to the plugin's state interface.
    // False and a one-line reason when there is no such state.
    bool restoreState (const World& world, const std::string& stateUri, std::string& error);

    // The properties the plugin stores when asked to save its state, each string property's key
    // and text (other types are left out).
    std::map<std::string, std::string> savedStrings();

    void activate();
    void deactivate();

    // Runs one block of at most maxBlock frames; queued messages go to the plugin with it.
    void run (uint32_t frames);

    // What the plugin said on its atom outputs in the last run: every patch:Set of a float
    // value, property URI and value, in the order sent.
    using Report = std::pair<std::string, float>;
    const std::vector<Report>& lastReports() const { return reports; }

    // The host's copy of each property, what a host shows in its generic controls and automation
    // lanes: the value it last wrote or the plugin last reported, whichever came later.
    const std::map<std::string, float>& hostValues() const { return values; }

    // The plugin's state as a host saves it with its session, and the same given back, which is
    // also how a host loads a preset. Control inputs are saved and restored with it.
    using State = std::unique_ptr<LilvState, void (*) (LilvState*)>;
    State saveState (const LilvPlugin* plugin);
    void restoreState (const LilvState& state);

    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }
    UridMap& uridMap() { return urids; }

private:
    bool connectPorts (const World& world, const LilvPlugin* plugin, uint32_t maxBlock, std::string& error);
    void clearEventInputs();
    void readReports();

    static constexpr size_t sequenceBytes = 65536;
    using Sequence = std::vector<uint64_t>; // 8-byte aligned, as atoms must be

    UridMap urids;
    int32_t maxBlockLength = 0, minBlockLength = 1;
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};

    LilvInstance* instance = nullptr;
    bool active = false;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controlValues;
    std::vector<Control> controls;
    std::optional<uint32_t> latencyPort;
    std::vector<Sequence> eventIn, eventOut;
    LV2_URID chunkType = 0;
    std::vector<Report> reports;
    std::map<std::string, float> values;

    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
};

// The plugin's own user interface, embedded in an X11 window of ours and given the instance
// (instance-access), as a host on Linux shows it. The interface lives in a library this object
// opens for itself and closes again when it goes.
class Ui
{
    struct Token
    {
    };

public:
    explicit Ui (Token) {}

    // Makes the atoms known that a window manager would have made known; JUCE's windows look
    // them up once, when the plugin first opens the display, and use atom 0 for those that are
    // missing, which ends the process. Call before the first instance; false without a display.
    static bool standInForWindowManager();

    // nullptr and a one-line reason when there is no display, no X11 interface or it refuses.
    static std::unique_ptr<Ui> create (const World& world, const LilvPlugin* plugin, Instance& instance, std::string& error);

    ~Ui();
    Ui (const Ui&) = delete;
    Ui& operator= (const Ui&) = delete;

    // The host's idle call, which drives the interface's event loop; false when it asks to close.
    bool idle();

    // Idles every few milliseconds for the given time.
    void idleFor (int milliseconds);

    int width() const { return uiWidth; }
    int height() const { return uiHeight; }

private:
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    void* display = nullptr; // Display*
    unsigned long window = 0;
    int uiWidth = 0, uiHeight = 0;
    LV2UI_Resize resize {};
    LV2_Feature mapFeature {}, parentFeature {}, instanceFeature {}, idleFeature {}, resizeFeature {};
};
} // namespace lilvhost
