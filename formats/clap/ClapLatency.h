#pragma once

#include "formats/clap/ClapHostAccess.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The processor's latency as the host's latency extension sees it. The processor learns its
// latency when it is prepared, that is on activate, and the host is told then if the figure
// differs from the one it last had. Should it change while the plugin is active, the host is asked
// to restart the plugin, and the next activate tells it the new figure.
class ClapLatency : private juce::AudioProcessorListener
{
public:
    ClapLatency (juce::AudioProcessor& processorToWatch, const ClapHostAccess& hostToTell);
    ~ClapLatency() override;

    uint32_t get() const noexcept;

    // After the processor was prepared, on the main thread.
    void activated() noexcept;
    void deactivated() noexcept;

private:
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    juce::AudioProcessor& processor;
    const ClapHostAccess& host;
    std::atomic<bool> active { false };
    int toldHost = 0;

    JUCE_DECLARE_NON_COPYABLE (ClapLatency)
};
