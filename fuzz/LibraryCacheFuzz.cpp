// Feeds arbitrary bytes as the library cache "ZBR_md_lib.kelvane" to the library of
// a processor with the product's preset store, the way they meet it: the library
// loads the cache, the store selects its default preset (which loads it into the
// processor), and every cached preset is looked up, checked for duplicates and
// selected. Any crash, hang or sanitizer report is a bug, and so is a library that
// keeps a node naming no preset file of its folders, or a selected node.

#include "FuzzStore.h"
#include "NamePool.h"
#include "presets/MDL_Manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace
{
using ID = kelvane::zbr::Identifiers;

void failWith (const char* message)
{
    std::fprintf (stderr, "library cache fuzz: %s\n", message);
    std::abort();
}
} // namespace

// The processor is built before the first input, so that input's time limit
// covers the input alone.
extern "C" int LLVMFuzzerInitialize (int*, char***);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::quietLog();
    fuzzsupport::processorWithStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzsupport::processorWithStore();
    auto& store = *processor.getPatchManager();
    auto& library = *store.metadataLibrary;
    static const auto setAside = library.cacheFile.getSiblingFile (library.cacheFile.getFileName() + ".bad");

    fuzzsupport::writeBytes (library.cacheFile, data, size);
    library.populateVTFromFile();

    for (auto node : library.library)
    {
        const auto path = node.getProperty (ID::pathID).toString();

        if (node.hasProperty (ID::selectedID))
            failWith ("a cached node came in selected");

        if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile()
            || ! library.isInsidePresetFolders (juce::File (path)))
            failWith ("a node names no preset file of the library's folders");

        if (! library.findNode (path).isValid())
            failWith ("a node is not found by its own path");

        library.findDuplicatePatch (node);
    }

    // As at start: the default preset, then whatever the user picks in the list.
    store.loadDefaultPatch();

    for (int i = 0; i < library.library.getNumChildren(); ++i)
        library.selectPatch (library.library.getChild (i).getProperty (ID::pathID).toString(), true);

    processor.runMessageThreadWork();
    // A plain call: JUCE checks the kind of file and link before each removal.
    ::unlink (setAside.getFullPathName().toRawUTF8());
    fuzzsupport::sweepNamePool();
    return 0;
}
