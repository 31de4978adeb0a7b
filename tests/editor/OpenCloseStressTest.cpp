#include "EditorTestSupport.h"

#include "editor/SaturationPanel.h"

#include <atomic>
#include <thread>

using namespace editortest;

// Editors come and go while automation writes every parameter from one thread and the audio
// callback runs on another. Run in a debug build for JUCE's leak detector and assertions, and
// under ThreadSanitizer to catch any component touched off the message thread.
TEST (EditorStress, OpenAndCloseWhileParametersAndAudioRun)
{
    ColorTheme::isLightTheme = false;
    VelmorSaturatorAudioProcessor processor { VelmorSaturatorAudioProcessorEditor::create };
    constexpr int blockSize = 256;
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> running { true };
    std::atomic<int> parameterWrites { 0 }, blocks { 0 };

    std::thread automation ([&]
    {
        juce::Random random (1234);
        const auto& parameters = processor.getParameters();

        while (running.load())
        {
            for (auto* p : parameters)
                p->setValueNotifyingHost (random.nextFloat());

            parameterWrites.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (99);

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    constexpr int rounds = 200;

    for (int round = 0; round < rounds; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        // Let the hand-over timers and the attachments' updates run, paint once, use the controls.
        pump (round % 10 == 0 ? 3 * EditorHub::pollIntervalMs : 2);
        editor->createComponentSnapshot (editor->getLocalBounds());

        if (round % 25 == 0)
            childAt<SaturationPanel> (*editor, 0).themeButton.triggerClick();

        pump (1);
        processor.editorBeingDeleted (editor.get());
    }

    running.store (false);
    automation.join();
    audio.join();

    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_GT (parameterWrites.load(), rounds);
    EXPECT_GT (blocks.load(), rounds);

    // Whatever arrived late finds no editor.
    pump (3 * EditorHub::pollIntervalMs);
    processor.releaseResources();
    ColorTheme::isLightTheme = false;
}

// A host touches the state from a background thread while the editor is open and the message
// thread runs: states saved and restored again and again, each restore clearing the undo history
// and notifying every listener off the message thread. Run under ThreadSanitizer to catch the
// message thread and the restoring thread meeting in anything but atomics and locks.
TEST (EditorStress, StateSavedAndRestoredOnAnotherThreadWhileTheEditorRuns)
{
    ColorTheme::isLightTheme = false;
    VelmorSaturatorAudioProcessor processor { VelmorSaturatorAudioProcessorEditor::create };
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    pump();

    // Two states apart in every parameter; the last one restored is BLOOM.
    juce::MemoryBlock first, second;
    processor.getStateInformation (first);

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (1.0f - parameter->getValue());

    processor.getStateInformation (second);
    ASSERT_NE (first, second);

    std::atomic<bool> done { false };
    constexpr int restores = 400;

    std::thread host ([&]
    {
        juce::MemoryBlock saved;

        for (int i = 0; i < restores; ++i)
        {
            const auto& state = i % 2 == 0 ? first : second;
            processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            processor.getStateInformation (saved);
        }

        done.store (true);
    });

    while (! done.load())
        pump (2);

    host.join();
    pump (3 * EditorHub::pollIntervalMs);

    juce::MemoryBlock now;
    processor.getStateInformation (now);
    EXPECT_EQ (now, second);
    EXPECT_EQ (processor.apvts.getRawParameterValue (Params::ID_SATURATION_MODE)->load(), 4.0f);

    // The editor followed on the message thread: its colours are BLOOM's at the restored blend.
    auto& shell = dynamic_cast<VelmorSaturatorAudioProcessorEditor&> (*editor);
    const auto blend = processor.apvts.getRawParameterValue (Params::ID_ODD_EVEN_MIX)->load();
    EXPECT_TRUE (shell.getTheme() == ColorTheme::getThemeForMode (4, false, blend));

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
