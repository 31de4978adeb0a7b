/*
 * Listens to the processor for as long as it lives and compares its latency with toldHost, the
 * figure the host last heard.
 */
#include "formats/clap/ClapLatency.h"

ClapLatency::ClapLatency (juce::AudioProcessor& processorToWatch, const ClapHostAccess& hostToTell)
    : processor (processorToWatch), host (hostToTell)
{
    processor.addListener (this);
}

ClapLatency::~ClapLatency()
{
    processor.removeListener (this);
}

uint32_t ClapLatency::get() const noexcept
{
    // A negative latency becomes 0; the cast alone would turn it into a huge unsigned number.
    return static_cast<uint32_t> (juce::jmax (0, processor.getLatencySamples()));
}

void ClapLatency::activated() noexcept
{
    const auto latency = processor.getLatencySamples();

    // Still inside activate: the plugin is not active yet, when CLAP lets the figure change.
    if (latency != toldHost)
    {
        toldHost = latency;
        host.latencyChanged();
    }

    // Set after toldHost, so a listener call that finds active true compares with the new figure.
    active.store (true);
}

void ClapLatency::deactivated() noexcept
{
    active.store (false);
}

void ClapLatency::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged && active.load() && processor.getLatencySamples() != toldHost)
        host.requestRestart();
}
