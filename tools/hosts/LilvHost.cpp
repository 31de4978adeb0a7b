/*
 * Loads LV2 plugins through lilv, runs them on buffers the host owns, and opens their X11
 * interfaces. A World finds the plugin, and Instance::create gives it the features and connects
 * its ports before anything runs. Messages queued with queuePatchSet wait in the first atom input
 * for the next run, which then empties the inputs and turns the plugin's answers into reports and
 * values. Saving and restoring state work on the same control values the ports are connected to. A
 * Ui borrows the URID map and the plugin handle of an Instance, so that Instance has to outlive
 * it.
 */
#include "tools/hosts/LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <X11/Xlib.h>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>

namespace lilvhost
{
// A null node becomes an empty string, so callers can pass on a lilv lookup that found nothing.
std::string text (const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string (node) : "";
}

World::World (const std::string& lv2Path)
    : world (lilv_world_new())
{
    // The path has to be set before lilv_world_load_all, which is where it is read. With an empty
    // argument the option is left alone and lilv uses its usual search path.
    if (! lv2Path.empty())
    {
        Node path (lilv_new_string (world, lv2Path.c_str()));
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    }

    lilv_world_load_all (world);
}

// Plugins returned by findPlugin belong to the world, so their pointers end here too.
World::~World()
{
    lilv_world_free (world);
}

// Gives nullptr for a URI that is not installed. The result stays the world's property and must
// not be freed by the caller.
const LilvPlugin* World::findPlugin (const std::string& uriText) const
{
    Node pluginUri (uri (uriText.c_str()));
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);

    if (plugin != nullptr)
        lilv_plugin_get_num_ports (plugin); // loads the plugin's data files

    return plugin;
}

// Takes a single match even when the subject has several values for the predicate. A missing value
// comes back as an empty string.
std::string World::getOne (const LilvNode* subject, const char* predicateUri) const
{
    Node predicate (uri (predicateUri));
    Node value (lilv_world_get (world, subject, predicate, nullptr));
    return text (value);
}

// The same URI gets the same id for the life of this map. Ids are positions in uris counted from
// 1, because LV2 reserves 0 for "no URID": the first URI becomes 1, the second 2.
LV2_URID UridMap::map (const char* uri)
{
    const auto found = ids.find (uri);

    if (found != ids.end())
        return found->second;

    uris.emplace_back (uri);
    const auto id = static_cast<LV2_URID> (uris.size());
    ids.emplace (uri, id);
    return id;
}

// The reverse of map. With three URIs known, ids 1 to 3 give a string, while 0 and 4 give nullptr.
const char* UridMap::unmap (LV2_URID id) const
{
    return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
}

// Features and option values are members, because the plugin may keep the pointers it is given for
// as long as it lives. On failure the result is nullptr with the reason in error, and the
// destructor releases whatever had been made by then.
std::unique_ptr<Instance> Instance::create (const World& world, const LilvPlugin* plugin, double sampleRate, uint32_t maxBlock, std::string& error)
{
    auto self = std::make_unique<Instance> (Token {});
    auto& urids = self->urids;
    self->maxBlockLength = static_cast<int32_t> (maxBlock);
    self->rate = static_cast<float> (sampleRate);

    const auto intType = urids.map (LV2_ATOM__Int);
    // Each entry points at a member of this object, so the three values are set before the plugin
    // can read them. The entry with key 0 and a null value ends the list.
    self->options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &self->maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &self->minBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &self->rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };

    self->mapFeature = { LV2_URID__map, &urids.mapFeature };
    self->unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
    self->optionsFeature = { LV2_OPTIONS__options, self->options.data() };
    self->boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &self->mapFeature, &self->unmapFeature, &self->optionsFeature, &self->boundedFeature, nullptr };

    self->instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (self->instance == nullptr)
    {
        error = "the plugin refused to instantiate";
        return nullptr;
    }

    // The plugin exists by now, so returning here destroys self and thereby frees it.
    if (! self->connectPorts (world, plugin, maxBlock, error))
        return nullptr;

    return self;
}

// Works in two passes over the ports: the first makes the audio and event buffers, the second
// connects them and sets the controls. False means that a port is of an unknown kind and not
// optional.
bool Instance::connectPorts (const World& world, const LilvPlugin* plugin, uint32_t maxBlock, std::string& error)
{
    Node audioClass (world.uri (LV2_CORE__AudioPort));
    Node controlClass (world.uri (LV2_CORE__ControlPort));
    Node atomClass (world.uri (LV2_ATOM__AtomPort));
    Node inputClass (world.uri (LV2_CORE__InputPort));
    Node outputClass (world.uri (LV2_CORE__OutputPort));
    Node optional (world.uri (LV2_CORE__connectionOptional));
    Node latencyDesignation (world.uri (LV2_CORE__latency));

    // latencyPort stays empty when no output port carries this designation.
    if (const auto* port = lilv_plugin_get_port_by_designation (plugin, outputClass, latencyDesignation))
        latencyPort = lilv_port_get_index (plugin, port);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // There is a slot for every port and not just for controls, so a port index can be used
    // directly. The ports are connected to addresses inside this container, so it must not be
    // resized later.
    controlValues.assign (numPorts, 0.0f);

    // Every buffer exists before the first is connected: the containers do not move afterwards.
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass);

        // Audio buffers hold maxBlock frames, which is the limit for run. Event buffers are made
        // of uint64_t words because LV2 atoms have to start on an 8-byte boundary.
        if (lilv_port_is_a (plugin, port, audioClass))
            (isInput ? audioIn : audioOut).emplace_back (maxBlock, 0.0f);
        else if (lilv_port_is_a (plugin, port, atomClass))
            (isInput ? eventIn : eventOut).emplace_back (sequenceBytes / sizeof (uint64_t), 0);
    }

    // These count in the port order of the first pass, so the second audio input found here gets
    // the second buffer made there.
    size_t audioInIndex = 0, audioOutIndex = 0, eventInIndex = 0, eventOutIndex = 0;

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass);
        // Remains null for an optional port of another kind; LV2 lets a host connect such a port
        // to null.
        void* buffer = nullptr;

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            buffer = isInput ? audioIn[audioInIndex++].data() : audioOut[audioOutIndex++].data();
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            if (isInput)
            {
                // The default, else the minimum, else zero.
                LilvNode* defaultValue = nullptr;
                LilvNode* minimum = nullptr;
                // Both nodes belong to the caller and are freed below. Either may be null when the
                // plugin's data does not state it, and lilv_node_free accepts that.
                lilv_port_get_range (plugin, port, &defaultValue, &minimum, nullptr);
                const auto* value = defaultValue != nullptr ? defaultValue : minimum;
                controlValues[index] = value != nullptr ? lilv_node_as_float (value) : 0.0f;
                lilv_node_free (defaultValue);
                lilv_node_free (minimum);
            }

            // Outputs are listed as well, with isInput false, and their slot keeps the 0 from
            // above until the plugin writes to it.
            controls.push_back ({ text (lilv_port_get_symbol (plugin, port)), index, isInput });
            buffer = &controlValues[index];
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            buffer = isInput ? eventIn[eventInIndex++].data() : eventOut[eventOutIndex++].data();
        }
        else if (! lilv_port_has_property (plugin, port, optional))
        {
            error = "port " + text (lilv_port_get_symbol (plugin, port)) + " is of a kind this host does not connect";
            return false;
        }

        lilv_instance_connect_port (instance, index, buffer);
    }

    // chunkType is looked up once here and used again in each run. The forge has to be initialised
    // before clearEventInputs, which writes the first empty sequences with it.
    chunkType = urids.map (LV2_ATOM__Chunk);
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    clearEventInputs();
    return true;
}

// instance is null when the plugin refused to instantiate, and then there is nothing to release.
// Otherwise LV2 wants an active plugin deactivated before it is freed.
Instance::~Instance()
{
    if (instance != nullptr)
    {
        deactivate();
        lilv_instance_free (instance);
    }
}

// This is the value the plugin last wrote to its latency port, so before the first run it is still
// 0. No value at all means the plugin has no such port.
std::optional<float> Instance::latency() const
{
    if (latencyPort)
        return controlValues[*latencyPort];

    return std::nullopt;
}

// Appends a patch:Set object to the sequence that clearEventInputs left open on the first atom
// input. Several calls before one run add up and arrive in the order they were made. A plugin
// without an atom input gives false.
bool Instance::queuePatchSet (const std::string& propertyUri, float value)
{
    if (eventIn.empty())
        return false;

    LV2_Atom_Forge_Frame objectFrame;
    // Every message is stamped with frame 0, the start of the next block, which also keeps the
    // events in the time order a sequence needs.
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, urids.map (propertyUri.c_str()));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
    // The forge returns 0 when the buffer has no room left for the value.
    const auto written = lv2_atom_forge_float (&forge, value);
    // Closes the object but not the sequence, so another message can follow. The sequence needs no
    // closing before run, because the forge updates the sizes of all open frames with each write.
    lv2_atom_forge_pop (&forge, &objectFrame);

    if (written == 0)
        return false;

    values[propertyUri] = value; // the host's control shows what it wrote
    return true;
}

// Finds a state by its URI, such as a preset, and applies it through the overload for LilvState.
// The state made here is freed here; when there is none, the instance is left as it was.
bool Instance::restoreState (const World& world, const std::string& stateUri, std::string& error)
{
    Node node (world.uri (stateUri.c_str()));
    lilv_world_load_resource (world.get(), node); // the file the manifest points to for it
    LilvState* state = lilv_state_new_from_world (world.get(), &urids.mapFeature, node);

    if (state == nullptr)
    {
        error = "no state " + stateUri;
        return false;
    }

    restoreState (*state);
    lilv_state_free (state);
    return true;
}

// Runs the plugin's own save directly, without lilv, and keeps just the string properties, by URI.
// A plugin without the state interface gives an empty map.
std::map<std::string, std::string> Instance::savedStrings()
{
    // The callback is a plain C function and cannot capture anything, so what it needs travels
    // through this struct as the handle. It can live on the stack because it is used only while
    // save runs.
    struct Saved
    {
        UridMap& urids;
        std::map<std::string, std::string> strings;
    } saved { urids, {} };

    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (state == nullptr)
        return {};

    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) -> LV2_State_Status
    {
        auto& into = *static_cast<Saved*> (handle);

        // The size of an LV2 string includes its terminating zero, so "abc" arrives with size 4
        // and 3 characters are kept. A size of 0 is excluded because size - 1 would wrap around.
        // Other types are passed over but still answered with success, so that the plugin goes on
        // saving.
        if (const auto* uri = into.urids.unmap (key); uri != nullptr && type == into.urids.map (LV2_ATOM__String) && size > 0)
            into.strings[uri] = std::string (static_cast<const char*> (value), size - 1);

        return LV2_STATE_SUCCESS;
    };

    const LV2_Feature* features[] { &mapFeature, &unmapFeature, nullptr };
    state->save (lilv_instance_get_handle (instance), store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    return saved.strings;
}

// The flag makes a second call harmless and keeps activate and deactivate paired, as LV2 requires.
void Instance::activate()
{
    if (! active)
        lilv_instance_activate (instance);

    active = true;
}

void Instance::deactivate()
{
    if (active)
        lilv_instance_deactivate (instance);

    active = false;
}

// Needs an active instance and at most the maxBlock frames given to create, since the audio
// buffers are no longer than that. Inputs are emptied after the plugin has run, so a queued
// message is delivered once.
void Instance::run (uint32_t frames)
{
    for (auto& buffer : eventOut)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
        // Before each run an output buffer has to state its room, and the plugin then overwrites
        // this header with its sequence. The room leaves out the 8 bytes of the atom header
        // itself, so a buffer of 8192 bytes would state 8184.
        sequence->atom.size = static_cast<uint32_t> (sequenceBytes - sizeof (LV2_Atom));
        sequence->atom.type = chunkType;
    }

    lilv_instance_run (instance, frames);
    clearEventInputs();
    readReports();
}

void Instance::readReports()
{
    // reports holds the events of the latest run alone, while values keeps the last known number
    // of each property across runs.
    reports.clear();
    const auto sequenceType = urids.map (LV2_ATOM__Sequence);
    const auto objectType = urids.map (LV2_ATOM__Object);
    const auto blankType = urids.map (LV2_ATOM__Blank);
    const auto setType = urids.map (LV2_PATCH__Set);
    const auto propertyKey = urids.map (LV2_PATCH__property);
    const auto valueKey = urids.map (LV2_PATCH__value);
    const auto uridType = urids.map (LV2_ATOM__URID);
    const auto floatType = urids.map (LV2_ATOM__Float);

    for (auto& buffer : eventOut)
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (buffer.data());

        // A buffer the plugin did not touch still has the chunk type set by run, so it is skipped
        // here. The size test keeps the walk below inside the buffer.
        if (sequence->atom.type != sequenceType || sequence->atom.size > sequenceBytes - sizeof (LV2_Atom))
            continue;

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            // Blank is the older type for the same object layout, still sent by some plugins.
            if (event->body.type != objectType && event->body.type != blankType)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != setType)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            // The closing 0 ends the list of keys. A key the object does not have leaves its
            // pointer null, which the next test catches.
            lv2_atom_object_get (object, propertyKey, &property, valueKey, &value, 0);

            if (property == nullptr || value == nullptr || property->type != uridType || value->type != floatType)
                continue;

            const auto* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);

            if (uri == nullptr)
                continue;

            const auto number = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            // If one run brings 0.2 and then 0.7 for a property, reports has both in that order
            // and values ends at 0.7.
            reports.emplace_back (uri, number);
            values[uri] = number;
        }
    }
}

// Combines the input control values, which lilv asks for by symbol, with what the plugin's own
// state interface stores. The result carries lilv_state_free as its deleter, so the caller need
// not free it.
Instance::State Instance::saveState (const LilvPlugin* plugin)
{
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, nullptr };

    const auto getValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& host = *static_cast<Instance*> (self);

        for (const auto& control : host.controls)
        {
            if (control.isInput && control.symbol == symbol)
            {
                *size = sizeof (float);
                *type = host.urids.map (LV2_ATOM__Float);
                // Points straight into the connected slot, so the value saved is the one the
                // plugin would read in its next run.
                return &host.controlValues[control.index];
            }
        }

        return nullptr;
    };

    return { lilv_state_new_from_instance (plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr, getValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features),
             lilv_state_free };
}

// The plugin's own properties go to its state interface, and the port values come back through
// setValue. Those land in the connected slots, so the plugin sees them at its next run.
void Instance::restoreState (const LilvState& state)
{
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, nullptr };

    const auto setValue = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<Instance*> (self);

        // The value is read as a float below, so another size or type is ignored.
        if (size != sizeof (float) || type != host.urids.map (LV2_ATOM__Float))
            return;

        for (const auto& control : host.controls)
            if (control.isInput && control.symbol == symbol)
                host.controlValues[control.index] = *static_cast<const float*> (value);
    };

    lilv_state_restore (&state, instance, setValue, this, 0, features);
}

//==============================================================================
bool Ui::standInForWindowManager()
{
    // The connection stays open for the rest of the process, so the atoms stay known even on a
    // server that forgets them when its last client goes.
    static Display* const display = XOpenDisplay (nullptr);

    // The static is set on the first call alone, so a failure to connect then is also the answer
    // to later calls.
    if (display == nullptr)
        return false;

    // False asks the server to create an atom that is missing. A client that looks one up only if
    // it exists would otherwise get None.
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);

    XSync (display, False);
    return true;
}

// Opens a connection of its own, finds the interface's library and descriptor, and embeds the
// interface in a plain window. Each early return leaves the cleanup to the destructor, which
// releases only what was set by then.
std::unique_ptr<Ui> Ui::create (const World& world, const LilvPlugin* plugin, Instance& instance, std::string& error)
{
    auto self = std::make_unique<Ui> (Token {});
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "no X display";
        return nullptr;
    }

    self->display = display;

    Node x11Class (world.uri (LV2_UI__X11UI));
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    const LilvUI* chosen = nullptr;

    // The loop does not stop at a match, so of several X11 interfaces the last one listed is used.
    LILV_FOREACH (uis, i, uis)
    if (lilv_ui_is_a (lilv_uis_get (uis, i), x11Class))
        chosen = lilv_uis_get (uis, i);

    if (chosen == nullptr)
    {
        lilv_uis_free (uis);
        error = "the plugin has no X11 interface";
        return nullptr;
    }

    // chosen belongs to the collection, so its texts are copied out before that is freed. The two
    // paths are allocated by lilv and go back through lilv_free.
    const auto uiUri = text (lilv_ui_get_uri (chosen));
    char* binary = lilv_file_uri_parse (text (lilv_ui_get_binary_uri (chosen)).c_str(), nullptr);
    char* bundle = lilv_file_uri_parse (text (lilv_ui_get_bundle_uri (chosen)).c_str(), nullptr);
    lilv_uis_free (uis);

    // RTLD_NOW resolves the symbols at once, so a missing one is reported here and not in the
    // middle of a later call.
    self->library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    lilv_free (binary);

    if (self->library == nullptr)
    {
        lilv_free (bundle);
        error = std::string ("cannot open the interface's library: ") + dlerror();
        return nullptr;
    }

    if (const auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (self->library, "lv2ui_descriptor")))
    {
        // A library can hold several interfaces. LV2 ends the list with a null descriptor, so the
        // search stops there or at the matching URI.
        for (uint32_t index = 0; const auto* candidate = getDescriptor (index); ++index)
        {
            if (uiUri == candidate->URI)
            {
                self->descriptor = candidate;
                break;
            }
        }
    }

    if (self->descriptor == nullptr)
    {
        lilv_free (bundle);
        error = "the library has no descriptor for " + uiUri;
        return nullptr;
    }

    self->window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 400, 400, 0, 0, 0);
    XMapWindow (display, self->window);
    // The interface may use its own X connection, and the server keeps order only within one
    // connection. The sync makes sure that the window exists before the interface tries to create
    // a child in it.
    XSync (display, False);

    // Records the size the interface asks for and reports success; our window itself keeps its 400
    // by 400.
    self->resize = { self.get(), [] (LV2UI_Feature_Handle h, int width, int height)
                     {
                         auto& ui = *static_cast<Ui*> (h);
                         ui.uiWidth = width;
                         ui.uiHeight = height;
                         return 0;
                     } };
    self->mapFeature = { LV2_URID__map, &instance.uridMap().mapFeature };
    // The window id itself is passed in place of a pointer, as LV2 defines for this feature.
    self->parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (self->window) };
    // Gives the interface direct access to the running plugin, which therefore has to be in this
    // process and still alive.
    self->instanceFeature = { LV2_INSTANCE_ACCESS_URI, instance.handle() };
    self->idleFeature = { LV2_UI__idleInterface, nullptr };
    self->resizeFeature = { LV2_UI__resize, &self->resize };
    const LV2_Feature* features[] { &self->mapFeature, &self->parentFeature, &self->instanceFeature, &self->idleFeature, &self->resizeFeature, nullptr };

    // Port writes from the interface are dropped, so they do not change the control values in
    // Instance.
    const auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    LV2UI_Widget widget = nullptr;
    self->handle = self->descriptor->instantiate (self->descriptor, text (lilv_plugin_get_uri (plugin)).c_str(), bundle, write, self.get(), &widget, features);
    lilv_free (bundle);

    if (self->handle == nullptr)
    {
        error = "the interface refused to instantiate";
        return nullptr;
    }

    // Both extension_data and the idle interface are optional; without them idleInterface remains
    // null and idle skips the call.
    if (self->descriptor->extension_data != nullptr)
        self->idleInterface = static_cast<const LV2UI_Idle_Interface*> (self->descriptor->extension_data (LV2_UI__idleInterface));

    return self;
}

// The order matters: cleanup runs code from the library, so it comes before dlclose, and the
// interface takes down its own window before ours is destroyed. Each test covers a create that
// stopped early.
Ui::~Ui()
{
    if (handle != nullptr)
        descriptor->cleanup (handle);

    if (library != nullptr)
        dlclose (library);

    if (display != nullptr)
    {
        auto* x = static_cast<Display*> (display);

        if (window != 0)
            XDestroyWindow (x, window);

        XCloseDisplay (x);
    }
}

// Our window's events are read and dropped so that they do not pile up in the queue. False means
// that the interface's idle returned non-zero, which is how LV2 says it has been closed; an
// interface without idle gives true.
bool Ui::idle()
{
    auto* x = static_cast<Display*> (display);

    while (XPending (x) > 0)
    {
        XEvent event;
        XNextEvent (x, &event);
    }

    return idleInterface == nullptr || idleInterface->idle (handle) == 0;
}

// Calls idle at least once, even for 0 milliseconds, then about every 5, so 100 milliseconds allow
// roughly 20 calls. The answer from idle is not used, so the full time passes in any case.
void Ui::idleFor (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    do
    {
        idle();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    } while (std::chrono::steady_clock::now() < end);
}

// Empty sequences on every atom input; the forge stays open on the first, for queued messages.
void Instance::clearEventInputs()
{
    // Goes backwards because the forge stays with the buffer it was given last: with three inputs
    // it visits 2, 1 and 0, and queuePatchSet then writes to the first.
    for (auto it = eventIn.rbegin(); it != eventIn.rend(); ++it)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (it->data()), sequenceBytes);
        // Setting the buffer drops the frames that were open before, and the head starts an empty
        // sequence timed in frames. The forge keeps a pointer to sequenceFrame while the sequence
        // is open, so it has to be a member and not a local.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    }
}
} // namespace lilvhost
