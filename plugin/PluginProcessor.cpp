/*
 * Connects the host to the engine: prepares it, runs audio through it in place, and saves and
 * restores the session. When the quality changes during playback, the audio thread stores the new
 * latency and a timer on the message thread reports it to the host. A restored state goes the
 * other way: setStateInformation publishes its quality and raises a flag, which the next block
 * answers by jumping the engine to it. The state tree is read and replaced under the undo
 * history's lock, and a version number rises whenever the session memory may have changed.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginState.h"

VelmorSaturatorAudioProcessor::VelmorSaturatorAudioProcessor (EditorFactory factory)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, ParameterLayout::treeType, ParameterLayout::create()),
      editorFactory (factory)
{
    // In milliseconds: about the longest a latency change waits before the host is told.
    startTimer (50);
}

VelmorSaturatorAudioProcessor::~VelmorSaturatorAudioProcessor()
{
    teardownLock.lock();
    // Stopped before the members go, since the callback reads them.
    stopTimer();
}

const juce::String VelmorSaturatorAudioProcessor::getName() const
{
    return "ORLANT";
}

void VelmorSaturatorAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // At least 1, since processBlock advances by this length and leaves the audio untouched when
    // it is 0 or less.
    preparedBlockSize = juce::jmax (1, samplesPerBlock);

    const juce::dsp::ProcessSpec spec { sampleRate,
                                        static_cast<juce::uint32> (preparedBlockSize),
                                        static_cast<juce::uint32> (juce::jlimit (1, 2, getTotalNumInputChannels())) };

    // The host is told the wet path's whole-sample latency: the output really is that late.
    const auto quality = engineParameters.quality();
    engine.setParameters (engineParameters.read());
    engine.prepare (spec, quality);

    // Both latencies are noted now, so setStateInformation can look one up without calling the
    // engine.
    for (const auto each : { EngineQuality::standard, EngineQuality::high })
        preparedLatency[static_cast<size_t> (each)].store (engine.getLatencySamples (each));

    // The engine has just been prepared in the current quality, so a jump still waiting from a
    // restored state is no longer needed.
    qualityRestored.store (false);
    runningQuality.store (quality);
    runningLatency.store (engine.getLatencySamples (quality));
    setLatencySamples (runningLatency.load());
}

void VelmorSaturatorAudioProcessor::timerCallback()
{
    if (const auto latency = runningLatency.load(); latency != getLatencySamples())
        setLatencySamples (latency);
}

void VelmorSaturatorAudioProcessor::releaseResources()
{
}

void VelmorSaturatorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numInputs = getTotalNumInputChannels();

    // Output channels without an input may hold leftover data, so they are silenced.
    for (auto channel = numInputs; channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // Besides having nothing prepared to run, the loop below would never end with a step of 0.
    if (preparedBlockSize <= 0)
        return;

    // exchange reads and clears the flag in one step, so one restore causes one jump, made before
    // select asks for a quality.
    if (qualityRestored.exchange (false))
        engine.jumpTo (engineParameters.quality());

    // Every stage is sized for the prepared block length; a longer host block is cut into
    // chunks no longer than that. The engine never sees more than two channels.
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(),
                                        static_cast<size_t> (juce::jlimit (0, 2, juce::jmin (numInputs, buffer.getNumChannels()))),
                                        static_cast<size_t> (buffer.getNumSamples()));

    // With 512 prepared, a host block of 1200 samples runs as 512, 512 and 176.
    for (size_t start = 0; start < block.getNumSamples(); start += static_cast<size_t> (preparedBlockSize))
    {
        const auto length = juce::jmin (static_cast<size_t> (preparedBlockSize), block.getNumSamples() - start);
        auto chunk = block.getSubBlock (start, length);
        // Read again for each chunk, so a long host block can follow a parameter that moves
        // meanwhile. The chunk is a view of the host's buffer, so the result lands there directly.
        engine.setParameters (engineParameters.read());
        engine.select (engineParameters.quality());
        engine.process (juce::dsp::ProcessContextReplacing<float> (chunk));
    }

    // A switch of quality changes the latency: the host hears of it from the message thread.
    if (const auto running = engine.getQuality(); running != runningQuality.load() && ! qualityRestored.load())
    {
        // Not reached while a restore is waiting: the engine may still report the old quality,
        // which would overwrite the one just published.
        runningQuality.store (running);
        runningLatency.store (engine.getLatencySamples (running));
    }
}

double VelmorSaturatorAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool VelmorSaturatorAudioProcessor::acceptsMidi() const
{
    return false;
}

bool VelmorSaturatorAudioProcessor::producesMidi() const
{
    return false;
}

bool VelmorSaturatorAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* VelmorSaturatorAudioProcessor::createEditor()
{
    // Without a factory there is no editor; hasEditor tests the same pointer, so the two must
    // agree.
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

bool VelmorSaturatorAudioProcessor::hasEditor() const
{
    return editorFactory != nullptr;
}

int VelmorSaturatorAudioProcessor::getNumPrograms()
{
    // One program, though unnamed, because some hosts do not cope with a count of 0.
    return 1;
}

int VelmorSaturatorAudioProcessor::getCurrentProgram()
{
    return 0;
}

void VelmorSaturatorAudioProcessor::setCurrentProgram (int)
{
}

const juce::String VelmorSaturatorAudioProcessor::getProgramName (int)
{
    return {};
}

void VelmorSaturatorAudioProcessor::changeProgramName (int, const juce::String&)
{
}

juce::ValueTree VelmorSaturatorAudioProcessor::copyOfState()
{
    const juce::ScopedLock undoHistory (undoHistoryLimit.getLock());
    // copyState makes a deep copy, so callers can change or write it after the lock is released.
    return apvts.copyState();
}

void VelmorSaturatorAudioProcessor::writeState (const juce::ValueTree& state, juce::MemoryBlock& destData)
{
    // Emptied first, so a tree that yields no XML does not leave the caller's old bytes in place.
    destData.reset();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmorSaturatorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (copyOfState(), destData);
}

void VelmorSaturatorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size becomes 0 before the cast, which would turn -1 into a huge length. Loading
    // happens before the lock is taken, so the lock covers just the swap.
    auto loaded = PluginState::loadState (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)), *this);

    if (! loaded)
        return;

    {
        const juce::ScopedLock undoHistory (undoHistoryLimit.getLock());

        // A preset's state sets the sound and leaves the rest of the session as it is: the A/B
        // slot not in use, as the view and the quality.
        if (! loaded.savedWhole)
            SessionMemory::copySlots (apvts.state, loaded.tree);

        // Comes after copySlots, which needs the old tree while apvts.state still holds it.
        apvts.replaceState (loaded.tree);
        ++sessionMemoryVersion;
    }

    // A restored state is not a switch while playing: the engine takes its quality at the next
    // block, without a crossfade, and the host hears the new latency now, from the thread that
    // restores, so that a session reopened and exported at once is aligned from its first block.
    const auto quality = engineParameters.quality();
    const auto latency = preparedLatency[static_cast<size_t> (quality)].load();

    // Without a latency above 0 there is no figure to report yet; a later prepareToPlay reads the
    // restored quality for itself.
    if (quality == runningQuality.load() || latency <= 0)
        return;

    runningQuality.store (quality);
    runningLatency.store (latency);
    qualityRestored.store (true);
    setLatencySamples (latency);
}

SessionMemory::Memory VelmorSaturatorAudioProcessor::getSessionMemory() const
{
    const juce::ScopedLock state (undoHistoryLimit.getLock());
    return SessionMemory::read (apvts.state);
}

void VelmorSaturatorAudioProcessor::setSessionMemory (const SessionMemory::Memory& memory)
{
    {
        const juce::ScopedLock state (undoHistoryLimit.getLock());
        SessionMemory::write (apvts.state, memory);
    }

    // Raised after the write, so whoever sees the new number and then reads the memory finds the
    // new content.
    ++sessionMemoryVersion;
}

juce::MemoryBlock VelmorSaturatorAudioProcessor::getStateWith (const SessionMemory::Memory& memory)
{
    // The memory goes into a copy, so the live session and its version number stay as they are.
    auto state = copyOfState();
    SessionMemory::write (state, memory);
    juce::MemoryBlock block;
    writeState (state, block);
    return block;
}

bool VelmorSaturatorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Input and output must match: mono to mono or stereo to stereo, while mono to stereo is
    // refused.
    return layouts.getMainInputChannelSet() == output;
}

namespace
{
// One slot per thread, so processors created at once on different threads do not replace each
// other. A second one on the same thread does replace the first.
thread_local VelmorSaturatorAudioProcessor* lastCreated = nullptr;
}

VelmorSaturatorAudioProcessor* VelmorSaturatorAudioProcessor::takeLastCreatedOnThisThread() noexcept
{
    // Emptied as it is read, so a second call gives nullptr. The pointer owns nothing and is valid
    // only while its processor lives.
    return std::exchange (lastCreated, nullptr);
}

void VelmorSaturatorAudioProcessor::noteCreatedOnThisThread (VelmorSaturatorAudioProcessor* processor) noexcept
{
    lastCreated = processor;
}
