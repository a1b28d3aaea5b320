#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kelvane::gui
{

/** What the program asks of the desktop: open a web address, move a file to
    the trash, show a file in the file manager, ask for a file or folder, show a
    message box, and name the user's folders. Behind one interface so that tests
    record the calls instead of touching the user's desktop. Message thread. */
class PlatformServices
{
public:
    enum class Folder
    {
        userHome,
        userDocuments,
        userMusic,
        userDesktop,
        userData,   // $XDG_DATA_HOME or ~/.local/share
        userConfig, // $XDG_CONFIG_HOME or ~/.config
        temporary
    };

    /** Gets the chosen file or folder; an empty file when the user cancelled. */
    using ChoiceCallback = std::function<void (juce::File)>;

    virtual ~PlatformServices() = default;

    /** Learns whether a program took the address: false when none could open it. */
    using OpenedCallback = std::function<void (bool opened)>;

    /** Opens the address in the default browser and returns at once; false when
        nothing could be started. When it returns true, opened (if set) runs
        later on the message thread with what became of it. */
    virtual bool launchURL (const juce::URL& url, OpenedCallback opened) = 0;

    /** Moves the file or folder to the user's trash. False when it is still where it was. */
    virtual bool moveToTrash (const juce::File& file) = 0;

    /** Puts a copy of the file in the user's trash under the file's own name and
        path, the file staying where it is: what is kept of a file about to be
        replaced. False when the trash holds no copy. */
    virtual bool copyToTrash (const juce::File& file) = 0;

    /** Opens the file manager on the file's folder (a folder: on itself) and
        returns at once; false when nothing could be started. When it returns
        true, shown (if set) runs later on the message thread with whether a
        program took the folder. */
    virtual bool revealToUser (const juce::File& file, OpenedCallback shown) = 0;

    /** Asks for a file to open (or, with forSaving, a file name to save to) and
        returns at once; the callback runs later on the message thread. */
    virtual void chooseFileAsync (const juce::String& title, const juce::File& initialLocation,
                                  const juce::String& patterns, bool forSaving, ChoiceCallback callback) = 0;

    /** Asks for a folder and returns at once; the callback runs later. */
    virtual void chooseFolderAsync (const juce::String& title, const juce::File& initialLocation,
                                    ChoiceCallback callback) = 0;

    /** Shows a message box and returns at once; onResult gets the index JUCE
        gives the pressed button (0 for a box closed without one). */
    virtual void showMessageBoxAsync (const juce::MessageBoxOptions& options, std::function<void (int)> onResult) = 0;

    /** The folder on this desktop; it need not exist. */
    virtual juce::File getSpecialFolder (Folder folder) = 0;

    /** The desktop's own services (LinuxPlatformServices). */
    static std::shared_ptr<PlatformServices> makeDefault();
};

} // namespace kelvane::gui
