/*
 * Builds the lower panel from the parameter table, ties its controls to the parameters and lays
 * them out by hand. The constructor creates the knobs once; from then on the attachments carry
 * values, hub notifications recolour the controls, and a slow timer follows the channel count.
 * Painting reads the hub's theme afresh each time, so a theme change needs only new label and
 * button colours and a repaint.
 */
#include "editor/MoreControlPanel.h"

#include "dsp/ChannelModes.h"
#include "editor/Fonts.h"
#include "editor/VelmorLookAndFeel.h"

#include <algorithm>

namespace
{
// The table's rows for the knob row, in the order of their columns.
std::vector<const ParameterTable::Row*> knobRows()
{
    // These are addresses of the table's own rows, not copies, so they hold only as long as the
    // table does.
    std::vector<const ParameterTable::Row*> rows;

    for (const auto& row : ParameterTable::rows())
        if (row.place == ParameterTable::Place::knobRow)
            rows.push_back (&row);

    // The sort is not stable: two rows sharing a column could come out in either order.
    std::sort (rows.begin(), rows.end(), [] (const auto* a, const auto* b)
               { return a->column < b->column; });
    return rows;
}
} // namespace

MoreControlPanel::Knob::Knob (SaturationPanel& panel, juce::AudioProcessorValueTreeState& apvts, const ParameterTable::Row& row)
    : slider (row, apvts, panel.tooltipLabel), tooltip (panel, row.help)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The struct declares the attachment last, so it is destroyed first, while the slider it
    // drives still exists.
    attachment = std::make_unique<Attachment> (apvts, row.id, slider);

    // The knob shows its value; its caption, what it does.
    caption.addMouseListener (&tooltip, false);

    caption.setText (row.caption, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (Fonts::makeWithStyle (11.0f, "Bold").withExtraKerningFactor (0.08f));
}

MoreControlPanel::Knob::~Knob()
{
    // The tooltip is declared after the caption and so dies before it; the caption must let go of
    // it here.
    caption.removeMouseListener (&tooltip);
}

MoreControlPanel::MoreControlPanel (EditorHub& editorHub, SaturationPanel& panel)
    : hub (editorHub),
      apvts (editorHub.getParameters()),
      saturationPanel (panel),
      modeSelector (editorHub, panel),
      channelSelector (editorHub, panel),
      autoGainTooltip (panel, ParameterTable::find (Params::ID_AUTO_GAIN)->help)
{
    hub.addListener (this);

    // Each knob lives on the heap, so its address stays put as the vector grows; the caption's
    // listener and the attachment point into it.
    for (const auto* row : knobRows())
        knobs.push_back (std::make_unique<Knob> (saturationPanel, apvts, *row));

    // The knobs first, then their captions, then the mode row.
    for (auto& knob : knobs)
        addAndMakeVisible (knob->slider);

    for (auto& knob : knobs)
        addAndMakeVisible (knob->caption);

    addAndMakeVisible (modeSelector);
    addAndMakeVisible (channelSelector);

    addAndMakeVisible (autoGainButton);
    autoGainButton.setButtonText (ParameterTable::find (Params::ID_AUTO_GAIN)->caption);
    // The attachment passes on the button's toggle state, so a click has to flip it.
    autoGainButton.setClickingTogglesState (true);
    autoGainButton.setWantsKeyboardFocus (false);
    VelmorLookAndFeel::setKind (autoGainButton, VelmorLookAndFeel::ButtonKind::outlined);
    autoGainButton.addMouseListener (&autoGainTooltip, false);
    autoGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, Params::ID_AUTO_GAIN, autoGainButton);

    updateTheme();
    // Called directly, so a mono processor shows the disabled choices at once instead of after the
    // first 250 ms tick.
    updateChannelChoices();
    startTimerHz (4);
}

MoreControlPanel::~MoreControlPanel()
{
    stopTimer();
    // The tooltip is the last member and dies before the button, so it is unhooked by hand.
    autoGainButton.removeMouseListener (&autoGainTooltip);
    hub.removeListener (this);
}

void MoreControlPanel::timerCallback()
{
    updateChannelChoices();
}

void MoreControlPanel::updateChannelChoices()
{
    // The channel count is polled: one input channel or none disables the choices, two or more
    // enable them.
    const auto stereo = apvts.processor.getTotalNumInputChannels() > 1;

    // The enabled flag doubles as the memory of the last state, so a tick without a change touches
    // nothing. A component starts enabled, so stereo leaves here on the first call too.
    if (channelSelector.isEnabled() == stereo)
        return;

    channelSelector.setEnabled (stereo);
    channelSelector.setAlpha (stereo ? 1.0f : 0.4f);
}

void MoreControlPanel::themeChanged()
{
    updateTheme();
}

void MoreControlPanel::updateTheme()
{
    if (! hub.hasTheme())
        return;

    for (auto& knob : knobs)
        knob->caption.setColour (juce::Label::textColourId, hub.getTheme().text);

    // Both states get the same text colour, so the caption does not change colour when toggled.
    autoGainButton.setColour (juce::TextButton::textColourOffId, hub.getTheme().primary);
    autoGainButton.setColour (juce::TextButton::textColourOnId, hub.getTheme().primary);
    autoGainButton.repaint();
    repaint();
}

void MoreControlPanel::paint (juce::Graphics& g)
{
    const auto& theme = hub.getTheme();
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setGradientFill (juce::ColourGradient (theme.panelTop, 0.0f, 0.0f, theme.panelBottom, 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    // Half of the 2-pixel line lies above the panel, so a 1-pixel band shows.
    g.setColour (theme.primary.withAlpha (static_cast<juce::uint8> (0x4C)));
    g.drawLine (0.0f, 0.0f, w, 0.0f, 2.0f);

    g.setColour (theme.border.withAlpha (static_cast<juce::uint8> (0x66)));
    // The half-pixel inset takes one pixel off each dimension: a width of 400 gives 0.5 to 399.5.
    // The clamp keeps a panel of no size from giving a negative rectangle.
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f)), 1.5f);

    // Above its start the gradient stays fully transparent, so filling the whole panel tints only
    // the bottom 30 pixels.
    g.setGradientFill (juce::ColourGradient (theme.secondary.withAlpha (static_cast<juce::uint8> (0x00)), 0.0f, h - 30.0f, theme.secondary.withAlpha (static_cast<juce::uint8> (0x26)), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);
}

void MoreControlPanel::resized()
{
    const auto innerWidth = juce::jmax (0, getWidth() - 20);
    const auto innerHeight = juce::jmax (0, getHeight() - 20);

    // The two choices share the row, each button as wide as every other.
    const auto rowHeight = juce::jmin (innerHeight, 42);
    constexpr auto groupGap = 12;
    const auto choices = static_cast<int> (SaturationModes::count + ChannelModes::count);
    // Multiplying before dividing keeps the integer share from collapsing to zero. With 380
    // inside, five modes and three channel choices would give 368 * 5 / 8 = 230, leaving 138 for
    // the channels.
    const auto modeWidth = (innerWidth - groupGap) * SaturationModes::count / choices;
    // The row stays 42 high even when less room is left, and moves up by half of what is missing:
    // with 22 inside, the top goes from 10 to 0.
    const auto rowTop = 10 + (rowHeight - 42) / 2;
    modeSelector.setBounds (10, rowTop, modeWidth, 42);
    channelSelector.setBounds (10 + modeWidth + groupGap, rowTop, juce::jmax (0, innerWidth - modeWidth - groupGap), 42);

    // At a height of 145 the inside is 125, so the gap is its full 8 and the knobs start at 60.
    // They end at 104, the captions at 123 and the auto gain button at 139.
    const auto gap = juce::jmin (8, innerHeight - rowHeight);
    const auto knobTop = 10 + rowHeight + gap;
    const auto count = static_cast<int> (knobs.size());
    // The last knob has no pitch after it: seven would take 51 * 6 + 44 = 350. Without the check
    // an empty row would come out as -7.
    const auto rowWidth = count > 0 ? knobPitch * (count - 1) + knobSize : 0;
    const auto rowLeft = 10 + (innerWidth - rowWidth) / 2;

    for (int i = 0; i < count; ++i)
    {
        const auto x = rowLeft + knobPitch * i;
        auto& knob = *knobs[static_cast<size_t> (i)];
        knob.slider.setBounds (x, knobTop, knobSize, knobSize);
        knob.caption.setBounds (x, knobTop + knobSize + 2, knobSize, 17);

        // The button gets its bounds only here, so it shows only if the output parameter has a
        // knob in this row.
        if (knob.slider.getRow().id == Params::ID_OUTPUT)
            autoGainButton.setBounds (x + (knobSize - 40) / 2, knob.caption.getBottom() + 1, 40, 15);
    }
}
