#pragma once

#include <juce_core/juce_core.h>

#include <memory>

struct sf_private_tag; // libsndfile's SNDFILE
struct SF_INFO;

namespace OrlantRender
{
// The few things the renderer needs from libsndfile, which reads and writes every audio file.
namespace SndFile
{
    struct Closer
    {
        void operator() (sf_private_tag* handle) const noexcept;
    };

    using Handle = std::unique_ptr<sf_private_tag, Closer>;

    struct Opened
    {
        Handle handle;
        int errorCode = 0;  // libsndfile's SF_ERR_... when the open failed
        juce::String error; // its text
    };

    // Opens a file for reading (info is filled in) or writing (info says what to write).
    // libsndfile keeps the reason for a failed open in one global, so opens take turns; and the
    // MP3 decoder's notes on stderr are kept quiet.
    Opened open (const juce::File& file, bool forWriting, SF_INFO& info);

    // libsndfile's text for the handle's last error, or for the last failed open.
    juce::String errorText (sf_private_tag* handle);

    // A readable name of a libsndfile format, "FLAC", "Ogg Vorbis", "WAV (24-bit PCM)"...
    juce::String describe (int format);

    // Bytes one frame takes where every frame takes the same (PCM, float, A-law, u-law), else 0.
    int bytesPerFrame (int format, int numChannels);

    // Encodings that drop what the ear misses.
    bool isLossy (int format);

    // The tags libsndfile carries, by a short lower-case name ("title", "artist"...).
    juce::StringPairArray readTags (sf_private_tag* handle);
    void writeTags (sf_private_tag* handle, const juce::StringPairArray& tags);
} // namespace SndFile
} // namespace OrlantRender
