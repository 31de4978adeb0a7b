#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace OrlantRender
{
// The formats the renderer writes.
enum class OutputFormat
{
    wav,
    flac,
    vorbis,
    opus
};

// A format and its sample size: WAV holds 16- or 24-bit fixed point or 32-bit float, FLAC 16 or
// 24 bits; the lossy formats have none (0).
struct OutputSpec
{
    OutputFormat format = OutputFormat::wav;
    int bitsPerSample = 32;

    bool operator== (const OutputSpec& other) const noexcept { return format == other.format && bitsPerSample == other.bitsPerSample; }
};

// The names --format takes, "wav|flac|ogg|opus", and the format each names.
juce::String outputFormatNames();
std::optional<OutputFormat> outputFormatNamed (const juce::String& name);

// The format a file name asks for by its extension (.wav, .flac, .ogg, .opus...), if any.
std::optional<OutputFormat> outputFormatOfName (const juce::File& file);

// For a name whose extension belongs to a format that is read but not written (.aiff, .mp3...):
// that format's name; otherwise nothing.
juce::String unwritableFormatOfName (const juce::File& file);

juce::String nameOf (OutputFormat format);      // "Ogg Vorbis"
juce::String extensionOf (OutputFormat format); // ".ogg"
bool isLossy (OutputFormat format);

// The output settings for a format and the --bits asked for (0: the format's default, 32-bit
// float for WAV and 24 bits for FLAC), or why the format does not take those bits.
juce::Result makeOutputSpec (OutputFormat format, int requestedBits, OutputSpec& spec);

// Whether the format can be written at this sample rate, or why not.
juce::Result checkOutputRate (const OutputSpec& spec, double sampleRate);

// "32-bit float WAV", "16-bit FLAC", "Opus".
juce::String describe (const OutputSpec& spec);
} // namespace OrlantRender
