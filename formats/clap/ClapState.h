#pragma once

#include <clap/stream.h>
#include <juce_audio_processors/juce_audio_processors.h>

// The plugin state through CLAP's streams: the very bytes of getStateInformation, so a state
// moves between the CLAP, the VST3, the LV2, the application and the renderer. Streams are read
// and written in a loop until done, since a host may move fewer bytes per call than asked.
namespace ClapState
{
// Whether the whole state went into the stream.
bool save (juce::AudioProcessor& processor, const clap_ostream_t* stream);

// Whether the processor took the stream's state. A stream error, a stream longer than any state
// the processor would read, or bytes it refuses all leave every parameter as it was.
bool load (juce::AudioProcessor& processor, const clap_istream_t* stream);
} // namespace ClapState
