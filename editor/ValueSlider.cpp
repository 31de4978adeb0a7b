/*
 * A slider that reports its value in the tooltip line and lets the user type one after a
 * right-click. The mouse handlers keep three flags, hovered, dragging and rightClicked, which
 * decide what the line shows and whether the base slider gets to see an event. The text field is
 * made on first use, placed in the slider's parent and afterwards only hidden and shown. A typed
 * value goes to the parameter as a gesture, not to the slider directly.
 */
#include "editor/ValueSlider.h"

#include "editor/Fonts.h"
#include "plugin/ParameterGesture.h"
#include "plugin/ParameterText.h"

const juce::String ValueSlider::gestures { "double-click: default, right-click: type" };

ValueSlider::ValueSlider (const ParameterTable::Row& rowToShow, juce::AudioProcessorValueTreeState& tree, TooltipLine& tooltipLine)
    : row (rowToShow), apvts (tree), line (tooltipLine)
{
    setDoubleClickReturnValue (true, row.defaultValue);
}

ValueSlider::~ValueSlider()
{
    // The field is a child of the slider's parent, so it is taken out there before it is
    // destroyed; it may never have been made.
    if (entry != nullptr)
        if (auto* parent = entry->getParentComponent())
            parent->removeChildComponent (entry.get());
}

juce::String ValueSlider::readout() const
{
    return juce::String (row.caption) + ": " + ParameterText::write (row, static_cast<float> (getValue()));
}

juce::String ValueSlider::hoverLine() const
{
    return readout() + "   (" + gestures + ")";
}

void ValueSlider::openEntry()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    if (entry == nullptr)
    {
        entry = std::make_unique<juce::TextEditor>();
        entry->setJustification (juce::Justification::centred);
        entry->setSelectAllWhenFocused (true);
        entry->onReturnKey = [this]
        { commitEntry(); };
        entry->onEscapeKey = [this]
        { closeEntry(); };
        // Clicking elsewhere drops what was typed; only Return sets it.
        entry->onFocusLost = [this]
        { closeEntry(); };
    }

    // Over the control, as wide as a value needs, inside the panel.
    const auto width = juce::jlimit (64, 90, getWidth());
    auto bounds = juce::Rectangle<int> (width, 22).withCentre (getBounds().getCentre());
    // Both rectangles are in the parent's coordinates, so a field near an edge is moved inwards.
    bounds = bounds.constrainedWithin (parent->getLocalBounds());

    entry->setFont (Fonts::make (13.0f));
    entry->setText (ParameterText::write (row, static_cast<float> (getValue())), false);
    entry->setBounds (bounds);
    parent->addAndMakeVisible (*entry);
    entry->toFront (false);
    entryFocus.takeNowAndSoon();
    line.show (juce::String (row.caption) + ": type a value, Return sets it, Escape leaves it");
}

void ValueSlider::focusEntry()
{
    if (entry != nullptr && entry->isVisible())
    {
        entry->grabKeyboardFocus();
        entry->selectAll();
    }
}

bool ValueSlider::entryHasFocus() const
{
    // Also true when no field is open, since nothing is then waiting for the focus.
    return entry == nullptr || ! entry->isVisible() || entry->hasKeyboardFocus (false);
}

void ValueSlider::commitEntry()
{
    if (entry == nullptr || ! entry->isVisible())
        return;

    const auto text = entry->getText().trim();
    const auto value = ParameterText::read (row, text);
    auto* parameter = apvts.getParameter (row.id);

    // On text that is not a value the field stays open with its text selected, ready to be typed
    // over.
    if (! value || parameter == nullptr)
    {
        // Text over 24 characters is cut to 21 plus three dots, 24 again, to fit the line.
        const auto shown = text.length() > 24 ? text.substring (0, 21) + "..." : text;
        line.tell (juce::String (row.caption) + ": \"" + shown + "\" is not a value; nothing changed");
        entry->selectAll();
        return;
    }

    // The typed value is in the parameter's own units; the gesture takes it as 0 to 1.
    ParameterGesture::set (apvts, *parameter, parameter->convertTo0to1 (*value));
    closeEntry();
    line.tell (readout());
}

void ValueSlider::closeEntry()
{
    // Hidden, not destroyed: this may run inside the field's own callbacks.
    if (entry != nullptr && entry->isVisible())
        entry->setVisible (false);
}

void ValueSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    hovered = true;
    line.show (hoverLine());
}

void ValueSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    hovered = false;

    // A drag may leave the control and still change the value, so the line stays until mouseUp().
    if (! dragging)
        line.hide();
}

void ValueSlider::mouseDown (const juce::MouseEvent& e)
{
    // A right-click types a value; it neither drags nor tells the host of a gesture.
    if (e.mods.isPopupMenu())
    {
        rightClicked = true;
        openEntry();
        return;
    }

    closeEntry();
    // Set before the base class runs, so a value change during the press already shows the plain
    // readout.
    dragging = true;
    juce::Slider::mouseDown (e);
    line.show (readout());
}

void ValueSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! rightClicked)
        juce::Slider::mouseDrag (e);
}

void ValueSlider::mouseUp (const juce::MouseEvent& e)
{
    // Clears the flag for the next press and skips the rest, because the base slider never saw the
    // press. The line keeps the typing hint.
    if (std::exchange (rightClicked, false))
        return;

    juce::Slider::mouseUp (e);
    dragging = false;

    if (hovered)
        line.show (hoverLine());
    else
        line.hide();
}

void ValueSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseDoubleClick (e);
}

void ValueSlider::valueChanged()
{
    // With neither a drag nor the mouse over it, a change such as automation leaves the line
    // alone.
    if (dragging)
        line.show (readout());
    else if (hovered)
        line.show (hoverLine());
}
