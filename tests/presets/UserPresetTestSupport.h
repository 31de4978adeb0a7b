#pragma once

#include "presets/UserPresets.h"
#include "tests/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// The user's presets in a folder of the test's own: XDG_DATA_HOME points into a fresh temporary
// folder for the fixture's life (and for the programs it starts), then goes back to what it was.
namespace UserPresetTestSupport
{
class PrivateDataHome
{
public:
    explicit PrivateDataHome (const juce::File& dataHome)
    {
        if (const auto* old = std::getenv ("XDG_DATA_HOME"))
            previous = old;

        point (dataHome.getFullPathName());
    }

    ~PrivateDataHome()
    {
        if (previous.has_value())
            setenv ("XDG_DATA_HOME", previous->c_str(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
    }

    static void point (const juce::String& path) { setenv ("XDG_DATA_HOME", path.toRawUTF8(), 1); }

private:
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (PrivateDataHome)
};

struct UserPresetFixture : public ::testing::Test
{
    juce::TemporaryFile holder;
    const juce::File root = holder.getFile();
    PrivateDataHome dataHome { root.getChildFile ("data") };
    const juce::File folder = UserPresets::folder();

    void SetUp() override { ASSERT_TRUE (root.createDirectory()); }
    void TearDown() override { root.deleteRecursively(); }
};

// The state a processor saves with these parameter values (IDs and denormalised values) set.
inline juce::MemoryBlock stateWith (std::initializer_list<std::pair<juce::String, float>> values)
{
    VelmorSaturatorAudioProcessor processor;

    for (const auto& [id, value] : values)
        testing_helpers::setParameter (processor.apvts, id, value);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Every name in the folder, hidden ones too, sorted: what a failed operation must leave as it was.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

// Makes a folder refuse new, renamed and removed entries, even to root (who is not stopped by its
// mode): read-only for others, immutable for root where the file system lets root say so.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& folderToLock)
        : folder (folderToLock)
    {
        if (geteuid() != 0)
        {
            locked = ::chmod (path().c_str(), 0555) == 0;
            return;
        }

        if (const auto fd = ::open (path().c_str(), O_RDONLY | O_DIRECTORY); fd >= 0)
        {
            int flags = 0;

            if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            {
                flags |= FS_IMMUTABLE_FL;
                locked = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            }

            ::close (fd);
        }
    }

    ~ReadOnlyFolder()
    {
        if (! locked)
            return;

        if (geteuid() != 0)
        {
            ::chmod (path().c_str(), 0755);
            return;
        }

        if (const auto fd = ::open (path().c_str(), O_RDONLY | O_DIRECTORY); fd >= 0)
        {
            int flags = 0;

            if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
            }

            ::close (fd);
        }
    }

    bool isLocked() const noexcept { return locked; }

private:
    std::string path() const { return folder.getFullPathName().toStdString(); }

    const juce::File folder;
    bool locked = false;
};
} // namespace UserPresetTestSupport
