#pragma once

#include "editor/ColorTheme.h"
#include "editor/EditorSizeMemory.h"
#include "editor/ModeSelector.h"
#include "editor/MoreControlPanel.h"
#include "editor/OddEvenSlider.h"
#include "editor/PluginEditor.h"
#include "editor/SaturationPanel.h"
#include "editor/ValueSlider.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"
#include "presets/PresetSession.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace editortest
{
// Runs the message loop for a while, so that posted clicks and timers get their turn.
inline void pump (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A window stand-in with no display behind it: it gives a component a peer, so JUCE's own
// mouse machinery (hit tests, enter and exit, mouse listeners) runs without a screen.
class HeadlessPeer : public juce::ComponentPeer
{
public:
    HeadlessPeer (juce::Component& c, int flags)
        : juce::ComponentPeer (c, flags) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    // Left without `override`: newer JUCE versions ask peers whether they are showing.
    bool isShowing() const { return true; }

    // Moves the mouse to a point of the hosted component, as the window system would report it.
    void moveMouseTo (juce::Point<float> position)
    {
        handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, ++eventTime);
    }

    void clickAt (juce::Point<float> position, int button = juce::ModifierKeys::leftButtonModifier)
    {
        moveMouseTo (position);
        press (position, button);
        release (position);
    }

    // The button goes down (or moves held down) and comes up, as the window system reports it.
    void press (juce::Point<float> position, int button = juce::ModifierKeys::leftButtonModifier)
    {
        handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (button), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, ++eventTime);
    }

    void release (juce::Point<float> position)
    {
        handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, ++eventTime);
    }

private:
    juce::Rectangle<int> bounds;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

// Top-level holder of the component under test, put "on the desktop" through a HeadlessPeer.
class HeadlessWindow : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content)
    {
        setBounds (content.getBounds().withZeroOrigin());
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
    }

    ~HeadlessWindow() override
    {
        removeFromDesktop();
    }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return new HeadlessPeer (*this, styleFlags);
    }

    HeadlessPeer& peer() { return *dynamic_cast<HeadlessPeer*> (getPeer()); }

    // Moves the mouse over the centre of a component inside the window.
    void hover (juce::Component& target)
    {
        peer().moveMouseTo (getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat());
    }

    // Moves the mouse to a corner of the window where no control lies.
    void hoverNothing (juce::Point<float> emptySpot)
    {
        peer().moveMouseTo (emptySpot);
    }

    void click (juce::Component& target)
    {
        peer().clickAt (centreOf (target));
    }

    void rightClick (juce::Component& target)
    {
        peer().clickAt (centreOf (target), juce::ModifierKeys::rightButtonModifier);
    }

    // Two clicks in quick succession, as the window system reports a double-click.
    void doubleClick (juce::Component& target)
    {
        peer().clickAt (centreOf (target));
        peer().clickAt (centreOf (target));
    }

    // Presses on the centre of a component, moves by `offset` held down in steps, and lets go.
    void drag (juce::Component& target, juce::Point<float> offset)
    {
        const auto start = centreOf (target);
        peer().moveMouseTo (start);
        peer().press (start);

        for (int step = 1; step <= 10; ++step)
            peer().press (start + offset * (static_cast<float> (step) / 10.0f));

        peer().release (start + offset);
    }

    juce::Point<float> centreOf (juce::Component& target)
    {
        return getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    }
};

// The editor remembers the size the user gave it, and its preset bar lists the user's presets:
// the tests run with configuration and data folders of their own (never the user's), and each
// starts with no size remembered and no preset of the user's.
inline void forgetEditorSize()
{
    struct PrivateFolder
    {
        PrivateFolder()
        {
            folder.createDirectory();
            setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        }

        ~PrivateFolder() { folder.deleteRecursively(); }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orlant-editor-tests", {});
    };

    static const PrivateFolder privateFolder;
    EditorSizeMemory::file().deleteFile();
    UserPresets::folder().deleteRecursively();
}

// A processor with its editor, the theme reset to dark and no size remembered for every test.
struct EditorFixture : public ::testing::Test
{
    EditorFixture()
    {
        ColorTheme::isLightTheme = false;
        forgetEditorSize();
    }

    ~EditorFixture() override
    {
        ColorTheme::isLightTheme = false;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    void setModeIndex (int index)
    {
        parameter (Params::ID_SATURATION_MODE).setValueNotifyingHost (static_cast<float> (index) / 4.0f);
    }

    float raw (const juce::String& id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    VelmorSaturatorAudioProcessor processor { VelmorSaturatorAudioProcessorEditor::create };
    PresetSession presets { processor };
};

// The n-th child of a component (z-order, back to front), checked to be of type T.
template <typename T>
T& childAt (juce::Component& parent, int index)
{
    auto* child = dynamic_cast<T*> (parent.getChildComponent (index));

    if (child == nullptr)
        throw std::runtime_error ("child " + std::to_string (index) + " of " + parent.getName().toStdString() + " has another type");

    return *child;
}

// A processor's editor on a headless window, with its parts found where the editor puts them.
struct OpenEditor
{
    explicit OpenEditor (VelmorSaturatorAudioProcessor& p)
        : editor (p.createEditor()), window (*editor)
    {
    }

    SaturationPanel& panel() { return childAt<SaturationPanel> (*editor, 0); }
    MoreControlPanel& morePanel() { return childAt<MoreControlPanel> (*editor, 1); }
    ModeSelector& selector() { return childAt<ModeSelector> (morePanel(), 14); }
    juce::TextButton& modeButton (int index) { return childAt<juce::TextButton> (selector(), index); }
    ChannelSelector& channels() { return childAt<ChannelSelector> (morePanel(), 15); }
    juce::TextButton& channelButton (int index) { return childAt<juce::TextButton> (channels(), index); }
    juce::TextButton& autoGainButton() { return childAt<juce::TextButton> (morePanel(), 16); }
    VelmorSaturatorAudioProcessorEditor& shell() { return *dynamic_cast<VelmorSaturatorAudioProcessorEditor*> (editor.get()); }

    PresetBar& bar() { return panel().presetBar; }
    NamePrompt& prompt() { return panel().namePrompt; }
    TooltipLine& line() { return panel().tooltipLabel; }
    ValueSlider& knob (int column) { return childAt<ValueSlider> (morePanel(), column); }
    ValueSlider& saturationKnob() { return childAt<ValueSlider> (panel(), 2); }
    ValueSlider& oddEvenSlider() { return *dynamic_cast<ValueSlider*> (childAt<OddEvenSlider> (panel(), 3).getChildComponent (0)); }

    // What the name button shows once the bar has looked at the session: at once, or on its own
    // timer as it follows changes from elsewhere.
    juce::String shownName (bool onItsTimer = false)
    {
        if (onItsTimer)
            pump (250);
        else
            bar().refresh();

        return bar().nameButton.getButtonText();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HeadlessWindow window;
};

inline juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

// Channel-wise distance, for colours that pass through gradients and blending.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}
} // namespace editortest
