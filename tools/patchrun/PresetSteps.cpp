/*
 * Carries out preset-store commands in the order they were given, on a patch store the caller
 * owns. One pass over the steps picks a branch by option name; a failing step prints a line and
 * turns the result false, and the pass goes on to the next. Metadata and the overwrite flag gather
 * across steps until a save uses them up, so their place before that save matters. Two read-only
 * queries let a caller look at the parameter actions and the factory folder without running
 * anything.
 */
#include "PresetSteps.h"

#include "presets/KV_GzipHandler.h"
#include "presets/PatchManager.h"
#include "processor/KestroTestAudioProcessor.h"

namespace lumetra
{

namespace
{
using ID = kelvane::zbr::Identifiers;

/** A path from the command line, relative to the working folder. */
juce::File fileFromArgument (const std::string& text)
{
    // getChildFile returns an absolute path unchanged and resolves a relative one: "sets/a" run
    // from /tmp becomes /tmp/sets/a. The bytes are decoded as UTF-8 so that non-ASCII file names
    // survive.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (text.c_str())));
}

// Returns false whatever the message, so a caller can report and record a failure in one
// expression: ok = fail (...), or a call followed by || fail (...).
bool fail (std::FILE* err, const juce::String& message)
{
    std::fprintf (err, "patchrun: %s\n", message.toRawUTF8());
    return false;
}

/** Writes the library's cache; false, with a line, when it could not be written. */
bool writeCache (kelvane::zbr::MDL_Manager& library, const char* step, std::FILE* err)
{
    // The right side of || runs only when writeToFile returned false, so a successful write prints
    // nothing.
    return library.writeToFile() || fail (err, juce::String (step) + ": cannot write the library cache "
                                                    + library.cacheFile.getFullPathName());
}
} // namespace

// Gives copies in command-line order. addAction stores its steps under "--set" whatever the
// action's text says, so this one comparison finds them all.
std::vector<TimedAction> PresetSteps::actions() const
{
    std::vector<TimedAction> list;

    for (const auto& step : steps)
        if (step.option == "--set")
            list.push_back (step.action);

    return list;
}

// The loop has no break, so a later --factory replaces an earlier one, as it does when the steps
// run. The path comes back absolute, without a check that the folder exists.
std::string PresetSteps::factoryFolder() const
{
    std::string folder;

    for (const auto& step : steps)
        if (step.option == "--factory")
            folder = fileFromArgument (step.value).getFullPathName().toStdString();

    return folder;
}

bool PresetSteps::run (kelvane::zbr::PatchManager& store, std::FILE* out, std::FILE* err) const
{
    auto& library = *store.metadataLibrary;
    // Only ever turned false: branches assign it from fail, or combine it with && ok, so a later
    // success cannot hide an earlier failure.
    bool ok = true;
    // Pending state for the next --save-preset: --meta adds to this tree and --overwrite sets the
    // flag below.
    auto metadata = kelvane::zbr::PatchManager::createTemplateMetadata();
    bool overwrite = false;

    for (const auto& step : steps)
    {
        const auto value = juce::String (juce::CharPointer_UTF8 (step.value.c_str()));

        if (step.option == "--factory")
        {
            const auto folder = fileFromArgument (step.value);

            if (! folder.isDirectory())
            {
                ok = fail (err, "--factory: no such folder " + folder.getFullPathName());
                // The folder list stays as it was, so the steps that follow work with the former
                // folder 0.
                continue;
            }

            // Only entry 0 changes: [A, B] with --factory C becomes [C, B]. An empty list has no
            // entry to replace, so the folder is added.
            if (store.directories.isEmpty())
                store.directories.add (folder);
            else
                store.directories.set (0, folder);
        }
        else if (step.option == "--rescan")
        {
            library.rescanFromPatchFiles (nullptr, store.scanWorkList, store.legacyPatchTest);
        }
        else if (step.option == "--list-presets")
        {
            // The temporary strings live until the end of the full expression, so the raw UTF-8
            // pointers stay valid while fprintf reads them.
            for (const auto& node : library.library)
                std::fprintf (out, "preset\t%s\t%s\t%s\n", node[ID::pathID].toString().toRawUTF8(),
                              node[ID::nameID].toString().toRawUTF8(), node[ID::collectionID].toString().toRawUTF8());

            for (const auto& file : library.invalidPatches)
                std::fprintf (out, "invalid\t%s\n", file.getFullPathName().toRawUTF8());

            for (const auto& file : library.duplicatePatches)
                std::fprintf (out, "duplicate\t%s\n", file.getFullPathName().toRawUTF8());
        }
        else if (step.option == "--remove-preset")
        {
            const auto path = fileFromArgument (step.value).getFullPathName();

            // keptFactoryPresets is looked at only after removePatch returned false, to tell a
            // preset that is kept on purpose from one that could not be removed.
            if (! library.removePatch (path, true, true))
                ok = fail (err, library.keptFactoryPresets.empty() ? "--remove-preset: cannot remove " + path
                                                                   : "--remove-preset: " + path + " is a factory preset; it is kept");

            // The write stands left of && so that it happens even when ok is already false; the
            // other way round, an earlier failure would skip it.
            ok = writeCache (library, "--remove-preset", err) && ok;
        }
        else if (step.option == "--delete-collection")
        {
            // The node count before and after shows whether the name matched anything: 40 then 37
            // passes, 40 then 40 is reported as nothing removed.
            const auto before = library.library.getNumChildren();
            library.deleteCollection (value);

            if (before == library.library.getNumChildren())
                ok = fail (err, "--delete-collection: nothing removed of " + value);

            for (const auto& file : library.failedRemovals)
                ok = fail (err, "--delete-collection: cannot remove " + file.getFullPathName());

            // The factory folder is not the user's: its presets stay where they are.
            for (const auto& file : library.keptFactoryPresets)
                std::fprintf (out, "kept\t%s\n", file.getFullPathName().toRawUTF8());

            ok = writeCache (library, "--delete-collection", err) && ok;
        }
        else if (step.option == "--set")
        {
            // Run here rather than gathered for later, so a --set placed before a --save-preset
            // has taken effect when the sound is saved.
            if (auto* processor = dynamic_cast<KestroTestAudioProcessor*> (store.processor))
                step.action.run (*processor);
        }
        else if (step.option == "--meta")
        {
            // Splits at the first '=', so "a=b=c" sets a to "b=c". An index of -1 (no '=') or 0
            // (no key) is refused; an empty value is accepted.
            const auto equals = value.indexOfChar ('=');

            if (equals <= 0)
                ok = fail (err, "--meta " + value + ": expected KEY=VALUE");
            else if (! juce::Identifier::isValidIdentifier (value.substring (0, equals)))
                ok = fail (err, "--meta " + value + ": KEY is not a property name");
            else
                metadata.setProperty (value.substring (0, equals), value.substring (equals + 1), nullptr);
        }
        else if (step.option == "--overwrite")
        {
            overwrite = true;
        }
        else if (step.option == "--save-preset")
        {
            // Set last, so the step's own name replaces one that an earlier --meta may have put
            // under the same property.
            metadata.setProperty (ID::nameID, value, nullptr);

            if (! store.savePatch (metadata, store.getUserPatchDirectory().getFullPathName(), overwrite))
                ok = fail (err, "--save-preset: cannot save " + value
                                    + (store.lastSaveError.isNotEmpty() ? " to " + store.lastSaveTarget.getFullPathName() + " ("
                                                                              + store.lastSaveError + ")"
                                                                        : juce::String()));

            ok = writeCache (library, "--save-preset", err) && ok;
            // Reset whether or not the save worked: in "--overwrite --save-preset A --save-preset
            // B" the flag covers A only, and B starts from template metadata.
            metadata = kelvane::zbr::PatchManager::createTemplateMetadata();
            overwrite = false;
        }
        else if (step.option == "--load-preset")
        {
            const auto path = fileFromArgument (step.value).getFullPathName();

            if (! store.handlePatchLoad (path))
                ok = fail (err, "--load-preset: cannot load " + path);
        }
        else if (step.option == "--export-collection")
        {
            const auto equals = value.indexOfChar ('=');

            // The second test refuses an empty file part: "Lead=" has length 5 and its '=' at
            // index 4.
            if (equals <= 0 || equals == value.length() - 1)
            {
                ok = fail (err, "--export-collection " + value + ": expected NAME=FILE");
                continue;
            }

            // As the browser's panel does: the library's presets of the collection whose files exist.
            const auto collection = value.substring (0, equals);
            const auto file = fileFromArgument (value.substring (equals + 1).toStdString());
            // The list belongs to the library and outlives the step; without clearing, a second
            // export would still hold the first one's paths.
            library.exportPaths.clear();

            for (const auto& node : library.library)
                if (node[ID::collectionID].toString() == collection && juce::File (node[ID::pathID].toString()).existsAsFile())
                    library.exportPaths.add (node[ID::pathID].toString());

            if (! library.writeExportFile (file))
                ok = fail (err, "--export-collection: cannot write " + file.getFullPathName());
        }
        else if (step.option == "--import-collection")
        {
            using Library = kelvane::zbr::MDL_Manager;
            const auto file = fileFromArgument (step.value);
            int imported = 0, invalid = 0, duplicates = 0;
            const auto result = library.importCollectionFile (nullptr, file, imported, invalid, duplicates);
            // The file is read again only for the two results named here; for the others
            // describeImport gets an empty tree.
            const auto reread = result == Library::wrongInstrument || result == Library::collectionExists
                                    ? KV_GzipHandler::getValueTreeFromFile (file)
                                    : juce::ValueTree();
            const auto report = Library::describeImport (result, imported, invalid, duplicates, reread, file);

            std::fprintf (out, "import\t%d\t%d\t%d\t%d\n%s\n%s\n", (int) result, imported, invalid, duplicates,
                          report.title.toRawUTF8(), report.message.toRawUTF8());

            if (result != Library::noError)
                ok = fail (err, "--import-collection: refused " + file.getFullPathName());

            for (const auto& written : library.failedWrites)
                ok = fail (err, "--import-collection: cannot write " + written.getFullPathName());

            // Any preset left out (invalid, a duplicate, no free file name, not written)
            // fails the step, said in a line unless the lines above said them all.
            const auto said = (int) library.failedWrites.size() + library.presetsWithoutFileName;

            // Both arms give false; the choice is only whether to print. With 2 invalid, 1
            // duplicate and said at 1, 3 > 1 adds a line; with 1 left out and said at 1, nothing
            // more is printed. A refused import was reported above and does not come here.
            if (result == Library::noError && invalid + duplicates > 0)
                ok = invalid + duplicates <= said
                         ? false
                         : fail (err, "--import-collection: " + juce::String (invalid + duplicates) + " of the presets in "
                                          + file.getFullPathName() + " not imported");
        }
        else if (step.option == "--assign-slot")
        {
            // jmax turns the -1 of a missing '=' into an empty number. getIntValue reads leading
            // digits, so "12abc" would give 12; containsOnly refuses that and signs. Leading zeros
            // pass: "007" finds Slot7. The range itself is kept by whether the child exists.
            const auto equals = value.indexOfChar ('=');
            const auto number = value.substring (0, juce::jmax (0, equals));
            const int slot = number.getIntValue();
            auto slots = store.browserState->getChildWithName (ID::programChangeID);
            auto child = slots.getChildWithName ("Slot" + juce::String (slot));

            if (equals <= 0 || ! number.containsOnly ("0123456789") || ! child.isValid())
            {
                ok = fail (err, "--assign-slot " + value + ": expected N=PATH with a slot N from 1 to 128");
                continue;
            }

            const auto file = fileFromArgument (value.substring (equals + 1).toStdString());

            if (! file.existsAsFile())
            {
                ok = fail (err, "--assign-slot: no such file " + file.getFullPathName());
                continue;
            }

            // A file the library does not know can still be assigned: its slot then shows the file
            // name without extension. child shares its data with the store's browser state, so
            // these two properties change that state directly.
            const auto node = library.findNode (file.getFullPathName());
            child.setProperty (ID::assignedPatchID, node.isValid() ? node[ID::nameID].toString() : file.getFileNameWithoutExtension(), nullptr);
            child.setProperty (ID::pathID, file.getFullPathName(), nullptr);
        }
    }

    std::fflush (out);
    return ok;
}

} // namespace lumetra
