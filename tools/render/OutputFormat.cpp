/*
 * Answers questions about the four writable formats by searching one table that ties each to its
 * option word, display name, extensions and default sample size. Lookups from text give an empty
 * optional when nothing matches, while lookups by enum value count on a row being there. A format
 * and the bits asked for become an OutputSpec in makeOutputSpec; checkOutputRate then tests that
 * spec against a sample rate, a separate step because the rate comes from the audio and not from
 * the options.
 */
#include "tools/render/OutputFormat.h"

namespace OrlantRender
{
namespace
{
    struct Entry
    {
        OutputFormat format;
        const char* option;
        const char* name;
        const char* extensions; // the first is the one written
        bool lossy;
        int defaultBits;
    };

    // Every OutputFormat value needs a row. The extensions are split at spaces and keep their dot
    // and lower case, because they are compared with a lower-cased file extension. The lossy rows
    // carry 0 bits, which makeOutputSpec passes on as "no sample size".
    constexpr Entry entries[] {
        { OutputFormat::wav, "wav", "WAV", ".wav .wave", false, 32 },
        { OutputFormat::flac, "flac", "FLAC", ".flac", false, 24 },
        { OutputFormat::vorbis, "ogg", "Ogg Vorbis", ".ogg .oga", true, 0 },
        { OutputFormat::opus, "opus", "Opus", ".opus", true, 0 },
    };

    // Read, but not written: an output so named would hold another format than its name says.
    constexpr std::pair<const char*, const char*> readOnly[] {
        { ".aif", "AIFF" }, { ".aiff", "AIFF" }, { ".aifc", "AIFF" }, { ".caf", "CAF" }, { ".w64", "W64" }, { ".rf64", "RF64" }, { ".mp3", "MP3" }, { ".mp2", "MP2" }
    };

    // Opus codes at these rates only; Vorbis's encoder stops a little above 192 kHz.
    constexpr int opusRates[] { 8000, 12000, 16000, 24000, 48000 };
    constexpr double maxVorbisRate = 192000.0;

    const Entry& entryFor (OutputFormat format)
    {
        for (const auto& entry : entries)
            if (entry.format == format)
                return entry;

        // Reached only by a value without a row; where assertions are off, the WAV row stands in
        // for it.
        jassertfalse;
        return entries[0];
    }
} // namespace

juce::String outputFormatNames()
{
    juce::StringArray names;

    for (const auto& entry : entries)
        names.add (entry.option);

    return names.joinIntoString ("|");
}

std::optional<OutputFormat> outputFormatNamed (const juce::String& name)
{
    for (const auto& entry : entries)
        if (name.trim().equalsIgnoreCase (entry.option))
            return entry.format;

    // A second word for the "ogg" row, accepted here but not listed by outputFormatNames.
    if (name.trim().equalsIgnoreCase ("vorbis"))
        return OutputFormat::vorbis;

    return std::nullopt;
}

std::optional<OutputFormat> outputFormatOfName (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension.isNotEmpty())
        for (const auto& entry : entries)
            if (juce::StringArray::fromTokens (entry.extensions, " ", "").contains (extension))
                return entry.format;

    return std::nullopt;
}

juce::String unwritableFormatOfName (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    for (const auto& [suffix, name] : readOnly)
        if (extension == suffix)
            return name;

    return {};
}

juce::String nameOf (OutputFormat format)
{
    return entryFor (format).name;
}

juce::String extensionOf (OutputFormat format)
{
    // ".wav .wave" gives ".wav"; a list without a space, such as ".flac", comes back whole.
    return juce::String (entryFor (format).extensions).upToFirstOccurrenceOf (" ", false, false);
}

bool isLossy (OutputFormat format)
{
    return entryFor (format).lossy;
}

juce::Result makeOutputSpec (OutputFormat format, int requestedBits, OutputSpec& spec)
{
    const auto& entry = entryFor (format);
    spec.format = format;
    // The spec is filled in before the checks below, so after a failure it holds a combination
    // that must not be used. FLAC with 0 requested becomes 24 bits.
    spec.bitsPerSample = requestedBits == 0 ? entry.defaultBits : requestedBits;

    if (entry.lossy && requestedBits != 0)
        return juce::Result::fail ("--bits does not apply to " + juce::String (entry.name) + " output, which is lossy");

    if (format == OutputFormat::flac && requestedBits == 32)
        return juce::Result::fail ("FLAC output holds 16 or 24 bits, not 32 (--bits 16 or 24)");

    return juce::Result::ok();
}

juce::Result checkOutputRate (const OutputSpec& spec, double sampleRate)
{
    const auto rate = juce::String (juce::roundToInt (sampleRate));

    // The rate must equal one of the listed rates exactly: 48000 passes, 44100 fails.
    if (spec.format == OutputFormat::opus && std::find (std::begin (opusRates), std::end (opusRates), sampleRate) == std::end (opusRates))
        return juce::Result::fail ("Opus output needs a sample rate of 8000, 12000, 16000, 24000 or 48000 Hz, not " + rate + " Hz (write FLAC or Ogg Vorbis instead)");

    if (spec.format == OutputFormat::vorbis && sampleRate > maxVorbisRate)
        return juce::Result::fail ("Ogg Vorbis output takes rates up to 192000 Hz, not " + rate + " Hz (write FLAC instead)");

    return juce::Result::ok();
}

juce::String describe (const OutputSpec& spec)
{
    const juce::String name = entryFor (spec.format).name;

    if (isLossy (spec.format))
        return name;

    return juce::String (spec.bitsPerSample) + "-bit " + (spec.format == OutputFormat::wav && spec.bitsPerSample == 32 ? "float " : "") + name;
}
} // namespace OrlantRender
