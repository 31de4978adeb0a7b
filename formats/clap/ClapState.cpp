#include "formats/clap/ClapState.h"

#include "plugin/PluginState.h"

#include <algorithm>

namespace
{
// The header, the largest text the state reader accepts, and the closing zero.
constexpr int64_t largestState = 8 + PluginState::maxXmlBytes + 1;

bool readAll (const clap_istream_t& stream, juce::MemoryBlock& data)
{
    constexpr int64_t chunk = 4096;
    int64_t total = 0;

    for (;;)
    {
        // One byte past the largest state tells an oversized stream from one that fits.
        const auto wanted = std::min (chunk, largestState + 1 - total);

        if (wanted <= 0)
            return false;

        data.ensureSize (static_cast<size_t> (total + wanted));
        const auto got = stream.read (&stream, static_cast<char*> (data.getData()) + total, static_cast<uint64_t> (wanted));

        if (got == 0)
            break;

        if (got < 0 || got > wanted)
            return false;

        total += got;
    }

    data.setSize (static_cast<size_t> (total));
    return true;
}
} // namespace

bool ClapState::save (juce::AudioProcessor& processor, const clap_ostream_t* stream)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    const auto* bytes = static_cast<const char*> (state.getData());
    uint64_t written = 0;

    while (written < state.getSize())
    {
        const auto result = stream->write (stream, bytes + written, state.getSize() - written);

        // A stream that takes nothing would keep us here for ever: that is a failure too.
        if (result <= 0 || static_cast<uint64_t> (result) > state.getSize() - written)
            return false;

        written += static_cast<uint64_t> (result);
    }

    return state.getSize() > 0;
}

bool ClapState::load (juce::AudioProcessor& processor, const clap_istream_t* stream)
{
    juce::MemoryBlock data;

    if (stream == nullptr || stream->read == nullptr || ! readAll (*stream, data))
        return false;

    // The processor ignores what it cannot use without a word; the host is told, by the same
    // loader the processor uses.
    if (! PluginState::loadState (data.getData(), data.getSize(), processor))
        return false;

    processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
    return true;
}
