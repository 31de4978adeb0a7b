// ORLANT's LV2 against a peer saturator, both run by our lilv host as a host runs them: 48 kHz
// stereo, blocks of 512, every control input at its default, the same white noise (-6 dBFS peak)
// into both. The two take turns round after round, so both meet the same state of a busy machine.
// A round's time is that of its median block; the table gives each plugin's median, minimum and
// maximum over the rounds in nanoseconds per stereo frame, the real-time factor, and the ratio of
// the two plugins' times, round by round.
//
//   orlant-lv2-bench [--rounds N] [--seconds S] [--warmup S] [--block N] [--rate HZ]
//                    [--peer URI] [--lv2-path PATH]
//
// Plugins are looked up on PATH (default: the build's LV2 folder, then /usr/lib/lv2). The program
// fails when either output is silent or not finite, so the times are of real work.

#include "tools/hosts/LilvHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr const char* defaultPeer = "http://calf.sourceforge.net/plugins/Saturator";
constexpr size_t numChannels = 2;

struct Settings
{
    int rounds = 20;
    double seconds = 1.0;
    double warmup = 1.0;
    int block = 512;
    double rate = 48000.0;
    std::string peer = defaultPeer;
    std::string lv2Path = std::string (ORLANT_LV2_FOLDER) + ":/usr/lib/lv2";
};

int fail (const std::string& message)
{
    std::fprintf (stderr, "orlant-lv2-bench: %s\n", message.c_str());
    return 1;
}

bool parseNumber (const char* textValue, double low, double high, double& result)
{
    char* end = nullptr;
    const auto value = std::strtod (textValue, &end);

    if (end == textValue || *end != '\0' || ! (value >= low && value <= high))
        return false;

    result = value;
    return true;
}

bool parseCount (const char* textValue, int low, int high, int& result)
{
    double value = 0.0;

    if (! parseNumber (textValue, low, high, value) || value != std::floor (value))
        return false;

    result = static_cast<int> (value);
    return true;
}

// The settings from the command line, or a one-line reason to refuse them.
bool parseArguments (int argc, char** argv, Settings& settings, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];

        if (i + 1 >= argc)
        {
            error = "missing value after " + option;
            return false;
        }

        const char* value = argv[++i];
        auto valid = true;

        if (option == "--rounds")
            valid = parseCount (value, 1, 10000, settings.rounds);
        else if (option == "--seconds")
            valid = parseNumber (value, 0.001, 600, settings.seconds);
        else if (option == "--warmup")
            valid = parseNumber (value, 0, 600, settings.warmup);
        else if (option == "--block")
            valid = parseCount (value, 1, 8192, settings.block);
        else if (option == "--rate")
            valid = parseNumber (value, 8000, 768000, settings.rate);
        else if (option == "--peer")
            settings.peer = value;
        else if (option == "--lv2-path")
            settings.lv2Path = value;
        else
        {
            error = "unknown option " + option;
            return false;
        }

        if (! valid)
        {
            error = "bad value for " + option + ": " + value;
            return false;
        }
    }

    return true;
}

// A plugin under test, with what the rounds measured and what its output looked like.
struct Contender
{
    std::string label;
    std::unique_ptr<lilvhost::Instance> instance;
    size_t position = 0;            // in the noise, in frames
    std::vector<double> blockTimes; // of the current round, in ns
    std::vector<double> nsPerFrame; // one per round
    double totalNanoseconds = 0.0, totalFrames = 0.0;
    double sumOfSquares = 0.0, peak = 0.0;
    size_t samples = 0, nonFinite = 0;
};

// Independent noise per channel, channel after channel, looped by the rounds.
struct Noise
{
    explicit Noise (size_t numFrames)
        : frames (numFrames), samples (numChannels * numFrames)
    {
        std::minstd_rand random (7);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);

        for (auto& sample : samples)
            sample = uniform (random);
    }

    const float* channel (size_t c, size_t position) const { return samples.data() + c * frames + position; }

    size_t frames;
    std::vector<float> samples;
};

std::string binaryOf (const LilvPlugin* plugin)
{
    char* path = lilv_file_uri_parse (lilvhost::text (lilv_plugin_get_library_uri (plugin)).c_str(), nullptr);
    std::string result = path != nullptr ? path : "";
    lilv_free (path);
    return result;
}

bool load (Contender& contender, const lilvhost::World& world, const std::string& uri, const Settings& settings, std::string& error)
{
    const auto* plugin = world.findPlugin (uri);

    if (plugin == nullptr)
    {
        error = "no plugin " + uri + " on " + settings.lv2Path;
        return false;
    }

    lilvhost::Node name (lilv_plugin_get_name (plugin));
    contender.label = lilvhost::text (name);
    contender.instance = lilvhost::Instance::create (world, plugin, settings.rate, static_cast<uint32_t> (settings.block), error);

    if (contender.instance == nullptr)
    {
        error = contender.label + ": " + error;
        return false;
    }

    const auto& instance = *contender.instance;

    if (instance.numAudioInputs() != numChannels || instance.numAudioOutputs() != numChannels)
    {
        error = contender.label + " has " + std::to_string (instance.numAudioInputs()) + " audio inputs and " + std::to_string (instance.numAudioOutputs()) + " outputs; the benchmark runs stereo";
        return false;
    }

    std::printf ("%-16s %s\n%-16s %s\n", contender.label.c_str(), uri.c_str(), "", binaryOf (plugin).c_str());
    return true;
}

// Feeds the next block of noise and runs the plugin; returns the nanoseconds of the run alone.
double runBlock (Contender& contender, const Noise& noise, uint32_t block)
{
    auto& instance = *contender.instance;

    for (size_t c = 0; c < numChannels; ++c)
        std::copy_n (noise.channel (c, contender.position), block, instance.audioInput (c));

    contender.position = (contender.position + block) % noise.frames;

    const auto start = std::chrono::steady_clock::now();
    instance.run (block);
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano> (stop - start).count();
}

void inspectOutput (Contender& contender, uint32_t block)
{
    for (size_t c = 0; c < numChannels; ++c)
    {
        const auto* out = contender.instance->audioOutput (c);

        for (uint32_t n = 0; n < block; ++n)
        {
            if (! std::isfinite (out[n]))
            {
                ++contender.nonFinite;
                continue;
            }

            contender.sumOfSquares += static_cast<double> (out[n]) * out[n];
            contender.peak = std::max (contender.peak, static_cast<double> (std::abs (out[n])));
            ++contender.samples;
        }
    }
}

double medianOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// A round's figure is its median block: a block during which the scheduler gave the core to
// another process would otherwise count that process's time, which on a shared machine swamps
// the difference between the plugins.
void timeRound (Contender& contender, const Noise& noise, uint32_t block, size_t numBlocks)
{
    contender.blockTimes.clear();

    for (size_t b = 0; b < numBlocks; ++b)
    {
        contender.blockTimes.push_back (runBlock (contender, noise, block));
        inspectOutput (contender, block);
    }

    for (const auto ns : contender.blockTimes)
        contender.totalNanoseconds += ns;

    contender.totalFrames += static_cast<double> (numBlocks * block);
    contender.nsPerFrame.push_back (medianOf (contender.blockTimes) / block);
}

struct Spread
{
    double median, low, high;
};

Spread spreadOf (const std::vector<double>& values)
{
    const auto [low, high] = std::minmax_element (values.begin(), values.end());
    return { medianOf (values), *low, *high };
}

double decibels (double value)
{
    return value > 0.0 ? 20.0 * std::log10 (value) : -999.0;
}

void printControls (const Contender& contender)
{
    std::string line = contender.label + " controls:";

    for (const auto& control : contender.instance->getControls())
    {
        if (! control.isInput)
            continue;

        const auto item = " " + control.symbol + "=" + std::to_string (contender.instance->controlValue (control.index));
        const auto trimmed = item.substr (0, item.find_last_not_of ('0') + 1);
        const auto shown = trimmed.back() == '.' ? trimmed.substr (0, trimmed.size() - 1) : trimmed;

        if (line.size() + shown.size() > 100)
        {
            std::printf ("%s\n", line.c_str());
            line = "   ";
        }

        line += shown;
    }

    std::printf ("%s\n", line.c_str());
}

void printReport (const std::vector<Contender>& contenders, const Settings& settings, size_t blocksPerRound, size_t warmupBlocks)
{
    const auto block = static_cast<double> (settings.block);
    std::printf ("\n%.0f Hz stereo, block %d, white noise at -6 dBFS peak, every control at its default;\n"
                 "%d rounds of %zu blocks (%.2f s of audio) per plugin, taking turns, after %.2f s of warm-up.\n"
                 "A round's time is that of its median block; \"all blocks\" is the plain mean, interruptions included.\n\n",
                 settings.rate,
                 settings.block,
                 settings.rounds,
                 blocksPerRound,
                 static_cast<double> (blocksPerRound) * block / settings.rate,
                 static_cast<double> (warmupBlocks) * block / settings.rate);

    std::printf ("%-26s %9s %9s %9s %11s %11s %13s %9s\n", "ns per stereo frame", "median", "min", "max", "x realtime", "all blocks", "out RMS dBFS", "out peak");

    for (const auto& contender : contenders)
    {
        const auto spread = spreadOf (contender.nsPerFrame);
        const auto rms = contender.samples > 0 ? std::sqrt (contender.sumOfSquares / static_cast<double> (contender.samples)) : 0.0;
        std::printf ("%-26s %9.1f %9.1f %9.1f %11.0f %11.1f %13.1f %9.3f\n",
                     contender.label.c_str(),
                     spread.median,
                     spread.low,
                     spread.high,
                     1.0e9 / (spread.median * settings.rate),
                     contender.totalNanoseconds / contender.totalFrames,
                     decibels (rms),
                     contender.peak);
    }

    std::vector<double> ratios;

    for (size_t round = 0; round < contenders[0].nsPerFrame.size(); ++round)
        ratios.push_back (contenders[0].nsPerFrame[round] / contenders[1].nsPerFrame[round]);

    const auto ratio = spreadOf (ratios);
    const auto ratioLabel = contenders[0].label + " / " + contenders[1].label;
    std::printf ("%-26s %9.3f %9.3f %9.3f   (ratio of each round's times)\n\n", ratioLabel.c_str(), ratio.median, ratio.low, ratio.high);

    for (const auto& contender : contenders)
        printControls (contender);
}

// Silence or non-finite output would mean the times are not of the plugins' real work.
bool outputsAreSound (const std::vector<Contender>& contenders)
{
    auto allGood = true;

    for (const auto& contender : contenders)
    {
        if (contender.nonFinite > 0 || contender.peak < 1.0e-3)
        {
            std::printf ("FAIL %s: %zu non-finite samples, peak %g\n", contender.label.c_str(), contender.nonFinite, contender.peak);
            allGood = false;
        }
    }

    return allGood;
}
} // namespace

int main (int argc, char** argv)
{
    Settings settings;
    std::string error;

    if (argc == 2 && (std::string (argv[1]) == "--help" || std::string (argv[1]) == "-h"))
    {
        std::printf ("usage: orlant-lv2-bench [--rounds N] [--seconds S] [--warmup S] [--block N] [--rate HZ] [--peer URI] [--lv2-path PATH]\n");
        return 0;
    }

    if (! parseArguments (argc, argv, settings, error))
        return fail (error + " (see --help)");

    const lilvhost::World world (settings.lv2Path);
    std::vector<Contender> contenders (2);

    if (! load (contenders[0], world, ORLANT_LV2_URI, settings, error) || ! load (contenders[1], world, settings.peer, settings, error))
        return fail (error);

    const auto block = static_cast<uint32_t> (settings.block);
    const auto blocksPerRound = static_cast<size_t> (std::ceil (settings.seconds * settings.rate / block));
    const auto warmupBlocks = static_cast<size_t> (std::ceil (settings.warmup * settings.rate / block));
    const Noise noise (blocksPerRound * block); // both plugins start at its beginning: they hear the same

    for (auto& contender : contenders)
    {
        contender.blockTimes.reserve (blocksPerRound);
        contender.instance->activate();

        for (size_t b = 0; b < warmupBlocks; ++b)
            runBlock (contender, noise, block);
    }

    for (int round = 0; round < settings.rounds; ++round)
        for (auto& contender : contenders)
            timeRound (contender, noise, block, blocksPerRound);

    for (auto& contender : contenders)
        contender.instance->deactivate();

    printReport (contenders, settings, blocksPerRound, warmupBlocks);
    return outputsAreSound (contenders) ? 0 : 1;
}
