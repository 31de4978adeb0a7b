/*
 * Builds the upper panel and keeps its curve display, glow and button texts in step with the
 * parameters and the theme. The attachments carry values between the parameters and the controls;
 * a change on either slider comes back through sliderValueChanged(), which feeds both values to
 * the display. Theme changes arrive from the hub and go through updateTheme(), which recolours the
 * controls and refreshes the display too. The slider, the preset bar and the mouse listeners all
 * write to the same tooltip line, so the latest text wins.
 */
#include "editor/SaturationPanel.h"

#include "editor/Fonts.h"
#include "editor/VelmorLookAndFeel.h"
#include "plugin/ParameterGesture.h"
#include "plugin/Params.h"

//==============================================================================
SaturationPanel::TooltipMouseListener::TooltipMouseListener (SaturationPanel& owner, juce::String text)
    : panel (owner), tooltipText (std::move (text))
{
}

SaturationPanel::TooltipMouseListener::~TooltipMouseListener() = default;

void SaturationPanel::TooltipMouseListener::mouseEnter (const juce::MouseEvent&)
{
    panel.tooltipLabel.show (tooltipText);
}

void SaturationPanel::TooltipMouseListener::mouseExit (const juce::MouseEvent&)
{
    panel.tooltipLabel.hide();
}

//==============================================================================
SaturationPanel::SaturationPanel (EditorHub& editorHub, PresetSession& presets)
    : hub (editorHub),
      apvts (editorHub.getParameters()),
      visualizer (editorHub),
      oddEvenMixSlider (*ParameterTable::find (Params::ID_ODD_EVEN_MIX), editorHub.getParameters(), tooltipLabel),
      saturationSlider (*ParameterTable::find (Params::ID_SATURATION), editorHub.getParameters(), tooltipLabel),
      oddEvenSlider (editorHub, oddEvenMixSlider),
      presetBar (presets, tooltipLabel, namePrompt)
{
    hub.addListener (this);
    // Points at the parameter's live value, so later reads need no lookup. It has to be set before
    // updateMoreControlButton() is called below, which reads through it.
    moreControlParam = apvts.getRawParameterValue (Params::ID_MORE_CONTROL);

    addAndMakeVisible (glow);
    addAndMakeVisible (visualizer);
    addAndMakeVisible (saturationSlider);

    saturationSlider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    saturationSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Angles run clockwise from twelve o'clock: 1.2 pi is 216 degrees and 2.8 pi is 504, a sweep
    // of 288 degrees with its middle at 360, straight up. The last argument stops the knob at its
    // ends instead of wrapping round.
    saturationSlider.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
    // The panel listens before the attachments are made, so it also hears of the values they bring
    // from the parameters.
    saturationSlider.addListener (this);
    oddEvenMixSlider.addListener (this);

    addAndMakeVisible (oddEvenSlider);

    // The attachments are declared after the sliders in the class, so they are destroyed first and
    // do not outlive the controls they are tied to.
    saturationAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, Params::ID_SATURATION, saturationSlider);
    oddEvenAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, Params::ID_ODD_EVEN_MIX, oddEvenMixSlider);

    addAndMakeVisible (moreControlButton);
    VelmorLookAndFeel::setKind (moreControlButton, VelmorLookAndFeel::ButtonKind::band);
    moreControlButton.setWantsKeyboardFocus (false);
    moreControlButton.setMouseClickGrabsKeyboardFocus (false);
    moreControlButton.setInterceptsMouseClicks (true, false);
    moreControlButton.addListener (this);
    updateMoreControlButton();

    addAndMakeVisible (themeButton);
    themeButton.setWantsKeyboardFocus (false);
    themeButton.addListener (this);
    VelmorLookAndFeel::setKind (themeButton, VelmorLookAndFeel::ButtonKind::outlined);

    addAndMakeVisible (qualityButton);
    qualityButton.setButtonText (ParameterTable::find (Params::ID_QUALITY)->caption);
    // The attachment passes the button's toggle state on to the parameter, so a click has to flip
    // that state first. That is also why buttonClicked() has no branch for this button.
    qualityButton.setClickingTogglesState (true);
    qualityButton.setWantsKeyboardFocus (false);
    VelmorLookAndFeel::setKind (qualityButton, VelmorLookAndFeel::ButtonKind::outlined);
    // The attachment sets "quality" as one whole gesture per click, as the other buttons do.
    qualityAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, Params::ID_QUALITY, qualityButton);

    addAndMakeVisible (tooltipLabel);
    tooltipLabel.setJustificationType (juce::Justification::centred);
    tooltipLabel.setFont (Fonts::make (12.0f));
    tooltipLabel.setVisible (false);

    addAndMakeVisible (presetBar);
    // Added without being made visible; the prompt stays hidden until something is asked.
    addChildComponent (namePrompt);

    // The knob and the slider show their values; the display and the strip round them, what they do.
    visualizer.addMouseListener (&saturationTooltip, false);
    oddEvenSlider.addMouseListener (&oddEvenTooltip, false);
    qualityButton.addMouseListener (&qualityTooltip, false);

    // updateTheme() returns early while the hub has no theme, so the display is given its values
    // separately.
    updateVisualizer();
    updateTheme();
}

SaturationPanel::~SaturationPanel()
{
    // The hub and the controls hold plain pointers to this panel and its tooltip listeners. Those
    // listeners are the last members declared and so the first destroyed, before the controls that
    // would still call them.
    hub.removeListener (this);
    visualizer.removeMouseListener (&saturationTooltip);
    oddEvenSlider.removeMouseListener (&oddEvenTooltip);
    qualityButton.removeMouseListener (&qualityTooltip);
}

void SaturationPanel::updateMoreControlButton()
{
    // The button names the view it switches to.
    moreControlButton.setButtonText (moreControlParam->load() >= 0.5f ? "KEEP IT SIMPLE" : "MORE CONTROL");
}

void SaturationPanel::updateVisualizer()
{
    const auto saturation = static_cast<float> (saturationSlider.getValue());
    const auto oddEven = static_cast<float> (oddEvenMixSlider.getValue());
    visualizer.reset (oddEven, saturation);

    // The square root makes the glow grow quickly at low settings and slowly at high ones: 0.25
    // gives a root of 0.5, size 0.625 and alpha 0.675, while 1 gives 0.75 and 0.95. The saturation
    // must not be negative, or the root is not a number.
    const auto root = std::sqrt (saturation);
    glow.colour = hub.getTheme().secondary;
    glow.size = 0.5f + 0.25f * root;
    glow.alpha = 0.4f + 0.55f * root;
    glow.repaint();
}

void SaturationPanel::updateTheme()
{
    // The button names the theme it switches to.
    themeButton.setButtonText (hub.isLightTheme() ? "DARK" : "LIGHT");

    if (! hub.hasTheme())
        return;

    const auto& theme = hub.getTheme();

    // The look draws their edges and bands in the theme; their text is the primary colour.
    for (auto* button : { &moreControlButton, &themeButton, &qualityButton, &namePrompt.getConfirmButton(), &namePrompt.getCancelButton() })
    {
        // Both the off and the on colour are set, because the quality button stays toggled on and
        // would otherwise change its text colour.
        button->setColour (juce::TextButton::textColourOffId, theme.primary);
        button->setColour (juce::TextButton::textColourOnId, theme.primary);
        button->repaint();
    }

    tooltipLabel.setColour (juce::Label::textColourId, theme.text);
    updateVisualizer();
    repaint();
}

// Either slider leads here; which one moved does not matter, as both values are read again.
void SaturationPanel::sliderValueChanged (juce::Slider*)
{
    updateVisualizer();
    repaint();
}

void SaturationPanel::themeChanged()
{
    updateTheme();
}

void SaturationPanel::buttonClicked (juce::Button* button)
{
    if (button == &moreControlButton)
    {
        // The view is a switch stored as a float: 0.5 and above counts as extended. It is read
        // before the set, which then writes the opposite end of the range.
        const auto wasExtended = moreControlParam->load() >= 0.5f;

        if (auto* parameter = apvts.getParameter (Params::ID_MORE_CONTROL))
            ParameterGesture::set (apvts, *parameter, wasExtended ? 0.0f : 1.0f);

        // The text is taken from the parameter again, not from the value just sent.
        updateMoreControlButton();
    }
    else if (button == &themeButton)
    {
        // The button's own text is not touched here; it changes in updateTheme() when the hub
        // reports the new theme.
        EditorHub::switchTheme();
    }
}

void SaturationPanel::paint (juce::Graphics& g)
{
    const auto& theme = hub.getTheme();
    const auto w = getWidth();
    const auto h = getHeight();
    const auto centreX = static_cast<float> (w / 2);

    g.setGradientFill (juce::ColourGradient (theme.backgroundTop, centreX, 0.0f, theme.backgroundBottom, centreX, static_cast<float> (h), false));
    g.fillAll();

    // The width is clamped so that a panel narrower than the two margins of 10 gives an empty
    // area, not a negative one.
    const juce::Rectangle<float> titleArea (10.0f, 0.0f, static_cast<float> (juce::jmax (0, w - 20)), static_cast<float> (juce::jmax (0, h)));
    const auto titleFont = Fonts::make (60.0f, juce::Font::bold);

    g.setFont (titleFont);
    // The shadow, at about 30% opacity and two pixels down and right, is drawn first so that the
    // title covers it.
    g.setColour (theme.secondary.withAlpha (static_cast<juce::uint8> (0x4C)));
    g.drawText ("ORLANTE", titleArea.translated (2.0f, 2.0f), juce::Justification::topLeft, true);

    g.setColour (theme.primary);
    g.drawText ("ORLANTE", titleArea, juce::Justification::topLeft, true);

    g.setFont (Fonts::make (14.0f));
    g.setColour (theme.text.withAlpha (static_cast<juce::uint8> (0xB2)));
    g.drawText ("Saturation/Distortion", titleArea.translated (0.0f, 57.0f), juce::Justification::topLeft, true);
}

void SaturationPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto strip = juce::jmin (h, 30);
    // In a panel 400 high the view button takes 30 and leaves 370. The tooltip line and its gap
    // take 20, the odd/even strip 70 and the display 200, which leaves 80 at the top for the
    // title.
    juce::Rectangle<int> area (0, 0, w, h - strip);

    // Each strip comes off the bottom of what is left, never more than is left.
    const auto takeFromBottom = [&area] (int amount)
    { return area.removeFromBottom (juce::jlimit (0, area.getHeight(), amount)); };

    // Set before anything is cut from the area, so the glow spans everything above the view
    // button.
    glow.setBounds (area);
    tooltipLabel.setBounds (takeFromBottom (18));
    takeFromBottom (2);
    // Below a height of 120 this amount turns negative and is clamped to zero, so the strip
    // vanishes.
    oddEvenSlider.setBounds (takeFromBottom (h / 4 - 30));

    const auto display = takeFromBottom (h / 2);
    visualizer.setBounds (display);

    // The knob sits inside the display with a seventh of its height free on each side: 28 for a
    // display 200 high, so the knob's area is 144 high.
    const auto inset = display.getHeight() / 7;
    saturationSlider.setBounds (display.getX() + inset, display.getY() + inset, juce::jmax (0, display.getWidth() - 2 * inset), juce::jmax (0, display.getHeight() - 2 * inset));

    themeButton.setBounds (w - 70, 10, 60, 24);
    themeButton.toFront (false);
    qualityButton.setBounds (w - 112, 10, 36, 24);
    qualityButton.toFront (false);

    moreControlButton.setBounds (0, h - strip, w, strip);
    moreControlButton.setInterceptsMouseClicks (true, false);
    moreControlButton.toFront (false);

    // Beside the subtitle, under the title's letters and the buttons, above the curve.
    presetBar.setBounds (w - 252, 53, 242, 22);
    presetBar.toFront (false);
    // The prompt covers part of the display, so it is brought to the front last, above the other
    // controls.
    namePrompt.setBounds (20, 82, juce::jmax (0, w - 40), 96);
    namePrompt.toFront (false);
}
