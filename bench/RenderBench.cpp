// orlant-render's batch mode on this machine: N files of S seconds at 48 kHz stereo rendered with
// -j 1 and with -j 2, taking turns, each round timed on the wall clock; and what decoding the same
// audio costs from FLAC beside float WAV. Everything is measured in this one run and printed as
// ratios as well, since the machine may be busy with other work.
//
//     orlant-render-bench [--files 8] [--seconds 30] [--rounds 3]

#include "plugin/PluginProcessor.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/AudioInput.h"
#include "tools/render/BatchRenderer.h"

#include <cstdio>

namespace
{
using namespace OrlantRender;

constexpr double sampleRate = 48000.0;
// Used only for writing the test files; decoding reads in blocks of 512 frames of its own.
constexpr int blockFrames = 4096;

struct Settings
{
    int files = 8;
    double seconds = 30.0;
    int rounds = 3;
};

// Reads strict name and value pairs into settings, leaving the defaults for options that are not
// given. False means the caller should print the usage and stop.
bool parse (int argc, char** argv, Settings& settings)
{
    // Stops before a name that has no value, so the argc check at the end has to catch it: with
    // argc 4 one pair is read, then the even count is refused.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String name (argv[i]);
        const juce::String value (argv[i + 1]);

        if (name == "--files")
            settings.files = value.getIntValue();
        else if (name == "--seconds")
            settings.seconds = value.getDoubleValue();
        else if (name == "--rounds")
            settings.rounds = value.getIntValue();
        else
            return false;
    }

    // Text that is not a number converts to 0, so the positive checks refuse it along with zero
    // and negative values.
    return argc % 2 == 1 && settings.files > 0 && settings.seconds > 0.0 && settings.rounds > 0;
}

// A mix like a stem's: two detuned saws and some noise, different in every file.
bool writeStem (const juce::File& file, const OutputSpec& spec, int index, double seconds)
{
    AudioFileWriter writer;

    if (writer.open (file, sampleRate, 2, spec).failed())
        return false;

    // The seed depends on the index alone, so the WAV and the FLAC of one index are made from the
    // same signal, which keeps the decoding comparison like for like.
    juce::Random random (index + 1);
    juce::AudioBuffer<float> block (2, blockFrames);
    const auto total = static_cast<juce::int64> (seconds * sampleRate);
    // Cycles per frame: file 0 runs at 55 Hz, file 7 at 104 Hz.
    const auto step = (55.0 + 7.0 * index) / sampleRate;
    auto phase = 0.0;

    for (juce::int64 start = 0; start < total; start += blockFrames)
    {
        // The last block may be short: 30 s is 1440000 frames, which is 351 full blocks and one of
        // 2304.
        const auto frames = static_cast<int> (juce::jmin (static_cast<juce::int64> (blockFrames), total - start));

        for (int i = 0; i < frames; ++i)
        {
            // The phase is left to grow rather than wrapped at 1. The second saw takes its own
            // fraction of phase * 1.01, and a wrap here would make it jump once per cycle of the
            // first.
            phase += step;
            const auto saw = static_cast<float> (2.0 * (phase - std::floor (phase)) - 1.0);
            const auto detuned = static_cast<float> (2.0 * (phase * 1.01 - std::floor (phase * 1.01)) - 1.0);
            // Peaks stay within 0.35: 0.3 from the saw and 0.05 from the noise.
            block.setSample (0, i, 0.3f * saw + 0.1f * (random.nextFloat() - 0.5f));
            block.setSample (1, i, 0.3f * detuned + 0.1f * (random.nextFloat() - 0.5f));
        }

        if (! writer.write (block, frames))
            return false;
    }

    return writer.commit().wasOk();
}

// Seconds on the wall clock to render every input into the folder on `threads` threads.
double timeBatch (const juce::Array<juce::File>& inputs, const juce::File& folder, int threads)
{
    // Clears the previous round's results, so each round starts from an absent folder. This and
    // the setup below stay outside the timed span.
    folder.deleteRecursively();
    Options options;
    options.inputs = inputs;
    options.outputFolder = folder;
    options.settings = { { "saturation", 0.6f }, { "saturationMode", 3.0f }, { "mix", 0.8f } };

    BatchRenderer batch (options, []
                         { return std::make_unique<VelmorSaturatorAudioProcessor>(); });
    batch.makeOutputFolder();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    batch.run (threads);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    // A failed file is only reported; the time is still returned and enters the median.
    if (batch.countRendered() != inputs.size())
        std::printf ("orlant-render-bench: %d of %d files failed\n", inputs.size() - batch.countRendered(), inputs.size());

    return seconds;
}

// Seconds to decode every input, block by block, as the renderer reads them.
double timeDecoding (const juce::Array<juce::File>& inputs)
{
    juce::AudioBuffer<float> buffer (2, 512);
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (const auto& file : inputs)
    {
        // A new input per file, so opening it counts towards the decoding time. A failure to open
        // or read ends the whole measurement with 0.
        AudioInput input;

        if (input.open (file).failed())
            return 0.0;

        for (juce::int64 position = 0; position < input.getNumFrames(); position += buffer.getNumSamples())
        {
            const auto frames = static_cast<int> (juce::jmin (static_cast<juce::int64> (buffer.getNumSamples()), input.getNumFrames() - position));

            if (input.read (buffer, position, frames).failed())
                return 0.0;
        }
    }

    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

// Takes a copy to sort, leaving the caller's rounds in order. An even count gives the upper of the
// two middle values: 4 rounds give the third smallest. The list must not be empty, which parse
// ensures by requiring at least one round.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Settings settings;

    if (! parse (argc, argv, settings))
    {
        std::printf ("usage: orlant-render-bench [--files N] [--seconds S] [--rounds R]\n");
        return 2;
    }

    // Supplies an unused temporary path, which is then made a directory for the inputs and both
    // output folders. It is removed recursively on the way out, since it is not empty.
    const juce::TemporaryFile holder;
    const auto folder = holder.getFile();
    folder.createDirectory();
    juce::Array<juce::File> wavs, flacs;

    for (int i = 0; i < settings.files; ++i)
    {
        wavs.add (folder.getChildFile ("stem" + juce::String (i + 1) + ".wav"));
        flacs.add (folder.getChildFile ("stem" + juce::String (i + 1) + ".flac"));

        if (! writeStem (wavs.getLast(), { OutputFormat::wav, 32 }, i, settings.seconds) || ! writeStem (flacs.getLast(), { OutputFormat::flac, 24 }, i, settings.seconds))
        {
            std::printf ("orlant-render-bench: cannot write the inputs in %s\n", folder.getFullPathName().toRawUTF8());
            folder.deleteRecursively();
            return 1;
        }
    }

    const auto audioSeconds = settings.files * settings.seconds;
    std::printf ("%d files of %.0f s at 48 kHz stereo (%.0f s of audio), %d rounds, %d cores\n\n",
                 settings.files,
                 settings.seconds,
                 audioSeconds,
                 settings.rounds,
                 juce::SystemStats::getNumCpus());

    std::vector<double> one, two, wavDecode, flacDecode;

    for (int round = 0; round < settings.rounds; ++round)
    {
        one.push_back (timeBatch (wavs, folder.getChildFile ("j1"), 1));
        two.push_back (timeBatch (wavs, folder.getChildFile ("j2"), 2));
        wavDecode.push_back (timeDecoding (wavs));
        flacDecode.push_back (timeDecoding (flacs));
    }

    const auto j1 = median (one), j2 = median (two);
    const auto wav = median (wavDecode), flac = median (flacDecode);
    // Total frames are those of all files together: the defaults give 240 s or 11520000 frames, so
    // 1.152 s on the clock is 100 ns per frame and 208 times real time.
    const auto nsPerFrame = [&] (double seconds)
    { return seconds * 1.0e9 / (audioSeconds * sampleRate); };

    std::printf ("%-34s %10s %12s %14s\n", "median of the rounds", "wall s", "ns/frame", "x real time");
    std::printf ("%-34s %10.3f %12.1f %14.0f\n", "batch, float WAV in, -j 1", j1, nsPerFrame (j1), audioSeconds / j1);
    std::printf ("%-34s %10.3f %12.1f %14.0f\n", "batch, float WAV in, -j 2", j2, nsPerFrame (j2), audioSeconds / j2);
    std::printf ("%-34s %10.3f %12.1f %14.0f\n", "decoding float WAV", wav, nsPerFrame (wav), audioSeconds / wav);
    std::printf ("%-34s %10.3f %12.1f %14.0f\n", "decoding 24-bit FLAC", flac, nsPerFrame (flac), audioSeconds / flac);
    // Above 1 means two threads were faster: 6 s against 4 s prints 1.50x.
    std::printf ("\nspeed-up of -j 2 over -j 1: %.2fx\n", j1 / j2);
    std::printf ("FLAC decoding / WAV decoding: %.2fx; FLAC decoding / one-thread render: %.2f\n", flac / wav, flac / j1);

    folder.deleteRecursively();
    return 0;
}
