#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kelvane::zbr
{

/** What the preset store asks of the desktop for a file: move it to the trash, or
    show it in the file manager. Behind an interface so that tests can record the
    calls instead of touching the user's trash. Message thread. */
class DesktopFileActions
{
public:
    virtual ~DesktopFileActions() = default;

    /** Moves the file or folder to the user's trash. False when it is still where it was. */
    virtual bool moveToTrash (const juce::File& file) = 0;

    /** Opens the file manager on the file's folder. */
    virtual void revealToUser (const juce::File& file) = 0;

    /** The desktop's own actions: the freedesktop.org trash and JUCE's reveal. */
    static std::shared_ptr<DesktopFileActions> makeDefault();
};

} // namespace kelvane::zbr
