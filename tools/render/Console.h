#pragma once

#include <juce_core/juce_core.h>

namespace OrlantRender
{
// Describes a file for messages: its path as given, in quotes.
juce::String quoted (const juce::File& file);

// The program's messages go to a copy of stderr taken before anything else runs, so they still
// reach the user while a library is kept quiet (see QuietLibraries).
namespace Console
{
    // Writes the text as it is, in one piece, so lines from several threads never interleave.
    void print (const juce::String& text);

    bool isTerminal();

    // Columns of the terminal, or 80 when it does not say.
    int width();

    // Makes sure the copy of stderr exists; main() calls it first.
    void initialise();
} // namespace Console

// libmpg123, under libsndfile, prints notes about damaged MP3 streams on stderr. While at least one
// of these lives, stderr leads to /dev/null; the program's own messages take the copy above.
class QuietLibraries
{
public:
    QuietLibraries();
    ~QuietLibraries();

    JUCE_DECLARE_NON_COPYABLE (QuietLibraries)
};
} // namespace OrlantRender
