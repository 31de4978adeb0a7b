#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/QualitySwitch.h"
#include "plugin/EngineParameters.h"
#include "plugin/SessionMemory.h"
#include "plugin/TeardownLock.h"
#include "plugin/UndoHistoryLimit.h"

class VelmorSaturatorAudioProcessor : public juce::AudioProcessor,
                                      private juce::Timer
{
public:
    // Makes the editor for this processor; the editor's layer sits above this one and hands it
    // down (the plugin factory does). Without one the processor has no editor.
    using EditorFactory = juce::AudioProcessorEditor* (*) (VelmorSaturatorAudioProcessor&);

    explicit VelmorSaturatorAudioProcessor (EditorFactory editorFactory = nullptr);
    ~VelmorSaturatorAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The processor that the plugin factory made last on the calling thread, once; nullptr
    // after that. A format layer around one of JUCE's wrappers finds the processor behind the
    // instance the wrapper has just made this way.
    static VelmorSaturatorAudioProcessor* takeLastCreatedOnThisThread() noexcept;

    // The plugin factory's half of the above: notes the processor it has just made.
    static void noteCreatedOnThisThread (VelmorSaturatorAudioProcessor* processor) noexcept;

    // The session's memory of its preset and A/B slot, kept in the state beside the parameters
    // (SessionMemory). Read and written under the lock that saving and restoring a state hold,
    // so a host may save or restore on another thread meanwhile. Never on the audio thread.
    SessionMemory::Memory getSessionMemory() const;
    void setSessionMemory (const SessionMemory::Memory& memory);

    // Moves on with every change of the memory and every state restored: whoever shows the memory
    // reads it again when this has moved.
    juce::uint32 getSessionMemoryVersion() const noexcept { return sessionMemoryVersion.load(); }

    // The state getStateInformation writes, with the given memory in place of the session's.
    juce::MemoryBlock getStateWith (const SessionMemory::Memory& memory);

    // The quality the engine runs in: "quality" as the last block found it (a switch crossfades
    // into it), or as prepareToPlay set it.
    EngineQuality getEngineQuality() const noexcept { return runningQuality.load(); }

private:
    // First, so it is destroyed last: the parameter tree's timer and the undo manager's change
    // messages go under the message manager's lock when the host destroys the instance on
    // another thread (JUCE's LV2 wrapper runs its own message thread meanwhile).
    TeardownLock teardownLock;

public:
    juce::UndoManager undoManager; // before the tree, which is handed its address
    juce::AudioProcessorValueTreeState apvts;

private:
    UndoHistoryLimit undoHistoryLimit { undoManager };
    const EditorFactory editorFactory;
    EngineParameters engineParameters { apvts };

    // The host hears of a switch's new latency on the message thread, which looks for it a few
    // times a second: the audio thread only stores it (posting a message could allocate).
    void timerCallback() override;

    QualitySwitch engine;
    std::atomic<EngineQuality> runningQuality { EngineQuality::standard };
    std::atomic<int> runningLatency { 0 };
    int preparedBlockSize = 0;

    // Each quality's latency as last prepared (0 until then), for the thread that restores a state.
    std::array<std::atomic<int>, 2> preparedLatency {};

    // Set where a state is restored in another quality than the engine runs: the next block takes
    // it without a crossfade.
    std::atomic<bool> qualityRestored { false };

    std::atomic<juce::uint32> sessionMemoryVersion { 0 };

    // The parameter tree as it stands, copied under the state's lock, and a tree as a state block.
    juce::ValueTree copyOfState();
    static void writeState (const juce::ValueTree& state, juce::MemoryBlock& destData);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorSaturatorAudioProcessor)
};
