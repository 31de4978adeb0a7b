#include "formats/clap/ClapGui.h"
#include "formats/clap/ClapMessageLoop.h"

#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace
{
// A ratio as the smallest fraction that gives it to six places (400:545 is 80:109).
std::pair<uint32_t, uint32_t> asFraction (double ratio)
{
    // Continued fractions: each convergent is the best fraction of its size.
    uint32_t previousNumerator = 0, numerator = 1, previousDenominator = 1, denominator = 0;
    auto rest = ratio;

    for (int step = 0; step < 20 && denominator < 100000; ++step)
    {
        const auto whole = static_cast<uint32_t> (std::floor (rest));
        previousNumerator = std::exchange (numerator, whole * numerator + previousNumerator);
        previousDenominator = std::exchange (denominator, whole * denominator + previousDenominator);

        if (std::abs (static_cast<double> (numerator) / denominator - ratio) < 1.0e-6 || rest - whole < 1.0e-9)
            break;

        rest = 1.0 / (rest - whole);
    }

    return { numerator, denominator };
}
} // namespace

// The component the host's window holds: the editor at its top left, nothing else.
class ClapGui::Window final : public juce::Component,
                              private juce::ComponentListener
{
public:
    Window (juce::AudioProcessor& processor, std::function<void()> onResize)
        : editor (processor.createEditorIfNeeded()), sizeChanged (std::move (onResize))
    {
        setOpaque (true);
        setWantsKeyboardFocus (false);

        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            fitEditor();
            editor->addComponentListener (this);
        }
    }

    ~Window() override
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);

            // As the host of the editor, we tell the processor before it goes.
            editor->processor.editorBeingDeleted (editor.get());
        }

        editor.reset();
    }

    bool hasEditor() const noexcept { return editor != nullptr; }
    bool isResizable() const { return editor->isResizable(); }

    // The proportions the editor keeps (width over height), 0 when it keeps none.
    double aspectRatio() const
    {
        const auto* constrainer = editor->getConstrainer();
        return constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    }

    void setScale (double scale)
    {
        editor->setScaleFactor (static_cast<float> (scale));
        fitEditor();
    }

    // The window's size in the display's pixels.
    juce::Point<int> physicalSize() const
    {
        return toPixels ({ getWidth(), getHeight() }, platformScale());
    }

    // The largest size in the display's pixels, within the given one, that the editor can take as
    // its constrainer allows; the smallest it can take where the given size is smaller still.
    juce::Point<int> sizeWithin (uint32_t width, uint32_t height) const
    {
        return toPixels (editorSizeWithin (width, height), pixelsPerEditorUnit());
    }

    // Gives the editor the size sizeWithin found, without asking the host for it: the host asked.
    void resizeTo (uint32_t width, uint32_t height)
    {
        const juce::ScopedValueSetter<bool> quiet (hostIsSizing, true);
        const auto size = editorSizeWithin (width, height);
        editor->setSize (size.x, size.y);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    double platformScale() const
    {
        const auto* peer = getPeer();
        return peer != nullptr ? peer->getPlatformScaleFactor() : 1.0;
    }

    // The host's scale (the editor's transform) times the display's.
    double pixelsPerEditorUnit() const
    {
        return getLocalArea (editor.get(), juce::Rectangle<float> (1.0f, 1.0f)).getWidth() * platformScale();
    }

    static juce::Point<int> toPixels (juce::Point<int> size, double scale)
    {
        return { juce::roundToInt (size.x * scale), juce::roundToInt (size.y * scale) };
    }

    // The editor's own constrainer decides, as for a size given from outside: nothing dragged.
    juce::Point<int> editorSizeWithin (uint32_t width, uint32_t height) const
    {
        // (rounded down with a hair's allowance, so that 2180 pixels at a scale of 2 stay 1090)
        const auto unit = pixelsPerEditorUnit();
        auto bounds = juce::Rectangle<int> (static_cast<int> (std::floor (width / unit + 1.0e-6)),
                                            static_cast<int> (std::floor (height / unit + 1.0e-6)));

        if (auto* constrainer = editor->getConstrainer())
            constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, false, false);

        return { bounds.getWidth(), bounds.getHeight() };
    }

    void fitEditor()
    {
        editor->setTopLeftPosition (0, 0);
        const auto area = editor->getBoundsInParent();
        setSize (area.getWidth(), area.getHeight());
    }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (! wasResized)
            return;

        const auto before = getBounds();
        fitEditor();

        if (getBounds() != before && ! hostIsSizing)
            sizeChanged();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void()> sizeChanged;
    bool hostIsSizing = false;
};

ClapGui::ClapGui (juce::AudioProcessor& processorToShow, const ClapHostAccess& hostToTell)
    : processor (processorToShow), host (hostToTell)
{
}

ClapGui::~ClapGui()
{
    destroy();
}

bool ClapGui::isApiSupported (const char* api, bool isFloating) noexcept
{
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating;
}

bool ClapGui::preferredApi (const char** api, bool* isFloating) noexcept
{
    if (api != nullptr)
        *api = CLAP_WINDOW_API_X11;

    if (isFloating != nullptr)
        *isFloating = false;

    return true;
}

bool ClapGui::create (const char* api, bool isFloating)
{
    if (! isApiSupported (api, isFloating) || window != nullptr)
        return false;

    const juce::MessageManagerLock lock;
    auto created = std::make_unique<Window> (processor, [this]
                                             {
                                                 // A view switch changes the proportions the host keeps.
                                                 if (const auto ratio = window->aspectRatio(); ratio != aspectRatio)
                                                 {
                                                     aspectRatio = ratio;
                                                     host.resizeHintsChanged();
                                                 }

                                                 const auto size = window->physicalSize();
                                                 host.requestResize (static_cast<uint32_t> (size.x), static_cast<uint32_t> (size.y)); });

    if (! created->hasEditor())
        return false;

    window = std::move (created);
    window->setScale (scale);
    aspectRatio = window->aspectRatio();
    return true;
}

void ClapGui::destroy()
{
    if (window == nullptr)
        return;

    const juce::MessageManagerLock lock;
    window.reset();
    ClapMessageLoop::flushWindowSystem();
}

bool ClapGui::setScale (double newScale)
{
    if (! std::isfinite (newScale) || newScale < smallestScale || newScale > largestScale)
        return false;

    scale = newScale;

    if (window != nullptr)
    {
        const juce::MessageManagerLock lock;
        window->setScale (scale);
    }

    return true;
}

bool ClapGui::getSize (uint32_t& width, uint32_t& height)
{
    if (window == nullptr)
        return false;

    const juce::MessageManagerLock lock;
    const auto size = window->physicalSize();
    width = static_cast<uint32_t> (size.x);
    height = static_cast<uint32_t> (size.y);
    return true;
}

bool ClapGui::canResize()
{
    if (window == nullptr)
        return false;

    const juce::MessageManagerLock lock;
    return window->isResizable();
}

bool ClapGui::getResizeHints (clap_gui_resize_hints_t& hints)
{
    if (! canResize())
        return false;

    const juce::MessageManagerLock lock;
    const auto ratio = window->aspectRatio();
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = ratio > 0.0;
    std::tie (hints.aspect_ratio_width, hints.aspect_ratio_height) = ratio > 0.0 ? asFraction (ratio) : std::pair<uint32_t, uint32_t> { 0, 0 };
    return true;
}

bool ClapGui::adjustSize (uint32_t& width, uint32_t& height)
{
    if (! canResize())
        return false;

    const juce::MessageManagerLock lock;
    const auto size = window->sizeWithin (width, height);
    width = static_cast<uint32_t> (size.x);
    height = static_cast<uint32_t> (size.y);
    return true;
}

bool ClapGui::setSize (uint32_t width, uint32_t height)
{
    if (window == nullptr)
        return false;

    // Only a size the editor can take (what adjust_size gives, to a pixel's rounding) is taken;
    // a fixed editor's only size is the one it has.
    const juce::MessageManagerLock lock;
    const auto wanted = juce::Point<int> (static_cast<int> (width), static_cast<int> (height));

    if (! window->isResizable())
        return window->physicalSize() == wanted;

    const auto offBy = window->sizeWithin (width, height) - wanted;

    if (std::abs (offBy.x) > 1 || std::abs (offBy.y) > 1)
        return false;

    window->resizeTo (width, height);
    return true;
}

bool ClapGui::setParent (const clap_window_t* parent)
{
    if (window == nullptr || parent == nullptr || parent->api == nullptr || std::strcmp (parent->api, CLAP_WINDOW_API_X11) != 0 || parent->x11 == 0)
        return false;

    const juce::MessageManagerLock lock;
    window->addToDesktop (0, reinterpret_cast<void*> (parent->x11));
    ClapMessageLoop::flushWindowSystem();
    return window->isOnDesktop();
}

bool ClapGui::show()
{
    return setShown (true);
}

bool ClapGui::hide()
{
    return setShown (false);
}

bool ClapGui::setShown (bool shouldBeShown)
{
    if (window == nullptr)
        return false;

    const juce::MessageManagerLock lock;
    window->setVisible (shouldBeShown);
    ClapMessageLoop::flushWindowSystem();
    return true;
}
