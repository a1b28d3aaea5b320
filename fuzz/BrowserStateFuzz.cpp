// Feeds arbitrary bytes as the browser state "browser_props.kelvane" the way the
// program meets it: the processor reads its browser properties from it, the preset
// store its folder list and browser state; the store then takes that state over
// (which publishes the program-change slots), a program change loads its slot, and
// the processor writes the file again, which must read back as what was written.
// Any crash, hang or sanitizer report is a bug.

#include "FuzzStore.h"
#include "NamePool.h"
#include "presets/BrowserStateTree.h"
#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"
#include "processor/BrowserProperties.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
using ID = kelvane::zbr::Identifiers;

void failWith (const char* message)
{
    std::fprintf (stderr, "browser state fuzz: %s\n", message);
    std::abort();
}
} // namespace

// The processor is built before the first input, so that input's time limit
// covers the input alone.
extern "C" int LLVMFuzzerInitialize (int*, char***);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Nearly every input is a damaged file, which the reader reports in the log:
    // written out, that is a line and a write to the fuzzer's log per input.
    struct QuietLogger final : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    static QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    fuzzsupport::processorWithStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzsupport::processorWithStore();
    auto& store = *processor.getPatchManager();
    // Once: finding the settings folder reads the XDG configuration each time.
    static const auto file = Paths::getBrowserPropertiesFile();
    static const auto damaged = file.getSiblingFile (file.getFileName() + ".bad");

    fuzzsupport::writeBytes (file, data, size);

    // The processor and the store each decode the file at start; decoding the same
    // bytes twice tests nothing more, so both take the one decode. A damaged file
    // is kept aside by the processor's reader, and the store then sees no file,
    // which decodes as invalid too: the same state as two reads.
    const auto decoded = KV_GzipHandler::getValueTreeFromFile (file);
    const auto properties = BrowserProperties::fromDecoded (decoded, file);

    if (! properties.isValid())
        failWith ("the processor's browser properties are not even the defaults");

    auto saved = kelvane::zbr::BrowserStateTree::fromSaved (decoded, store.getFactoryPatchDirectory(), store.getUserPatchDirectory());

    for (const auto& folder : saved.directories)
        if (folder != juce::File() && ! juce::File::isAbsolutePath (folder.getFullPathName()))
            failWith ("a preset folder that is not an absolute path");

    // The store takes the state over edit by edit, each child moved in rather than
    // copied: its listener sees every property set and every child removed and added.
    auto& state = *store.browserState;
    store.directories = saved.directories;
    state.copyPropertiesFrom (saved.state, nullptr);
    state.removeAllChildren (nullptr);

    while (saved.state.getNumChildren() > 0)
    {
        auto child = saved.state.getChild (0);
        saved.state.removeChild (0, nullptr);
        state.appendChild (child, nullptr);
    }

    // A program change on the audio thread asks for the slot; the message thread loads it.
    for (int program = 0; program < 128; ++program)
        if (store.isProgramSlotAssigned (program))
        {
            store.loadProgramChangeSlot (program);
            break;
        }

    processor.writeBrowserPropertiesToFile();
    const auto written = KV_GzipHandler::getValueTreeFromFile (file);

    if (! written.isValid() || ! written.getChildWithName (ID::ZBRPropsID).isEquivalentTo (*store.getPerUserState()))
        failWith ("the browser state written does not read back as itself");

    file.deleteFile();
    damaged.deleteFile();
    fuzzsupport::sweepNamePool();
    return 0;
}
