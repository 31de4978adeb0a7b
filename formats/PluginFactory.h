#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The product every format instantiates (JUCE's wrappers call it by this name): the processor
// with its editor, owned by the caller.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
