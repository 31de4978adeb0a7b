#pragma once

#include "tests/BufferChecks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// What the fuzz targets share: JUCE set up once, checks that stop the run, and a reader that
// turns the fuzzer's bytes into values.
namespace FuzzSupport
{
// Parameter trees and timers need JUCE's message machinery, and some targets keep processors
// between inputs. Under the fuzzer both stay up until the process ends: ending them among the
// other static destructors would race JUCE's own singletons. A replay ends them before main
// returns, the kept objects first and then JUCE, so JUCE's leak checks find nothing left.
class Session
{
public:
    static Session& get()
    {
        static auto* session = new Session();
        return *session;
    }

    template <typename Object>
    Object& keep()
    {
        auto object = std::make_shared<Object>();
        kept.push_back (object);
        return *object;
    }

    void end()
    {
        while (! kept.empty())
            kept.pop_back();

        juce.reset();
    }

private:
    Session() = default;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    std::vector<std::shared_ptr<void>> kept;
};

inline void initialiseJuce()
{
    Session::get();
}

// A broken promise ends the run as a crash would: libFuzzer keeps the input, replay fails.
inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Every parameter holds a finite value inside its range, as the host and the engine see it.
inline void requireParametersInRange (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto normalised = parameter->getValue();
        require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "normalised parameter value in 0..1");

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            const auto value = ranged->convertFrom0to1 (normalised);
            require (std::isfinite (value) && value >= range.start && value <= range.end, "parameter value inside its range");
        }
    }
}

// Hands out the fuzzer's bytes as values; past the end every byte reads as zero.
class ByteReader
{
public:
    ByteReader (const uint8_t* bytes, size_t numBytes)
        : data (bytes), size (numBytes) {}

    bool exhausted() const noexcept { return position >= size; }

    uint8_t byte() noexcept { return position < size ? data[position++] : 0; }

    uint32_t word() noexcept
    {
        uint32_t value = 0;

        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t> (byte()) << (8 * i);

        return value;
    }

    // Any bit pattern, NaNs and infinities included.
    float anyFloat() noexcept
    {
        const auto bits = word();
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    int inRange (int lowest, int highest) noexcept
    {
        return lowest + static_cast<int> (word() % static_cast<uint32_t> (highest - lowest + 1));
    }

    template <typename T, size_t N>
    const T& pick (const T (&choices)[N]) noexcept
    {
        return choices[byte() % N];
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};
} // namespace FuzzSupport
