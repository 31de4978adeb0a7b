// Our CLAP host's cases on any CLAP plugin: the checks that hold for every well-made plugin, so
// the host can be proven on plugins nobody here wrote and the installed package can be checked
// where nothing was built.
//
//   orlant-clap-host list FILE
//       the plugins in FILE: id, name, version, features
//   orlant-clap-host check FILE PLUGIN_ID [--gui] [--no-timer-support] [--rate HZ] [--block N]
//       load: the factory, init, audio ports, parameters, latency
//       render: noise through the plugin in fixed and random blocks, with an automation event;
//               the output is finite and not silent
//       state: values set through a flush, saved through a stream that takes 7 bytes a call,
//              loaded into a new instance through one that gives 5; the values and the sound match
//       gui (with --gui, on $DISPLAY): embedded in our X11 window at the size it states, drawn,
//              hidden, shown and destroyed
//       threads: every host callback came on the thread the CLAP rules give it
// Each check prints "ok" or "FAIL"; "note" lines record what a plugin chose where CLAP leaves a
// choice. Exit status 0 when nothing failed.

#include "tools/hosts/ClapHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>

using namespace claphost;

namespace
{
int failures = 0;

// Each failed condition raises the shared failures count, from which checkAll later takes the
// summary line and the exit status. Nothing is thrown, so a caller that cannot go on after a
// failure has to return by itself.
void check (bool condition, const std::string& what)
{
    std::cout << (condition ? "ok   " : "FAIL ") << what << std::endl;

    if (! condition)
        ++failures;
}

// Leaves failures alone, so whatever is reported this way cannot change the exit status.
void note (const std::string& what)
{
    std::cout << "note " << what << std::endl;
}

struct Options
{
    std::string file, id;
    bool gui = false;
    bool timerSupport = true;
    // main accepts 8000 to 768000 Hz here and 1 to 65536 frames for block. The block is the
    // largest size given to activate as well as the size of the fixed render blocks.
    double rate = 48000.0;
    uint32_t block = 512;
};

struct Ports
{
    uint32_t inputs = 0, outputs = 0;
};

// Looks at port 0 of each direction, where CLAP requires the main port to be. A missing extension,
// an empty direction or a failed get leaves that count at 0, so a stereo effect gives 2 and 2, and
// an instrument without audio input gives 0 and 2.
Ports mainPorts (const Instance& instance)
{
    Ports ports;

    if (instance.audioPorts == nullptr)
        return ports;

    for (const auto isInput : { true, false })
    {
        clap_audio_port_info_t info {};

        if (instance.audioPorts->count (instance.get(), isInput) > 0 && instance.audioPorts->get (instance.get(), 0, isInput, &info))
            (isInput ? ports.inputs : ports.outputs) = info.channel_count;
    }

    return ports;
}

// Adds noise within 0.3 to a sine of height 0.4, so samples stay within about 0.7. The sine's
// frequency grows with the channel number: at 48000 Hz channel 0 has about 229 Hz and channel 1
// about 458 Hz, so the channels differ. A fixed seed makes the signal repeatable from run to run.
Planar noise (uint32_t channels, size_t frames, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> between (-0.3f, 0.3f);
    Planar signal (channels, std::vector<float> (frames));

    for (uint32_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            signal[c][i] = between (random) + 0.4f * std::sin (0.03f * static_cast<float> (i) * static_cast<float> (c + 1));

    return signal;
}

bool allFinite (const Planar& audio)
{
    for (const auto& channel : audio)
        for (const auto sample : channel)
            if (! std::isfinite (sample))
                return false;

    return true;
}

// A NaN sample does not raise the result, because std::max keeps its first argument when the
// comparison is false. That is why the render check asks allFinite as well as this.
double peak (const Planar& audio)
{
    double result = 0.0;

    for (const auto& channel : audio)
        for (const auto sample : channel)
            result = std::max (result, std::abs (static_cast<double> (sample)));

    return result;
}

// Different channel counts give infinity, which no tolerance accepts. Within a pair of channels
// the comparison covers the length both have.
double largestDifference (const Planar& a, const Planar& b)
{
    double result = a.size() == b.size() ? 0.0 : INFINITY;

    for (size_t c = 0; c < std::min (a.size(), b.size()); ++c)
        for (size_t i = 0; i < std::min (a[c].size(), b[c].size()); ++i)
            result = std::max (result, std::abs (static_cast<double> (a[c][i]) - b[c][i]));

    return result;
}

// A plain value inside the parameter's range, away from its default: a third of the way up
// (the next whole step for stepped ones).
double busyValue (const clap_param_info_t& info)
{
    // A stepped parameter from 0 to 3 with default 1 goes to 2. With default 3 the next step, 4,
    // would leave the range, so it goes to the minimum, 0.
    if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
        return info.default_value + 1.0 <= info.max_value ? std::trunc (info.default_value) + 1.0 : info.min_value;

    // For a range of 0 to 1 with default 0.5 this gives 0.333. If the default itself is a third of
    // the way up, the value would not move, so 0.6 of the range is taken instead. The comparison
    // is scaled by the width of the range, so it works alike for 0 to 1 and for 20 to 20000.
    const auto third = info.min_value + (info.max_value - info.min_value) / 3.0;
    return std::abs (third - info.default_value) > 1.0e-6 * (info.max_value - info.min_value) ? third : info.min_value + (info.max_value - info.min_value) * 0.6;
}

// Parameters a host can set: automatable, not read-only, not hidden, not the bypass.
std::vector<clap_param_info_t> settable (const Instance& instance)
{
    // The plugin's own order is kept: checkRender automates the first entry and checkState moves
    // every third one.
    std::vector<clap_param_info_t> result;

    for (const auto& info : instance.parameterInfos())
        if ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0 && (info.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_BYPASS)) == 0)
            result.push_back (info);

    return result;
}

// A stream prints at most six significant digits and drops trailing zeros, so 48000.0 reads
// "48000", where std::to_string would give "48000.000000". Small differences stay readable too, as
// in "1e-05".
std::string describe (double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Reads descriptors without creating an instance. A file that does not load gives exit status 1
// and its error on stderr, which keeps stdout to the plugin lines alone.
int list (const std::string& file)
{
    Library library (file);

    if (! library.ok())
    {
        std::cerr << "orlant-clap-host: " << library.error() << std::endl;
        return 1;
    }

    for (const auto* descriptor : library.descriptors())
    {
        std::cout << descriptor->id << " | " << descriptor->name << " | " << (descriptor->version != nullptr ? descriptor->version : "") << " |";

        // CLAP ends the feature array with a null pointer. The array pointer itself is tested too,
        // so a descriptor without one prints no features.
        for (auto** feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
            std::cout << " " << *feature;

        std::cout << "\n";
    }

    return 0;
}

// A missing id does not end the checks: the instance is still attempted, so its own error text is
// printed as well. After a failed init there is nothing to ask about ports or parameters, so the
// rest is skipped.
void checkLoad (Library& library, Host& host, const Options& options)
{
    const auto descriptors = library.descriptors();
    const auto found = std::find_if (descriptors.begin(), descriptors.end(), [&] (auto* d)
                                     { return options.id == d->id; });
    check (found != descriptors.end(), "the factory lists " + options.id + " (" + std::to_string (descriptors.size()) + " plugins in the file)");

    if (found != descriptors.end())
        check ((*found)->name != nullptr && (*found)->name[0] != '\0', "descriptor name \"" + std::string ((*found)->name != nullptr ? (*found)->name : "") + "\"");

    Instance instance (library, host, options.id);
    check (instance.ok(), "create and init" + (instance.ok() ? std::string() : ": " + instance.error()));

    if (! instance.ok())
        return;

    const auto ports = mainPorts (instance);
    check (ports.outputs > 0, "main audio ports: " + std::to_string (ports.inputs) + " in, " + std::to_string (ports.outputs) + " out");

    const auto infos = instance.parameterInfos();
    // Starts true, so a plugin whose parameter list is empty passes. One bad parameter turns it
    // false for good.
    auto inRange = true;

    for (const auto& info : infos)
    {
        const auto value = instance.value (info.id);
        // The tolerance of 1e-9 lets through a value that rounding has put just past an end of the
        // range. The text is asked for the value just read, and having one is enough; its wording
        // is not compared.
        inRange = inRange && value.has_value() && *value >= info.min_value - 1.0e-9 && *value <= info.max_value + 1.0e-9 && instance.text (info.id, *value).has_value();
    }

    check (instance.params == nullptr || inRange, std::to_string (infos.size()) + " parameters, each with a value inside its range and a text");

    // CLAP lets a plugin settle its latency during activation, so it is read between activate and
    // deactivate. The numbers after the rate are the smallest and largest block the plugin may be
    // given.
    if (instance.latency != nullptr && instance.activate (options.rate, 1, options.block))
    {
        note ("latency after activate: " + std::to_string (instance.latency->get (instance.get())) + " samples");
        instance.deactivate();
    }
}

// One activated instance serves both passes and the empty call, so the second pass starts from
// whatever the first left in the plugin, such as a moved parameter or a ringing tail.
void checkRender (Library& library, Host& host, const Options& options)
{
    Instance instance (library, host, options.id);

    if (! instance.ok() || ! instance.activate (options.rate, 1, options.block))
    {
        check (false, "activate at " + describe (options.rate) + " Hz, blocks up to " + std::to_string (options.block));
        return;
    }

    const auto ports = mainPorts (instance);
    // One second of signal at the chosen rate.
    const auto input = noise (ports.inputs, static_cast<size_t> (options.rate), 3);
    const auto targets = settable (instance);
    std::vector<TimedValue> automation;

    // The event's time, 1000, lies inside the input at every accepted rate, since even 8000 Hz
    // gives 8000 frames. Without a settable parameter the list stays empty and the label leaves
    // the event out.
    if (! targets.empty())
        automation.push_back ({ 1000, targets.front().id, busyValue (targets.front()) });

    std::mt19937 random (11);
    std::vector<uint32_t> randomBlocks;

    // Sizes run from 1 up to the limit given to activate, both included, so no call asks for more
    // frames than the plugin was promised. The fixed seed gives the same sizes again when a
    // failure has to be repeated.
    for (int i = 0; i < 200; ++i)
        randomBlocks.push_back (std::uniform_int_distribution<uint32_t> (1, options.block) (random));

    for (const auto& [label, blocks] : { std::pair { std::string ("fixed blocks of ") + std::to_string (options.block), std::vector<uint32_t> { options.block } },
                                         std::pair { std::string ("random blocks of 1 to ") + std::to_string (options.block), randomBlocks } })
    {
        auto result = instance.render (input, blocks, automation);

        if (ports.inputs == ports.outputs)
            result.output.resize (ports.outputs);

        // The silence limit of 1e-4 is 80 dB below full scale, far under the input's level.
        check (! result.failed && allFinite (result.output) && peak (result.output) > 1.0e-4,
               "render, " + label + (automation.empty() ? "" : ", one automation event") + ": finite, peak " + describe (peak (result.output)));
    }

    // A call without frames, which hosts make to pass events alone.
    auto empty = instance.render (Planar (ports.inputs), { 0 });
    // A plugin without a main input passes here whatever the call returned.
    check (! empty.failed || ports.inputs == 0, "a process call of 0 frames");
}

void checkState (Library& library, Options options)
{
    // The hosts are declared before the instances that refer to them, so they are destroyed after
    // them. The two instances have separate hosts, which keeps their callbacks and thread
    // violations apart.
    Host firstHost, secondHost;
    Instance first (library, firstHost, options.id), second (library, secondHost, options.id);

    if (! first.ok() || ! second.ok() || first.state == nullptr)
    {
        check (first.state != nullptr, "state extension");
        return;
    }

    EventList changes;
    const auto targets = settable (first);

    // Every third target is moved and the rest keep their defaults, so the comparison covers both
    // kinds. Ten targets give indices 0, 3, 6 and 9, which is 4 changes.
    for (size_t i = 0; i < targets.size(); i += 3)
        changes.addValue (0, targets[i].id, busyValue (targets[i]));

    OutputEvents ignored;
    // Neither instance is active yet, so the values reach the plugin through flush and not through
    // a process call.
    first.flush (changes, ignored);

    // So small a limit forces the plugin to loop over partial writes: a plugin that takes one call
    // for the whole state would save 7 bytes. The load below does the same for reads, with a
    // different size so that the pieces do not line up.
    const auto saved = first.save ({ 7, std::nullopt });
    check (saved.has_value() && ! saved->empty(), "save through a stream that takes 7 bytes a call: " + std::to_string (saved ? saved->size() : 0) + " bytes");

    if (! saved.has_value())
        return;

    check (second.load (*saved, { 5, std::nullopt }), "load into a new instance through a stream that gives 5 bytes a call");

    auto sameValues = true;

    for (const auto& info : first.parameterInfos())
    {
        const auto a = first.value (info.id), b = second.value (info.id);
        // The tolerance is 1e-6 for values up to 1 and grows with larger ones: 20000 may differ by
        // 0.02, which leaves room for a state that stores floats.
        sameValues = sameValues && a.has_value() && b.has_value() && std::abs (*a - *b) <= 1.0e-6 * std::max (1.0, std::abs (*a));
    }

    check (sameValues, "every parameter value came back (" + std::to_string (changes.size()) + " of them moved from the default)");

    const auto ports = mainPorts (first);

    if (first.activate (options.rate, 1, options.block) && second.activate (options.rate, 1, options.block))
    {
        // Both instances get the same half second of signal and the same block size, so a
        // difference comes from the plugins and not from the input.
        const auto input = noise (ports.inputs, static_cast<size_t> (options.rate / 2), 5);
        const auto a = first.render (input, { options.block }), b = second.render (input, { options.block });
        const auto difference = largestDifference (a.output, b.output);
        check (! a.failed && ! b.failed && difference <= 1.0e-5, "the restored instance sounds as the saved one (largest difference " + describe (difference) + ")");
        first.deactivate();
        second.deactivate();
    }

    // The damaged loads go to a third instance, so they cannot disturb the two being compared.
    // Their results are notes, because either answer is accepted.
    Host thirdHost;
    Instance third (library, thirdHost, options.id);
    // Integer division rounds down, so a state of 101 bytes is cut after 50.
    const auto half = saved->size() / 2;
    const auto cutShort = third.load (*saved, { 64, half });
    note (std::string ("a stream that fails after ") + std::to_string (half) + " bytes: load " + (cutShort ? "reports success" : "reports failure"));
    const auto truncated = third.load (std::vector<uint8_t> (saved->begin(), saved->begin() + static_cast<long> (half)));
    note (std::string ("the first half of the state alone: load ") + (truncated ? "reports success" : "reports failure"));

    // These hosts end with this function, so their violations have to be counted here; checkAll
    // reports those of its own host.
    for (auto* host : { &firstHost, &secondHost, &thirdHost })
        for (const auto& violation : host->threadViolations())
            check (false, "thread: " + violation);
}

// Follows the order CLAP sets for an embedded window: create, scale, size, parent, show, then hide
// and destroy. The host is pumped between the steps because the plugin's timers and window events
// are served there, so without it the window may not have been drawn or removed yet when it is
// examined.
void checkGui (Library& library, Host& host, const Options& options)
{
    Instance instance (library, host, options.id);

    if (! instance.ok() || instance.gui == nullptr)
    {
        check (false, "gui extension");
        return;
    }

    const auto* plugin = instance.get();
    const auto* gui = instance.gui;
    check (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false), "gui: X11 embedding supported");

    if (! gui->create (plugin, CLAP_WINDOW_API_X11, false))
    {
        check (false, "gui: create");
        return;
    }

    gui->set_scale (plugin, 1.0);
    uint32_t width = 0, height = 0;

    // CLAP asks for the size before the window is embedded; some plugins only know it after.
    if (! gui->get_size (plugin, &width, &height) || width == 0 || height == 0)
        note ("gui: no size before set_parent");

    // X refuses a window with a side of 0, so an unknown size becomes 1 by 1 until the plugin asks
    // for more or its size is read again below.
    X11Parent parent (std::max (width, 1u), std::max (height, 1u));
    check (parent.ok(), "gui: our X11 window on the display");
    // Returning true tells the plugin that its request was granted, so our window is resized
    // first. The lambda refers to parent, which is why it is removed at the end of this function.
    host.onResizeRequest = [&parent] (uint32_t w, uint32_t h)
    {
        parent.resize (w, h);
        return true;
    };

    const auto window = parent.clapWindow();
    check (gui->set_parent (plugin, &window), "gui: set_parent");
    check (gui->show (plugin), "gui: show");
    host.pump (std::chrono::milliseconds (1500));

    const auto sized = gui->get_size (plugin, &width, &height);
    check (sized && width > 0 && height > 0, "gui: size " + std::to_string (width) + " x " + std::to_string (height));

    // Reached when the plugin's stated size and our window still differ after the first pump.
    // Without the resize our window would clip the plugin's and the grab would miss part of it.
    if (parent.size() != std::pair { width, height })
    {
        note ("gui: the plugin asked for no resize to its size; our window takes it");
        parent.resize (width, height);
        host.pump (std::chrono::milliseconds (300));
    }

    const auto children = parent.children();
    const auto shown = std::find_if (children.begin(), children.end(), [] (const auto& child)
                                     { return child.mapped; });
    check (shown != children.end(), "gui: the plugin's window is a child of ours and shown");

    if (shown != children.end())
        check (shown->width == width && shown->height == height,
               "gui: child window " + std::to_string (shown->width) + " x " + std::to_string (shown->height) + " at the size the plugin states");

    uint32_t w = 0, h = 0;
    // A window that was never painted is typically a single colour on all its pixels, which fails
    // both limits. Drawn content has to bring at least 16 colours and leave 5% of the pixels or
    // more to colours other than the commonest.
    const auto summary = summarise (parent.grab (w, h));
    check (summary.distinctColours >= 16 && summary.mostCommonShare < 0.95,
           "gui: drawn (" + std::to_string (summary.distinctColours) + " colours, the commonest on " + std::to_string (static_cast<int> (100 * summary.mostCommonShare)) + "% of the pixels)");

    check (gui->hide (plugin), "gui: hide");
    host.pump (std::chrono::milliseconds (300));
    const auto hidden = parent.children();
    // An empty list passes as well, so a plugin may either unmap its window or remove it while
    // hidden.
    check (std::none_of (hidden.begin(), hidden.end(), [] (const auto& child)
                         { return child.mapped; }),
           "gui: hidden, nothing of it shows");

    // Shown again so that destroy has to deal with a visible window.
    gui->show (plugin);
    host.pump (std::chrono::milliseconds (300));
    gui->destroy (plugin);
    host.pump (std::chrono::milliseconds (300));
    // Brings our connection up to date with the server before the children are counted.
    parent.sync();
    check (parent.children().empty(), "gui: destroyed, its window is gone from ours");
    // parent is about to go out of scope, and the host outlives it, so the callback must not stay
    // behind with a reference to it.
    host.onResizeRequest = nullptr;
}

// Loads the file once and shares it among the checks. Load, render and gui also share one host,
// while checkState makes its own.
int checkAll (const Options& options)
{
    Library library (options.file);
    check (library.ok(), "load " + options.file + (library.ok() ? std::string() : ": " + library.error()));

    if (! library.ok())
        return 1;

    HostOptions hostOptions;
    hostOptions.timerSupport = options.timerSupport;
    Host host (hostOptions);

    checkLoad (library, host, options);
    checkRender (library, host, options);
    checkState (library, options);

    if (options.gui)
        checkGui (library, host, options);

    note (std::to_string (x11Errors()) + " X errors went to the host's handler");
    note ("the host fired the plugin's timers " + std::to_string (host.timerFirings()) + " times; the plugin asked for " + std::to_string (host.callbackRequests.load()) + " main-thread callbacks and " + std::to_string (host.flushRequests.load()) + " flushes");

    // Done after all the checks, so callbacks from any of them are included, and before the
    // summary, so violations count in the exit status.
    for (const auto& violation : host.threadViolations())
        check (false, "thread: " + violation);

    std::cout << (failures == 0 ? "passed" : std::to_string (failures) + " failed") << std::endl;
    return failures == 0 ? 0 : 1;
}

// Status 2 separates a wrong command line from a failed check, which gives 1.
int usage()
{
    std::cerr << "usage: orlant-clap-host list FILE\n"
                 "       orlant-clap-host check FILE PLUGIN_ID [--gui] [--no-timer-support] [--rate HZ] [--block N]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "list") == 0)
        return list (argv[2]);

    if (argc < 4 || std::strcmp (argv[1], "check") != 0)
        return usage();

    Options options;
    options.file = argv[2];
    options.id = argv[3];

    for (int i = 4; i < argc; ++i)
    {
        const std::string option = argv[i];

        // An option that needs a value but comes last fails its test on i + 1 and falls through to
        // the usage text.
        if (option == "--gui")
            options.gui = true;
        else if (option == "--no-timer-support")
            options.timerSupport = false;
        else if (option == "--rate" && i + 1 < argc)
            options.rate = std::atof (argv[++i]);
        else if (option == "--block" && i + 1 < argc)
            options.block = static_cast<uint32_t> (std::atoi (argv[++i]));
        else
            return usage();
    }

    // The range is written as a negated test so that NaN, for which every comparison is false, is
    // refused too. Text that is no number becomes 0 and is refused, and a block of -1 wraps to
    // 4294967295, which is over the limit.
    if (! (options.rate >= 8000.0 && options.rate <= 768000.0) || options.block < 1 || options.block > 65536)
        return usage();

    return checkAll (options);
}
