#pragma once

#include "dsp/TessunEngine.h"
#include "plugin/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The parameters that shape the sound and the quality, as the engine takes them: the tree's raw
// values, looked up once, read together once per block on the audio thread (atomic loads only),
// each handed to the engine's field its row names.
class EngineParameters
{
public:
    explicit EngineParameters (juce::AudioProcessorValueTreeState& apvts)
        : qualityIndex (apvts.getRawParameterValue (Params::ID_QUALITY))
    {
        for (const auto& row : ParameterTable::rows())
            if (row.toEngine != nullptr)
                bindings[used++] = { apvts.getRawParameterValue (row.id), row.toEngine };
    }

    TessunEngine::Settings read() const noexcept
    {
        TessunEngine::Settings settings;

        for (size_t i = 0; i < used; ++i)
            bindings[i].toEngine (settings, bindings[i].value->load());

        return settings;
    }

    EngineQuality quality() const noexcept { return ParameterTable::qualityOf (qualityIndex->load()); }

private:
    struct Binding
    {
        const std::atomic<float>* value = nullptr;
        void (*toEngine) (TessunEngine::Settings&, float) noexcept = nullptr;
    };

    std::array<Binding, ParameterTable::count> bindings {};
    size_t used = 0;
    const std::atomic<float>* qualityIndex;
};
