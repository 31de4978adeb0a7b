#pragma once

#include <juce_core/juce_core.h>

namespace OrlantRender
{
// libsndfile plays a WAV, RF64, W64 or AIFF file that was cut short (a broken download, a
// recorder that lost power) without a word: it decodes what is there. These headers state how
// much sound follows, so the renderer reads that promise itself, from the chunk headers alone,
// and refuses a file that holds less. An Ogg stream (Vorbis, Opus) states no length up front,
// and newer libsndfile plays one cut inside a page up to its last whole page; a finished stream
// ends with a whole page marked as its last, which is checked here too. This is all that is left
// of the renderer's own file reader; libsndfile decodes every sample.
//
// Returns what is wrong, as in "its header promises 2000 frames but the file holds 1500", or
// nothing when the promise holds or the file is no such container. bytesPerFrame is the size of
// one frame of the file's encoding, or 0 for encodings whose frames differ in size (the promise
// is then checked in bytes).
juce::String findShortfall (juce::InputStream& in, int bytesPerFrame);
} // namespace OrlantRender
