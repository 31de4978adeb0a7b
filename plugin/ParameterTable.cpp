/*
 * Builds the parameter table once and looks rows up in it. A row starts from its kind, which fixes
 * some facts, and passes through a chain of steps that each return an altered copy. A row that
 * shapes the sound ends up with a function pointer that writes its value into the matching engine
 * setting. Rows refer to the ID strings instead of copying them, so those strings must outlive the
 * table. The order of the list is the order hosts see, so moving a row shifts its neighbours.
 */
#include "plugin/ParameterTable.h"
#include "dsp/ChannelModes.h"
#include "dsp/SaturationModes.h"

#include <type_traits>

namespace ParameterTable
{
namespace
{
    using Settings = TessunEngine::Settings;

    // The engine's field for a row: floats as they are, an index rounded, a switch from 0.5.
    template <auto field>
    void into (Settings& settings, float value) noexcept
    {
        using Field = std::remove_reference_t<decltype (settings.*field)>;

        // The member's own type picks the branch at compile time. A bool needs its own: roundToInt
        // takes a half to the nearest even number, so 0.5 would become 0 and read as off.
        if constexpr (std::is_same_v<Field, float>)
            settings.*field = value;
        else if constexpr (std::is_same_v<Field, bool>)
            settings.*field = value >= 0.5f;
        else
            settings.*field = static_cast<Field> (juce::roundToInt (value));
    }

    template <typename Modes>
    juce::StringArray namesOf (const Modes& modes)
    {
        juce::StringArray names;

        // The length goes along with the pointer, so a name need not end in a null character.
        for (const auto& mode : modes)
            names.add (juce::String::fromUTF8 (mode.name.data(), static_cast<int> (mode.name.size())));

        return names;
    }

    // A mode's position in the DSP list is the index that gets stored, so reordering that list
    // changes what saved values mean. The same holds for the channel modes.
    juce::StringArray modeNames()
    {
        return namesOf (SaturationModes::modes);
    }

    juce::StringArray channelModeNames()
    {
        return namesOf (ChannelModes::modes);
    }

    // The order matters: qualityOf reads index 0 as standard and anything from 0.5 as high.
    juce::StringArray qualityNames()
    {
        return { "Standard", "High" };
    }

    // The rows are written as a kind and its facts, then what differs from the usual.
    struct Builder
    {
        Row row;

        // Leaves the default alone, so a range that excludes 0 needs byDefault as well, as both
        // cutoffs do. Without a centre the range is straight.
        Builder range (float minimum, float maximum, float step, float centre = 0.0f) const
        {
            // Working on a copy lets a shared start such as frequency() be extended for one row
            // without touching another.
            auto b = *this;
            b.row.minimum = minimum;
            b.row.maximum = maximum;
            b.row.step = step;
            b.row.centre = centre;
            return b;
        }

        // Takes a plain value, not a normalised one: Width's 1.0 on 0..2 is the middle and reads
        // "100 %".
        Builder byDefault (float value) const
        {
            auto b = *this;
            b.row.defaultValue = value;
            return b;
        }

        // Counts for number rows, since ParameterText goes by the kind for choices and toggles. A
        // number row without this keeps Unit::named, for which no typed number is accepted.
        Builder reads (Unit unit) const
        {
            auto b = *this;
            b.row.unit = unit;
            return b;
        }

        // How the engine runs or how the editor looks, not how it sounds: hosts do not automate it
        // and presets leave it as the user has it.
        Builder setUp() const
        {
            auto b = *this;
            b.row.automatable = false;
            b.row.setByPresets = false;
            return b;
        }

        // Leaves the row automatable, where setUp turns that off too.
        Builder editorView() const
        {
            auto b = *this;
            b.row.setByPresets = false;
            return b;
        }

        // A 0 given here still fills the optional, which differs from leaving this step out.
        Builder before (float valueInOlderStates) const
        {
            auto b = *this;
            b.row.inOlderStates = valueInOlderStates;
            return b;
        }

        // The column matters for the knob row, where 0 to 6 are each used once, in another order
        // than the table's. The texts are kept as pointers, so pass string literals.
        Builder shown (Place place, const char* help, const char* caption = nullptr, int column = -1) const
        {
            auto b = *this;
            b.row.place = place;
            b.row.help = help;
            b.row.caption = caption;
            b.row.column = column;
            return b;
        }

        // Rows that skip this step, the view and the quality, keep nullptr, so a caller must check
        // before calling.
        Builder engine (void (*toEngine) (Settings&, float) noexcept) const
        {
            auto b = *this;
            b.row.toEngine = toEngine;
            return b;
        }
    };

    // Without further steps the row runs from 0 to 1 in steps of 0.01 and defaults to 0.
    Builder number (const juce::String& id, const char* name)
    {
        return { Row { id, name, Kind::number } };
    }

    Builder choice (const juce::String& id, const char* name, juce::StringArray (*choices)())
    {
        Row row { id, name, Kind::choice };
        row.choices = choices;
        // The maximum is the last index, so two names give 1. The list must not be empty, or the
        // range would end at -1.
        row.maximum = static_cast<float> (choices().size() - 1);
        row.step = 1.0f;
        return { row };
    }

    Builder toggle (const juce::String& id, const char* name)
    {
        // Row's own 0..1 range fits a switch; a step of 1 leaves just its two ends.
        Row row { id, name, Kind::toggle };
        row.step = 1.0f;
        return { row };
    }

    // Both cutoffs share one range whose middle sits at 640 Hz.
    Builder frequency (const juce::String& id, const char* name)
    {
        return number (id, name).range (20.0f, 20000.0f, 0.1f, 640.0f).reads (Unit::hertz);
    }

    std::array<Row, count> makeRows()
    {
        // Row has no default constructor, so a list shorter or longer than count does not compile:
        // change count together with the rows.
        return { {
            number (Params::ID_SATURATION, "Saturation")
                .reads (Unit::percent)
                .shown (Place::saturationKnob, "Controls the amount of saturation and harmonics", "Saturation")
                .engine (into<&Settings::saturation>)
                .row,
            number (Params::ID_ODD_EVEN_MIX, "Odd/Even Mix")
                .reads (Unit::percent)
                .shown (Place::oddEvenSlider, "Blends between soft/gentle (left) and hard/aggressive (right) character", "Odd/Even")
                .engine (into<&Settings::oddEvenMix>)
                .row,
            choice (Params::ID_SATURATION_MODE, "Saturation Mode", modeNames)
                .shown (Place::modeButtons, nullptr, "MODE")
                .engine (into<&Settings::mode>)
                .row,
            frequency (Params::ID_LOW_PASS_FREQ, "Low Pass Frequency")
                .byDefault (20000.0f)
                .shown (Place::knobRow, "Low-pass filter - removes high frequencies above cutoff", "Lo-Pass", 6)
                .engine (into<&Settings::lowPassHz>)
                .row,
            frequency (Params::ID_HI_PASS_FREQ, "High Pass Frequency")
                .byDefault (20.0f)
                .shown (Place::knobRow, "High-pass filter - removes low frequencies below cutoff", "Hi-Pass", 5)
                .engine (into<&Settings::hiPassHz>)
                .row,
            number (Params::ID_MIX, "Mix")
                .byDefault (1.0f)
                .reads (Unit::percent)
                .shown (Place::knobRow, "Blends dry/wet signal - 0% is dry, 100% is fully saturated", "Mix", 0)
                .engine (into<&Settings::mix>)
                .row,
            // The editor's view: saved with the session, automatable as it always was.
            toggle (Params::ID_MORE_CONTROL, "More Control")
                .byDefault (1.0f)
                .editorView()
                .shown (Place::viewButton, nullptr)
                .row,
            number (Params::ID_TONE, "Tone")
                .range (-12.0f, 12.0f, 0.01f)
                .reads (Unit::decibels)
                .shown (Place::knobRow, "High shelf filter - boost treble (right) or bass (left)", "Tone", 1)
                .engine (into<&Settings::toneDb>)
                .row,
            number (Params::ID_WIDTH, "Width")
                .range (0.0f, 2.0f, 0.01f)
                .byDefault (1.0f)
                .reads (Unit::percent)
                .shown (Place::knobRow, "Stereo width - narrow (left), normal (center), or wide (right)", "Width", 2)
                .engine (into<&Settings::width>)
                .row,
            number (Params::ID_ANALOG, "Analog")
                .byDefault (0.15f)
                .reads (Unit::percent)
                .shown (Place::knobRow, "Optical-style glue compression for cohesion and warmth", "Glue", 3)
                .engine (into<&Settings::analog>)
                .row,
            number (Params::ID_OUTPUT, "Output")
                .range (-24.0f, 24.0f, 0.01f)
                .reads (Unit::decibels)
                .shown (Place::knobRow, "Output gain trim from -24dB to +24dB", "Output", 4)
                .engine (into<&Settings::outputDb>)
                .row,
            // States from before it existed were made, and play, in Standard.
            choice (Params::ID_QUALITY, "Quality", qualityNames)
                .setUp()
                .before (0.0f)
                .shown (Place::qualityToggle, "HQ: far less aliasing, for up to 1.5x the CPU and 0.5 ms more latency", "HQ")
                .row,
            // States from before these two existed played without them: off and Stereo.
            toggle (Params::ID_AUTO_GAIN, "Auto Gain")
                .before (0.0f)
                .shown (Place::autoGainToggle, "Auto gain: the output stays about as loud as the input, whatever the drive, mode and glue", "AUTO")
                .engine (into<&Settings::autoGain>)
                .row,
            choice (Params::ID_CHANNEL_MODE, "Channels", channelModeNames)
                .before (0.0f)
                .shown (Place::channelButtons, "Channels: which pair the curve shapes", "CHANNELS")
                .engine (into<&Settings::channelMode>)
                .row,
        } };
    }
} // namespace

const std::array<Row, count>& rows()
{
    // The first call builds the table and allocates; C++ makes other threads that arrive meanwhile
    // wait for it. The rows then keep their addresses, which the parameters and find's callers
    // hold on to.
    static const auto table = makeRows();
    return table;
}

const Row* find (const juce::String& id) noexcept
{
    // IDs must match exactly, letter case included.
    for (const auto& row : rows())
        if (row.id == id)
            return &row;

    return nullptr;
}
} // namespace ParameterTable
