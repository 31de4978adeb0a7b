// Writes the recorded renders of ChainFixtures.h into a folder. Run once, from the build whose sound
// the fixtures keep; rerunning it after a change to the chain would only record the change.

#include "tests/dsp/ChainFixtures.h"

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: orlant-write-fixtures FOLDER\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    for (const auto& fixture : chain_fixtures::cases())
    {
        if (! chain_fixtures::write (chain_fixtures::fileFor (folder, fixture), chain_fixtures::render (fixture)))
        {
            std::fprintf (stderr, "cannot write %s\n", fixture.name.toRawUTF8());
            return 1;
        }
    }

    return 0;
}
