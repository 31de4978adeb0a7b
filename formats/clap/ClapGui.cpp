#include "formats/clap/ClapGui.h"
#include "formats/clap/ClapMessageLoop.h"

#include <cmath>
#include <cstring>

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

    void setScale (double scale)
    {
        editor->setScaleFactor (static_cast<float> (scale));
        fitEditor();
    }

    // The window's size in the display's pixels.
    juce::Point<int> physicalSize() const
    {
        const auto* peer = getPeer();
        const auto platformScale = peer != nullptr ? peer->getPlatformScaleFactor() : 1.0;
        return { juce::roundToInt (getWidth() * platformScale), juce::roundToInt (getHeight() * platformScale) };
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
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

        if (getBounds() != before)
            sizeChanged();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void()> sizeChanged;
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
                                                 const auto size = window->physicalSize();
                                                 host.requestResize (static_cast<uint32_t> (size.x), static_cast<uint32_t> (size.y)); });

    if (! created->hasEditor())
        return false;

    window = std::move (created);
    window->setScale (scale);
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

bool ClapGui::setSize (uint32_t width, uint32_t height)
{
    // Not resizable: only the size the editor has is a size it can take.
    uint32_t currentWidth = 0, currentHeight = 0;
    return getSize (currentWidth, currentHeight) && width == currentWidth && height == currentHeight;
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
