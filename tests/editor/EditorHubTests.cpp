#include "EditorTestSupport.h"

#include "editor/EditorHub.h"

#include <atomic>
#include <thread>

using namespace editortest;

namespace
{
// Writes down what a hub tells it, and whether it was told off the message thread.
struct Recorder : public EditorHub::Listener
{
    explicit Recorder (EditorHub& hubToHear)
        : hub (hubToHear)
    {
        hub.addListener (this);
    }

    ~Recorder() override { hub.removeListener (this); }

    void themeChanged() override { record ("theme"); }
    void parameterChanged (const juce::String& parameterID) override { record (parameterID); }

    void record (const juce::String& what)
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++heardOffMessageThread;

        heard.add (what);
    }

    EditorHub& hub;
    juce::StringArray heard;
    std::atomic<int> heardOffMessageThread { 0 };
};
} // namespace

using EditorHubTest = EditorFixture;

TEST_F (EditorHubTest, TellsTheColoursBeforeTheParameterAndTheBlendOnlyWhereItColours)
{
    EditorHub hub (processor.apvts);
    Recorder recorder (hub);
    const juce::String mode = Params::ID_SATURATION_MODE, oddEven = Params::ID_ODD_EVEN_MIX;

    struct Step
    {
        juce::String parameterID;
        float value;
        juce::StringArray heard;
        ColorTheme theme;
    };

    // WARM, a blend in WARM (no colours follow it), BLOOM, a blend in BLOOM.
    const Step steps[] = {
        { mode, 0.5f, { "theme", mode }, ColorTheme::getThemeForMode (2, false, 0.5f) },
        { oddEven, 0.6f, { oddEven }, ColorTheme::getThemeForMode (2, false, 0.5f) },
        { mode, 1.0f, { "theme", mode }, ColorTheme::getThemeForMode (4, false, 0.6f) },
        { oddEven, 0.2f, { "theme", oddEven }, ColorTheme::getThemeForMode (4, false, 0.2f) },
    };

    for (const auto& step : steps)
    {
        recorder.heard.clear();
        parameter (step.parameterID).setValueNotifyingHost (step.value);

        // On the message thread: told at once.
        EXPECT_EQ (recorder.heard, step.heard) << step.parameterID << " " << step.value;
        EXPECT_TRUE (hub.getTheme() == step.theme) << step.parameterID << " " << step.value;
    }

    // The theme switch recolours and tells nothing else.
    recorder.heard.clear();
    EditorHub::switchTheme();
    EXPECT_EQ (recorder.heard, juce::StringArray ("theme"));
    EXPECT_TRUE (hub.getTheme() == ColorTheme::getThemeForMode (4, true, 0.2f));
    EXPECT_TRUE (hub.isLightTheme());
    EXPECT_EQ (recorder.heardOffMessageThread.load(), 0);
}

TEST_F (EditorHubTest, HandsChangesFromAnotherThreadToTheMessageThread)
{
    EditorHub hub (processor.apvts);
    Recorder recorder (hub);
    const auto before = hub.getTheme();

    // A burst of automation; the message thread waits meanwhile, so no poll falls in between.
    std::thread automation ([this]
    {
        for (int i = 0; i < 100; ++i)
            setModeIndex (i % 2 == 0 ? 1 : 3);

        parameter (Params::ID_ODD_EVEN_MIX).setValueNotifyingHost (0.9f);
    });
    automation.join();

    // Nothing told and nothing changed on the writing thread.
    EXPECT_TRUE (recorder.heard.isEmpty());
    EXPECT_TRUE (hub.getTheme() == before);

    // Within a few polls the message thread hears each parameter once, the colours first.
    pump (10 * EditorHub::pollIntervalMs);
    EXPECT_EQ (recorder.heard, juce::StringArray ("theme", Params::ID_SATURATION_MODE, Params::ID_ODD_EVEN_MIX));
    EXPECT_EQ (recorder.heardOffMessageThread.load(), 0);
    EXPECT_EQ (hub.getModeIndex(), 3);
    EXPECT_TRUE (hub.getTheme() == ColorTheme::getThemeForMode (3, false, 0.5f));
}
