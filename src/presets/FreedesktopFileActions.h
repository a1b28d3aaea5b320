#pragma once

#include "presets/DesktopFileActions.h"

namespace kelvane::zbr
{

/** The freedesktop.org trash: the file moves to "Trash/files" in the user data
    folder ($XDG_DATA_HOME or ~/.local/share), and "Trash/info" gets a ".trashinfo"
    file with its old path and the deletion time, so that the desktop's trash can
    show and restore it. The folders are made when missing. (JUCE's own
    File::moveToTrash needs them to exist already and writes no info file.)

    A file that cannot be renamed into the trash (another file system, no rights)
    stays where it is, and its info file is taken back. */
class FreedesktopFileActions final : public DesktopFileActions
{
public:
    /** The trash folder; by default (an empty file) "Trash" in Paths::getUserDataFolder(),
        looked up at each call. */
    explicit FreedesktopFileActions (juce::File trashFolder = {});

    bool moveToTrash (const juce::File& file) override;
    void revealToUser (const juce::File& file) override;

    /** The "Path=" value of an info file: the path's UTF-8 bytes, percent-encoded
        except for letters, digits, "-_.~" and "/". */
    static juce::String encodeTrashInfoPath (const juce::String& fullPath);

private:
    juce::File getTrashFolder() const;

    juce::File trashFolder;
};

} // namespace kelvane::zbr
