#pragma once

#include "presets/AuditionProcessor.h"
#include "presets/Identifiers.h"
#include "presets/MDL_Manager.h"
#include "presets/Paths.h"
#include "presets/PresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class SimpleObjectController;

namespace kelvane::zbr
{

/** The preset store: knows the preset folders, owns the metadata library and the
    browser's persistent state ("ZBR_Props"), keeps the current preset and tells
    its listeners when it changes, and renders the browser's row icons. The
    product store derives from it and supplies what concerns the engine.

    Message thread, except the audio-thread calls that say so, and setCurrentPatch,
    which may be called from any thread. The audio processor reaches the store only
    through the inline and virtual members of this header. */
class PatchManager : public juce::AsyncUpdater,
                     public MDL_Manager::Listener,
                     private juce::ValueTree::Listener
{
public:
    /** Told about preset changes; every call on the message thread. Listeners are
        called last added first, and may remove themselves during a call. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void prePatchChange (PatchManager*) {}
        virtual void patchChanged (PatchManager*) {}
        virtual void patchOverwritten (PatchManager*) {}
    };

    /** Reads the folder list and the browser state from browserStateFile, fills the
        library (from its cache, else by a full rescan) and renders the row icons.
        No preset is loaded: the processor then calls loadDefaultPatch. The user
        preset folder is made when missing. factoryFolder stands in for the
        machine-wide factory folder (tests, patchrun). */
    PatchManager (juce::AudioProcessorValueTreeState& treeState, juce::File browserStateFile,
                  juce::File factoryFolder = Paths::getPathToPresetsFolder());
    ~PatchManager() override;

    /** Tells every listener patchChanged. */
    void handleAsyncUpdate() override;

    /** Loads a preset file and applies it (restoreState), then plays the audition
        note. False, with nothing changed, for an empty path, a missing file, a
        folder, or a file that is too large, nested too deep or not XML. */
    virtual bool handlePatchLoad (juce::String path);

    /** Applies a preset tree (from a file or the host state): its parameters, its
        data nodes and the current preset; currentPatchPath becomes path. */
    virtual void restoreState (juce::ValueTree patch, juce::String path);

    /** Writes the preset "<directory>/<name>.xml" from the caller's metadata and the
        current parameters, then loads it through the library. With overwrite an
        existing file is replaced, its old version kept first (savePatchInPlace);
        without, no existing file is ever replaced: the preset goes to the next free
        name, "<name> (2).xml" and so on, and carries that name ("<name> (2)"), one
        that no listed preset of its collection has. A preset without a collection
        goes to defaultCollection. A factory preset is never replaced
        (refused as savePatchInPlace refuses it). False, with nothing changed, for a name
        that cannot be a file name (MDL_Manager::isUsableFileName), or when the file
        could not be written whole (lastSaveTarget and lastSaveError then say which
        and why). */
    virtual bool savePatch (juce::ValueTree metadata, juce::String directory, bool overwrite);

    /** Quick save: writes the preset over the existing file at path, whatever its
        name, as an overwrite. The old version goes to the trash first (a copy, so
        the file is never missing); when the trash refuses it is kept beside it as
        "<file name>.bak"; when neither can be kept, nothing is written. A factory
        preset is never replaced: false, and lastSaveError says so. */
    virtual bool savePatchInPlace (juce::ValueTree metadata, juce::String path);

    /** The "parameter_data" tree of the current parameters; here the host tree's state. */
    virtual juce::ValueTree getParameterDataFromTreeState();

    /** Applies a "parameter_data" tree; here each child's "id" and "value" as a host parameter. */
    virtual void restoreParameters (juce::ValueTree parameterData);

    /** After the parameters of a load; nothing here. */
    virtual void setDataNodesFromPatchLoad (juce::ValueTree& /*patch*/) {}

    /** Before the file of a save is written; nothing here. */
    virtual void getDataNodesForPatchSave (juce::ValueTree& /*patch*/, juce::ValueTree& /*metadata*/) {}

    /** Sets one host parameter by id; nothing for an unknown id. */
    void setParameter (juce::String id, float value);

    /** Folds types0..types9 and timbres0..timbres9 into "types" and "timbres",
        each tag followed by a comma. */
    static void parseUserInputtedMetadata (juce::ValueTree& metadata);

    /** Selects the library's first preset whose "alpha" is 1; the selection loads it.
        Without one, nothing is selected or loaded. */
    virtual void loadDefaultPatch();

    virtual juce::File getFactoryPatchDirectory();
    virtual juce::File getUserPatchDirectory();
    virtual juce::String getPathToInitPatch();

    /** The collection of a preset saved without one: the save dialogue's own default. */
    inline static const juce::String defaultCollection { "User" };

    /** The metadata's "collection", or defaultCollection when it has none. */
    static juce::String collectionOf (const juce::ValueTree& metadata);

    /** Display order of the factory collections; none in this product. */
    virtual juce::StringArray getFactoryCollectionOrder() { return {}; }

    /** Worker thread of the alert: converts files of an older preset format into the
        folder. This product has no older format, so there is nothing to do. */
    virtual void convertLegacyPatches (kelvane::gui::AlertWithThread*, juce::String /*saveDirectory*/) {}

    /** The browser state "ZBR_Props", with "GlobalDirectoryList" rewritten from
        directories first. */
    virtual std::shared_ptr<juce::ValueTree>& getPerUserState();

    /** Sets the library's preset file pattern, "*.xml". */
    virtual void setMdlWildCard();

    /** Renders the five list-row icons into rowIcons. */
    virtual void initialiseListboxRowIcons();

    /** One list-row icon: the embedded SVG of that file name drawn black,
        centred, on a transparent square of that side, inset by a quarter of
        the side (truncated). A missing or unreadable resource leaves it empty.
        Message thread. */
    static juce::Image renderListboxRowIcon (const juce::String& fileName, int side);

    void nodeSelected (juce::ValueTree& node) override;

    /** Appends the current preset's metadata (with its path) and its parameter block. */
    virtual void appendStateInformation (juce::ValueTree& state);

    /** Takes back a tree written by appendStateInformation; the parameters always
        come from its block, and the library selects the file when it still exists. */
    virtual void restoreStateInformation (juce::ValueTree& state);

    /** Loads the preset assigned to a program-change slot, unless it is free or already current. */
    virtual void loadProgramChangeSlot (int program);

    /** Audio thread: adds the notes the audition queued since the last block.
        Must neither lock nor allocate. */
    virtual void injectAuditionNotes (juce::MidiBuffer& midi, int /*numSamples*/) noexcept { audition.drainInto (midi); }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Replaces the content of currentPatch (its type stays "patch") and tells the
        listeners patchChanged: at once on the message thread, else later on it. */
    void setCurrentPatch (juce::ValueTree patch);

    /** Message thread: copies the current preset's metadata and path for the state a
        host thread saves. The store calls it after its own changes and the current
        preset's tree calls it on every edit; whoever sets currentPatchPath calls it. */
    void publishCurrentPatch();

    /** Message thread: the current preset's "metadata" takes the name (not undoable
        by itself: the name display's own undo sets it back). Nothing without metadata. */
    void setCurrentPatchName (const juce::String& name);

    /** Message thread: applies edit to the "metadata" of the preset file at path
        (an invalid tree when the file has none) and writes the file back in
        place; then to the library's node of that path and, for the current
        preset, to its metadata, and rewrites the library cache. Anything but
        written leaves everything as it was, and says whether the file could not
        be read or could not be written (lastRewriteTarget names the file). A
        factory preset's file is never written: its "favourite" and "alpha" are
        kept on the user's side (MDL_Manager::factoryMarks) and laid over the
        library from there; any other edit of it is refused (readOnly). */
    lumetra::PresetFile::Rewrite rewritePatchMetadata (const juce::String& path, const std::function<void (juce::ValueTree)>& edit);

    /** A fresh "patch": template metadata, then an empty "parameter_data". */
    static juce::ValueTree createPatchTemplate();

    /** A fresh "metadata" with its nine properties, empty but for "favourite" "0"
        and "instrument" "Lumetra FM". */
    static juce::ValueTree createTemplateMetadata();

    /** Publishes which of the 128 program-change slots hold a preset, from the
        "ProgChangeSlots" tree. A missing slot counts as assigned: its program change
        still asks for a load, which then finds nothing to load. */
    void publishProgramChangeSlots (const juce::ValueTree& slots)
    {
        uint64_t words[2] = { 0, 0 };

        for (int p = 0; p < 128; ++p)
            if (slots.getChild (p).getProperty (Identifiers::assignedPatchID).toString() != "Empty")
                words[p >> 6] |= uint64_t (1) << (p & 63);

        assignedSlots[0].store (words[0]);
        assignedSlots[1].store (words[1]);
        ++slotTablePublishes;
    }

    /** How often the slot table was built from the browser state (message thread):
        only edits of "ProgChangeSlots" rebuild it, however large the rest of the state. */
    int getNumSlotTablePublishes() const noexcept { return slotTablePublishes; }

    /** Audio thread: true when a program change to this slot should load a preset. */
    bool isProgramSlotAssigned (int program) const noexcept
    {
        if (program < 0 || program >= 128)
            return true;

        return ((assignedSlots[(size_t) (program >> 6)].load() >> (program & 63)) & 1) != 0;
    }

    juce::File browserStateFile;
    /** browserStateFile is whole but memory did not suffice to read it at start: this
        run has the default state, and the file is not written over. */
    bool browserStateUnread = false;
    /** The preset folders: 0 factory, 1 user, then folders the user added. */
    juce::Array<juce::File> directories;
    /** The library's work list during a rescan. */
    juce::Array<juce::File> scanWorkList;
    std::shared_ptr<juce::ValueTree> browserState;
    juce::UndoManager* undoManager = nullptr;
    std::unique_ptr<MDL_Manager> metadataLibrary;
    juce::ListenerList<Listener> listeners;
    juce::AudioProcessorValueTreeState& treeState;
    /** The current preset, "patch"; invalid until the first load or save. */
    juce::ValueTree currentPatch;
    juce::String currentPatchPath;
    /** The library's "MD_LIB" tree. */
    juce::ValueTree libraryTree;
    /** Given to every rescan; empty in this product, so no file counts as legacy. */
    std::function<bool (juce::File)> legacyPatchTest;
    std::array<juce::Image, 5> rowIcons;
    /** The browser's GUI-state tree "GUIProperties": empty until the browser fills it, never saved. */
    std::shared_ptr<juce::ValueTree> guiState;

    /** The file the last save went to or tried, and why it failed (empty when it worked). */
    juce::File lastSaveTarget;
    juce::String lastSaveError;

    /** The file the last rewritePatchMetadata wrote or tried. */
    juce::File lastRewriteTarget;

    AuditionProcessor audition;

    /** Set by the processor right after construction. */
    juce::AudioProcessor* processor = nullptr;
    SimpleObjectController* controller = nullptr;

private:
    /** The common part of both saves: builds the preset, writes it (replacing an
        existing file only with overwrite) and loads it back. Without overwrite the
        preset carries its file's name, and a target another writer takes first
        sends it on to nextFreeTarget (when given) under that one's name. */
    bool writePatchFile (juce::ValueTree metadata, juce::File target, bool overwrite,
                         const std::function<juce::File()>& nextFreeTarget = nullptr);

    /** True, with lastSaveTarget and lastSaveError saying so, when target is an
        existing factory preset: no save replaces one. */
    bool refuseFactoryPreset (const juce::File& target);

    /** A save refused for its name: says so in lastSaveTarget (where it was to go)
        and lastSaveError; false. */
    bool refuseName (const juce::String& name, const juce::File& where);

    /** Keeps the old version of a file about to be replaced: a copy in the trash,
        else "<file name>.bak" beside it. False when neither could be made. */
    bool keepOldVersion (const juce::File& file);

    // The errno of the last failed save (EEXIST: the free name was taken meanwhile).
    int lastSaveErrno = 0;

    // The table is rebuilt only for edits that can change it: the slots tree
    // (the browser state's first "ProgChangeSlots" child) added, removed or moved,
    // or a slot's property or the slot list changed. Rebuilding on every edit
    // anywhere in the state cost a scan of the state per child while a large
    // state was copied in, quadratic in its children.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override
    {
        if (isInSlotsTree (tree.getParent()))
            publishSlots();
    }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override { childEdited (parent, child); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override { childEdited (parent, child); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override
    {
        if (parent == *browserState || isInSlotsTree (parent))
            publishSlots();
    }
    void valueTreeRedirected (juce::ValueTree&) override { publishSlots(); }

    void childEdited (const juce::ValueTree& parent, const juce::ValueTree& child)
    {
        if (parent == *browserState ? child.hasType (Identifiers::programChangeID) : isInSlotsTree (parent))
            publishSlots();
    }

    /** True for the slots tree itself: a "ProgChangeSlots" child of the browser state. */
    bool isInSlotsTree (const juce::ValueTree& tree) const
    {
        return tree.hasType (Identifiers::programChangeID) && tree.getParent() == *browserState;
    }

    void publishSlots() { publishProgramChangeSlots (browserState->getChildWithName (Identifiers::programChangeID)); }

    // Any edit of the current preset's tree (a rename, an undo) republishes it,
    // except while setCurrentPatch replaces it piece by piece.
    struct CurrentPatchWatcher : juce::ValueTree::Listener
    {
        explicit CurrentPatchWatcher (PatchManager& o) : owner (o) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed(); }
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed(); }
        void valueTreeRedirected (juce::ValueTree&) override { changed(); }
        void changed() { if (! held) owner.publishCurrentPatch(); }

        PatchManager& owner;
        bool held = false;
    };

    CurrentPatchWatcher currentPatchWatcher { *this };

    // The metadata (with "path") a host thread's save reads: a tree of its own,
    // replaced whole under the lock, never edited in place.
    juce::CriticalSection publishedLock;
    juce::ValueTree publishedMetadata;

    juce::File factoryFolder;

    // Every slot starts free until the store publishes its table.
    std::atomic<uint64_t> assignedSlots[2];
    int slotTablePublishes = 0;

    // The program-change slots (number and path) whose missing preset was said.
    std::set<juce::String> missingSlotsSaid;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchManager)
};

} // namespace kelvane::zbr
