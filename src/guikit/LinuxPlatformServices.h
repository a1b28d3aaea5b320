#pragma once

#include "guikit/PlatformServices.h"

#include <map>
#include <string>
#include <vector>

namespace kelvane::gui
{

/** The desktop services on Linux, through JUCE (browser, file manager, file
    chooser, alert window) and the freedesktop.org rules.

    The trash: the file moves to "Trash/files" in the user data folder, and
    "Trash/info" gets a ".trashinfo" file with its old path and the deletion
    time, so that the desktop's trash can show and restore it. The folders are
    made when missing (JUCE's own File::moveToTrash needs them to exist already
    and writes no info file). A file that cannot be renamed into the trash
    (another file system, no rights) stays where it is, and its info file is
    taken back. A copy (copyToTrash) is a second link to the file where the
    trash lies on its file system, else a copy of its bytes; info files and
    copies are written through KV_DurableWriter. */
class LinuxPlatformServices final : public PlatformServices
{
public:
    /** The trash folder; by default (an empty file) "Trash" in the user data
        folder, looked up at each call. */
    explicit LinuxPlatformServices (juce::File trashFolder = {});
    ~LinuxPlatformServices() override;

    /** Opens an http or https address in the default browser; any other is
        refused. The first of the usual openers (xdg-open, x-www-browser, a few
        browsers by name) found on PATH gets the address as an argument, never
        as shell text. It runs detached from this process (nothing is left
        behind for it to reap), and its outcome comes back through a pipe that
        the message thread's loop watches. */
    bool launchURL (const juce::URL& url, OpenedCallback opened) override;
    bool moveToTrash (const juce::File& file) override;
    bool copyToTrash (const juce::File& file) override;
    /** Opens the folder (a file's own folder) in the file manager as launchURL
        opens an address: xdg-open, then the usual file managers by name, the
        first on PATH that takes the folder's path as its argument. */
    bool revealToUser (const juce::File& file, OpenedCallback shown) override;
    void chooseFileAsync (const juce::String& title, const juce::File& initialLocation, const juce::String& patterns,
                          bool forSaving, ChoiceCallback callback) override;
    void chooseFolderAsync (const juce::String& title, const juce::File& initialLocation,
                            ChoiceCallback callback) override;
    void showMessageBoxAsync (const juce::MessageBoxOptions& options, std::function<void (int)> onResult) override;
    juce::File getSpecialFolder (Folder folder) override;

    /** Whether launchURL will open the address: http or https only, and none of
        the characters a shell would still act on inside double quotes (JUCE
        starts the browser through /bin/sh), nor blanks or control characters. */
    static bool isSafeWebAddress (const juce::String& address);

    /** The "Path=" value of an info file: the path's UTF-8 bytes, percent-encoded
        except for letters, digits, "-_.~" and "/". */
    static juce::String encodeTrashInfoPath (const juce::String& fullPath);

private:
    juce::File getTrashFolder();
    /** Moves or copies the file into the trash under a free name, with its info file. */
    bool placeInTrash (const juce::File& file, bool keepOriginal);
    void launchChooser (std::unique_ptr<juce::FileChooser> chooser, int flags, ChoiceCallback callback);

    /** Starts the first of the programs found on PATH that takes the target as
        its one argument, detached; false when nothing could be started. */
    bool startOpener (const std::vector<std::string>& programs, const juce::String& target, const juce::String& what,
                      OpenedCallback opened);
    /** Reads what the opener wrote to the pipe and tells its callback; one line
        on the log when no program took the target. */
    void openerFinished (int fd);

    static const std::vector<std::string> webOpeners, folderOpeners;

    struct PendingOpener
    {
        OpenedCallback callback;
        juce::String what; // for the log: "open ADDRESS", "show PATH"
    };

    juce::File trashFolder;
    // The pipes of openers still running, each with what waits for it.
    std::map<int, PendingOpener> openers;
    // The open chooser: JUCE's asynchronous chooser must outlive its callback.
    std::unique_ptr<juce::FileChooser> activeChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxPlatformServices)
};

} // namespace kelvane::gui
