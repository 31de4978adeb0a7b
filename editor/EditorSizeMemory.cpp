#include "editor/EditorSizeMemory.h"

#include <cmath>

namespace
{
const juce::Identifier scaleKey { "editorScale" };

juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A drag resizes the editor many times a second: the file follows once the hand rests.
    options.millisecondsBeforeSaving = 500;
    return options;
}
} // namespace

EditorSizeMemory::EditorSizeMemory()
    : settings (file(), fileOptions())
{
}

std::optional<float> EditorSizeMemory::recall (float smallest, float largest) const
{
    // The file is anybody's to edit: a value that is not a number within the limits is no value.
    const auto text = settings.getValue (scaleKey.toString()).trim();
    const auto value = text.getFloatValue();

    if (text.isEmpty() || ! text.containsOnly ("0123456789.") || ! std::isfinite (value) || value < smallest || value > largest)
        return std::nullopt;

    return value;
}

void EditorSizeMemory::remember (float scale)
{
    if (recall (scale, scale) != scale)
        settings.setValue (scaleKey.toString(), scale);
}

juce::File EditorSizeMemory::file()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto folder = juce::File::isAbsolutePath (configHome) ? juce::File (configHome) : juce::File ("~/.config");
    return folder.getChildFile ("orlant").getChildFile ("editor.settings");
}
