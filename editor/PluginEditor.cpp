#include "editor/PluginEditor.h"

#include "plugin/Params.h"

VelmorSaturatorAudioProcessorEditor::VelmorSaturatorAudioProcessorEditor (VelmorSaturatorAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      hub (p.apvts),
      audioProcessor (p),
      apvts (p.apvts),
      saturationPanel (hub),
      moreControlPanel (hub, saturationPanel)
{
    moreControlParam = apvts.getRawParameterValue (Params::ID_MORE_CONTROL);
    hub.addListener (this);

    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (saturationPanel);
    addAndMakeVisible (moreControlPanel);

    if (showDebugDisplay)
        addAndMakeVisible (debugDisplay);

    // The panel toggles "moreControl" from its listener; onClick runs after every listener in any
    // JUCE version (JUCE 7 calls the newest listener first), so the window reads the new value.
    saturationPanel.moreControlButton.onClick = [this] { buttonClicked (&saturationPanel.moreControlButton); };

    updateTheme();
    updateWindow();
}

juce::AudioProcessorEditor* VelmorSaturatorAudioProcessorEditor::create (VelmorSaturatorAudioProcessor& p)
{
    return new VelmorSaturatorAudioProcessorEditor (p);
}

VelmorSaturatorAudioProcessorEditor::~VelmorSaturatorAudioProcessorEditor()
{
    TeardownLock::lock();
    hub.removeListener (this);
    saturationPanel.moreControlButton.onClick = nullptr;
    setLookAndFeel (nullptr);
}

void VelmorSaturatorAudioProcessorEditor::updateWindow()
{
    auto width = baseWidth;

    if (showDebugDisplay)
        width += debugWidth;

    auto height = baseHeight;

    if (moreControlParam->load() >= 0.5f)
        height += moreControlHeight;

    setBounds (getX(), getY(), width, height);
}

void VelmorSaturatorAudioProcessorEditor::updateTheme()
{
    if (! hub.hasTheme())
        return;

    const auto& theme = hub.getTheme();
    lookAndFeel.updateColors (theme.accent, theme.rotary, theme.text);
    repaint();
    saturationPanel.repaint();
    moreControlPanel.repaint();
}

void VelmorSaturatorAudioProcessorEditor::buttonClicked (juce::Button*)
{
    updateWindow();
}

void VelmorSaturatorAudioProcessorEditor::themeChanged()
{
    updateTheme();
}

void VelmorSaturatorAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& theme = hub.getTheme();
    const auto centreX = static_cast<float> (getWidth() / 2);
    g.setGradientFill (juce::ColourGradient (theme.backgroundTop, centreX, 0.0f,
                                             theme.backgroundBottom, centreX, static_cast<float> (getHeight()), false));
    g.fillAll();
}

void VelmorSaturatorAudioProcessorEditor::resized()
{
    auto w = getWidth();
    const auto h = getHeight();
    auto left = 0;

    if (showDebugDisplay)
    {
        const auto column = juce::jmin (w, debugWidth);
        debugDisplay.setBounds (0, 0, column, h);
        left = column;
        w -= column;
    }

    const auto top = juce::jmin (h, baseHeight);
    saturationPanel.setBounds (left, 0, w, top);
    moreControlPanel.setBounds (left, top, w, h - top);
}
