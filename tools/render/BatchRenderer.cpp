/*
 * Plans and runs a batch of renders, one output per input. The constructor settles the output
 * paths and marks items that cannot work as failed before a thread starts. run then lets worker
 * threads claim items by index and puts each through the one-file render, while the calling thread
 * turns JUCE's message loop. Workers and display meet only in the items: atomics carry the
 * progress, and the plain result fields are read once the state says rendered or failed. The free
 * functions at the end turn an item or the whole batch into text.
 */
#include "tools/render/BatchRenderer.h"
#include "tools/render/Console.h"

#include <thread>

namespace OrlantRender
{
static_assert (JUCE_MODAL_LOOPS_PERMITTED, "BatchRenderer::run turns JUCE's message loop while it waits");

namespace
{
    constexpr double tickMilliseconds = 100.0;
    constexpr int sliceMilliseconds = 5; // how soon the end of the last render is seen

    // A reason that names the input, so that a failure can be told apart from the others.
    juce::String namingTheInput (const BatchItem& item)
    {
        return item.failure.contains (quoted (item.input)) ? item.failure : quoted (item.input) + ": " + item.failure;
    }

    // 120 s of audio in 8 s gives "15.0x real time"; without a positive wall time there is nothing
    // to divide by, so it gives "-".
    juce::String speed (double audioSeconds, double wallSeconds)
    {
        return wallSeconds > 0.0 ? juce::String (audioSeconds / wallSeconds, 1) + "x real time" : juce::String ("-");
    }
} // namespace

BatchRenderer::BatchRenderer (const Options& optionsToUse, ProcessorFactory factory)
    : options (optionsToUse), makeProcessor (std::move (factory))
{
    // Output paths already claimed, each with the input that claimed it. Inputs that differ only
    // in folder or extension can meet here: with --format wav, a.wav and a.flac want the same
    // output name, so the first keeps it and the second fails, naming the first.
    std::map<juce::String, juce::File> taken;

    for (const auto& input : options.inputs)
    {
        auto item = std::make_unique<BatchItem>();
        item->input = input;

        const auto format = options.format.value_or (outputFormatOfName (input).value_or (OutputFormat::wav));
        item->output = options.outputFolder.getChildFile (input.getFileNameWithoutExtension() + options.suffix + extensionOf (format));

        OutputSpec spec;

        // The spec itself is not kept, as render chooses it again; asking here brings a bad
        // combination to light before any work starts.
        if (const auto chosen = chooseOutputSpec (options, item->output, spec); chosen.failed())
            item->failure = chosen.getErrorMessage();
        else if (const auto other = taken.find (item->output.getFullPathName()); other != taken.end())
            item->failure = "its output " + quoted (item->output) + " is already that of " + quoted (other->second) + " (rename one, or use --suffix)";
        else
            taken[item->output.getFullPathName()] = input;

        if (item->failure.isNotEmpty())
            item->state = BatchItem::State::failed;

        items.push_back (std::move (item));
    }
}

juce::Result BatchRenderer::makeOutputFolder() const
{
    const auto& folder = options.outputFolder;

    if (folder.isDirectory())
        return juce::Result::ok();

    if (folder.exists())
        return juce::Result::fail ("output folder " + quoted (folder) + " is a file");

    if (const auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("cannot make output folder " + quoted (folder) + ": " + made.getErrorMessage().trim().toLowerCase());

    return juce::Result::ok();
}

int BatchRenderer::defaultThreads()
{
    return juce::jmax (1, juce::SystemStats::getNumCpus());
}

int BatchRenderer::countRendered() const
{
    return static_cast<int> (std::count_if (items.begin(), items.end(), [] (const auto& item)
                                            { return item->state.load() == BatchItem::State::rendered; }));
}

void BatchRenderer::renderItem (BatchItem& item, const std::atomic<bool>* cancel)
{
    // Items that failed in the constructor still pass through the workers, so that run's count of
    // remaining items reaches zero; they keep their first reason.
    if (item.isFinished())
        return;

    const auto fail = [&item] (const juce::String& reason)
    {
        // The reason goes in before the state: a reader that sees failed may read the string at
        // once.
        item.failure = reason;
        item.state = BatchItem::State::failed;
    };

    if (cancel != nullptr && cancel->load())
        return fail ("interrupted; not rendered");

    if (! options.overwrite && item.output.exists())
        return fail ("its output " + quoted (item.output) + " exists (--overwrite replaces it)");

    // Set before the state turns to running, since describeRunning takes the elapsed time from it.
    item.startedAt = juce::Time::getMillisecondCounterHiRes();
    item.state = BatchItem::State::running;

    auto one = options;
    one.input = item.input;
    one.output = item.output;
    one.inputs.clear();

    RenderReport report;
    const auto progress = [&item, &report] (double fraction)
    {
        if (report.sampleRate > 0.0)
            item.audioSeconds = static_cast<double> (report.numSamples) / report.sampleRate;

        item.fraction = fraction;
    };

    // A processor is made and ended as on the message thread: nothing it left for that thread
    // to deliver (an undo manager's change message) may run while it goes.
    std::unique_ptr<juce::AudioProcessor> processor;

    {
        // A worker gets this lock only when the message thread yields it in its dispatch loop, so
        // run must keep turning that loop. The scope ends before render: a lock held longer would
        // make the files render one after another.
        const juce::MessageManagerLock lock;
        processor = makeProcessor();
    }

    const auto result = render (one, *processor, report, progress, cancel);

    {
        const juce::MessageManagerLock lock;
        processor.reset();
    }

    item.report = report;
    item.seconds = (juce::Time::getMillisecondCounterHiRes() - item.startedAt.load()) / 1000.0;

    if (result.failed())
        return fail (result.getErrorMessage());

    item.state = BatchItem::State::rendered;
}

void BatchRenderer::run (int threads, const std::atomic<bool>* cancel, const std::function<void()>& tick)
{
    auto* messageManager = juce::MessageManager::getInstance();
    jassert (messageManager->isThisTheMessageThread());

    // With 3 items, a request for 8 threads gives 3; 0 takes defaultThreads, capped at 3 as well.
    // An empty batch still starts one thread, which finds no index and ends.
    const auto numThreads = static_cast<size_t> (juce::jlimit (1, juce::jmax (1, static_cast<int> (items.size())), threads > 0 ? threads : defaultThreads()));
    std::atomic<size_t> next { 0 };
    std::atomic<size_t> remaining { items.size() };
    std::vector<std::thread> workers;

    for (size_t t = 0; t < numThreads; ++t)
        workers.emplace_back ([this, &next, &remaining, cancel]
                              {
                                  for (auto index = next++; index < items.size(); index = next++)
                                  {
                                      renderItem (*items[index], cancel);
                                      // Counted after renderItem has ended its processor: at zero
                                      // no worker needs the message manager's lock any more, so
                                      // the joins below cannot wait for a thread that waits for
                                      // this one.
                                      --remaining;
                                  } });

    for (auto lastTick = juce::Time::getMillisecondCounterHiRes(); remaining.load() > 0;)
    {
        messageManager->runDispatchLoopUntil (sliceMilliseconds);

        if (tick && juce::Time::getMillisecondCounterHiRes() - lastTick >= tickMilliseconds)
        {
            lastTick = juce::Time::getMillisecondCounterHiRes();
            tick();
        }
    }

    for (auto& worker : workers)
        worker.join();

    if (tick)
        tick();
}

juce::String shownPath (const juce::File& file)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
}

juce::String formatDuration (double seconds)
{
    if (seconds < 60.0)
        return juce::String (seconds, 1) + " s";

    // Rounded to tenths before splitting, so a carry reaches the minutes: 119.96 s is 1200 tenths
    // and reads 2:00.0, not 1:60.0. From an hour on the tenths are dropped: 3723.4 s reads
    // 1:02:03.
    const auto tenths = juce::roundToInt (seconds * 10.0);
    const auto minutes = tenths / 600;
    const auto secondsText = juce::String ((tenths % 600) / 10).paddedLeft ('0', 2);

    if (minutes < 60)
        return juce::String (minutes) + ":" + secondsText + "." + juce::String (tenths % 10);

    return juce::String (minutes / 60) + ":" + juce::String (minutes % 60).paddedLeft ('0', 2) + ":" + secondsText;
}

juce::String describeFinished (const BatchItem& item)
{
    if (item.state.load() != BatchItem::State::rendered)
        return "failed: " + namingTheInput (item);

    const auto audio = static_cast<double> (item.report.numSamples) / item.report.sampleRate;
    return "rendered '" + shownPath (item.input) + "' -> '" + shownPath (item.output) + "' (" + describe (item.report.output) + ", " + formatDuration (audio) + ", " + speed (audio, item.seconds) + ")";
}

juce::String describeRunning (const BatchItem& item, double nowMilliseconds)
{
    const auto fraction = item.fraction.load();
    const auto elapsed = (nowMilliseconds - item.startedAt.load()) / 1000.0;
    // The product is the audio done so far: half of a 60 s file after 5 s is 30 / 5, shown as
    // 6.0x.
    return "  " + shownPath (item.input) + "  " + juce::String (juce::roundToInt (fraction * 100.0)) + "%  " + speed (fraction * item.audioSeconds.load(), elapsed);
}

juce::String summarise (const BatchRenderer& batch, double wallSeconds, bool interrupted)
{
    const auto& items = batch.getItems();
    const auto rendered = batch.countRendered();
    // Whatever is not rendered counts as failed, waiting items too, so call this after run has
    // returned.
    const auto failed = static_cast<int> (items.size()) - rendered;
    auto audio = 0.0;

    for (const auto& item : items)
        if (item->state.load() == BatchItem::State::rendered)
            audio += static_cast<double> (item->report.numSamples) / item->report.sampleRate;

    const auto plural = [] (int count, const char* noun)
    { return juce::String (count) + " " + noun + (count == 1 ? "" : "s"); };

    juce::String text;
    text << plural (static_cast<int> (items.size()), "file") << ": " << rendered << " rendered, " << failed << " failed"
         << (interrupted ? " (interrupted)" : "") << "; " << formatDuration (audio) << " of audio in "
         << formatDuration (wallSeconds) << ", " << speed (audio, wallSeconds) << "\n";

    for (const auto& item : items)
        if (item->state.load() == BatchItem::State::failed)
            text << "  " << oneLine (describeFinished (*item)) << "\n";

    return text;
}
} // namespace OrlantRender
