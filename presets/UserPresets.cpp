/*
 * Keeps the user's presets as one file each in a single folder, which is read afresh on each call,
 * so files added or removed by other programs are noticed. Listing and loading scan the folder and
 * then examine a file's name and contents. Saving, renaming and deleting make their checks first,
 * then change the folder by a move or an unlink and sync it. New contents reach their final name
 * only by moving a finished temporary file, so a failed write leaves the old preset whole. Helpers
 * report by value: an empty string or 0 is success, anything else the reason.
 */
#include "presets/UserPresets.h"
#include "base/Utf8.h"
#include "plugin/ParameterTable.h"
#include "plugin/PluginState.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

// The verdict on one file. It is loadable when factoryCopy is false and problem is empty; the
// bytes stay with the verdict so that load hands out exactly what was checked.
struct UserPresets::Examined
{
    bool factoryCopy = false;
    juce::String problem;
    juce::MemoryBlock bytes;
};

// The result of looking a name up. name and file are set only when error is empty.
struct UserPresets::Located
{
    juce::File folder;
    juce::StringArray names; // every preset's name in the folder
    juce::String name;       // the one meant, as the folder spells it
    juce::File file;
    juce::String error; // why there is none to work on
};

namespace
{
// Anything much larger than the largest state the loader reads is not one, and is not read whole.
constexpr size_t maxFileBytes = PluginState::maxXmlBytes + 64;

bool isControl (juce::juce_wchar c)
{
    // The two ranges are the codes below the space, and 0x7f to 0x9f; 0xa0, the no-break space,
    // passes.
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

juce::String reasonFor (int error)
{
    return std::generic_category().message (error);
}

// Text from outside (a name, a file name) as a message shows it: on one line, and short enough
// for a tooltip.
juce::String shown (const juce::String& text)
{
    juce::String result;

    for (auto c : text)
        result << (isControl (c) ? juce::juce_wchar ('?') : c);

    // 40 characters stay whole; 41 become the first 37 and three dots, again 40.
    return result.length() > 40 ? result.substring (0, 37) + "..." : result;
}

juce::String quoted (const juce::String& name)
{
    return "\"" + shown (name) + "\"";
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::File fileFor (const juce::File& folder, const juce::String& name)
{
    // Joined as text, because getChildFile would read a name beginning with "~" as a path of its
    // own.
    return juce::File (folder.getFullPathName() + "/" + name + UserPresets::extension);
}

juce::String writeProblem (int error, const juce::File& folder)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        return "the folder " + folder.getFullPathName() + " is not writable";

    if (error == ENOSPC || error == EDQUOT)
        return "the disk holding " + folder.getFullPathName() + " is full";

    return "cannot write in " + folder.getFullPathName() + ": " + reasonFor (error);
}

juce::String makeFolder (const juce::File& folder)
{
    std::error_code error;

    if (fs::is_directory (pathOf (folder), error))
        return {};

    // Checked before creating, so that a file in the folder's place gets a plain message instead
    // of the system's.
    if (fs::exists (pathOf (folder), error))
        return folder.getFullPathName() + " is not a folder";

    // The error is tested and not the returned bool, which is also false when the folder already
    // exists, as when another program has just made it.
    if (fs::create_directories (pathOf (folder), error); error)
        return "the folder " + folder.getFullPathName() + " cannot be made: " + juce::String (error.message());

    return {};
}

// The presets' names in the folder: its files NAME.orlant, less hidden ones (a save's temporary
// file is one) and names that are not UTF-8 (which no juce::String names back). A missing folder
// holds none.
juce::String scan (const juce::File& folder, juce::StringArray& names)
{
    names.clear();
    const auto path = pathOf (folder);
    std::error_code error;

    const auto cannotRead = [&folder] (const std::error_code& code)
    { return "the folder " + folder.getFullPathName() + " cannot be read: " + juce::String (code.message()); };

    // For a path that is merely missing, exists clears the error and the result is an empty list.
    // An error left here means the system could not tell, for instance because a parent folder is
    // closed.
    if (! fs::exists (path, error))
        return error ? cannotRead (error) : juce::String();

    if (! fs::is_directory (path, error))
        return folder.getFullPathName() + " is not a folder";

    fs::directory_iterator entry (path, error);

    // On an error the iterator becomes the end, so the loop stops and the last line reports it;
    // names found until then stay in the array, and callers must look at the error first.
    for (; ! error && entry != fs::directory_iterator(); entry.increment (error))
    {
        const auto fileName = entry->path().filename().string();

        if (! Utf8::isValid (fileName))
            continue;

        const auto name = juce::String::fromUTF8 (fileName.data(), static_cast<int> (fileName.size()));
        // Kept apart from the loop's own error: an entry that vanishes or cannot be queried is
        // skipped and does not end the scan.
        std::error_code typeError;

        // At this point name is still the whole file name. A file called just ".orlant" begins
        // with a dot and is skipped, so no empty name is listed.
        if (name.startsWithChar ('.') || ! name.endsWith (UserPresets::extension) || ! entry->is_regular_file (typeError))
            continue;

        names.add (name.dropLastCharacters (UserPresets::extension.length()));
    }

    return error ? cannotRead (error) : juce::String();
}

// The name a query means among these: exactly (spaces around it aside), else the only one in
// another letter case; -1 if none or several.
int indexOfName (const juce::StringArray& names, const juce::String& query)
{
    const auto wanted = query.trim();

    // The query is tried untrimmed first, since a file put in the folder by hand may have spaces
    // at its ends, which checkName would refuse.
    for (const auto& exactly : { query, wanted })
        if (const auto exact = names.indexOf (exactly); exact >= 0)
            return exact;

    int found = -1;

    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase (wanted))
        {
            // With "Warm" and "warM" in the folder, "WARM" fits both and gives -1, so that no load
            // or delete picks one by chance; "Warm" was already matched exactly above.
            if (found >= 0)
                return -1;

            found = i;
        }

    return found;
}

juce::StringArray namesLike (const juce::StringArray& names, const juce::String& name)
{
    // Holds the exact spelling too, if it is there.
    juce::StringArray like;

    for (const auto& other : names)
        if (other.equalsIgnoreCase (name))
            like.add (other);

    return like;
}

// Reads a whole file of at most maxFileBytes (tooLarge past that); the error number, or 0.
int readFile (const juce::File& file, juce::MemoryBlock& data, bool& tooLarge)
{
    data.reset();
    tooLarge = false;
    const auto fd = ::open (pathOf (file).c_str(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return errno;

    char buffer[8192];
    int error = 0;

    while (! tooLarge)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));

        // A signal can interrupt the read before any data arrives; that is no failure, so it tries
        // again.
        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
        {
            // 0 bytes is the end of the file. The number is saved here because close may change
            // errno.
            error = got < 0 ? errno : 0;
            break;
        }

        data.append (buffer, static_cast<size_t> (got));
        // Tested after each piece, so at most one buffer beyond the limit is held; a file of
        // exactly maxFileBytes is accepted.
        tooLarge = data.getSize() > maxFileBytes;
    }

    ::close (fd);
    return error;
}

// Writes the bytes to a new hidden file in the folder and makes them durable; its path goes to
// `path`. On failure the reason, and nothing is left behind.
juce::String writeTemporary (const juce::File& folder, const juce::MemoryBlock& data, std::string& path)
{
    juce::Random random;
    auto fd = -1;

    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        // The file goes in the presets' own folder because a rename cannot cross file systems, and
        // its leading dot keeps scan from listing it.
        path = pathOf (folder) + "/.orlant-" + juce::String::toHexString (random.nextInt64()).toStdString() + ".tmp";
        // O_EXCL makes open fail where the name exists, so no other file is overwritten. The mode
        // 0666 is narrowed by the user's umask.
        fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        // Only a taken name is worth another try with a new random number; any other error would
        // come back each time.
        if (const auto error = errno; fd < 0 && error != EEXIST)
            return writeProblem (error, folder);
    }

    if (fd < 0)
        return writeProblem (EEXIST, folder);

    const auto* bytes = static_cast<const char*> (data.getData());
    size_t done = 0;
    int error = 0;

    // write may take fewer bytes than asked: if 4096 of 10000 are written, the next turn starts at
    // 4096. An interrupted call changes neither done nor error and is repeated.
    while (done < data.getSize() && error == 0)
    {
        const auto written = ::write (fd, bytes + done, data.getSize() - done);

        if (written >= 0)
            done += static_cast<size_t> (written);
        else if (errno != EINTR)
            error = errno;
    }

    // The data must be on the disk before the file gets its final name; otherwise a crash could
    // leave that name on an empty or partial file.
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    // Some file systems report a failed write only on close. An earlier error is kept, being the
    // first cause.
    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error == 0)
        return {};

    ::unlink (path.c_str());
    return writeProblem (error, folder);
}

// Moves a file onto a name, which must be free unless `replace`; 0 or the error number (EEXIST
// when the name is taken). Either the old name or the new one holds the file at every moment.
int moveFile (const std::string& from, const std::string& to, bool replace)
{
    // rename puts the new file in the old one's place in one step, so a reader finds one or the
    // other.
    if (replace)
        return ::rename (from.c_str(), to.c_str()) == 0 ? 0 : errno;

    // The kernel tests the name and moves in one operation, so a file that appeared after the
    // caller's scan is not overwritten.
    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;

    // These two mean that the file system or the kernel lacks the flag; anything else is a real
    // failure.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;

    // A file system without that flag: a link is made only where no file is.
    if (::link (from.c_str(), to.c_str()) != 0)
        return errno;

    ::unlink (from.c_str());
    return 0;
}

// Once a rename is done, the folder's entry too reaches the disk.
void syncFolder (const juce::File& folder)
{
    // Syncing a file does not make its directory entry durable; that takes an fsync on the folder
    // itself.
    if (const auto fd = ::open (pathOf (folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

// After a replace, the files of the name in other letter cases go: one preset per name.
void removeOtherSpellings (const juce::File& folder, const juce::StringArray& taken, const juce::String& kept)
{
    // Call it only after the move has succeeded. The comparison is exact: with "Warm" and "WARM"
    // taken and "warm" kept, both go; with "Warm" kept, only "WARM" does.
    for (const auto& name : taken)
        if (name != kept)
            ::unlink (pathOf (fileFor (folder, name)).c_str());
}

juce::String existsReason (const juce::String& existing)
{
    return quoted (existing) + " exists already; confirm to replace it";
}

juce::String noSuchPreset (const juce::File& folder)
{
    return "there is no such preset in " + folder.getFullPathName();
}

const juce::String factoryPresetReason { "it is a factory preset" };

namespace
{
    // The values a state gives the parameters presets set, read as every state is read (so that a
    // value the state does not hold means what it meant when the state was saved); nothing for what
    // is not a state.
    std::optional<std::vector<float>> soundOf (const juce::MemoryBlock& bytes, const juce::AudioProcessor& processor)
    {
        const auto loaded = PluginState::loadState (bytes.getData(), bytes.getSize(), processor, PluginState::ShortBlocks::refuse);

        if (! loaded)
            return std::nullopt;

        std::vector<float> values;

        // The table's order fixes each value's place, so two results can be compared element by
        // element.
        for (const auto& row : ParameterTable::rows())
            if (row.setByPresets)
                values.push_back (static_cast<float> (loaded.tree.getChildWithProperty ("id", row.id).getProperty ("value")));

        return values;
    }

    // A copy of a factory preset, whichever build wrote it: the same sound, whatever else the file
    // remembers.
    bool sameSound (const juce::MemoryBlock& file, const juce::MemoryBlock& factory, const juce::AudioProcessor& processor)
    {
        const auto ours = soundOf (file, processor);
        // has_value comes first because two empty optionals compare equal, which would make an
        // unreadable file pass as a copy.
        return ours.has_value() && ours == soundOf (factory, processor);
    }
} // namespace
} // namespace

UserPresets::UserPresets (juce::AudioProcessor& processorToUse)
    : processor (processorToUse), factory (FactoryPresets::builtIn (processorToUse))
{
}

juce::File UserPresets::folder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A relative or empty XDG_DATA_HOME is ignored: "/data" gives /data/orlant/presets, while
    // "data" gives ~/.local/share/orlant/presets.
    const auto base = dataHome.startsWithChar ('/') ? juce::File (dataHome) : juce::File ("~/.local/share");
    return base.getChildFile ("orlant").getChildFile ("presets");
}

juce::String UserPresets::Entry::describeProblem() const
{
    return isUsable() ? juce::String() : "Cannot load " + quoted (name) + ": " + shown (file.getFileName()) + " " + problem;
}

const FactoryPresets::Preset* UserPresets::factoryNamed (const juce::String& name) const
{
    // The pointer returned points into the bank held by this object and lasts as long as it does.
    for (const auto& preset : factory)
        if (preset.name.equalsIgnoreCase (name))
            return &preset;

    return nullptr;
}

// Returns the first objection, or an empty string for a usable name. The order gives the most
// fitting message: control characters come before the blank test, as trimming would take a lone
// tab for a space, and "." and ".." come before the general rule on leading dots.
juce::String UserPresets::checkName (const juce::String& name) const
{
    if (name.isEmpty())
        return "a preset needs a name";

    for (auto c : name)
        if (isControl (c))
            return "a name cannot hold control characters (a tab, a line break)";

    if (name.trim().isEmpty())
        return "a name needs more than spaces";

    if (name.containsChar ('/'))
        return "a name cannot hold a \"/\"";

    if (name == "." || name == "..")
        return "\".\" and \"..\" name folders, not presets";

    if (name.startsWithChar ('.'))
        return "a name cannot begin with \".\" (the file would be hidden)";

    if (name != name.trim())
        return "a name cannot begin or end with a space";

    // The limit is in UTF-8 bytes, not characters: 100 times "é" is 200 bytes.
    if (const auto bytes = static_cast<int> (name.getNumBytesAsUTF8()); bytes > maxNameBytes)
        return "the name is too long for a file (" + juce::String (bytes) + " bytes, at most " + juce::String (maxNameBytes) + ")";

    if (factoryNamed (name) != nullptr)
        return "a factory preset has that name";

    return {};
}

UserPresets::Examined UserPresets::examine (const juce::File& file, const juce::String& name) const
{
    Examined result;
    auto tooLarge = false;

    if (const auto error = readFile (file, result.bytes, tooLarge); error != 0)
    {
        // The scan has just seen the file, so ENOENT means it was removed in between.
        result.problem = error == ENOENT ? "is gone (removed a moment ago?)" : "cannot be read: " + reasonFor (error);
        return result;
    }

    if (tooLarge)
    {
        result.problem = PluginState::notAState();
        return result;
    }

    // This has to precede checkName, which refuses factory names as well: a file with the factory
    // sound is a copy to hide, one with another sound is the user's and needs a new name.
    if (const auto* preset = factoryNamed (name))
    {
        result.factoryCopy = sameSound (result.bytes, FactoryPresets::toState (*preset), processor);

        if (! result.factoryCopy)
            result.problem = "has a factory preset's name; rename it to load it";

        return result;
    }

    // save and rename never write such a name, but a file put there by hand can have one.
    if (const auto badName = checkName (name); badName.isNotEmpty())
    {
        result.problem = "has a name no preset can take (" + badName + "); rename it to load it";
        return result;
    }

    if (const auto loaded = PluginState::loadState (result.bytes.getData(), result.bytes.getSize(), processor, PluginState::ShortBlocks::refuse); ! loaded)
        result.problem = loaded.refusal;

    return result;
}

UserPresets::Listing UserPresets::list() const
{
    Listing listing;
    const auto here = folder();
    juce::StringArray names;

    if (const auto error = scan (here, names); error.isNotEmpty())
    {
        listing.error = "Cannot list your presets: " + error;
        return listing;
    }

    for (const auto& name : names)
    {
        const auto file = fileFor (here, name);

        // Copies are left out, as the bank offers those presets already. Files with a problem stay
        // in, with the reason, so that the user can see them and rename or delete them.
        if (const auto examined = examine (file, name); ! examined.factoryCopy)
            listing.entries.push_back ({ name, file, examined.problem });
    }

    std::sort (listing.entries.begin(), listing.entries.end(), [] (const Entry& a, const Entry& b)
               {
                   // Natural order puts "Take 2" before "Take 10". Names it finds equal are
                   // settled by a plain comparison, so the result does not depend on the order the
                   // directory gave.
                   const auto order = a.name.compareNatural (b.name);
                   return order != 0 ? order < 0 : a.name.compare (b.name) < 0; });

    return listing;
}

const UserPresets::Entry* UserPresets::find (const Listing& listing, const juce::String& name)
{
    juce::StringArray names;

    for (const auto& entry : listing.entries)
        names.add (entry.name);

    const auto index = indexOfName (names, name);
    // names runs parallel to entries, so the index serves both. The pointer is into the caller's
    // listing and must not outlive it.
    return index >= 0 ? &listing.entries[static_cast<size_t> (index)] : nullptr;
}

UserPresets::Located UserPresets::locate (const juce::String& name) const
{
    Located found;
    found.folder = folder();

    if (found.error = scan (found.folder, found.names); found.error.isNotEmpty())
        return found;

    // The same matching as in find, so a name means the same preset in a listing and in the
    // folder.
    const auto index = indexOfName (found.names, name);

    if (index < 0)
    {
        found.error = noSuchPreset (found.folder);
        return found;
    }

    found.name = found.names[index];
    found.file = fileFor (found.folder, found.name);
    return found;
}

bool UserPresets::isFactoryCopy (const Located& found) const
{
    // The name is tested first, so the file is read only when it has a factory preset's name.
    return factoryNamed (found.name) != nullptr && examine (found.file, found.name).factoryCopy;
}

UserPresets::Loaded UserPresets::load (const juce::String& name) const
{
    const auto fail = [&name] (const juce::String& reason)
    { return Loaded { {}, "Cannot load " + quoted (name) + ": " + reason }; };

    const auto found = locate (name);

    if (found.error.isNotEmpty())
        return fail (found.error);

    auto examined = examine (found.file, found.name);

    if (examined.factoryCopy)
        return fail (factoryPresetReason);

    if (examined.problem.isNotEmpty())
        return fail (shown (found.file.getFileName()) + " " + examined.problem);

    // These are the bytes that were examined, not a second reading, so a file changed in the
    // meantime cannot slip past the check.
    return { std::move (examined.bytes), {} };
}

juce::Result UserPresets::save (const juce::String& name, const juce::MemoryBlock& state, Existing existing) const
{
    const auto fail = [&name] (const juce::String& reason)
    { return juce::Result::fail ("Cannot save " + quoted (name) + ": " + reason); };

    if (const auto badName = checkName (name); badName.isNotEmpty())
        return fail (badName);

    // The state is tried before the disk is touched, so that a block load would refuse is never
    // stored.
    if (const auto loaded = PluginState::loadState (state.getData(), state.getSize(), processor, PluginState::ShortBlocks::refuse); ! loaded)
        return fail ("what was given " + loaded.refusal);

    const auto here = folder();

    if (const auto made = makeFolder (here); made.isNotEmpty())
        return fail (made);

    juce::StringArray names;

    if (const auto error = scan (here, names); error.isNotEmpty())
        return fail (error);

    const auto taken = namesLike (names, name);
    const auto replace = existing == Existing::replace;

    // Any letter case counts as taken: saving "warm" where "Warm" exists needs the replace.
    if (! taken.isEmpty() && ! replace)
        return fail (existsReason (taken[0]));

    std::string temporary;

    if (const auto error = writeTemporary (here, state, temporary); error.isNotEmpty())
        return fail (error);

    if (const auto error = moveFile (temporary, pathOf (fileFor (here, name)), replace); error != 0)
    {
        ::unlink (temporary.c_str());
        // EEXIST means the name was taken after the scan, so the answer is the same request to
        // confirm.
        return fail (error == EEXIST ? existsReason (name) : writeProblem (error, here));
    }

    // Old spellings go only now that the new file is in place: replacing "Warm" by "warm" moves
    // warm.orlant in, then unlinks Warm.orlant.
    removeOtherSpellings (here, taken, name);
    syncFolder (here);
    return juce::Result::ok();
}

juce::Result UserPresets::rename (const juce::String& from, const juce::String& to, Existing existing) const
{
    const auto fail = [&from, &to] (const juce::String& reason)
    { return juce::Result::fail ("Cannot rename " + quoted (from) + " to " + quoted (to) + ": " + reason); };

    if (const auto badName = checkName (to); badName.isNotEmpty())
        return fail (badName);

    const auto found = locate (from);

    if (found.error.isNotEmpty())
        return fail (found.error);

    // A file with a factory preset's name but another sound passes, since a rename is what makes
    // it loadable.
    if (isFactoryCopy (found))
        return fail (factoryPresetReason);

    if (found.name == to)
        return juce::Result::ok();

    auto taken = namesLike (found.names, to);
    // The file being renamed is no obstacle to itself, so "Warm" can become "warm" unconfirmed.
    // The removal is exact: a separate "WARM" stays in the list and still needs the replace.
    taken.removeString (found.name);
    const auto replace = existing == Existing::replace;

    if (! taken.isEmpty() && ! replace)
        return fail (existsReason (taken[0]));

    if (const auto error = moveFile (pathOf (found.file), pathOf (fileFor (found.folder, to)), replace); error != 0)
        return fail (error == EEXIST ? existsReason (to) : writeProblem (error, found.folder));

    removeOtherSpellings (found.folder, taken, to);
    syncFolder (found.folder);
    return juce::Result::ok();
}

juce::Result UserPresets::remove (const juce::String& name) const
{
    const auto fail = [&name] (const juce::String& reason)
    { return juce::Result::fail ("Cannot delete " + quoted (name) + ": " + reason); };

    // Only the name has to be found; the contents may be unreadable as a state, so a damaged
    // preset can be deleted too.
    const auto found = locate (name);

    if (found.error.isNotEmpty())
        return fail (found.error);

    if (isFactoryCopy (found))
        return fail (factoryPresetReason);

    if (::unlink (pathOf (found.file).c_str()) != 0)
    {
        // Saved at once, since the calls that build the message could change errno.
        const auto error = errno;
        return fail (error == ENOENT ? noSuchPreset (found.folder) : writeProblem (error, found.folder));
    }

    syncFolder (found.folder);
    return juce::Result::ok();
}
