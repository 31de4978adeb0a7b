/*
 * These tests drive a real plugin editor through a headless window and check that parameters,
 * controls, help text and colours stay in step. Input enters as mouse events, as a button trigger
 * or as a parameter write, and the checks read the other end: raw parameter values, button state,
 * label text or the theme a component holds. Expected colours come from
 * ColorTheme::getThemeForMode, so a test compares against the same function for a given mode,
 * light flag and blend. The light flag is static and shared by all editors in the process, so the
 * fixture resets it to dark around each test. Where a test calls pump, it is giving posted clicks
 * and timers their turn before looking.
 */
#include "EditorTestSupport.h"

#include "editor/OddEvenSlider.h"
#include "editor/SaturationVisualizer.h"

#include <thread>

using namespace editortest;

using EditorBehaviour = EditorFixture;

// Two clicks make a full round trip from the dark theme the fixture sets. The button names the
// theme a click would bring, not the current one, so it reads "DARK" while the light theme is on.
TEST_F (EditorBehaviour, ThemeButtonTextsAndColours)
{
    OpenEditor open (processor);
    auto& panel = open.panel();
    EXPECT_EQ (panel.themeButton.getButtonText(), "LIGHT");

    for (const auto& [light, text] : { std::pair { true, "DARK" }, std::pair { false, "LIGHT" } })
    {
        // triggerClick posts the click instead of running it, so without the pump the checks below
        // would still see the old theme.
        panel.themeButton.triggerClick();
        pump();
        EXPECT_EQ (ColorTheme::isLightTheme, light);
        EXPECT_EQ (panel.themeButton.getButtonText(), text);

        // Every themed component follows at once; a paint changes nothing.
        open.editor->createComponentSnapshot (open.editor->getLocalBounds());
        const auto expected = ColorTheme::getThemeForMode (0, light, 0.5f);
        EXPECT_TRUE (open.shell().getTheme() == expected);
        EXPECT_TRUE (open.morePanel().getTheme() == expected);
        EXPECT_TRUE (open.selector().getTheme() == expected);
        // The numbers given to childAt are z-order positions among the parent's children. It
        // throws if the child there has another type, so adding or reordering children in the
        // panel means updating these indices.
        EXPECT_TRUE (childAt<SaturationVisualizer> (panel, 1).getTheme() == expected);
        EXPECT_TRUE (childAt<OddEvenSlider> (panel, 3).getTheme() == expected);
        EXPECT_EQ (panel.tooltipLabel.findColour (juce::Label::textColourId), expected.text);
    }
}

// The theme belongs to the process, not to a processor: a click in one editor has to reach an
// editor already open on another processor, and one opened later has to start with it.
TEST_F (EditorBehaviour, ThemeSurvivesReopeningAndReachesAnotherOpenEditor)
{
    // A second processor shares no parameters with the fixture's, so whatever crosses over to its
    // editor can only come through the shared theme state.
    VelmorSaturatorAudioProcessor otherProcessor { VelmorSaturatorAudioProcessorEditor::create };
    OpenEditor first (processor);
    OpenEditor second (otherProcessor);

    first.panel().themeButton.triggerClick();
    pump();

    // The other editor follows at once, without a paint.
    EXPECT_EQ (second.panel().themeButton.getButtonText(), "DARK");
    EXPECT_EQ (second.panel().tooltipLabel.findColour (juce::Label::textColourId),
               ColorTheme::getThemeForMode (0, true, 0.5f).text);

    // Painting must leave the new colours in place, so the theme is read again after a forced
    // paint.
    second.editor->createComponentSnapshot (second.editor->getLocalBounds());
    EXPECT_TRUE (second.morePanel().getTheme() == ColorTheme::getThemeForMode (0, true, 0.5f));

    // Opened after the switch and never clicked, this editor shows that the theme is picked up
    // during construction.
    OpenEditor third (processor);
    EXPECT_EQ (third.panel().themeButton.getButtonText(), "DARK");
    EXPECT_TRUE (third.shell().getTheme() == ColorTheme::getThemeForMode (0, true, 0.5f));
}

// Over a knob or the slider the line reads its value in the table's words and the gestures that
// reset and type it; over the display around the knob, the strip around the slider, a knob's
// caption, a mode button, HQ or the preset bar, what it does. Off every control it hides.
TEST_F (EditorBehaviour, TooltipLineFollowsTheMouse)
{
    OpenEditor open (processor);
    auto& label = open.panel().tooltipLabel;
    EXPECT_FALSE (label.isVisible());

    // Only the part before the gestures differs between controls, so the table below gives just
    // the caption and value, as in "Mix: 100 %".
    const auto valueLine = [] (const char* value)
    { return juce::String (value) + "   (double-click: default, right-click: type)"; };
    auto& more = open.morePanel();
    auto& bar = open.panel().presetBar;

    struct Hover
    {
        juce::Point<float> at; // in the window
        juce::String text;
    };

    const auto centre = [&open] (juce::Component& c)
    { return open.window.centreOf (c); };

    // The points are worked out once, before any mouse move, so the layout has to hold still
    // during the loop. In the more panel, children 0 to 6 are knobs and 7 to 13 their captions:
    // the caption of knob n is child n + 7, so Mix is 0 and its caption 7. The two literal points
    // lie on bare areas of the panel and must be moved along with the layout.
    const Hover hovers[] = {
        { centre (childAt<juce::Slider> (open.panel(), 2)), valueLine ("Saturation: 0 %") },
        { centre (*childAt<OddEvenSlider> (open.panel(), 3).getChildComponent (0)), valueLine ("Odd/Even: 0 %") },
        { centre (childAt<juce::Slider> (more, 0)), valueLine ("Mix: 100 %") },
        { centre (childAt<juce::Slider> (more, 1)), valueLine ("Tone: 0.0 dB") },
        { centre (childAt<juce::Slider> (more, 2)), valueLine ("Width: 100 %") },
        { centre (childAt<juce::Slider> (more, 3)), valueLine ("Glue: 15 %") },
        { centre (childAt<juce::Slider> (more, 4)), valueLine ("Output: 0.0 dB") },
        { centre (childAt<juce::Slider> (more, 5)), valueLine ("Hi-Pass: 20 Hz") },
        { centre (childAt<juce::Slider> (more, 6)), valueLine ("Lo-Pass: 20.0 kHz") },
        { { 10.0f, 90.0f }, "Controls the amount of saturation and harmonics" },
        { { 40.0f, 315.0f }, "Blends between soft/gentle (left) and hard/aggressive (right) character" },
        { centre (childAt<juce::Label> (more, 7)), "Blends dry/wet signal - 0% is dry, 100% is fully saturated" },
        { centre (childAt<juce::Label> (more, 8)), "High shelf filter - boost treble (right) or bass (left)" },
        { centre (childAt<juce::Label> (more, 9)), "Stereo width - narrow (left), normal (center), or wide (right)" },
        { centre (childAt<juce::Label> (more, 10)), "Optical-style glue compression for cohesion and warmth" },
        { centre (childAt<juce::Label> (more, 11)), "Output gain trim from -24dB to +24dB" },
        { centre (childAt<juce::Label> (more, 12)), "High-pass filter - removes low frequencies below cutoff" },
        { centre (childAt<juce::Label> (more, 13)), "Low-pass filter - removes high frequencies above cutoff" },
        { centre (open.modeButton (0)), "SOFT: Subtle and transparent. Gentle harmonic density with minimal coloration." },
        { centre (open.modeButton (1)), "HARD: Aggressive transistor clipping. Bright, edgy, and distorted." },
        { centre (open.modeButton (2)), "WARM: Analog tape character. Even harmonics and asymmetric softness." },
        { centre (open.modeButton (3)), "TUBE: Triode tube emulation. Smooth, rich, and musical." },
        { centre (open.modeButton (4)), "BLOOM: Dynamic saturation that expands with the signal level." },
        { centre (open.panel().qualityButton), "HQ: far less aliasing, for up to 1.5x the CPU and 0.5 ms more latency" },
        { centre (open.channelButton (0)), "L/R: saturates left and right, each on its own" },
        { centre (open.channelButton (3)), "SIDE: saturates the sides; the centre passes clean" },
        { centre (open.autoGainButton()), "Auto gain: the output stays about as loud as the input, whatever the drive, mode and glue" },
        { centre (bar.previousButton), "Previous preset" },
        { centre (bar.nextButton), "Next preset: the factory's by character, then yours" },
        { centre (bar.nameButton), "Presets: load one, or save these settings as yours" },
        { centre (bar.slotButton), "A/B: two settings to compare; Quality and the view stay" },
        { centre (bar.copyButton), "Copy A to B" },
    };

    for (const auto& hover : hovers)
    {
        // The move is delivered synchronously and nothing is pumped afterwards, so the line has to
        // update within the mouse event itself. Because the line is hidden again at the end of
        // each round, every entry must make it reappear.
        open.window.peer().moveMouseTo (hover.at);
        EXPECT_TRUE (label.isVisible()) << hover.text;
        EXPECT_EQ (label.getText(), hover.text);

        // Off every control: hidden, the text stays.
        open.window.hoverNothing ({ 5.0f, 75.0f });
        EXPECT_FALSE (label.isVisible()) << hover.text;
        EXPECT_EQ (label.getText(), hover.text);
    }

    // The theme button has no help text.
    open.window.hover (open.panel().themeButton);
    // The last round left the line hidden, so this fails if hovering the theme button brings it up
    // with the stale text.
    EXPECT_FALSE (label.isVisible());
}

// The HQ button is the "quality" parameter: a click switches it, a change from elsewhere (a host,
// a state) shows on it, and it stays in the simple view.
TEST_F (EditorBehaviour, QualityButtonIsTheQualityParameter)
{
    OpenEditor open (processor);
    auto& button = open.panel().qualityButton;
    EXPECT_EQ (button.getButtonText(), "HQ");
    EXPECT_FALSE (button.getToggleState());

    open.window.click (button);
    pump();
    EXPECT_EQ (raw (Params::ID_QUALITY), 1.0f);
    EXPECT_TRUE (button.getToggleState());

    parameter (Params::ID_QUALITY).setValueNotifyingHost (0.0f);
    pump();
    EXPECT_FALSE (button.getToggleState());

    // Zero switches to the simple view. isShowing also asks the parents up to the window's peer,
    // so it would catch the button being hidden along with a container.
    parameter (Params::ID_MORE_CONTROL).setValueNotifyingHost (0.0f);
    pump();
    EXPECT_TRUE (button.isShowing());
}

TEST_F (EditorBehaviour, ModeButtonsWriteTheChoiceAndMarkTheSelection)
{
    OpenEditor open (processor);

    // The repeated 1 clicks a mode that is already selected, which must leave it selected rather
    // than toggle it off.
    for (const auto index : { 4, 1, 1, 3, 0 })
    {
        open.window.click (open.modeButton (index));
        pump();
        // The host-side value is normalised: five modes spread over 0 to 1 in steps of a quarter,
        // so index 3 is stored as 0.75.
        EXPECT_FLOAT_EQ (parameter (Params::ID_SATURATION_MODE).getValue(), static_cast<float> (index) / 4.0f);
        EXPECT_EQ (ColorTheme::getModeIndex (processor.apvts), index);

        const auto theme = ColorTheme::getThemeForMode (index, false, 0.0f);

        // All five buttons are checked after each click, so a previous selection that kept its
        // highlight would fail.
        for (int i = 0; i < 5; ++i)
        {
            const auto fill = open.modeButton (i).findColour (juce::TextButton::buttonColourId);
            EXPECT_EQ (fill, i == index ? theme.primary : juce::Colour (0x9919191E)) << "selected " << index << " button " << i;
        }

        EXPECT_TRUE (open.shell().getTheme() == theme);
    }
}

// The channel buttons write "Channels" and show the choice as the mode buttons do; the AUTO switch
// is "autoGain". With a mono input the channel choices mean nothing and show disabled.
TEST_F (EditorBehaviour, ChannelButtonsAndAutoGain)
{
    {
        // The inner block closes this editor before the bus layout changes, so the mono checks run
        // on an editor opened with mono already in place.
        OpenEditor open (processor);
        EXPECT_TRUE (open.channels().isEnabled());
        const juce::StringArray captions { "L/R", "M/S", "MID", "SIDE" };

        for (const auto index : { 2, 3, 1, 0 })
        {
            open.window.click (open.channelButton (index));
            pump();
            // Unlike getValue, the raw value is not normalised: SIDE reads 3, not 1.
            EXPECT_EQ (raw (Params::ID_CHANNEL_MODE), static_cast<float> (index));

            for (int i = 0; i < 4; ++i)
            {
                EXPECT_EQ (open.channelButton (i).getButtonText(), captions[i]);
                // Comparing two booleans checks both directions: the chosen button has the primary
                // colour, and no other button does.
                EXPECT_EQ (open.channelButton (i).findColour (juce::TextButton::buttonColourId) == open.shell().getTheme().primary, i == index) << index << " " << i;
            }
        }

        open.window.click (open.autoGainButton());
        pump();
        EXPECT_EQ (raw (Params::ID_AUTO_GAIN), 1.0f);
        parameter (Params::ID_AUTO_GAIN).setValueNotifyingHost (0.0f);
        pump();
        EXPECT_FALSE (open.autoGainButton().getToggleState());
    }

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // An assertion that ends the test, since the checks below mean nothing if the processor kept
    // its stereo layout.
    ASSERT_TRUE (processor.setBusesLayout (mono));
    OpenEditor open (processor);
    EXPECT_FALSE (open.channels().isEnabled());
    EXPECT_LT (open.channels().getAlpha(), 1.0f);
}

// BLOOM, index 4, is the mode whose colours depend on the odd/even blend. No pump is needed here,
// because changes made on the message thread are passed on at once.
TEST_F (EditorBehaviour, BloomRecoloursWithTheBlendExceptTheOddEvenStrip)
{
    OpenEditor open (processor);
    auto& strip = childAt<OddEvenSlider> (open.panel(), 3);

    // In another mode the blend does not re-fetch the colours.
    parameter (Params::ID_ODD_EVEN_MIX).setValueNotifyingHost (0.8f);
    EXPECT_TRUE (open.shell().getTheme() == ColorTheme::getThemeForMode (0, false, 0.5f));

    setModeIndex (4);

    for (const auto blend : { 0.0f, 0.6f, 1.0f })
    {
        parameter (Params::ID_ODD_EVEN_MIX).setValueNotifyingHost (blend);
        // The blend is read back from the parameter, so the expected theme uses exactly the value
        // the editor sees, even if the parameter's range rounds what was written.
        const auto expected = ColorTheme::getThemeForMode (4, false, raw (Params::ID_ODD_EVEN_MIX));
        EXPECT_TRUE (open.shell().getTheme() == expected) << blend;
        EXPECT_TRUE (open.morePanel().getTheme() == expected) << blend;
        EXPECT_TRUE (open.selector().getTheme() == expected) << blend;
        EXPECT_TRUE (childAt<SaturationVisualizer> (open.panel(), 1).getTheme() == expected) << blend;
        // The strip keeps the colours of blend 0.5 at every step, even while the blend is being
        // moved.
        EXPECT_TRUE (strip.getTheme() == ColorTheme::getThemeForMode (4, false, 0.5f)) << blend;
    }
}

TEST_F (EditorBehaviour, NotificationsFromAnotherThreadArriveOnTheMessageThread)
{
    OpenEditor open (processor);
    // A copy, not a reference, so it still holds the old colours after the editor has changed.
    const auto before = open.shell().getTheme();

    // The message thread is blocked in join while the write happens, so no poll can run in between
    // and the checks right after it are deterministic.
    std::thread automation ([this]
                            { setModeIndex (2); });
    automation.join();

    // Nothing was touched from the other thread...
    EXPECT_TRUE (open.shell().getTheme() == before);
    EXPECT_EQ (open.modeButton (2).findColour (juce::TextButton::buttonColourId), juce::Colour (0x9919191E));

    // ...and the message thread catches up within a few polls.
    pump (10 * EditorHub::pollIntervalMs);
    const auto warm = ColorTheme::getThemeForMode (2, false, 0.5f);
    EXPECT_TRUE (open.shell().getTheme() == warm);
    EXPECT_TRUE (open.morePanel().getTheme() == warm);
    EXPECT_TRUE (childAt<SaturationVisualizer> (open.panel(), 1).getTheme() == warm);
    EXPECT_TRUE (childAt<OddEvenSlider> (open.panel(), 3).getTheme() == warm);
    // The button fill and the editor's own slider colour are set through JUCE colour IDs,
    // separately from the stored themes above, so they are checked on their own.
    EXPECT_EQ (open.modeButton (2).findColour (juce::TextButton::buttonColourId), warm.primary);
    EXPECT_EQ (open.editor->findColour (juce::Slider::rotarySliderFillColourId), warm.rotary);
}
