/*
 * Moves files into a trash folder laid out as "files" and "info", and leaves showing a file to
 * JUCE. A move reserves a name by creating its info file, then renames the file into place, so
 * both folders must exist before the search for a name starts.
 */
#include "presets/FreedesktopFileActions.h"

#include "processor/Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane::zbr
{

std::shared_ptr<DesktopFileActions> DesktopFileActions::makeDefault()
{
    return std::make_shared<FreedesktopFileActions>();
}

FreedesktopFileActions::FreedesktopFileActions (juce::File folder) : trashFolder (std::move (folder))
{
}

juce::File FreedesktopFileActions::getTrashFolder() const
{
    // An invalid File stands for the user data folder's "Trash", looked up anew on each call.
    return trashFolder != juce::File() ? trashFolder : Paths::getUserDataFolder().getChildFile ("Trash");
}

juce::String FreedesktopFileActions::encodeTrashInfoPath (const juce::String& fullPath)
{
    juce::String encoded;

    for (const auto* c = fullPath.toRawUTF8(); *c != 0; ++c)
    {
        // Unsigned, because a negative char would widen to a negative int and give eight hex
        // digits. A space becomes "%20", and "é" (bytes C3 A9) becomes "%C3%A9".
        const auto byte = (unsigned char) *c;

        if (juce::CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 0x80)
            encoded << (char) byte;
        else if (byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/')
            encoded << (char) byte;
        else
            encoded << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    }

    return encoded;
}

bool FreedesktopFileActions::moveToTrash (const juce::File& file)
{
    if (! file.exists())
        return false;

    const auto trash = getTrashFolder();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    // Asked before the folders are made, since afterwards the answer would be lost. A trash that
    // was already there keeps its permissions.
    const bool madeTrash = ! trash.isDirectory();

    if (! files.createDirectory() || ! info.createDirectory())
        return false;

    // The trash holds what the user threw away: only the user may look in.
    if (madeTrash)
        ::chmod (trash.getFullPathName().toRawUTF8(), 0700);

    const auto base = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    const auto contents = "[Trash Info]\nPath=" + encodeTrashInfoPath (file.getFullPathName())
                        + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    // "a.xml" is tried first, then "a.2.xml" and so on up to "a.1000.xml".
    for (int n = 1; n <= 1000; ++n)
    {
        const auto name = n == 1 ? file.getFileName() : base + "." + juce::String (n) + extension;
        const auto target = files.getChildFile (name);
        const auto infoFile = info.getChildFile (name + ".trashinfo");

        // rename would replace a file already there, so a taken name is skipped even when it has
        // no info file.
        if (target.exists())
            continue;

        // The info file is made first and exclusively: it reserves the name.
        const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return false;
        }

        const auto* text = contents.toRawUTF8();
        const auto length = strlen (text);
        // A short write counts as a failure: the info file would lack part of the path or date.
        const bool written = ::write (fd, text, length) == (ssize_t) length;
        ::close (fd);

        // rename cannot cross file systems, so a file on another volume fails here and stays where
        // it was.
        if (written && ::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

        // Gives the reserved name back, so that no info file describes a file that never arrived.
        infoFile.deleteFile();
        return false;
    }

    return false;
}

void FreedesktopFileActions::revealToUser (const juce::File& file)
{
    file.revealToUser();
}

} // namespace kelvane::zbr
