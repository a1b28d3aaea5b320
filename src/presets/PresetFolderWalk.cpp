/*
 * Lists preset files by a depth-first walk that knows folders by their real paths, and clears
 * stale temporaries from each folder it enters. The constructor fixes the scanned folders and the
 * patterns; filesIn then walks one folder, asking mayFollow about links and matches about file
 * names. The visited set lasts as long as the object, so each scan needs a new one: a second
 * filesIn for the same folder returns an empty list.
 */
#include "presets/PresetFolderWalk.h"

#include "engine/KV_DurableWriter.h"

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>

namespace kelvane::zbr::mdl
{

bool isScannable (const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && folder.exists();
}

juce::String realPathOf (const juce::File& file)
{
    // Given a null buffer, realpath allocates the result with malloc, hence the free as deleter.
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr), &std::free);
    return resolved != nullptr ? juce::String (juce::CharPointer_UTF8 (resolved.get())) : juce::String();
}

bool isWithin (const juce::String& path, const juce::String& folder)
{
    // The added slash keeps siblings apart: /a/presets2 starts with /a/presets but not with
    // /a/presets/.
    return path == folder || path.startsWith (folder.endsWithChar ('/') ? folder : folder + "/");
}

void sayIfUnreadable (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (auto* dir = ::opendir (path.toRawUTF8()))
    {
        ::closedir (dir);
        return;
    }

    // errno is read first, before another call can change it.
    const auto reason = std::error_code (errno, std::generic_category()).message();
    static std::mutex lock;
    static std::set<juce::String> said;

    if (const std::lock_guard<std::mutex> guard (lock); ! said.insert (path).second)
        return;

    juce::Logger::writeToLog ("Lumetra FM: the preset folder " + path + " cannot be read (" + juce::String (reason)
                              + "); its presets are not listed");
}

PresetFolderWalk::PresetFolderWalk (const juce::Array<juce::File>& folders, const juce::String& wildcard)
{
    // An empty path must stay out: isWithin would turn it into "/", and mayFollow would then
    // refuse every link.
    for (const auto& folder : folders)
        if (const auto real = isScannable (folder) ? realPathOf (folder) : juce::String(); real.isNotEmpty())
            scannedFolders.add (real);

    // As JUCE splits a wildcard list.
    patterns.addTokens (wildcard.isNotEmpty() ? wildcard : "*", ";,", "\"'");
    // Trimming comes first, so the blank token in "*.a; ;*.b" becomes empty and is dropped.
    patterns.trim();
    patterns.removeEmptyStrings();
}

juce::Array<juce::File> PresetFolderWalk::filesIn (const juce::File& folder)
{
    sayIfUnreadable (folder);
    juce::Array<juce::File> found;
    walk (folder, found);
    return found;
}

void PresetFolderWalk::walk (const juce::File& folder, juce::Array<juce::File>& found)
{
    const auto real = realPathOf (folder);

    // A folder reached a second time, through another link or round a cycle.
    if (real.isEmpty() || ! visited.insert (real).second)
        return;

    // Leftovers of killed writers go as the folders are walked: at every start.
    KV_DurableWriter::removeStaleTemporaries (folder);

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                            juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto& file = entry.getFile();

        // Applies to links to files too; a broken link has an empty real path and is skipped.
        if (file.isSymbolicLink() && ! mayFollow (realPathOf (file)))
            continue;

        if (entry.isDirectory())
            walk (file, found);
        else if (matches (file.getFileName()))
            found.add (file);
    }
}

bool PresetFolderWalk::mayFollow (const juce::String& target) const
{
    if (target.isEmpty())
        return false;

    for (const auto& scanned : scannedFolders)
        if (isWithin (target, scanned) || isWithin (scanned, target))
            return false;

    return true;
}

bool PresetFolderWalk::matches (const juce::String& name) const
{
    for (const auto& pattern : patterns)
        if (name.matchesWildcard (pattern, ! juce::File::areFileNamesCaseSensitive()))
            return true;

    return false;
}

} // namespace kelvane::zbr::mdl
