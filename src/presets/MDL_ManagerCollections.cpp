#include "presets/MDL_Manager.h"

#include "engine/KV_DurableWriter.h"
#include "guikit/AlertWithThread.h"
#include "presets/KV_GzipHandler.h"
#include "presets/PresetAdmission.h"
#include "presets/PresetFile.h"

#include <cerrno>
#include <set>

// Collection files: the export of a collection's presets, the import into the
// user folder under free names, and the report of an import.

namespace kelvane::zbr
{

namespace
{
using ID = Identifiers;
} // namespace

using namespace mdl;

bool MDL_Manager::writeExportFile (juce::File file)
{
    juce::ValueTree collection (FileID);
    collection.setProperty (ID::nameID, file.getFileNameWithoutExtension(), nullptr);
    collection.setProperty (ID::instrumentID, instrumentName, nullptr);

    for (const auto& path : exportPaths)
        if (const auto xml = lumetra::PresetFile::readXml (juce::File (path)))
            collection.appendChild (juce::ValueTree::fromXml (*xml), nullptr);

    return KV_GzipHandler::writeValueTreeToFile (collection, file);
}

juce::File MDL_Manager::importTargetFor (const juce::File& folder, const juce::String& name)
{
    FreeFileNames names (folder, maxImportNameNumber);
    return importTargetFor (names, name);
}

juce::File MDL_Manager::importTargetFor (FreeFileNames& names, const juce::String& name,
                                        const std::function<bool (const juce::String&)>& taken)
{
    // The name comes from a file someone else made: it must stay one plain file name
    // (names.next asks isUsableFileName). Each name handed out counts as taken, so
    // this ends when the numbers do.
    for (;;)
        if (auto target = names.next (name); target == juce::File() || taken == nullptr || ! taken (presetNameOf (target)))
            return target;
}

MDL_Manager::ErrorFlag MDL_Manager::importCollectionFile (kelvane::gui::AlertWithThread* alert, juce::File file,
                                                          int& imported, int& invalid, int& duplicates)
{
    const auto refuse = [alert] (ErrorFlag flag) {
        if (alert != nullptr)
            alert->signalThreadShouldExit();
        return flag;
    };

    failedWrites.clear();
    presetsWithoutFileName = 0;
    KV_GzipHandler::ReadFailure failure;
    const auto collection = KV_GzipHandler::getValueTreeFromFile (file, failure);

    if (! collection.hasType (FileID))
    {
        juce::Logger::writeToLog ("Lumetra FM: " + file.getFullPathName() + " is not imported: it "
                                  + (collection.isValid() ? juce::String ("is no collection") : KV_GzipHandler::describe (failure)));
        return refuse (unreadableFile);
    }

    if (collection.getProperty (ID::instrumentID).toString() != instrumentName)
        return refuse (wrongInstrument);

    const auto& collectionName = collection.getProperty (ID::nameID);

    for (const auto& node : library)
        if (node.getProperty (ID::collectionID) == collectionName)
            return refuse (collectionExists);

    if (directories == nullptr || directories->size() < 2 || ! (*directories)[1].isDirectory())
        return refuse (noUserDirectory);

    const auto folder = (*directories)[1];
    const auto total = collection.getNumChildren();

    // The presets seen so far, the library's and this file's own, by name and
    // collection: each preset is one look-up, however many came before it.
    std::set<PresetKey> seen;

    for (const auto& node : library)
        seen.insert (keyOf (node));

    FreeFileNames names (folder, maxImportNameNumber);
    int withoutName = 0;
    juce::String firstWithoutName;

    for (int i = 0; i < total; ++i)
    {
        if (alert != nullptr)
        {
            if (alert->threadShouldExit())
                return noError;

            alert->setProgress ((double) (i + 1) / (double) total);
        }

        auto patch = collection.getChild (i);

        if (testForInvalidPatch (patch, juce::File()))
        {
            ++invalid;
            continue;
        }

        auto metadata = patch.getChildWithName (ID::metaDataID);

        if (seen.count (keyOf (metadata)) > 0)
        {
            ++duplicates;
            continue;
        }

        // The preset takes its file's name ("Same (2)" in "Same (2).xml"): a name free
        // among files and presets alike, so the next rescan lists it.
        const auto original = keyOf (metadata);
        const auto& name = original.first;
        const auto taken = [&seen, &original] (const juce::String& candidate) { return seen.count ({ candidate, original.second }) > 0; };
        auto target = importTargetFor (names, name, taken);

        if (target == juce::File())
        {
            // A name that fits no file counts as invalid; so does one whose numbers are all taken.
            if (names.ranOutOfNumbers() && withoutName++ == 0)
                firstWithoutName = name;

            ++invalid;
            continue;
        }

        // Never over a file that appeared since the name was found free: another
        // writer took it, and the preset goes on to the next free name, as a save does.
        metadata.setProperty (ID::nameID, presetNameOf (target), nullptr);
        auto written = lumetra::PresetFile::writeTree (patch, target, KV_DurableWriter::Mode::keepExisting);

        while (! written.ok() && written.error == EEXIST)
        {
            const auto next = importTargetFor (names, name, taken);

            if (next == juce::File())
                break;

            target = next;
            metadata.setProperty (ID::nameID, presetNameOf (target), nullptr);
            written = lumetra::PresetFile::writeTree (patch, target, KV_DurableWriter::Mode::keepExisting);
        }

        if (! written.ok())
        {
            failedWrites.push_back (target);
            ++invalid;
            continue;
        }

        // A later preset of the file's own name stays a duplicate, whatever name this one took.
        seen.insert (original);
        seen.insert (keyOf (metadata));
        ++imported;
    }

    presetsWithoutFileName = withoutName;

    if (withoutName > 0)
        juce::Logger::writeToLog ("Lumetra FM: " + file.getFullPathName() + ": " + juce::String (withoutName)
                                  + " presets not imported: every file name up to \"" + firstWithoutName + " ("
                                  + juce::String (maxImportNameNumber) + ").xml\" is taken");

    return noError;
}

MDL_Manager::ImportReport MDL_Manager::describeImport (ErrorFlag result, int imported, int invalid, int duplicates,
                                                       const juce::ValueTree& fileTree, const juce::File& file)
{
    const juce::String collectionExistsTail =
        "\nTo avoid overwriting patches, please rename or remove the existing collection and try importing again.";

    switch (result)
    {
        case unreadableFile:
            return { "ERROR", "The imported file is corrupted and cannot be read." };
        case noUserDirectory:
            return { "ERROR", "Could not place the imported patches in User Directory.\n"
                              "Please add a valid User Directory location and re-attempt the import." };
        case wrongInstrument:
            if (fileTree.isValid())
                return { "ERROR", "The imported file belongs to a different instrument: "
                                      + fileTree.getProperty (ID::instrumentID).toString() };
            break;
        case collectionExists:
            if (fileTree.isValid())
                return { "ERROR", "A collection already exists with the name: "
                                      + fileTree.getProperty (ID::nameID).toString() + collectionExistsTail };
            if (file.hasFileExtension (".cpt2"))
                return { "ERROR", "A collection already exists with the name: " + file.getFileNameWithoutExtension()
                                      + collectionExistsTail };
            break;
        case noError:
            break;
    }

    ImportReport report;

    if (imported >= 1)
        report = { "SUCCESS", "Imported " + juce::String (imported) + (imported == 1 ? " patch.\n" : " patches.\n") };
    else
        report = { "WARNING", "No valid patches found.\n" };

    if (invalid > 0 || duplicates > 0)
        report.message << invalid << " invalid patches found.\n"
                       << duplicates << " duplicate patches found.\nInvalid and Duplicate patches have not been imported.";

    return report;
}

} // namespace kelvane::zbr
