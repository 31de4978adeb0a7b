/*
 * Turns the command line into options, carries out the one action they name and maps the outcome
 * to an exit code. Listings and help go to stdout, while messages and progress go through Console.
 * A single file is rendered with main's own processor; a batch gets its processors from a factory,
 * and a display redraws their progress from the item states. Both kinds of render watch one flag
 * that the signal handlers set. The exit code is 1 for a failure, 2 for a bad command line and 130
 * for an interrupted render.
 */
#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/BatchRenderer.h"
#include "tools/render/Console.h"
#include "tools/render/ExampleSignal.h"
#include "tools/render/OfflineRenderer.h"

#include <csignal>
#include <iostream>

namespace
{
using namespace OrlantRender;

std::atomic<bool> interrupted { false };

extern "C" void onSignal (int)
{
    // Nothing but a store happens here, since a signal handler may not allocate, lock or print.
    // The render loop sees the flag before its next block and returns through its normal error
    // path.
    interrupted.store (true);
}

// Files shorter than this render before anyone could read a bar.
constexpr double progressBarMinimumSeconds = 5.0;

class ProgressBar
{
public:
    void update (double fraction)
    {
        // The cast truncates, so 0.999 still shows 99% and 100% appears only when the render
        // reaches its end.
        const auto percent = juce::jlimit (0, 100, static_cast<int> (fraction * 100.0));

        // Progress arrives once per block; printing only on a new percentage limits the output.
        // Starting from -1 lets 0% be drawn too.
        if (percent == lastPercent)
            return;

        lastPercent = percent;
        constexpr int width = 40;
        // Integer division rounds down: 37% gives 37 * 40 / 100 = 14 marks and 26 dashes.
        const auto filled = percent * width / 100;
        Console::print ("\rrendering [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "] " + juce::String (percent) + "%");
        shown = true;
    }

    void finish()
    {
        if (shown)
            Console::print ("\n");
    }

private:
    int lastPercent = -1;
    bool shown = false;
};

int fail (const juce::String& message, int code = 1)
{
    Console::print ("orlant-render: error: " + oneLine (message) + "\n");
    return code;
}

// Fixed point stops at full scale; says how much was lost and what keeps it.
juce::String clipWarning (const RenderReport& report)
{
    // Callers take an empty string to mean there is nothing to warn about.
    if (report.clippedSamples == 0)
        return {};

    const auto wav = report.output.format == OutputFormat::wav;
    return juce::String (report.clippedSamples) + " samples clipped in the " + juce::String (report.output.bitsPerSample) + "-bit " + (wav ? "" : nameOf (report.output.format) + " ") + "output (peak " + juce::String (juce::Decibels::gainToDecibels (report.peak), 1) + " dBFS); " + (wav ? "--bits 32 keeps them" : "a float WAV (--format wav) keeps them");
}

void warn (const juce::String& message)
{
    Console::print ("orlant-render: warning: " + oneLine (message) + "\n");
}

int writeExample (const juce::File& target)
{
    const auto signal = ExampleSignal::create();
    AudioFileWriter writer;

    // The empty braces stand for a default OutputSpec, which is 32-bit float WAV.
    if (const auto opened = writer.open (target, ExampleSignal::sampleRate, signal.getNumChannels(), {}); opened.failed())
        return fail (opened.getErrorMessage());

    if (! writer.write (signal, signal.getNumSamples()))
        return fail ("cannot write " + quoted (target));

    if (const auto committed = writer.commit(); committed.failed())
        return fail (committed.getErrorMessage());

    return 0;
}

int renderOne (const Options& options, juce::AudioProcessor& processor)
{
    ProgressBar bar;
    const auto onTerminal = Console::isTerminal() && ! options.quiet;
    RenderReport report;

    // Holds report by reference because render() fills in the length and rate before its first
    // progress call. At 48000 Hz the bar needs more than 240000 samples.
    const auto progress = [&] (double fraction)
    {
        if (onTerminal && report.numSamples > static_cast<juce::int64> (progressBarMinimumSeconds * report.sampleRate))
            bar.update (fraction);
    };

    const auto result = render (options, processor, report, progress, &interrupted);
    // Ends the bar's line before an error or warning is printed, on success and failure alike.
    bar.finish();

    if (result.failed())
        return fail (result.getErrorMessage(), interrupted.load() ? 130 : 1);

    if (const auto warning = clipWarning (report); warning.isNotEmpty())
        warn (warning);

    return 0;
}

// What a batch shows while it runs. On a terminal, a line per file being rendered, redrawn in
// place, above which each finished file leaves its line; elsewhere only the finished lines.
class BatchDisplay
{
public:
    // Quiet mode also turns off the redrawn lines, but errors and clip warnings still appear. The
    // flags in reported match the batch's items by index, so the item list must not grow after
    // this.
    BatchDisplay (const BatchRenderer& batchToShow, bool onTerminal, bool quietMode)
        : batch (batchToShow), terminal (onTerminal && ! quietMode), quiet (quietMode), reported (batch.getItems().size(), false)
    {
    }

    void update()
    {
        // Everything is gathered into one string and printed at once, so the cursor moves and the
        // lines they belong to stay together.
        juce::String text;

        // Back to the first progress line; what follows writes over it.
        if (drawnLines > 0)
            text << "\x1b[" << drawnLines << "A";

        const auto& items = batch.getItems();

        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& item = *items[i];

            if (reported[i] || ! item.isFinished())
                continue;

            reported[i] = true;

            // The prefix already says error, so the text up to "failed: " is cut. If
            // describeFinished left that marker out, the message would come out empty.
            if (item.state.load() == BatchItem::State::failed)
                text << line ("orlant-render: error: " + describeFinished (item).fromFirstOccurrenceOf ("failed: ", false, false));
            else if (! quiet)
                text << line (describeFinished (item));

            if (const auto warning = clipWarning (item.report); warning.isNotEmpty())
                text << line ("orlant-render: warning: " + quoted (item.output) + ": " + warning);
        }

        drawnLines = 0;

        if (terminal)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            // One column is kept free so that no line wraps; a wrapped line would take two rows
            // and the next cursor move up, which counts drawnLines, would stop short.
            const auto width = Console::width() - 1;

            for (const auto& item : items)
                if (item->state.load() == BatchItem::State::running)
                {
                    text << "\r" << oneLine (describeRunning (*item, now)).substring (0, width) << "\x1b[K\n";
                    ++drawnLines;
                }

            // Clears rows left from the last drawing: if three files were running and now one is,
            // two old rows would remain.
            text << "\x1b[J";
        }

        if (text.isNotEmpty())
            Console::print (text);
    }

private:
    juce::String line (const juce::String& content) const
    {
        return terminal ? "\r" + oneLine (content) + "\x1b[K\n" : oneLine (content) + "\n";
    }

    // Held by reference, so the batch must outlive the display.
    const BatchRenderer& batch;
    const bool terminal;
    const bool quiet;
    std::vector<bool> reported;
    int drawnLines = 0;
};

int renderMany (const Options& options)
{
    BatchRenderer batch (options, []
                         { return std::make_unique<VelmorSaturatorAudioProcessor>(); });

    if (const auto made = batch.makeOutputFolder(); made.failed())
        return fail (made.getErrorMessage());

    BatchDisplay display (batch, Console::isTerminal(), options.quiet);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    batch.run (options.jobs, &interrupted, [&display]
               { display.update(); });

    if (! options.quiet)
        Console::print (summarise (batch, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, interrupted.load()));

    if (interrupted.load())
        return 130;

    // Files that failed or never ran both make the counts differ, so a single one is enough for
    // exit code 1.
    return batch.countRendered() == static_cast<int> (batch.getItems().size()) ? 0 : 1;
}

// The factory presets with what each is for, then the user's, marked as theirs with their file,
// or with why one cannot be loaded.
int listPresets (juce::AudioProcessor& processor)
{
    const auto presets = FactoryPresets::builtIn (processor);
    const auto yours = UserPresets (processor).list();
    std::vector<std::pair<juce::String, juce::String>> lines;

    for (const auto& preset : presets)
        lines.emplace_back (preset.name, preset.description);

    for (const auto& entry : yours.entries)
        lines.emplace_back (oneLine (entry.name), "(user) " + oneLine (entry.isUsable() ? entry.file.getFullPathName() : "cannot be loaded: " + entry.file.getFileName() + " " + entry.problem));

    int width = 0;

    for (const auto& line : lines)
        width = juce::jmax (width, line.first.length());

    // The column is the longest name plus two spaces: with a longest name of 14 characters, every
    // description starts after 16.
    for (const auto& [name, text] : lines)
        std::cout << name.paddedRight (' ', width + 2) << text << "\n";

    std::cout << std::flush;

    if (yours.error.isNotEmpty())
        warn (yours.error);

    // Trouble with the user's presets only warns; the exit code depends on the factory presets
    // alone.
    return presets.empty() ? fail ("no factory presets in this build") : 0;
}
} // namespace

int main (int argc, char* argv[])
{
    Console::initialise();
    // Declared before the processor so that it is destroyed after it, keeping JUCE's message
    // manager alive for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juceSystem;

    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    std::signal (SIGHUP, onSignal);

    juce::StringArray args;

    if (const auto converted = argumentsFromBytes ({ argv + 1, argv + argc }, args); converted.failed())
        return fail (converted.getErrorMessage(), 2);

    VelmorSaturatorAudioProcessor processor;
    const auto parsed = parseArguments (args, processor);

    if (! parsed.ok())
        return fail (parsed.error, 2);

    const auto& options = parsed.options;

    switch (options.action)
    {
        case Options::Action::help:
            std::cout << usage (processor);
            return 0;
        case Options::Action::version:
            std::cout << "orlant-render " << ORLANT_VERSION << std::endl;
            return 0;
        case Options::Action::example:
            return writeExample (options.output);
        case Options::Action::listPresets:
            return listPresets (processor);
        case Options::Action::render:
            break;
    }

    return options.isBatch() ? renderMany (options) : renderOne (options, processor);
}
