#pragma once

#include "formats/clap/ClapHostAccess.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The editor embedded in a host's X11 window (CLAP_WINDOW_API_X11, never floating). The editor
// sits in a window of ours that takes the editor's size, so a view switch (400 x 545 <-> 400 x 400)
// becomes a request_resize to the host. Sizes are in physical pixels, as the X11 API has them.
// set_scale is honoured through JUCE's editor scale factor. A resizable editor can be resized by
// the host as its constrainer allows (limits, proportions), as JUCE's VST3 wrapper allows it.
// Every call runs under a juce::MessageManagerLock, which costs nothing when the calling thread is
// JUCE's message thread (the host drives JUCE's loop) and otherwise holds JUCE's thread off.
class ClapGui
{
public:
    ClapGui (juce::AudioProcessor& processorToShow, const ClapHostAccess& hostToTell);
    ~ClapGui();

    static bool isApiSupported (const char* api, bool isFloating) noexcept;
    static bool preferredApi (const char** api, bool* isFloating) noexcept;

    bool create (const char* api, bool isFloating);
    void destroy();
    bool setScale (double scale);
    bool getSize (uint32_t& width, uint32_t& height);
    bool canResize();
    bool getResizeHints (clap_gui_resize_hints_t& hints);
    bool adjustSize (uint32_t& width, uint32_t& height);
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t* parent);
    bool show();
    bool hide();

    static constexpr double smallestScale = 0.25, largestScale = 4.0;

private:
    class Window;

    bool setShown (bool shouldBeShown);

    juce::AudioProcessor& processor;
    const ClapHostAccess& host;
    std::unique_ptr<Window> window;
    double scale = 1.0;
    double aspectRatio = 0.0; // as the host was last told

    JUCE_DECLARE_NON_COPYABLE (ClapGui)
};
