/*
 * Lays out a strip with the mode selector on top and a row of seven captioned knobs below, and
 * paints its background. Attachments carry values between the knobs and their parameters, so no
 * slider callback is needed here; the hub supplies the colours and says when they change. Knobs,
 * captions and tooltips are handled as three parallel lists, matched by position wherever they are
 * wired up or placed.
 */
#include "editor/MoreControlPanel.h"

#include "editor/Fonts.h"
#include "plugin/Params.h"

MoreControlPanel::MoreControlPanel (EditorHub& editorHub, SaturationPanel& panel)
    : hub (editorHub),
      apvts (editorHub.getParameters()),
      saturationPanel (panel),
      modeSelector (editorHub, panel)
{
    hub.addListener (this);

    initKnob (mixSlider, mixAttachment, Params::ID_MIX);
    initKnob (toneSlider, toneAttachment, Params::ID_TONE);
    initKnob (widthSlider, widthAttachment, Params::ID_WIDTH);
    initKnob (glueSlider, glueAttachment, Params::ID_ANALOG);
    initKnob (outputSlider, outputAttachment, Params::ID_OUTPUT);
    initKnob (hiPassSlider, hiPassAttachment, Params::ID_HI_PASS_FREQ);
    initKnob (loPassSlider, loPassAttachment, Params::ID_LOW_PASS_FREQ);

    const auto setUpCaption = [this] (juce::Label& label, const juce::String& caption)
    {
        label.setText (caption, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (Fonts::makeWithStyle (11.0f, "Bold").withExtraKerningFactor (0.08f));
        addAndMakeVisible (label);
    };

    setUpCaption (mixLabel, "Mix");
    setUpCaption (toneLabel, "Tone");
    setUpCaption (widthLabel, "Width");
    setUpCaption (glueLabel, "Glue");
    setUpCaption (outputLabel, "Output");
    setUpCaption (hiPassLabel, "Hi-Pass");
    setUpCaption (loPassLabel, "Lo-Pass");

    addAndMakeVisible (modeSelector);

    // Each knob reports mouse events to the tooltip at its own position in the lists; false leaves
    // out events of the slider's child components.
    const auto sliders = slidersInOrder();
    const auto tooltips = tooltipsInOrder();

    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i]->addMouseListener (tooltips[i], false);

    updateTheme();
}

// Knobs and tooltips are both members, so they are separated here while both still exist, whatever
// order they are destroyed in.
MoreControlPanel::~MoreControlPanel()
{
    hub.removeListener (this);

    const auto sliders = slidersInOrder();
    const auto tooltips = tooltipsInOrder();

    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i]->removeMouseListener (tooltips[i]);
}

// This order is also the left-to-right order on screen. A knob added or moved here needs the same
// change in the two lists below, or captions and tooltips will land on the wrong knob.
std::array<juce::Slider*, 7> MoreControlPanel::slidersInOrder() noexcept
{
    return { &mixSlider, &toneSlider, &widthSlider, &glueSlider, &outputSlider, &hiPassSlider, &loPassSlider };
}

std::array<juce::Label*, 7> MoreControlPanel::labelsInOrder() noexcept
{
    return { &mixLabel, &toneLabel, &widthLabel, &glueLabel, &outputLabel, &hiPassLabel, &loPassLabel };
}

std::array<MoreControlPanel::TooltipMouseListener*, 7> MoreControlPanel::tooltipsInOrder() noexcept
{
    return { &mixTooltip, &toneTooltip, &widthTooltip, &glueTooltip, &outputTooltip, &hiPassTooltip, &loPassTooltip };
}

void MoreControlPanel::initKnob (juce::Slider& slider, std::unique_ptr<Attachment>& attachment, juce::String parameterID)
{
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Creating the attachment gives the slider the parameter's range and current value. It keeps a
    // reference to the slider and must be destroyed before it.
    attachment = std::make_unique<Attachment> (apvts, parameterID, slider);
}

void MoreControlPanel::themeChanged()
{
    updateTheme();
}

void MoreControlPanel::updateTheme()
{
    // Without a readable mode the hub's colours are transparent and would make the captions
    // vanish.
    if (! hub.hasTheme())
        return;

    for (auto* label : labelsInOrder())
        label->setColour (juce::Label::textColourId, hub.getTheme().text);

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
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f)), 1.5f);

    // The gradient holds its first, fully transparent colour above h - 30, so although the whole
    // panel is filled, the tint shows in the bottom 30 pixels, rising to 0x26 / 255, about 15 %.
    g.setGradientFill (juce::ColourGradient (theme.secondary.withAlpha (static_cast<juce::uint8> (0x00)), 0.0f, h - 30.0f,
                                             theme.secondary.withAlpha (static_cast<juce::uint8> (0x26)), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);
}

void MoreControlPanel::resized()
{
    const auto innerWidth = juce::jmax (0, getWidth() - 20);
    const auto innerHeight = juce::jmax (0, getHeight() - 20);

    const auto rowHeight = juce::jmin (innerHeight, 42);
    // A panel 400 wide leaves 380 inside the margins; the selector gets 323 of them and starts at
    // 10 + 57 / 2 = 38.
    const auto selectorWidth = static_cast<int> (static_cast<float> (innerWidth) * 0.85f);
    // The selector stays 42 high even when the row is lower, and is shifted up by half the
    // shortfall: with 30 pixels of inner height it starts at 10 - 6 = 4.
    modeSelector.setBounds (10 + (innerWidth - selectorWidth) / 2, 10 + (rowHeight - 42) / 2, selectorWidth, 42);

    const auto gap = juce::jmin (8, innerHeight - rowHeight);
    // With enough height this is 10 + 42 + 8 = 60, which puts the captions at 106 to 123. The gap
    // shrinks first when height runs short; knobs and captions keep their size.
    const auto knobTop = 10 + rowHeight + gap;
    // Seven knobs of 44 pixels at a pitch of 51 span 6 * 51 + 44 = 350, so a change of pitch, size
    // or count must change this number too. A panel 400 wide starts the row at 25; below 370 the
    // row runs into both margins about equally.
    const auto rowLeft = 10 + (innerWidth - 350) / 2;

    const auto sliders = slidersInOrder();
    const auto labels = labelsInOrder();

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto x = rowLeft + 51 * static_cast<int> (i);
        sliders[i]->setBounds (x, knobTop, 44, 44);
        labels[i]->setBounds (x, knobTop + 46, 44, 17);
    }
}
