// The LV2 bundle driven by our lilv host the way hosts drive it over a long session: what the
// plugin tells the host about its parameters, state saved and restored again and again, and
// instances with their user interface made and unmade until the library is unloaded.
//
// Needs ORLANT_LV2_FOLDER and ORLANT_LV2_URI from the build; the interface needs an X display
// (run through tests/e2e/harness.py --xvfb).

#include "tools/hosts/LilvHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr uint32_t blockSize = 256;
const std::string pluginUri = ORLANT_LV2_URI;

struct ParameterRow
{
    const char* id;
    float minimum, maximum, step, defaultValue;
};

// The parameters as a host sees them: range, step, default.
const ParameterRow parameters[] {
    { "saturation", 0.0f, 1.0f, 0.01f, 0.0f },
    { "oddEvenMix", 0.0f, 1.0f, 0.01f, 0.0f },
    { "saturationMode", 0.0f, 4.0f, 1.0f, 0.0f },
    { "lowPassFreq", 20.0f, 20000.0f, 0.1f, 20000.0f },
    { "hiPassFreq", 20.0f, 20000.0f, 0.1f, 20.0f },
    { "mix", 0.0f, 1.0f, 0.01f, 1.0f },
    { "moreControl", 0.0f, 1.0f, 1.0f, 1.0f },
    { "tone", -12.0f, 12.0f, 0.01f, 0.0f },
    { "width", 0.0f, 2.0f, 0.01f, 1.0f },
    { "analog", 0.0f, 1.0f, 0.01f, 0.15f },
    { "output", -24.0f, 24.0f, 0.01f, 0.0f },
    { "quality", 0.0f, 1.0f, 1.0f, 0.0f },
    { "autoGain", 0.0f, 1.0f, 1.0f, 0.0f },
    { "channelMode", 0.0f, 3.0f, 1.0f, 0.0f },
};

std::string propertyUri (const char* id)
{
    return pluginUri + ":" + id;
}

// A tenth of a step: a value between two steps is told apart from the step itself.
float tolerance (const ParameterRow& row)
{
    return row.step * 0.1f;
}

struct Session
{
    lilvhost::World world { ORLANT_LV2_FOLDER };
    const LilvPlugin* plugin = world.findPlugin (pluginUri);

    std::unique_ptr<lilvhost::Instance> instantiate()
    {
        std::string error;
        auto instance = plugin != nullptr ? lilvhost::Instance::create (world, plugin, rate, blockSize, error) : nullptr;
        EXPECT_NE (instance, nullptr) << (plugin == nullptr ? "no plugin " + pluginUri + " in " ORLANT_LV2_FOLDER : error);

        if (instance != nullptr)
            instance->activate();

        return instance;
    }
};

// What the plugin reported in the last block, property by property (the last word on each).
std::map<std::string, float> lastWords (const lilvhost::Instance& instance)
{
    std::map<std::string, float> result;

    for (const auto& [property, value] : instance.lastReports())
        result[property] = value;

    return result;
}

// Expects the host's copy of every parameter to equal the given values.
void expectHostValues (const lilvhost::Instance& instance, const std::map<std::string, float>& expected, const std::string& when)
{
    const auto& seen = instance.hostValues();

    for (const auto& row : parameters)
    {
        const auto found = seen.find (propertyUri (row.id));

        if (found == seen.end())
            ADD_FAILURE() << when << ": the host never heard of " << row.id;
        else
            EXPECT_NEAR (found->second, expected.at (row.id), tolerance (row)) << when << ": " << row.id;
    }
}

std::map<std::string, float> defaults()
{
    std::map<std::string, float> result;

    for (const auto& row : parameters)
        result[row.id] = row.defaultValue;

    return result;
}

// What the plugin stores for a value a host writes: inside the range, on the step.
float stored (const ParameterRow& row, float value)
{
    const auto inside = std::clamp (value, row.minimum, row.maximum);
    return row.minimum + row.step * std::floor ((inside - row.minimum) / row.step + 0.5f);
}

// Any value inside each parameter's range, as a validator writes them: stepped parameters get
// values between their steps.
std::map<std::string, float> randomValues (std::mt19937& random)
{
    std::map<std::string, float> result;

    for (const auto& row : parameters)
        result[row.id] = std::uniform_real_distribution<float> (row.minimum, row.maximum) (random);

    return result;
}

std::map<std::string, float> storedValues (const std::map<std::string, float>& written)
{
    std::map<std::string, float> result;

    for (const auto& row : parameters)
        result[row.id] = stored (row, written.at (row.id));

    return result;
}

void write (lilvhost::Instance& instance, const std::map<std::string, float>& values)
{
    for (const auto& [id, value] : values)
        ASSERT_TRUE (instance.queuePatchSet (propertyUri (id.c_str()), value)) << id;
}

void runBlocks (lilvhost::Instance& instance, int count)
{
    for (int i = 0; i < count; ++i)
        instance.run (blockSize);
}

// The names of the process's threads, each with its count.
std::map<std::string, int> threadNames()
{
    std::map<std::string, int> names;

    if (auto* folder = opendir ("/proc/self/task"))
    {
        while (const auto* entry = readdir (folder))
        {
            if (entry->d_name[0] == '.')
                continue;

            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline (comm, name);
            ++names[name];
        }

        closedir (folder);
    }

    return names;
}

std::string describe (const std::map<std::string, int>& names)
{
    std::string text;

    for (const auto& [name, count] : names)
        text += (text.empty() ? "" : ", ") + name + " x" + std::to_string (count);

    return text;
}

bool libraryMapped()
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;

    while (std::getline (maps, line))
        if (line.find ("ORLANT.lv2/") != std::string::npos)
            return true;

    return false;
}

// glibc keeps a library loaded while a thread lives that built one of its thread_local objects
// with a destructor (JUCE 8 keeps such a text cache on the thread that draws): dlclose then
// leaves it mapped, which is safe, and no unload is to be expected of it on this thread.
bool registersThreadExitDestructors()
{
    std::ifstream library (ORLANT_LV2_FOLDER "/ORLANT.lv2/libORLANT.so", std::ios::binary);
    const std::string bytes { std::istreambuf_iterator<char> (library), std::istreambuf_iterator<char>() };
    return bytes.find ("__cxa_thread_atexit") != std::string::npos;
}
} // namespace

TEST (Lv2Values, ReportedOnceAfterInstantiation)
{
    Session session;
    auto instance = session.instantiate();
    ASSERT_NE (instance, nullptr);

    // Every parameter's value arrives with the first block, as the plugin holds it.
    instance->run (blockSize);
    const auto first = lastWords (*instance);
    EXPECT_EQ (first.size(), std::size (parameters));
    expectHostValues (*instance, defaults(), "after instantiation");

    // Once: the next block has nothing new to say.
    instance->run (blockSize);
    EXPECT_TRUE (instance->lastReports().empty()) << instance->lastReports().size() << " reports in the second block";
}

TEST (Lv2Values, ReportedAfterStateRestoreAndPresetLoad)
{
    Session session;
    auto instance = session.instantiate();
    ASSERT_NE (instance, nullptr);

    std::mt19937 random (17);
    const auto saved = storedValues (randomValues (random));
    write (*instance, saved);
    runBlocks (*instance, 2);
    const auto state = instance->saveState (session.plugin);
    ASSERT_NE (state, nullptr);

    // The host moves on; restoring the state reports every value, also those the restore left
    // as they were in the plugin.
    auto others = randomValues (random);
    others["saturation"] = saved.at ("saturation");
    write (*instance, others);
    runBlocks (*instance, 2);
    instance->restoreState (*state);
    instance->run (blockSize);
    EXPECT_EQ (lastWords (*instance).size(), std::size (parameters));
    expectHostValues (*instance, saved, "after the restore");

    // The bundle's preset, loaded as lilv loads presets (a state given to the instance).
    lilvhost::Node presetUri (session.world.uri ((pluginUri + ":preset1").c_str()));
    lilv_world_load_resource (session.world.get(), presetUri);
    const lilvhost::Instance::State preset { lilv_state_new_from_world (session.world.get(), &instance->uridMap().mapFeature, presetUri),
                                             lilv_state_free };
    ASSERT_NE (preset, nullptr);
    instance->restoreState (*preset);
    instance->run (blockSize);
    EXPECT_EQ (lastWords (*instance).size(), std::size (parameters)) << "after the preset load";
    expectHostValues (*instance, saved, "after the preset load"); // the program preset changes nothing
}

TEST (Lv2Values, HostWritesComeBackAsStored)
{
    Session session;
    auto instance = session.instantiate();
    ASSERT_NE (instance, nullptr);
    instance->run (blockSize);

    const struct
    {
        const char* id;
        float written, stored;
    } cases[] {
        { "moreControl", 0.32f, 0.0f },
        { "moreControl", 0.7f, 1.0f },
        { "saturationMode", 2.4f, 2.0f },
        { "saturationMode", 3.6f, 4.0f },
        { "saturationMode", 9.0f, 4.0f },
        { "mix", 0.333f, 0.33f },
        { "hiPassFreq", 100.04f, 100.0f },
        { "tone", -30.0f, -12.0f },
        { "quality", 0.7f, 1.0f },
        { "quality", 0.32f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (instance->queuePatchSet (propertyUri (c.id), c.written));
        instance->run (blockSize);
        const auto words = lastWords (*instance);
        const auto found = words.find (propertyUri (c.id));
        ASSERT_NE (found, words.end()) << c.id << " written as " << c.written << " was not answered";
        EXPECT_NEAR (found->second, c.stored, 1.0e-4f) << c.id << " written as " << c.written;
    }

    // Stored values survive a save and a restore unchanged.
    const auto state = instance->saveState (session.plugin);
    ASSERT_NE (state, nullptr);
    const auto before = instance->hostValues();
    std::mt19937 random (3);
    write (*instance, randomValues (random));
    instance->run (blockSize);
    instance->restoreState (*state);
    instance->run (blockSize);

    for (const auto& row : parameters)
        EXPECT_EQ (instance->hostValues().at (propertyUri (row.id)), before.at (propertyUri (row.id))) << row.id;
}

// What a validator does, again and again: random values, save, other values, restore, one
// block, and the host's copy must hold the saved values.
TEST (Lv2Validation, TenStateRoundTripsInARow)
{
    Session session;
    auto instance = session.instantiate();
    ASSERT_NE (instance, nullptr);
    instance->run (blockSize);

    std::mt19937 random (12345);

    for (int round = 0; round < 10; ++round)
    {
        const auto inRound = " in round " + std::to_string (round);
        const auto written = randomValues (random);
        const auto saved = storedValues (written);
        write (*instance, written);
        instance->run (blockSize);
        expectHostValues (*instance, saved, "after the writes" + inRound);
        const auto state = instance->saveState (session.plugin);
        ASSERT_NE (state, nullptr);

        write (*instance, randomValues (random));
        instance->run (blockSize);

        instance->restoreState (*state);
        instance->run (blockSize);
        expectHostValues (*instance, saved, "after the restore" + inRound);
    }
}

namespace
{
// Plays silence a block at a time for a while, as a host's audio thread does, with the plugin's
// own message thread running beside it: ramps and crossfades end, and the plugin hears of a new
// latency, which it writes to its port with the blocks after.
void playFor (lilvhost::Instance& instance, std::chrono::milliseconds duration)
{
    for (size_t channel = 0; channel < instance.numAudioInputs(); ++channel)
        std::fill (instance.audioInput (channel), instance.audioInput (channel) + blockSize, 0.0f);

    for (const auto end = std::chrono::steady_clock::now() + duration; std::chrono::steady_clock::now() < end;)
    {
        instance.run (blockSize);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// How many frames later an impulse at the start of a block comes out, when it comes out as it
// went in and nothing else does (the plugin set all dry); -1 otherwise.
int dryDelay (lilvhost::Instance& instance)
{
    constexpr float height = 0.5f;
    std::vector<std::vector<float>> output (instance.numAudioOutputs());

    for (int block = 0; block < 2; ++block)
    {
        for (size_t channel = 0; channel < instance.numAudioInputs(); ++channel)
            instance.audioInput (channel)[0] = block == 0 ? height : 0.0f;

        instance.run (blockSize);

        for (size_t channel = 0; channel < output.size(); ++channel)
            output[channel].insert (output[channel].end(), instance.audioOutput (channel), instance.audioOutput (channel) + blockSize);
    }

    std::set<long> delays;

    for (const auto& channel : output)
    {
        const auto peak = std::max_element (channel.begin(), channel.end(), [] (float a, float b)
                                            { return std::abs (a) < std::abs (b); });
        const auto others = std::count_if (channel.begin(), channel.end(), [] (float x)
                                           { return std::abs (x) > 1.0e-6f; });

        if (std::abs (*peak - height) > 1.0e-6f || others != 1)
            return -1;

        delays.insert (peak - channel.begin());
    }

    return delays.size() == 1 ? static_cast<int> (*delays.begin()) : -1;
}
} // namespace

// The latency port says where the sound is: with the plugin set all dry, an impulse comes out as
// it went in, exactly that many frames later. In Standard that is 4; once the host has switched
// the quality (a patch:Set, as it writes any value) and the plugin has played on, the port says
// High's larger figure, and 4 again when the host switches back.
TEST (Lv2Latency, ThePortFollowsTheQualityAndSaysWhereTheSoundIs)
{
    Session session;
    auto instance = session.instantiate();
    ASSERT_NE (instance, nullptr);
    write (*instance, { { "mix", 0.0f }, { "analog", 0.0f } });
    playFor (*instance, std::chrono::milliseconds (200));

    std::vector<int> reported, measured;
    auto previous = 0.0f; // the default, Standard

    for (const auto quality : { 0.0f, 1.0f, 0.0f })
    {
        const auto before = instance->latency();
        write (*instance, { { "quality", quality } });
        playFor (*instance, std::chrono::milliseconds (300));

        // The plugin hears of its new latency on its message thread, which a loaded machine (or a
        // sanitizer) may hold up: a switch is given up to five seconds more to reach the port.
        for (int wait = 0; quality != previous && instance->latency() == before && wait < 50; ++wait)
            playFor (*instance, std::chrono::milliseconds (100));

        previous = quality;
        ASSERT_TRUE (instance->latency().has_value());
        reported.push_back (static_cast<int> (*instance->latency()));
        measured.push_back (dryDelay (*instance));
    }

    EXPECT_EQ (reported, measured);
    EXPECT_EQ (reported[0], 4);
    EXPECT_GT (reported[1], 4);
    EXPECT_EQ (reported[2], 4);
}

// A session reopened and exported at once: a state saved in High, restored into a new instance
// before its first block, which already plays High and says so on the port. No time passes for a
// message thread to catch up: an export faster than real time would render far past it.
TEST (Lv2Latency, AStateRestoredBeforeTheFirstBlockTellsItsLatencyInThatBlock)
{
    Session session;
    auto source = session.instantiate();
    ASSERT_NE (source, nullptr);
    write (*source, { { "mix", 0.0f }, { "analog", 0.0f }, { "quality", 1.0f } });
    playFor (*source, std::chrono::milliseconds (300));

    for (int wait = 0; source->latency() == 4.0f && wait < 50; ++wait)
        playFor (*source, std::chrono::milliseconds (100));

    const auto high = source->latency();
    ASSERT_TRUE (high.has_value());
    ASSERT_GT (*high, 4.0f);
    const auto state = source->saveState (session.plugin);
    ASSERT_NE (state, nullptr);

    auto reopened = session.instantiate();
    ASSERT_NE (reopened, nullptr);
    reopened->restoreState (*state);
    reopened->run (blockSize);
    EXPECT_EQ (reopened->latency(), high) << "after the first block";

    // Once the restored values have ramped in (all dry), the sound is where the port says.
    runBlocks (*reopened, 8);
    EXPECT_EQ (dryDelay (*reopened), static_cast<int> (*high));
    EXPECT_EQ (reopened->latency(), high);
}

// Instances with their interface open come and go, the state is touched from a background
// thread while the interface exists, each instance is freed on another thread than the one that
// made it, and the library is unloaded every round. Nothing of the bundle may stay behind.
TEST (Lv2Unload, FiftyRoundsWithTheInterfaceOpen)
{
    if (std::getenv ("DISPLAY") == nullptr || ! lilvhost::Ui::standInForWindowManager())
        GTEST_SKIP() << "needs an X display: run it through tests/e2e/harness.py --xvfb";

    const auto threadsBefore = threadNames();
    constexpr int rounds = 50;
    int unloaded = 0;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        Session session;
        auto instance = session.instantiate();
        ASSERT_NE (instance, nullptr);
        runBlocks (*instance, 4);

        std::string error;
        auto ui = lilvhost::Ui::create (session.world, session.plugin, *instance, error);
        ASSERT_NE (ui, nullptr) << error;
        ui->idleFor (20);

        // The state saved and restored on a background thread while the interface is idled.
        std::thread background ([&]
                                {
            const auto state = instance->saveState (session.plugin);
            ASSERT_NE (state, nullptr);
            instance->restoreState (*state); });

        ui->idleFor (20);
        background.join();
        runBlocks (*instance, 4);
        ui->idleFor (10);

        EXPECT_GE (ui->width(), 400);
        EXPECT_GE (ui->height(), 400);
        ui.reset();

        std::thread ([&instance]
                     { instance.reset(); })
            .join();
        unloaded += libraryMapped() ? 0 : 1;
    }

    if (registersThreadExitDestructors())
        std::cout << "library kept loaded by the thread that drew its interface (thread-exit destructors)" << std::endl;
    else
        EXPECT_FALSE (libraryMapped());

    std::cout << "library unloaded after " << unloaded << " of " << rounds << " rounds" << std::endl;

    // Threads the bundle started may take a moment to be reaped after they were joined.
    auto threadsAfter = threadNames();

    for (int wait = 0; wait < 100 && threadsAfter != threadsBefore; ++wait)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        threadsAfter = threadNames();
    }

    EXPECT_EQ (threadsAfter, threadsBefore) << "before: " << describe (threadsBefore) << "\nafter: " << describe (threadsAfter);
}
