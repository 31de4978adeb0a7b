#include "editor/PluginEditor.h"
#include "editor/DesktopScale.h"

#include "plugin/Params.h"

namespace
{
bool isApplication (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}
} // namespace

VelmorSaturatorAudioProcessorEditor::VelmorSaturatorAudioProcessorEditor (VelmorSaturatorAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      hub (p.apvts),
      audioProcessor (p),
      apvts (p.apvts),
      presetSession (p),
      saturationPanel (hub, presetSession),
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
    saturationPanel.moreControlButton.onClick = [this]
    { buttonClicked (&saturationPanel.moreControlButton); };

    // The application's windows are scaled for the desktop as a whole (see create()); a plugin's
    // editor scales itself. The size the user chose last stands where the desktop asks for none.
    const auto desktop = DesktopScale::current();

    if (! isApplication (p))
        desktopScale = desktop;

    if (juce::approximatelyEqual (desktop, 1.0f))
        if (const auto remembered = sizeMemory.recall (smallestScale, largestScale))
            userScale = *remembered;

    userScaleIsRemembered = ! juce::approximatelyEqual (userScale, 1.0f);
    setConstrainer (&constrainer);
    setResizable (true, false);
    AudioProcessorEditor::setScaleFactor (environmentScale());

    updateTheme();
    updateWindow();
}

juce::AudioProcessorEditor* VelmorSaturatorAudioProcessorEditor::create (VelmorSaturatorAudioProcessor& p)
{
    // The application's window opens at the editor's size: the desktop's scale comes first.
    if (isApplication (p))
        DesktopScale::applyToApplication();

    return new VelmorSaturatorAudioProcessorEditor (p);
}

VelmorSaturatorAudioProcessorEditor::~VelmorSaturatorAudioProcessorEditor()
{
    TeardownLock::lock();
    hub.removeListener (this);
    saturationPanel.moreControlButton.onClick = nullptr;
    setLookAndFeel (nullptr);
}

juce::Point<int> VelmorSaturatorAudioProcessorEditor::designSize() const
{
    auto width = baseWidth;

    if (showDebugDisplay)
        width += debugWidth;

    auto height = baseHeight;

    if (moreControlParam->load() >= 0.5f)
        height += moreControlHeight;

    return { width, height };
}

float VelmorSaturatorAudioProcessorEditor::environmentScale() const
{
    return juce::approximatelyEqual (hostScale, 1.0f) ? desktopScale : hostScale;
}

void VelmorSaturatorAudioProcessorEditor::updateWindow()
{
    // The view's proportions for whoever resizes the editor, and its size at the user's factor.
    const auto design = designSize().toFloat();
    const auto atScale = [design] (float scale)
    { return (design * scale).roundToInt(); };
    const auto smallest = atScale (smallestScale), largest = atScale (largestScale), size = atScale (userScale);
    constrainer.setFixedAspectRatio (static_cast<double> (design.x) / design.y);
    constrainer.setSizeLimits (smallest.x, smallest.y, largest.x, largest.y);

    const juce::ScopedValueSetter<bool> ownSize (settingOwnSize, true);
    setBounds (getX(), getY(), size.x, size.y);
}

void VelmorSaturatorAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale;
    AudioProcessorEditor::setScaleFactor (environmentScale());

    // A host's scale stands for the screen: a size remembered from another one gives way to it.
    if (userScaleIsRemembered && ! juce::approximatelyEqual (newScale, 1.0f))
    {
        userScale = 1.0f;
        userScaleIsRemembered = false;
        updateWindow();
    }
}

void VelmorSaturatorAudioProcessorEditor::updateTheme()
{
    if (! hub.hasTheme())
        return;

    const auto& theme = hub.getTheme();
    lookAndFeel.setTheme (theme);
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
    g.setGradientFill (juce::ColourGradient (theme.backgroundTop, centreX, 0.0f, theme.backgroundBottom, centreX, static_cast<float> (getHeight()), false));
    g.fillAll();
}

void VelmorSaturatorAudioProcessorEditor::resized()
{
    // A size from outside (the host's window, the user's drag) sets the user's factor; the
    // panels are laid out at the design width and scaled to the editor's width.
    const auto design = designSize();
    const auto scale = getWidth() > 0 ? static_cast<float> (getWidth()) / static_cast<float> (design.x) : 1.0f;

    if (! settingOwnSize)
    {
        userScale = juce::jlimit (smallestScale, largestScale, scale);
        userScaleIsRemembered = false;

        if (juce::isPositiveAndNotGreaterThan (scale - smallestScale, largestScale - smallestScale))
            sizeMemory.remember (userScale);
    }

    const auto transform = juce::AffineTransform::scale (scale);

    for (auto* child : std::initializer_list<juce::Component*> { &saturationPanel, &moreControlPanel, &debugDisplay })
        child->setTransform (transform);

    auto w = design.x;
    const auto h = juce::roundToInt (static_cast<float> (getHeight()) / scale);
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
