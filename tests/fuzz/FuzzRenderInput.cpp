// Arbitrary bytes as orlant-render's input file, read through libsndfile and the renderer's own
// length check: opening it either refuses with one line or gives a mono or stereo input at 8 to
// 384 kHz with frames, all of them in the file where frames have a fixed size; reading every
// frame then either succeeds with finite samples or refuses with one line.
#include "tests/fuzz/FuzzSupport.h"
#include "tools/render/AudioInput.h"

using namespace FuzzSupport;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseJuce();
    static const juce::TemporaryFile holder ("orlant-fuzz-input");
    const auto& file = holder.getFile();

    if (! file.replaceWithData (data, size))
        return 0;

    OrlantRender::AudioInput input;
    const auto opened = input.open (file);

    if (opened.failed())
    {
        require (opened.getErrorMessage().isNotEmpty() && ! opened.getErrorMessage().containsAnyOf ("\r\n"), "a refusal is one line");
        return 0;
    }

    require (input.getNumChannels() == 1 || input.getNumChannels() == 2, "mono or stereo");
    require (input.getSampleRate() >= OrlantRender::minSampleRate && input.getSampleRate() <= OrlantRender::maxSampleRate, "rate in range");
    require (input.getNumFrames() > 0, "some frames");
    require (input.getBytesPerFrame() == 0 || input.getNumFrames() * input.getBytesPerFrame() <= static_cast<juce::int64> (size), "every promised frame is in the file");

    constexpr int blockSize = 4096;
    juce::AudioBuffer<float> buffer (input.getNumChannels(), blockSize);

    for (juce::int64 position = 0; position < input.getNumFrames(); position += blockSize)
    {
        const auto length = static_cast<int> (juce::jmin (static_cast<juce::int64> (blockSize), input.getNumFrames() - position));
        const auto read = input.read (buffer, position, length);

        if (read.failed())
        {
            require (! read.getErrorMessage().containsAnyOf ("\r\n"), "a refusal is one line");
            return 0;
        }

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), length);
        require (allFinite (view), "finite samples");
    }

    return 0;
}
