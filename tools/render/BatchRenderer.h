#pragma once

#include "tools/render/OfflineRenderer.h"

#include <atomic>
#include <memory>

namespace OrlantRender
{
// One file of a batch. The thread that renders it writes its results, then sets `state`; others
// read them only once `state` says it is finished.
struct BatchItem
{
    enum class State
    {
        waiting,
        running,
        rendered,
        failed
    };

    juce::File input;
    juce::File output;

    juce::String failure; // why it was not rendered
    RenderReport report;
    double seconds = 0.0; // wall time of its render

    std::atomic<State> state { State::waiting };
    std::atomic<double> fraction { 0.0 };     // of the render done
    std::atomic<double> audioSeconds { 0.0 }; // the input's length, once it is open
    std::atomic<double> startedAt { 0.0 };    // juce::Time::getMillisecondCounterHiRes()

    bool isFinished() const noexcept { return state.load() == State::rendered || state.load() == State::failed; }
};

// Renders many inputs into one folder with the same settings, several files at a time. Each file
// stays on one thread with a processor of its own, made for it, so every output equals the one a
// one-file run gives.
class BatchRenderer
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    // Plans one item per input of options.inputs: its output in options.outputFolder, named after
    // the input with options.suffix and the extension of its format (--format, else the input's
    // own where it is written, else WAV). An input whose output another input already takes, or
    // whose output format does not take --bits, fails here.
    BatchRenderer (const Options& options, ProcessorFactory makeProcessor);

    // Makes the output folder, with its parents, if it does not exist.
    juce::Result makeOutputFolder() const;

    // Renders every item on up to `threads` threads (0: one per core). Call it on the message
    // thread: it runs JUCE's message loop while it waits, because making and ending a processor
    // takes the message manager's lock, and calls `tick` about every 100 ms and once at the end.
    // When cancel becomes true, renders stop and nothing more is written.
    void run (int threads, const std::atomic<bool>* cancel = nullptr, const std::function<void()>& tick = {});

    const std::vector<std::unique_ptr<BatchItem>>& getItems() const noexcept { return items; }

    int countRendered() const;

    // One per core.
    static int defaultThreads();

private:
    void renderItem (BatchItem& item, const std::atomic<bool>* cancel);

    Options options;
    ProcessorFactory makeProcessor;
    std::vector<std::unique_ptr<BatchItem>> items;
};

// A path for people: relative to the working folder when it lies inside it.
juce::String shownPath (const juce::File& file);

// "12.5 s", "3:07.2", "1:02:03".
juce::String formatDuration (double seconds);

// The line for a finished item: what was written, how long and how fast; or why it failed.
juce::String describeFinished (const BatchItem& item);

// The line for an item being rendered: its name, how far, how fast.
juce::String describeRunning (const BatchItem& item, double nowMilliseconds);

// Files rendered and failed, the audio's total length and the wall time, then one line per
// failure with its reason (control characters in it shown as '?').
juce::String summarise (const BatchRenderer& batch, double wallSeconds, bool interrupted);
} // namespace OrlantRender
