#pragma once

// What a host hears of a plugin's parameters, in order: "begin id", "id = value" (normalised, three
// decimals), "end id": each parameter named by the ID the caller gives it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class HeardEdits : private juce::AudioProcessorParameter::Listener
{
public:
    using Naming = std::function<std::string (const juce::AudioProcessorParameter&)>;

    // By default a parameter is named by its own ID (our processor's parameters).
    explicit HeardEdits (juce::AudioProcessor& processor, Naming naming = ownId)
        : parameters (processor.getParameters())
    {
        for (auto* parameter : parameters)
        {
            ids.push_back (naming (*parameter));
            parameter->addListener (this);
        }
    }

    ~HeardEdits() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    // What was heard since the last call, once `count` edits have come (or three seconds have
    // passed) and a further 200 ms have brought nothing more.
    std::vector<std::string> take (size_t count)
    {
        const auto end = juce::Time::getMillisecondCounter() + 3000;

        while (heard.size() < count && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        return std::exchange (heard, {});
    }

    // What was heard since the last call, at once.
    std::vector<std::string> takeNow() { return std::exchange (heard, {}); }

    // Events that are one gesture per parameter told together (every begin, then every value,
    // then every end, each parameter once in each, in any order), as each parameter's value text;
    // nothing when they are not so.
    static std::optional<std::map<std::string, std::string>> gesturesTogether (const std::vector<std::string>& events)
    {
        const auto n = events.size() / 3;

        if (events.size() != 3 * n)
            return std::nullopt;

        std::map<std::string, std::string> values;
        std::vector<std::string> begun, ended;

        for (size_t i = 0; i < n; ++i)
        {
            const auto& value = events[n + i];
            const auto equals = value.find (" = ");

            if (events[i].rfind ("begin ", 0) != 0 || events[2 * n + i].rfind ("end ", 0) != 0 || equals == std::string::npos)
                return std::nullopt;

            begun.push_back (events[i].substr (6));
            ended.push_back (events[2 * n + i].substr (4));
            values[value.substr (0, equals)] = value.substr (equals + 3);
        }

        std::sort (begun.begin(), begun.end());
        std::sort (ended.begin(), ended.end());
        std::vector<std::string> valued;

        for (const auto& entry : values)
            valued.push_back (entry.first);

        if (begun != valued || ended != valued || valued.size() != n)
            return std::nullopt;

        return values;
    }

    static std::string ownId (const juce::AudioProcessorParameter& parameter)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
        return (ranged != nullptr ? ranged->getParameterID() : parameter.getName (100)).toStdString();
    }

private:
    void parameterValueChanged (int index, float value) override
    {
        heard.push_back (ids[static_cast<size_t> (index)] + " = " + juce::String (value, 3).toStdString());
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        heard.push_back ((starting ? "begin " : "end ") + ids[static_cast<size_t> (index)]);
    }

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<std::string> ids; // by the parameter's index
    std::vector<std::string> heard;
};
