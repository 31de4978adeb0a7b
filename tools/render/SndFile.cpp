/*
 * Wraps libsndfile for the renderer: opens files, puts errors and formats into words, and copies
 * text tags between a file and a JUCE string list. Opens run one at a time under a shared lock,
 * and the handle that comes back closes itself through Closer. The format functions work only on
 * the bits of the format number and need no open file. Reading and writing tags share one table,
 * so a tag read from one file goes under the same kind in another.
 */
#include "tools/render/SndFile.h"
#include "base/Utf8.h"
#include "tools/render/Console.h"

#include <mutex>
#include <sndfile.h>

namespace OrlantRender
{
namespace
{
    // Held for the open and for reading its error, since libsndfile keeps the error of a failed
    // open in one place for the whole process.
    std::mutex openLock;

    struct TagName
    {
        int id;
        const char* name;
    };

    // A tag kind missing from this table is neither read nor written, so a new one needs just one
    // entry here.
    constexpr TagName tagNames[] {
        { SF_STR_TITLE, "title" },
        { SF_STR_ARTIST, "artist" },
        { SF_STR_ALBUM, "album" },
        { SF_STR_DATE, "date" },
        { SF_STR_COMMENT, "comment" },
        { SF_STR_GENRE, "genre" },
        { SF_STR_TRACKNUMBER, "tracknumber" },
        { SF_STR_COPYRIGHT, "copyright" },
        { SF_STR_LICENSE, "license" },
        { SF_STR_SOFTWARE, "software" },
    };

    // Asks libsndfile for its own name of a container or an encoding. sf_command gives 0 on
    // success; otherwise the number is shown in hex, so the result is never left blank for want of
    // a name.
    juce::String libraryName (int command, int format)
    {
        SF_FORMAT_INFO info {};
        info.format = format;

        if (sf_command (nullptr, command, &info, sizeof (info)) != 0 || info.name == nullptr)
            return "format 0x" + juce::String::toHexString (format);

        return info.name;
    }
} // namespace

// Closing also completes the header of a file being written, so such a file is finished only once
// its handle is gone. Do not call sf_close on an owned handle elsewhere.
void SndFile::Closer::operator() (sf_private_tag* handle) const noexcept
{
    sf_close (handle);
}

// For reading, libsndfile fills info; for writing, the caller must have set rate, channels and
// format in it. On failure the handle is null and the error fields are set.
SndFile::Opened SndFile::open (const juce::File& file, bool forWriting, SF_INFO& info)
{
    const std::lock_guard<std::mutex> lock (openLock);
    // Declared after the lock, so it ends before the lock is released.
    const QuietLibraries quiet;
    Opened opened;
    opened.handle.reset (sf_open (file.getFullPathName().toRawUTF8(), forWriting ? SFM_WRITE : SFM_READ, &info));

    if (opened.handle == nullptr)
    {
        // With no handle to ask, a null one gives the error of the last failed open. Another open
        // in between could replace it, so this must stay under the lock.
        opened.errorCode = sf_error (nullptr);
        opened.error = sf_strerror (nullptr);
    }

    return opened;
}

juce::String SndFile::errorText (sf_private_tag* handle)
{
    return juce::String (sf_strerror (handle)).trim();
}

juce::String SndFile::describe (int format)
{
    // The container and the encoding sit in separate bits of the format; both masks drop the byte
    // order.
    const auto major = format & SF_FORMAT_TYPEMASK;
    const auto sub = format & SF_FORMAT_SUBMASK;

    switch (major)
    {
        // FLAC goes on to the code below because its sample size is worth showing, as in "FLAC
        // (24-bit PCM)". Ogg and MPEG are named by their encoding alone.
        case SF_FORMAT_FLAC:
            break;
        case SF_FORMAT_OGG:
            return sub == SF_FORMAT_VORBIS ? "Ogg Vorbis" : (sub == SF_FORMAT_OPUS ? "Opus" : "Ogg " + libraryName (SFC_GET_FORMAT_INFO, sub));
        case SF_FORMAT_MPEG:
            return sub == SF_FORMAT_MPEG_LAYER_III ? "MP3" : (sub == SF_FORMAT_MPEG_LAYER_II ? "MP2" : "MP1");
        default:
            break;
    }

    juce::String container;

    switch (major)
    {
        case SF_FORMAT_WAV:
        // The extensible form of WAV is shown as plain WAV.
        case SF_FORMAT_WAVEX:
            container = "WAV";
            break;
        case SF_FORMAT_RF64:
            container = "RF64";
            break;
        case SF_FORMAT_W64:
            container = "W64";
            break;
        case SF_FORMAT_AIFF:
            container = "AIFF";
            break;
        case SF_FORMAT_CAF:
            container = "CAF";
            break;
        case SF_FORMAT_FLAC:
            container = "FLAC";
            break;
        default:
            container = libraryName (SFC_GET_FORMAT_INFO, major);
            break;
    }

    switch (sub)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return container + " (8-bit PCM)";
        case SF_FORMAT_PCM_16:
            return container + " (16-bit PCM)";
        case SF_FORMAT_PCM_24:
            return container + " (24-bit PCM)";
        case SF_FORMAT_PCM_32:
            return container + " (32-bit PCM)";
        case SF_FORMAT_FLOAT:
            return container + " (32-bit float)";
        case SF_FORMAT_DOUBLE:
            return container + " (64-bit float)";
        default:
            // Encodings without a case of their own still get a name, from the library.
            return container + " (" + libraryName (SFC_GET_FORMAT_INFO, sub) + ")";
    }
}

// Gives the size findShortfall expects: 24-bit stereo is 3 * 2 = 6 bytes. 0 means that frames have
// no fixed size, as for compressed streams and encodings not listed here.
int SndFile::bytesPerFrame (int format, int numChannels)
{
    // FLAC names the sample size it decodes to, not what a frame takes in the file.
    const auto major = format & SF_FORMAT_TYPEMASK;

    if (major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG)
        return 0;

    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return numChannels;
        case SF_FORMAT_PCM_16:
            return 2 * numChannels;
        case SF_FORMAT_PCM_24:
            return 3 * numChannels;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4 * numChannels;
        case SF_FORMAT_DOUBLE:
            return 8 * numChannels;
        default:
            return 0;
    }
}

// Looks at the encoding only, so the container does not matter. Encodings outside the list, u-law
// and A-law among them, count as not lossy.
bool SndFile::isLossy (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return true;
        default:
            return false;
    }
}

juce::StringPairArray SndFile::readTags (sf_private_tag* handle)
{
    juce::StringPairArray tags;

    // Absent, empty and non-UTF-8 tags are skipped, so a damaged tag does not stop the file from
    // being read.
    for (const auto& tag : tagNames)
        if (const auto* text = sf_get_string (handle, tag.id); text != nullptr && *text != 0 && Utf8::isValid (text))
            tags.set (tag.name, juce::String::fromUTF8 (text));

    return tags;
}

// Call it before the first audio is written, because some formats put their tags into a header
// that goes out ahead of the sound. A missing tag looks up as empty text and is skipped.
void SndFile::writeTags (sf_private_tag* handle, const juce::StringPairArray& tags)
{
    for (const auto& tag : tagNames)
        if (const auto text = tags[tag.name]; text.isNotEmpty())
            sf_set_string (handle, tag.id, text.toRawUTF8());
}
} // namespace OrlantRender
