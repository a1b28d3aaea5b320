#include "guikit/LinuxPlatformServices.h"

#include "engine/KV_DurableWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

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

LinuxPlatformServices::~LinuxPlatformServices()
{
    for (const auto& opener : openers)
    {
        juce::LinuxEventLoop::unregisterFdCallback (opener.first);
        ::close (opener.first);
    }
}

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

bool LinuxPlatformServices::launchURL (const juce::URL& url, OpenedCallback opened)
{
    const auto address = url.toString (true);
    if (! isSafeWebAddress (address))
        return false;

    return startOpener (webOpeners, address, "open " + address, std::move (opened));
}

bool LinuxPlatformServices::revealToUser (const juce::File& file, OpenedCallback shown)
{
    // The file manager opens the folder: a file's own, or the folder itself.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    if (! juce::File::isAbsolutePath (file.getFullPathName()) || ! folder.isDirectory())
        return false;

    return startOpener (folderOpeners, folder.getFullPathName(), "show " + file.getFullPathName(), std::move (shown));
}

const std::vector<std::string> LinuxPlatformServices::webOpeners {
    "xdg-open", "x-www-browser", "firefox", "mozilla", "google-chrome", "chromium-browser", "chromium", "opera", "konqueror"
};

const std::vector<std::string> LinuxPlatformServices::folderOpeners {
    "xdg-open", "nautilus", "dolphin", "nemo", "caja", "thunar", "pcmanfm-qt", "pcmanfm", "konqueror"
};

bool LinuxPlatformServices::startOpener (const std::vector<std::string>& programs, const juce::String& target,
                                         const juce::String& what, OpenedCallback opened)
{
    // The target is the script's $1 and the programs the rest: the shell never
    // reads them as code. An opener gets no copy of the pipe, so a program it
    // leaves running does not hold the answer back, and none of its output:
    // what it would say is no part of this program's.
    static const char* const script =
        "target=$1; shift\n"
        "for opener in \"$@\"; do\n"
        "    if command -v \"$opener\" >/dev/null 2>&1 && \"$opener\" \"$target\" 3>&- </dev/null >/dev/null 2>&1; then\n"
        "        echo 0 >&3; exit 0\n"
        "    fi\n"
        "done\n"
        "echo 1 >&3\n";

    int answer[2];
    if (::pipe2 (answer, O_CLOEXEC) != 0)
        return false;

    // Built before the fork: the children make async-signal-safe calls only.
    const auto targetBytes = target.toStdString();
    std::vector<const char*> argv { "/bin/sh", "-c", script, "sh", targetBytes.c_str() };
    for (const auto& program : programs)
        argv.push_back (program.c_str());
    argv.push_back (nullptr);

    const auto child = ::fork();
    if (child == 0)
    {
        // The child only starts the opener and ends: the opener, orphaned, is
        // no child of this process, so nothing here waits for it.
        ::setsid();
        if (::fork() == 0)
        {
            if (::dup2 (answer[1], 3) == 3)
                ::execve (argv[0], const_cast<char* const*> (argv.data()), environ);
            ::_exit (127);
        }
        ::_exit (0);
    }

    ::close (answer[1]);
    int status = 0;
    const bool started = child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status)
                         && WEXITSTATUS (status) == 0;
    if (! started)
    {
        ::close (answer[0]);
        return false;
    }

    openers[answer[0]] = { std::move (opened), what };
    juce::LinuxEventLoop::registerFdCallback (answer[0], [this] (int fd) { openerFinished (fd); });
    return true;
}

void LinuxPlatformServices::openerFinished (int fd)
{
    // One byte tells: "0" when an opener took the address. End of file without
    // it means the shell died before it could say.
    char first = 0;
    const auto got = ::read (fd, &first, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;

    juce::LinuxEventLoop::unregisterFdCallback (fd);
    ::close (fd);

    const auto found = openers.find (fd);
    if (found == openers.end())
        return;
    auto pending = std::move (found->second);
    openers.erase (found);

    const bool opened = got == 1 && first == '0';
    if (! opened)
        juce::Logger::writeToLog ("Lumetra FM: no program could " + pending.what);

    if (pending.callback)
        pending.callback (opened);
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

} // namespace kelvane::gui
