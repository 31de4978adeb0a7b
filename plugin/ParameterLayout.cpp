/*
 * Makes one JUCE parameter from each row of the parameter table and hands the set to the value
 * tree state in table order. The row picks the class, range and default, and stays attached to the
 * parameter, which uses it again whenever text is asked for or sent. The table must therefore
 * outlive the parameters; it is a static that is built once.
 */
#include "plugin/ParameterLayout.h"
#include "plugin/FiniteParameter.h"
#include "plugin/ParameterTable.h"
#include "plugin/ParameterText.h"

namespace ParameterLayout
{
namespace
{
    using ParameterTable::Kind;
    using ParameterTable::Row;

    // One of JUCE's parameter classes that reads and writes its text as the table says: with its
    // unit, and typed text that does not read leaves the value as it is.
    template <typename Base>
    class TableParameter final : public FiniteParameter<Base>
    {
    public:
        template <typename... Args>
        explicit TableParameter (const Row& rowToUse, Args&&... args)
            : FiniteParameter<Base> (juce::ParameterID { rowToUse.id, 0 }, rowToUse.name, std::forward<Args> (args)...),
              row (rowToUse)
        {
        }

    private:
        juce::String getText (float normalised, int maximumLength) const override
        {
            // Rows speak in plain units, so 0.5 on Output's -24..24 first becomes 0 and then reads
            // "0.0 dB".
            return ParameterText::write (row, this->convertFrom0to1 (normalised), maximumLength);
        }

        float getValueForText (const juce::String& text) const override
        {
            // read does not clamp, but convertTo0to1 snaps to the legal range first: "30 dB" typed
            // on Output gives 1.0, the +24 end.
            if (const auto plain = ParameterText::read (row, text))
                return this->convertTo0to1 (*plain);

            const juce::AudioProcessorParameter& parameter = *this;
            return parameter.getValue();
        }

        // Bound to the table's own element, so a temporary Row must not be passed in.
        const Row& row;
    };

    template <typename Attributes>
    Attributes attributesOf (const Row& row)
    {
        return Attributes().withLabel (ParameterText::unitLabel (row)).withAutomatable (row.automatable);
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Row& row)
    {
        switch (row.kind)
        {
            case Kind::choice:
                return std::make_unique<TableParameter<juce::AudioParameterChoice>> (row, row.choices(), juce::roundToInt (row.defaultValue), attributesOf<juce::AudioParameterChoiceAttributes> (row));
            case Kind::toggle:
                return std::make_unique<TableParameter<juce::AudioParameterBool>> (row, row.defaultValue >= 0.5f, attributesOf<juce::AudioParameterBoolAttributes> (row));
            case Kind::number:
                break;
        }

        juce::NormalisableRange<float> range { row.minimum, row.maximum, row.step };

        // The cutoffs' 640 within 20..20000 gives a skew of about 0.2, so half the travel covers
        // 20 to 640 Hz.
        if (row.centre > 0.0f)
            range.setSkewForCentre (row.centre);

        return std::make_unique<TableParameter<juce::AudioParameterFloat>> (row, range, row.defaultValue, attributesOf<juce::AudioParameterFloatAttributes> (row));
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout create()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (const auto& row : ParameterTable::rows())
        params.push_back (makeParameter (row));

    // The layout moves the pointers out of the vector and owns the parameters from here.
    return { params.begin(), params.end() };
}
} // namespace ParameterLayout
