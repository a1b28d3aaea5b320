#include "guikit/LinuxPlatformServices.h"

#include "engine/KV_DurableWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane::gui
{

namespace
{
// The XDG base-directory rule: a relative value is to be ignored.
juce::File xdgFolder (const char* variable, const char* fallbackInHome)
{
    if (const char* value = std::getenv (variable); value != nullptr && value[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (value));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackInHome);
}
} // namespace

std::shared_ptr<PlatformServices> PlatformServices::makeDefault()
{
    return std::make_shared<LinuxPlatformServices>();
}

LinuxPlatformServices::LinuxPlatformServices (juce::File folder) : trashFolder (std::move (folder))
{
}

LinuxPlatformServices::~LinuxPlatformServices() = default;

juce::File LinuxPlatformServices::getTrashFolder()
{
    return trashFolder != juce::File() ? trashFolder : getSpecialFolder (Folder::userData).getChildFile ("Trash");
}

juce::File LinuxPlatformServices::getSpecialFolder (Folder folder)
{
    switch (folder)
    {
        case Folder::userHome: return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        case Folder::userDocuments: return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        case Folder::userMusic: return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
        case Folder::userDesktop: return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        case Folder::userData: return xdgFolder ("XDG_DATA_HOME", ".local/share");
        case Folder::userConfig: return xdgFolder ("XDG_CONFIG_HOME", ".config");
        case Folder::temporary: return juce::File::getSpecialLocation (juce::File::tempDirectory);
    }
    return {};
}

bool LinuxPlatformServices::isSafeWebAddress (const juce::String& address)
{
    // JUCE hands the address to /bin/sh inside double quotes, where these
    // characters still act; and a bare path could name a program to run.
    const auto scheme = address.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return false;
    if (! address.substring (scheme.length()).startsWith ("://") || address.length() <= scheme.length() + 3)
        return false;

    for (auto c : address)
        if (c <= ' ' || c == 0x7f || c == '"' || c == '`' || c == '$' || c == '\\')
            return false;
    return true;
}

bool LinuxPlatformServices::launchURL (const juce::URL& url)
{
    return isSafeWebAddress (url.toString (true)) && url.launchInDefaultBrowser();
}

void LinuxPlatformServices::launchChooser (std::unique_ptr<juce::FileChooser> chooser, int flags,
                                           ChoiceCallback callback)
{
    // A new request replaces an open chooser, which then reports a cancel.
    activeChooser = std::move (chooser);
    activeChooser->launchAsync (flags, [cb = std::move (callback)] (const juce::FileChooser& fc) {
        if (cb)
            cb (fc.getResult());
    });
}

void LinuxPlatformServices::chooseFileAsync (const juce::String& title, const juce::File& initialLocation,
                                             const juce::String& patterns, bool forSaving, ChoiceCallback callback)
{
    const int flags = (forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                 : juce::FileBrowserComponent::openMode)
                    | juce::FileBrowserComponent::canSelectFiles;
    launchChooser (std::make_unique<juce::FileChooser> (title, initialLocation, patterns), flags, std::move (callback));
}

void LinuxPlatformServices::chooseFolderAsync (const juce::String& title, const juce::File& initialLocation,
                                               ChoiceCallback callback)
{
    launchChooser (std::make_unique<juce::FileChooser> (title, initialLocation),
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                   std::move (callback));
}

void LinuxPlatformServices::showMessageBoxAsync (const juce::MessageBoxOptions& options,
                                                 std::function<void (int)> onResult)
{
    juce::AlertWindow::showAsync (options, [cb = std::move (onResult)] (int result) {
        if (cb)
            cb (result);
    });
}

juce::String LinuxPlatformServices::encodeTrashInfoPath (const juce::String& fullPath)
{
    juce::String encoded;

    for (const auto* c = fullPath.toRawUTF8(); *c != 0; ++c)
    {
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

bool LinuxPlatformServices::moveToTrash (const juce::File& file)
{
    return placeInTrash (file, false);
}

bool LinuxPlatformServices::copyToTrash (const juce::File& file)
{
    return file.existsAsFile() && placeInTrash (file, true);
}

bool LinuxPlatformServices::placeInTrash (const juce::File& file, bool keepOriginal)
{
    if (! file.exists())
        return false;

    const auto trash = getTrashFolder();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    const bool madeTrash = ! trash.isDirectory();

    // Two writers putting their old versions in a trash not made yet make it at
    // the same moment: a folder that is there by then is no failure.
    if (KV_DurableWriter::makeFolder (files) != 0 || KV_DurableWriter::makeFolder (info) != 0)
        return false;

    // The trash holds what the user threw away: only the user may look in.
    if (madeTrash)
        ::chmod (trash.getFullPathName().toRawUTF8(), 0700);

    const auto base = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    const auto contents = "[Trash Info]\nPath=" + encodeTrashInfoPath (file.getFullPathName())
                        + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    using Writer = KV_DurableWriter;

    for (int n = 1; n <= 1000; ++n)
    {
        const auto name = n == 1 ? file.getFileName() : base + "." + juce::String (n) + extension;
        const auto target = files.getChildFile (name);
        const auto infoFile = info.getChildFile (name + ".trashinfo");

        if (target.exists())
            continue;

        // The info file is made first and never over another: it reserves the name.
        if (const auto reserved = Writer::writeText (infoFile, contents, Writer::Mode::keepExisting); ! reserved.ok())
        {
            if (reserved.error == EEXIST)
                continue;

            return false;
        }

        if (keepOriginal)
        {
            const auto copied = Writer::copy (file, target, Writer::Mode::keepExisting);

            if (copied.ok())
                return true;

            infoFile.deleteFile();

            if (copied.error == EEXIST)
                continue;

            return false;
        }

        if (::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

        infoFile.deleteFile();
        return false;
    }

    return false;
}

void LinuxPlatformServices::revealToUser (const juce::File& file)
{
    file.revealToUser();
}

} // namespace kelvane::gui
