// Runs a fuzz target's entry point on every file named on the command line, or found in the
// folders named there: the kept corpus replayed by ctest in an ordinary build.
#include "tests/fuzz/FuzzSupport.h"

#include <iostream>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    juce::Array<juce::File> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File item (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));

        if (item.isDirectory())
            inputs.addArray (item.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no));
        else if (item.existsAsFile())
            inputs.add (item);
        else
        {
            std::cerr << "replay: no such file or folder: " << argv[i] << std::endl;
            return 2;
        }
    }

    inputs.sort();

    if (inputs.isEmpty())
    {
        std::cerr << "replay: no inputs" << std::endl;
        return 2;
    }

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;

        if (! input.loadFileAsData (bytes))
        {
            std::cerr << "replay: cannot read " << input.getFullPathName() << std::endl;
            return 2;
        }

        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    }

    FuzzSupport::Session::get().end();
    std::cout << "replayed " << inputs.size() << " inputs" << std::endl;
    return 0;
}
