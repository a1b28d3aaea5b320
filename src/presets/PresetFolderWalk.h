#pragma once

#include <juce_core/juce_core.h>

#include <set>

// How the metadata library walks the preset folders, and the path tests it
// shares with its removals and the factory folder's checks.

namespace kelvane::zbr::mdl
{

/** A folder a scan may walk: a path, and something there. */
bool isScannable (const juce::File& folder);

/** Where a path really leads, every link and ".." resolved; empty when it leads nowhere. */
juce::String realPathOf (const juce::File& file);

/** True when the real path is the folder or lies inside it. */
bool isWithin (const juce::String& path, const juce::String& folder);

/** Says once in the run, for each folder, that a preset folder cannot be read and
    why: its presets are not listed, and nothing else would tell. Any thread. */
void sayIfUnreadable (const juce::File& folder);

/** Lists the preset files of the scanned folders. Links are followed, but never
    one that leads into a scanned folder or to a folder holding one (a link to
    ".." would list a folder's presets a second time, under another path), and
    no folder is walked twice in one scan (two links to it, or a cycle outside). */
class PresetFolderWalk
{
public:
    PresetFolderWalk (const juce::Array<juce::File>& folders, const juce::String& wildcard);

    /** The preset files under one folder, in the order JUCE's recursive search gives.
        A folder already walked in this scan (through a link) is not walked again. */
    juce::Array<juce::File> filesIn (const juce::File& folder);

private:
    void walk (const juce::File& folder, juce::Array<juce::File>& found);
    bool mayFollow (const juce::String& target) const;
    bool matches (const juce::String& name) const;

    juce::StringArray scannedFolders, patterns;
    std::set<juce::String> visited;
};

} // namespace kelvane::zbr::mdl
