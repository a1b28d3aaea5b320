#pragma once

#include "browser/frame/PresetMetadataRewrite.h"

#include <functional>
#include <vector>

namespace kelvane::zbr
{

/** One rename of a collection, in three steps so that no library node changes
    off the message thread: the constructor notes the library's presets (message
    thread), rewriteFiles gives each preset file of the old collection the new
    name (any thread; files only), and applyTo hands the outcome to the library
    (message thread). Each preset keeps its own file name. */
class CollectionRename final
{
public:
    /** Notes the path and collection of every "Patch" node of the library. A
        preset for which keep is true (a factory preset) is left out of the rename
        and counted in keptFactoryPresets. */
    CollectionRename (const juce::ValueTree& library, juce::String newName, juce::String oldName,
                      const std::function<bool (const juce::String& path)>& keep = {});

    /** Rewrites the files of the presets whose collection is exactly the old
        name, in library order. After each preset it reports the share done and
        ends when stopRequested says so; later presets stay as they were. */
    void rewriteFiles (const std::function<bool()>& stopRequested, const std::function<void (double)>& setProgress);

    /** Gives the new collection to the nodes whose file was rewritten, and to
        those whose file is missing or does not parse (they live in the library
        only). Files that could not be written keep their nodes as they were;
        their paths are returned. */
    juce::StringArray applyTo (juce::ValueTree& library) const;

    const juce::String newName, oldName;
    int keptFactoryPresets = 0;

private:
    struct Entry
    {
        juce::String path;
        bool inCollection = false;
        bool handled = false;
        PresetRewrite outcome = PresetRewrite::unreadable;
    };

    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionRename)
};

} // namespace kelvane::zbr
