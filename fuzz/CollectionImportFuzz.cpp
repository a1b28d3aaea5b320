// Feeds arbitrary bytes, as a collection file and as an inflated tree stream, to
// the bounded reader and then to the checks an import makes on each preset and to
// the function that names its file. Nothing is written: the user folder need not
// exist. Any crash or sanitizer report is a bug, and so is a target file that is
// not a direct child of the user folder.

#include "NamePool.h"
#include "presets/KV_GzipHandler.h"
#include "presets/MDL_Manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
using kelvane::zbr::MDL_Manager;

void checkCollection (juce::ValueTree collection)
{
    if (! collection.hasType (MDL_Manager::FileID) || collection["instrument"].toString() != "Lumetra FM")
        return;

    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("lumetra-collection-fuzz-user");

    for (auto patch : collection)
    {
        if (MDL_Manager::testForInvalidPatch (patch, juce::File()))
            continue;

        const auto target = MDL_Manager::importTargetFor (folder, patch.getChildWithName ("metadata")["name"].toString());

        if (target != juce::File() && target.getParentDirectory() != folder)
        {
            std::fprintf (stderr, "collection import: target %s leaves the user folder\n",
                          target.getFullPathName().toRawUTF8());
            std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkCollection (KV_GzipHandler::getValueTreeFromCompressedData (data, size));
    checkCollection (KV_GzipHandler::readValueTree (data, size));
    fuzzsupport::sweepNamePool();
    return 0;
}
