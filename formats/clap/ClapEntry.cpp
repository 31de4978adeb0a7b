// The library's entry point, its one plugin factory and the plugin's descriptor.

#include "formats/clap/ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
// The descriptor's texts come from the build (ORLANT_CLAP_*), the same values the other formats
// are made with.
const char* features[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
                         CLAP_PLUGIN_FEATURE_DISTORTION,
                         CLAP_PLUGIN_FEATURE_STEREO,
                         CLAP_PLUGIN_FEATURE_MONO,
                         nullptr };

const clap_plugin_descriptor_t descriptor { CLAP_VERSION_INIT,
                                            ORLANT_CLAP_ID,
                                            ORLANT_CLAP_NAME,
                                            ORLANT_CLAP_VENDOR,
                                            ORLANT_CLAP_URL,
                                            "",
                                            "",
                                            ORLANT_CLAP_VERSION,
                                            "Saturation and distortion in five characters",
                                            features };

// init and deinit are counted, so a host (or two hosts in one process) that calls them more than
// once, or out of turn, never leaves the library half set up. Nothing is made until a plugin is.
std::mutex entryLock;
int initCount = 0;

bool isInitialised()
{
    const std::lock_guard<std::mutex> lock (entryLock);
    return initCount > 0;
}

const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> uint32_t
    { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
    { return index == 0 ? &descriptor : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t*
    {
        if (! isInitialised() || host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0 || ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        // Ours until the host calls destroy, which deletes it.
        return (new ClapPlugin (descriptor, *host))->get();
    }
};

bool initEntry (const char*)
{
    const std::lock_guard<std::mutex> lock (entryLock);
    ++initCount;
    return true;
}

void deinitEntry()
{
    const std::lock_guard<std::mutex> lock (entryLock);
    initCount = std::max (0, initCount - 1);
}

const void* getFactory (const char* factoryId)
{
    return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 && isInitialised() ? &factory : nullptr;
}
} // namespace

extern "C"
{
    // Declared, and exported, by clap/entry.h.
    const clap_plugin_entry_t clap_entry { CLAP_VERSION_INIT, initEntry, deinitEntry, getFactory };
}
