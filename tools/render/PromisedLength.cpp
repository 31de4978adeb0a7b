#include "tools/render/PromisedLength.h"

namespace OrlantRender
{
namespace
{
    // Where the sound data starts and what the header promises about it.
    struct Promise
    {
        juce::int64 dataStart = -1;
        juce::int64 dataBytes = -1;
        juce::int64 frames = -1; // AIFF states its frames; the others follow from the bytes
    };

    bool isTag (const char* bytes, const char* tag)
    {
        return std::memcmp (bytes, tag, 4) == 0;
    }

    // How a container lays out its chunks: a header with a four-byte name first and a size at
    // sizeOffset; the next chunk starts on a multiple of `alignment`.
    struct ChunkLayout
    {
        int headerBytes;
        int sizeOffset;
        int sizeBytes;
        bool bigEndian;
        bool sizeCountsHeader;
        int alignment;
    };

    constexpr ChunkLayout riffChunks { 8, 4, 4, false, false, 2 };    // RIFF and RF64 WAVE
    constexpr ChunkLayout formChunks { 8, 4, 4, true, false, 2 };     // AIFF and AIFC
    constexpr ChunkLayout wave64Chunks { 24, 16, 8, false, true, 8 }; // W64, named by GUIDs

    // Calls visit (header, position, bodyBytes) for each chunk from `position` on, with the
    // stream just after the header, until visit returns true or the chunks end.
    template <typename Visit>
    void forEachChunk (juce::InputStream& in, juce::int64 position, const ChunkLayout& layout, Visit&& visit)
    {
        char header[24];

        while (position + layout.headerBytes <= in.getTotalLength() && in.setPosition (position) && in.read (header, layout.headerBytes) == layout.headerBytes)
        {
            juce::uint64 size = 0;

            for (int i = 0; i < layout.sizeBytes; ++i)
            {
                const auto byte = static_cast<juce::uint8> (header[layout.sizeOffset + (layout.bigEndian ? i : layout.sizeBytes - 1 - i)]);
                size = (size << 8) | byte;
            }

            const auto body = static_cast<juce::int64> (size) - (layout.sizeCountsHeader ? layout.headerBytes : 0);

            // A chunk that runs past the end of the file is the last one.
            if (visit (header, position, body) || body < 0 || body > in.getTotalLength())
                return;

            position += layout.headerBytes + body;
            position += (layout.alignment - position % layout.alignment) % layout.alignment;
        }
    }

    // WAVE: the data chunk's size; RF64 keeps it in its "ds64" chunk.
    Promise walkWav (juce::InputStream& in, bool rf64)
    {
        Promise promise;
        juce::int64 rf64DataBytes = 0;
        auto haveDs64 = false;

        forEachChunk (in, 12, riffChunks, [&] (const char* header, juce::int64 position, juce::int64 body)
                      {
                          if (rf64 && isTag (header, "ds64") && body >= 16)
                          {
                              in.skipNextBytes (8); // the RIFF size
                              rf64DataBytes = in.readInt64();
                              haveDs64 = true;
                              return false;
                          }

                          if (! isTag (header, "data"))
                              return false;

                          const auto sizeInDs64 = rf64 && body == 0xffffffff;

                          // Without a "ds64" chunk libsndfile finds nothing to read.
                          if (sizeInDs64 && ! haveDs64)
                              return true;

                          promise.dataStart = position + 8;
                          promise.dataBytes = sizeInDs64 ? rf64DataBytes : body;
                          return true; });

        return promise;
    }

    // Sony Wave64: the data chunk's size, which counts its own header.
    Promise walkW64 (juce::InputStream& in)
    {
        Promise promise;

        forEachChunk (in, 40, wave64Chunks, [&] (const char* header, juce::int64 position, juce::int64 body)
                      {
                          if (! isTag (header, "data"))
                              return false;

                          promise.dataStart = position + 24;
                          promise.dataBytes = body;
                          return true; });

        return promise;
    }

    // FORM AIFF or AIFC: "COMM" states the frames, "SSND" holds them after an offset.
    Promise walkAiff (juce::InputStream& in)
    {
        Promise promise;

        forEachChunk (in, 12, formChunks, [&] (const char* header, juce::int64 position, juce::int64 body)
                      {
                          if (isTag (header, "COMM") && promise.frames < 0 && body >= 18)
                          {
                              in.skipNextBytes (2);
                              promise.frames = static_cast<juce::uint32> (in.readIntBigEndian());
                          }
                          else if (isTag (header, "SSND") && promise.dataStart < 0 && body >= 8)
                          {
                              const auto offset = static_cast<juce::int64> (static_cast<juce::uint32> (in.readIntBigEndian()));
                              promise.dataStart = position + 16 + offset;
                              promise.dataBytes = juce::jmax (juce::int64 { 0 }, body - 8 - offset);
                          }

                          return promise.frames >= 0 && promise.dataStart >= 0; });

        // A file without sound data holds none of the frames it states.
        if (promise.frames > 0 && promise.dataStart < 0)
        {
            promise.dataStart = in.getTotalLength();
            promise.dataBytes = 0;
        }

        return promise;
    }

    // Ogg: a stream that was finished ends with a whole page marked as its last (flag 4). Pages
    // hold at most 27 + 255 + 255 * 255 bytes, so the last one lies in the file's final 64 kB.
    juce::String checkOggEnd (juce::InputStream& in)
    {
        constexpr juce::int64 largestPage = 27 + 255 + 255 * 255;
        const auto total = in.getTotalLength();
        const auto tailStart = juce::jmax (juce::int64 { 0 }, total - largestPage);
        juce::MemoryBlock tail;

        if (! in.setPosition (tailStart) || in.readIntoMemoryBlock (tail, total - tailStart) != static_cast<size_t> (total - tailStart))
            return "its end cannot be read";

        const auto* bytes = static_cast<const juce::uint8*> (tail.getData());
        const auto size = tail.getSize();

        // The page that ends exactly where the file ends, found from the back.
        for (auto page = static_cast<juce::int64> (size) - 27; page >= 0; --page)
        {
            if (std::memcmp (bytes + page, "OggS", 4) != 0 || bytes[page + 4] != 0)
                continue;

            const auto segments = static_cast<size_t> (bytes[page + 26]);
            auto end = static_cast<size_t> (page) + 27 + segments;

            if (end > size)
                continue;

            for (size_t i = 0; i < segments; ++i)
                end += bytes[static_cast<size_t> (page) + 27 + i];

            if (end == size)
                return (bytes[page + 5] & 4) != 0 ? juce::String() : "its end is missing (its last page does not close the stream)";
        }

        return "its end is missing (the file stops inside a page)";
    }

    Promise readPromise (juce::InputStream& in)
    {
        char head[16];

        if (! in.setPosition (0) || in.read (head, 16) != 16)
            return {};

        if ((isTag (head, "RIFF") || isTag (head, "RF64")) && isTag (head + 8, "WAVE"))
            return walkWav (in, isTag (head, "RF64"));

        if (isTag (head, "FORM") && (isTag (head + 8, "AIFF") || isTag (head + 8, "AIFC")))
            return walkAiff (in);

        if (isTag (head, "riff") && head[4] == '\x2e' && head[5] == '\x91' && head[6] == '\xcf' && head[7] == '\x11')
            return walkW64 (in);

        return {};
    }
} // namespace

juce::String findShortfall (juce::InputStream& in, int bytesPerFrame)
{
    char head[4] = {};

    if (in.setPosition (0) && in.read (head, 4) == 4 && isTag (head, "OggS"))
        return checkOggEnd (in);

    const auto promise = readPromise (in);

    if (promise.dataStart < 0)
        return {};

    if (promise.dataBytes < 0)
        return "its data size is negative";

    // The sound data present: what the chunk holds, up to where the file ends.
    const auto present = juce::jmin (promise.dataBytes, juce::jmax (juce::int64 { 0 }, in.getTotalLength() - promise.dataStart));

    if (bytesPerFrame > 0)
    {
        const auto promisedFrames = promise.frames >= 0 ? promise.frames : promise.dataBytes / bytesPerFrame;
        const auto presentFrames = present / bytesPerFrame;

        if (promisedFrames > presentFrames)
            return "its header promises " + juce::String (promisedFrames) + " frames but the file holds " + juce::String (presentFrames);
    }
    else if (promise.dataBytes > present)
    {
        return "its header promises " + juce::String (promise.dataBytes) + " bytes of sound but the file holds " + juce::String (present);
    }

    return {};
}
} // namespace OrlantRender
