// Feeds arbitrary bytes as the browser state "browser_props.kelvane" the way the
// program meets it: the processor reads its browser properties from it, the preset
// store its folder list and browser state; the store then takes that state over
// (which publishes the program-change slots), a program change loads its slot, and
// the processor writes the file again, which must read back as what was written.
// A state the store already holds and has written is neither taken over nor
// written again, and the defaults a damaged file gives are not made again while
// the store holds them unedited. Any crash, hang or sanitizer report is a bug.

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
#include <cstring>

#include <unistd.h>

namespace
{
using ID = kelvane::zbr::Identifiers;

void failWith (const char* message)
{
    std::fprintf (stderr, "browser state fuzz: %s\n", message);
    std::abort();
}

bool isSameValue (const juce::var& a, const juce::var& b);

bool isSameArray (const juce::Array<juce::var>& a, const juce::Array<juce::var>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (! isSameValue (a.getReference (i), b.getReference (i)))
            return false;

    return true;
}

/** Values of the same kind and content, doubles bit for bit: var's own == takes
    1 for 1.0 and 0.0 for -0.0, which are written differently. */
bool isSameValue (const juce::var& a, const juce::var& b)
{
    if (! a.hasSameTypeAs (b))
        return false;

    if (a.isString()) // nearly every value: compared first
        return a.equalsWithSameType (b);

    if (a.isDouble())
    {
        const double x = a, y = b;
        return std::memcmp (&x, &y, sizeof (double)) == 0;
    }

    if (a.isArray())
        return isSameArray (*a.getArray(), *b.getArray());

    // Of one kind, these compare exactly; objects and methods, which the reader
    // never makes, are never taken for the same.
    return ! a.isObject() && ! a.isMethod() && a.equalsWithSameType (b);
}

/** The same property names in the same order, with the same values. */
bool hasSameProperties (const juce::ValueTree& a, const juce::ValueTree& b)
{
    const int numProperties = a.getNumProperties();

    if (numProperties != b.getNumProperties())
        return false;

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = a.getPropertyName (i);

        if (b.getPropertyName (i) != name || ! isSameValue (*a.getPropertyPointer (name), *b.getPropertyPointer (name)))
            return false;
    }

    return true;
}

/** The same types, properties and children: trees that are written as the same bytes. */
bool isSameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    const int numChildren = a.getNumChildren();

    if (numChildren != b.getNumChildren() || ! a.hasType (b.getType()) || ! hasSameProperties (a, b))
        return false;

    for (int i = 0; i < numChildren; ++i)
        if (! isSameTree (a.getChild (i), b.getChild (i)))
            return false;

    return true;
}

/** True when taking saved over would leave the store's state as it is: the same
    properties and children, followed by the folder list the store puts last. */
bool holdsState (const juce::ValueTree& held, const juce::ValueTree& saved)
{
    const int numChildren = saved.getNumChildren();

    if (held.getNumChildren() != numChildren + 1 || ! held.getChild (numChildren).hasType (ID::GlobalDirectoryListStateID)
        || ! hasSameProperties (held, saved))
        return false;

    for (int i = 0; i < numChildren; ++i)
        if (! isSameTree (held.getChild (i), saved.getChild (i)))
            return false;

    return true;
}

/** Notes every edit of the store's state but one: the folder list taken out and
    put in anew, which the store does from its folders each time it hands the
    state out. */
struct EditWatch final : juce::ValueTree::Listener
{
    explicit EditWatch (const juce::ValueTree& state) : watched (state) { watched.addListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { noteEdit(); }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override { childEdited (parent, child); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override { childEdited (parent, child); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { noteEdit(); }
    void valueTreeRedirected (juce::ValueTree&) override { noteEdit(); }

    void childEdited (const juce::ValueTree& parent, const juce::ValueTree& child)
    {
        if (parent != watched || ! child.hasType (ID::GlobalDirectoryListStateID))
            noteEdit();
    }

    void noteEdit()
    {
        edited = true;
        heldDefaults = false;
    }

    juce::ValueTree watched;
    bool edited = true;       // since the state was last written and read back
    bool heldDefaults = false; // the state is what a damaged file gives, unedited since
};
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
    // Once: finding the settings and preset folders reads the environment and the
    // XDG configuration each time, and they do not change in this process.
    static const auto file = Paths::getBrowserPropertiesFile();
    static const auto setAside = file.getSiblingFile (file.getFileName() + ".bad");
    static const auto factoryFolder = store.getFactoryPatchDirectory();
    static const auto userFolder = store.getUserPatchDirectory();

    fuzzsupport::writeBytes (file, data, size);

    // The processor and the store each decode the file at start; decoding the same
    // bytes twice tests nothing more, so both take the one decode. A damaged file
    // is kept aside by the processor's reader, and the store then sees no file,
    // which decodes as invalid too: the same state as two reads.
    const auto decoded = KV_GzipHandler::getValueTreeFromFile (file);
    const auto properties = BrowserProperties::fromDecoded (decoded, file);

    if (! properties.isValid())
        failWith ("the processor's browser properties are not even the defaults");

    auto& state = *store.browserState;
    static EditWatch watch (state);
    static juce::Array<juce::File> damagedFolders;
    bool tookOver = false;

    // From a damaged file (an invalid tree: nearly every input) the store makes the
    // same defaults and folders each time, for the input's bytes do not reach that
    // step. While the store still holds them, unedited since they were made or
    // checked, making them again only to find them held (128 slots built, compared
    // and freed) tests nothing more, and is skipped.
    const bool damaged = ! decoded.isValid();

    if (! damaged || ! watch.heldDefaults || state != watch.watched || store.directories != damagedFolders)
    {
        auto saved = kelvane::zbr::BrowserStateTree::fromSaved (decoded, factoryFolder, userFolder);

        for (const auto& folder : saved.directories)
            if (folder != juce::File() && ! juce::File::isAbsolutePath (folder.getFullPathName()))
                failWith ("a preset folder that is not an absolute path");

        // The store takes the state over edit by edit, each child moved in rather than
        // copied: its listener sees every property set and every child removed and added.
        // A state the store already holds (as the defaults nearly always are) is not
        // taken over again: those edits would leave the same state and the same slot
        // table as the last time they ran.
        if (store.directories != saved.directories || ! holdsState (state, saved.state))
        {
            tookOver = true;
            store.directories = saved.directories;
            state.copyPropertiesFrom (saved.state, nullptr);
            state.removeAllChildren (nullptr);

            while (saved.state.getNumChildren() > 0)
            {
                auto child = saved.state.getChild (0);
                saved.state.removeChild (0, nullptr);
                state.appendChild (child, nullptr);
            }
        }

        // Any edit from here on (the take-over's own are done) clears this.
        watch.heldDefaults = damaged;

        if (damaged)
            damagedFolders = saved.directories;
    }

    // A program change on the audio thread asks for the slot; the message thread loads it.
    for (int program = 0; program < 128; ++program)
        if (store.isProgramSlotAssigned (program))
        {
            store.loadProgramChangeSlot (program);
            break;
        }

    // Writing and reading back the file checks nothing new while the store's state
    // (with the same folders) and the processor's font size are as when it last
    // did: the oracle runs after a take-over and after any other edit of the state.
    // What the input's bytes reach (the decode, setting a damaged file aside, the
    // merge of a saved state) runs for every input all the same.
    static juce::var checkedFontSize;
    const auto& fontSize = processor.getBrowserProperties().getProperty (kelvane::zbr::PatchBrowserStateNodes::ZBRFontSize);

    if (tookOver || watch.edited || state != watch.watched || ! isSameValue (fontSize, checkedFontSize))
    {
        processor.writeBrowserPropertiesToFile();
        const auto written = KV_GzipHandler::getValueTreeFromFile (file);
        // The state as written: the writer has just put the folder list in.
        const auto& perUser = *store.getPerUserState();

        if (! written.isValid() || ! written.getChildWithName (ID::ZBRPropsID).isEquivalentTo (perUser))
            failWith ("the browser state written does not read back as itself");

        watch.edited = false;
        checkedFontSize = fontSize;
    }

    // Plain calls: JUCE checks the kind of file and link before each removal.
    ::unlink (file.getFullPathName().toRawUTF8());
    ::unlink (setAside.getFullPathName().toRawUTF8());
    fuzzsupport::sweepNamePool();
    return 0;
}
