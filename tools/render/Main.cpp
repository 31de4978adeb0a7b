#include "plugin/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "tools/render/ExampleSignal.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/WavFileWriter.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
std::atomic<bool> interrupted { false };

extern "C" void onSignal (int)
{
    interrupted.store (true);
}

// Files shorter than this render before anyone could read a bar.
constexpr double progressBarMinimumSeconds = 5.0;

class ProgressBar
{
public:
    void update (double fraction)
    {
        const auto percent = juce::jlimit (0, 100, static_cast<int> (fraction * 100.0));

        if (percent == lastPercent)
            return;

        lastPercent = percent;
        constexpr int width = 40;
        const auto filled = percent * width / 100;
        std::cerr << "\rrendering [" << std::string (static_cast<size_t> (filled), '#')
                  << std::string (static_cast<size_t> (width - filled), '-') << "] " << percent << "%" << std::flush;
        shown = true;
    }

    void finish()
    {
        if (shown)
            std::cerr << "\n"
                      << std::flush;
    }

private:
    int lastPercent = -1;
    bool shown = false;
};

int fail (const juce::String& message, int code = 1)
{
    std::cerr << "orlant-render: error: " << OrlantRender::oneLine (message) << std::endl;
    return code;
}

int writeExample (const juce::File& target)
{
    const auto signal = OrlantRender::ExampleSignal::create();
    OrlantRender::WavFileWriter writer;

    if (const auto opened = writer.open (target, OrlantRender::ExampleSignal::sampleRate, signal.getNumChannels(), 32); opened.failed())
        return fail (opened.getErrorMessage());

    if (! writer.write (signal, signal.getNumSamples()))
        return fail ("cannot write " + OrlantRender::quoted (target));

    if (const auto committed = writer.commit(); committed.failed())
        return fail (committed.getErrorMessage());

    return 0;
}

int listPresets (juce::AudioProcessor& processor)
{
    const auto presets = FactoryPresets::builtIn (processor);
    int width = 0;

    for (const auto& preset : presets)
        width = juce::jmax (width, preset.name.length());

    for (const auto& preset : presets)
        std::cout << preset.name.paddedRight (' ', width + 2) << preset.description << "\n";

    return presets.empty() ? fail ("no factory presets in this build") : 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceSystem;

    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    std::signal (SIGHUP, onSignal);

    juce::StringArray args;

    if (const auto converted = OrlantRender::argumentsFromBytes ({ argv + 1, argv + argc }, args); converted.failed())
        return fail (converted.getErrorMessage(), 2);

    VelmorSaturatorAudioProcessor processor;
    const auto parsed = OrlantRender::parseArguments (args, processor);

    if (! parsed.ok())
        return fail (parsed.error, 2);

    const auto& options = parsed.options;

    switch (options.action)
    {
        case OrlantRender::Options::Action::help:
            std::cout << OrlantRender::usage (processor);
            return 0;
        case OrlantRender::Options::Action::version:
            std::cout << "orlant-render " << JucePlugin_VersionString << std::endl;
            return 0;
        case OrlantRender::Options::Action::example:
            return writeExample (options.output);
        case OrlantRender::Options::Action::listPresets:
            return listPresets (processor);
        case OrlantRender::Options::Action::render:
            break;
    }

    ProgressBar bar;
    const auto onTerminal = isatty (STDERR_FILENO) != 0 && ! options.quiet;
    OrlantRender::RenderReport report;

    const auto progress = [&] (double fraction)
    {
        if (onTerminal && report.numSamples > static_cast<juce::int64> (progressBarMinimumSeconds * report.sampleRate))
            bar.update (fraction);
    };

    const auto result = OrlantRender::render (options, processor, report, progress, &interrupted);
    bar.finish();

    if (result.failed())
        return fail (result.getErrorMessage(), interrupted.load() ? 130 : 1);

    if (report.clippedSamples > 0)
        std::cerr << "orlant-render: warning: " << report.clippedSamples << " samples clipped in the "
                  << options.bitsPerSample << "-bit output (peak "
                  << juce::String (juce::Decibels::gainToDecibels (report.peak), 1) << " dBFS); "
                  << "--bits 32 keeps them" << std::endl;

    return 0;
}
