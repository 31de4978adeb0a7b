#pragma once

#include "formats/clap/ClapHostAccess.h"

#include <clap/plugin.h>

#include <atomic>
#include <memory>

// One ORLANT instance as a CLAP plugin. It holds the processor the other formats hold, created
// by the plugin factory function, and drives it only through juce::AudioProcessor, as a host
// would; each CLAP concern lives in a class of its own (parameters, editor changes, latency,
// state, audio ports, GUI, message loop) and this class ties them to clap_plugin_t.
//
// The processor is made on init (on the main thread, where JUCE starts) and prepared on activate
// at the host's rate and largest block, released on deactivate. process splits the block at the
// times of the host's parameter events and hands each stretch to processBlock in place.
class ClapPlugin
{
public:
    ClapPlugin (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host);
    ~ClapPlugin();

    const clap_plugin_t* get() const noexcept { return &plugin; }

    // The engine is prepared for no more than this many frames; longer host blocks are
    // processed in pieces, so a host's largest block never decides how much memory is taken.
    static constexpr uint32_t largestPreparedBlock = 8192;

    struct Core;
    struct Parts;
    static ClapPlugin& from (const clap_plugin_t* plugin) noexcept { return *static_cast<ClapPlugin*> (plugin->plugin_data); }
    Core* core() const noexcept;
    const ClapHostAccess& host() const noexcept { return hostAccess; }
    bool isActive() const noexcept { return active; }
    void onTimer (clap_id id);

private:
    bool init();
    void destroy();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing() noexcept;
    void stopProcessing() noexcept;
    void reset() noexcept;
    clap_process_status process (const clap_process_t& process) noexcept;

    static const void* getExtension (const char* id) noexcept;

    clap_plugin_t plugin {};
    ClapHostAccess hostAccess;
    std::unique_ptr<Parts> parts;
    std::atomic<bool> active { false }; // written on the main thread, read by the audio thread too

    friend struct ClapPluginCallbacks;
};
