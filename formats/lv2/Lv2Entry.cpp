// The LV2 library's entry points: JUCE's plugin and interface descriptors, each wrapped by a thin
// layer of ours. The build renames JUCE's two exported functions (juce_lv2_descriptor,
// juce_lv2ui_descriptor); everything else is JUCE's own.
//
// The plugin layer reports parameter values to the host (ParameterReport); the interface layer
// hands JUCE's interface the JUCE instance behind ours and closes it on the message thread.

#include "formats/lv2/ParameterReport.h"
#include "plugin/PluginProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor& juceDescriptor()
{
    return *juce_lv2_descriptor (0);
}

const LV2UI_Descriptor& juceUiDescriptor()
{
    return *juce_lv2ui_descriptor (0);
}

// JUCE's wrapper puts its two atom ports right after the audio ports: the control input first,
// then the notify output.
struct Ports
{
    explicit Ports (const juce::AudioProcessor& processor)
        : control (static_cast<uint32_t> (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels())),
          notify (control + 1)
    {
    }

    const uint32_t control, notify;
};

struct Instance
{
    Instance (LV2_Handle handle, juce::AudioProcessor& processor, const LV2_URID_Map& map)
        : juceHandle (handle), ports (processor), report (processor, map, JucePlugin_LV2URI)
    {
    }

    const LV2_Handle juceHandle;
    const Ports ports;
    ParameterReport report;
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
};

Instance& from (LV2_Handle handle)
{
    return *static_cast<Instance*> (handle);
}

const LV2_URID_Map* findMap (const LV2_Feature* const* features)
{
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*feature)->data);

    return nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    // JUCE's instance makes its processor through the plugin factory, on this thread.
    VelmorSaturatorAudioProcessor::takeLastCreatedOnThisThread();
    const auto* map = findMap (features);
    const auto handle = juceDescriptor().instantiate (&juceDescriptor(), rate, bundle, features);
    auto* processor = VelmorSaturatorAudioProcessor::takeLastCreatedOnThisThread();

    if (handle == nullptr || map == nullptr || processor == nullptr)
    {
        if (handle != nullptr)
            juceDescriptor().cleanup (handle);

        return nullptr;
    }

    return new Instance (handle, *processor, *map);
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = from (handle);

    if (port == instance.ports.control)
        instance.control = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == instance.ports.notify)
        instance.notify = static_cast<LV2_Atom_Sequence*> (data);

    juceDescriptor().connect_port (instance.juceHandle, port, data);
}

void activate (LV2_Handle handle)
{
    juceDescriptor().activate (from (handle).juceHandle);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& instance = from (handle);

    // The host gives the port's capacity in its size field; JUCE's wrapper overwrites it.
    const auto capacity = instance.notify != nullptr ? instance.notify->atom.size : 0;
    instance.report.readHostMessages (instance.control);
    juceDescriptor().run (instance.juceHandle, frames);

    if (instance.notify != nullptr)
        instance.report.write (*instance.notify, capacity);
}

void deactivate (LV2_Handle handle)
{
    juceDescriptor().deactivate (from (handle).juceHandle);
}

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> instance (&from (handle));
    juceDescriptor().cleanup (instance->juceHandle);
}

const LV2_State_Interface& juceState()
{
    return *static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
}

LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    return juceState().save (from (handle).juceHandle, store, state, flags, features);
}

// A preset load is a restore too.
LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    auto& instance = from (handle);
    const auto status = juceState().restore (instance.juceHandle, retrieve, state, flags, features);
    instance.report.reportAll();
    return status;
}

// JUCE's other extension data (the description writer the build uses) takes no instance.
const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { save, restore };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;

    return juceDescriptor().extension_data (uri);
}

// JUCE's interface reaches its plugin through instance-access: it gets JUCE's instance, not ours.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    std::vector<LV2_Feature> translated;
    std::vector<const LV2_Feature*> pointers;

    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        auto copy = **feature;

        if (std::strcmp (copy.URI, LV2_INSTANCE_ACCESS_URI) == 0 && copy.data != nullptr)
            copy.data = from (copy.data).juceHandle;

        translated.push_back (copy);
    }

    for (const auto& feature : translated)
        pointers.push_back (&feature);

    pointers.push_back (nullptr);
    return juceUiDescriptor().instantiate (&juceUiDescriptor(), pluginUri, bundle, write, controller, widget, pointers.data());
}

// The host's UI thread is JUCE's message thread: JUCE makes the thread that opens the first
// interface and the one that idles it the message thread, and while an interface exists no other
// thread runs JUCE's messages. The thread that closes an interface is made the message thread
// too, so the editor, its timers and its components go where JUCE wants them to go.
void cleanupUi (LV2UI_Handle handle)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juceUiDescriptor().cleanup (handle);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor descriptor { JucePlugin_LV2URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
    return index == 0 ? &descriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const LV2UI_Descriptor descriptor = []
    {
        auto copy = juceUiDescriptor();
        copy.instantiate = instantiateUi;
        copy.cleanup = cleanupUi;
        return copy;
    }();

    return index == 0 ? &descriptor : nullptr;
}
