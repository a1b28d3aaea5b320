#include "PresetSteps.h"

#include "presets/PatchManager.h"

namespace lumetra
{

namespace
{
using ID = kelvane::zbr::Identifiers;

/** A path from the command line, relative to the working folder. */
juce::File fileFromArgument (const std::string& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (text.c_str())));
}

bool fail (std::FILE* err, const juce::String& message)
{
    std::fprintf (err, "patchrun: %s\n", message.toRawUTF8());
    return false;
}
} // namespace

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
    bool ok = true;

    for (const auto& step : steps)
    {
        const auto value = juce::String (juce::CharPointer_UTF8 (step.value.c_str()));

        if (step.option == "--factory")
        {
            const auto folder = fileFromArgument (step.value);

            if (! folder.isDirectory())
            {
                ok = fail (err, "--factory: no such folder " + folder.getFullPathName());
                continue;
            }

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

            if (! library.removePatch (path, true, true))
                ok = fail (err, "--remove-preset: cannot remove " + path);

            library.writeToFile();
        }
        else if (step.option == "--delete-collection")
        {
            const auto before = library.library.getNumChildren();
            library.deleteCollection (value);

            if (before == library.library.getNumChildren())
                ok = fail (err, "--delete-collection: nothing removed of " + value);

            for (const auto& file : library.failedRemovals)
                ok = fail (err, "--delete-collection: cannot remove " + file.getFullPathName());

            library.writeToFile();
        }
    }

    std::fflush (out);
    return ok;
}

} // namespace lumetra
