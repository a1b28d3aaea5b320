#pragma once

#include "engine/FileIdentity.h"
#include "presets/DesktopFileActions.h"
#include "presets/FactoryMarks.h"
#include "presets/FreeFileNames.h"
#include "presets/Identifiers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kelvane::gui { class AlertWithThread; }

namespace kelvane::zbr
{

/** The metadata library: one "Patch" node per valid preset file of the preset
    folders, in the tree "MD_LIB", with a compressed cache on disk
    ("ZBR_md_lib.kelvane") so that start-up need not parse every preset. Selecting
    a preset means setting "selected" on its node; listeners hear it as
    nodeSelected and load the file.

    Message thread, except rescanFromPatchFiles, which may run on an alert's worker
    thread: it then builds the new library aside and hands it to the message
    thread, so the tree that selections and listeners use is never changed from
    the worker. */
class MDL_Manager : public juce::ValueTree::Listener
{
public:
    /** Told about selections, additions and removals; message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void nodeSelected (juce::ValueTree&) {}
        virtual void nodeAdded (juce::ValueTree&) {}
        virtual void nodeRemoved (juce::ValueTree&) {}
        /** Another library of this process (another instance of the plug-in)
            wrote the cache this one reads: a save, rename, delete or mark made
            there. Nothing here has changed yet; takeChangesFromOtherInstances
            takes it in. */
        virtual void cacheWrittenElsewhere() {}
    };

    /** Root type of a collection file. */
    inline static const juce::Identifier FileID { "KELVANE_COLLECTION" };

    /** Result of importCollectionFile. */
    enum ErrorFlag
    {
        noError = 0,
        wrongInstrument = 1,
        unreadableFile = 2,
        noUserDirectory = 3,
        collectionExists = 4
    };

    /** Title ("ERROR", "SUCCESS", "WARNING") and text that report an import or a
        collection's deletion. */
    struct ImportReport
    {
        juce::String title, message;
    };

    /** An empty library; the store then sets wildcard and directories and fills it. */
    MDL_Manager (juce::UndoManager* undoManager, juce::File cacheFile);
    ~MDL_Manager() override;

    /** A property of a node becoming true (other than "favourite") is a selection. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Rebuilds the library from every preset file of the folders (links are followed,
        except those leading into a scanned folder or to a folder above one), fills the invalid,
        legacy and duplicate lists and writes the cache, also after a stop request
        (then with what was scanned so far). With an alert, reports progress to it and
        stops when its thread is asked to. Tells no listener. On the message thread, or
        a thread that holds the message manager's lock, the new library is in place on
        return; on another thread it is installed by a message posted to the message
        thread, together with the lists and the cache. */
    virtual void rescanFromPatchFiles (kelvane::gui::AlertWithThread* alert, juce::Array<juce::File>& workList,
                                       std::function<bool (juce::File)>& legacyTest);

    /** Adds a preset file without any test (one just saved) and selects it. */
    virtual void scanAndAddPatch (juce::File& file);

    /** Removes the presets of these paths (see removePatch); with notifyListeners,
        one nodeRemoved after the batch, none when no node was removed. */
    virtual void removePatchArray (juce::Array<juce::String> paths, bool notifyListeners, bool moveToTrash);

    /** Removes the node of an existing preset file, moving the file to the trash when
        asked. A file that is gone keeps its node. A file that does not really lie in
        the preset folders (links resolved), or one the trash refuses, is not moved and
        keeps its node; it is listed in failedRemovals. A factory preset is never
        moved: it keeps its node and is listed in keptFactoryPresets. True when the
        node was removed. */
    bool removePatch (juce::String path, bool notifyListeners, bool moveToTrash);

    /** Removes every preset of the collection (exact name) and trashes its files; one
        nodeRemoved when any went. The factory folder is not the user's: its presets stay, and are
        counted in keptFactoryPresets. */
    void deleteCollection (juce::String collection);

    /** How many of the collection's presets are the user's and how many are factory presets. */
    struct CollectionFiles
    {
        int user = 0, factory = 0;
    };
    CollectionFiles countCollectionFiles (const juce::String& collection) const;

    /** The question before a collection is deleted; with buttons when there is
        anything to delete, else a notice that factory presets are kept. */
    static ImportReport describeCollectionDelete (const juce::String& collection, CollectionFiles files);

    /** The report after deleteCollection: an error naming the files the trash
        refused, a notice when factory presets were kept, or an empty title. */
    ImportReport describeCollectionDeleted (const juce::String& collection) const;

    /** The notice when a browser action would change a factory preset (its node):
        action is what it would have done ("deleted", "renamed", "replaced"). */
    static ImportReport describeFactoryPresetKept (const juce::ValueTree& node, const juce::String& action);

    /** Makes the node of this path the selected one, as one undo transaction. Without
        notify, this library's own listener does not hear it (no nodeSelected); the
        tree's other listeners do. */
    void selectPatch (juce::String path, bool notify);

    /** True when the preset tree (or its file) is not a usable preset. */
    static bool testForInvalidPatch (juce::ValueTree& patch, juce::File file);

    /** The first node with the same "name" and "collection", or an invalid tree. */
    juce::ValueTree findDuplicatePatch (juce::ValueTree& metadata);

    /** A new "Patch" node from a preset tree's metadata, with its path and numbered tags. */
    static juce::ValueTree parsePatchMetadata (juce::ValueTree patch, juce::String path);

    /** Turns a comma list into key0, key1, ... and removes key. A piece of blanks keeps
        its number but sets nothing; empty pieces take no number. */
    static void convertList (juce::ValueTree& node, juce::String list, juce::Identifier key);

    /** False when the name holds a character no preset file name may hold. */
    static bool validatePatchNameString (juce::String name);

    /** True when the name can be a preset's file name ("name.xml") directly inside a
        folder: not empty, not beginning with "." (a hidden file, which no scan lists), at most FreeFileNames::maxNameBytes bytes,
        no control character, and none of the characters validatePatchNameString
        refuses (the path separators among them). Every path that makes a preset
        file's name from a preset's name asks this. */
    static bool isUsableFileName (const juce::String& name);

    /** Why a preset name cannot be saved or renamed to, as the browser's warning
        says it: a character validatePatchNameString refuses first, then the rest
        of isUsableFileName's rule; empty when the name is usable. */
    static juce::String describeUnusableName (const juce::String& name);

    /** Writes a collection file: every preset of exportPaths that parses, in order,
        under "name" (the file's name without extension) and "instrument". The file
        is written beside the target and renamed into place. False when it could not
        be written. */
    bool writeExportFile (juce::File file);

    /** Checks a collection file and writes its presets into the user folder (entry 1
        of directories) as new files; an existing file is never replaced. A refusal
        (values 1 to 4) writes nothing and asks the alert's thread to stop. The
        counters are only added to. With an alert, reports progress and returns
        noError as soon as its thread is asked to stop. Duplicates are judged against
        the library as it is (it is not changed here) and against the file's own
        earlier presets. */
    ErrorFlag importCollectionFile (kelvane::gui::AlertWithThread* alert, juce::File file, int& imported,
                                    int& invalid, int& duplicates);

    /** The file an imported preset of this name goes to: the next free "name.xml",
        "name (2).xml", ... directly inside the folder; an invalid File when the name
        cannot be a file name (empty, ".", "..", a path or control character, longer
        than maxImportNameBytes), would not land directly inside the folder, or every
        number up to maxImportNameNumber is taken. */
    static juce::File importTargetFor (const juce::File& folder, const juce::String& name);

    /** The same from names that remember how far each name got in their folder: a
        run of presets of one name costs one look at the folder each. With taken, a
        file whose preset name (its name without ".xml", "Same (2)" for "Same
        (2).xml") taken says is in use is passed over too: a new preset carries the
        name of its file, so that no two presets share a name and collection. */
    static juce::File importTargetFor (FreeFileNames& names, const juce::String& name,
                                       const std::function<bool (const juce::String&)>& taken = nullptr);

    /** The name a new preset carries in the file a free name gave it: "Same (2)" in
        "Same (2).xml". */
    static juce::String presetNameOf (const juce::File& target) { return target.getFileNameWithoutExtension(); }

    /** True when a listed preset whose file is there has this name and collection. */
    bool listsPreset (const juce::String& name, const juce::String& collection) const;

    static constexpr size_t maxImportNameBytes = FreeFileNames::maxNameBytes;
    static constexpr int maxImportNameNumber = FreeFileNames::defaultMaxNumber;

    /** The report of an import, for the panel and patchrun alike. fileTree is the
        collection file read again (it may be invalid); file gives the fallback name. */
    static ImportReport describeImport (ErrorFlag result, int imported, int invalid, int duplicates,
                                        const juce::ValueTree& fileTree, const juce::File& file);

    /** Writes the cache, without "selected", through the durable writer. False when
        it could not be written (the old cache stays). Another instance (a second
        plug-in in the host, the program) may have written the cache since this one
        read or wrote it: its changes are taken first (takeChangesFromOtherInstances),
        so neither instance loses the other's presets or favourites. */
    bool writeToFile();

    /** When another instance wrote the cache since this one last read or wrote it:
        adds the presets it lists that this library lacks (files that exist in the
        preset folders), drops those it no longer lists whose files are gone, and
        takes the "favourite" of presets this instance has not changed since. True
        when the library changed. */
    bool takeChangesFromOtherInstances();

    /** Adds the preset files of the folders that the library does not list (saved
        by another instance, or when a cache write failed or was cut off by a
        kill), with the rescan's tests, legacyTest among them; a preset is never
        left unlisted. Returns how many were added; tells no listener and writes
        nothing (nor fills the invalid, legacy and duplicate lists). */
    int addUnlistedPresets (const std::function<bool (juce::File)>& legacyTest);

    /** The alert for a cache that could not be written, wherever the write was. */
    ImportReport describeCacheNotWritten() const;

    /** The browser's step after a change: writes the cache and loads the library
        back from it. When the cache cannot be written the library stays as it is,
        minus the nodes whose files are gone, and false says so. */
    bool storeAndReload();

    /** Loads the library from the cache. Drops nodes whose file is gone, or whose path
        is no preset file inside the preset folders, and then rewrites the cache.
        A cache that is missing or cannot be decoded leaves the library empty and
        returns false; a damaged one is first moved aside (CheckedXml::keepDamagedFile).
        One the system would not let us read is left as it is and said once; this
        run then never writes it (cacheUnreadable). */
    bool populateVTFromFile();

    /** The cache was there but could not be read (permissions, an I/O error):
        writeToFile leaves it alone. */
    bool cacheUnreadable = false;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The node of this path, or an invalid tree. */
    juce::ValueTree findNode (const juce::String& path) const;

    /** True for a preset file's path inside one of the preset folders. */
    bool isInsidePresetFolders (const juce::File& file) const;

    /** True when the file, every link resolved, is a preset file inside one of the
        preset folders (also resolved): the only files that may be moved. */
    bool isReallyInsidePresetFolders (const juce::File& file) const;

    /** True for a file that really lies in the factory folder (entry 0 of
        directories, or factoryFolder). */
    bool isFactoryPreset (const juce::File& file) const;

    /** True for an existing folder that really is the factory folder or lies in it:
        no save goes there. */
    bool isInFactoryFolder (const juce::File& folder) const;

    /** A factory preset's path inside the factory folder ("Pads/Aria.xml"), by
        which its marks are kept; empty for any other file. */
    juce::String factoryRelativePath (const juce::File& file) const;

    /** Lays the user's marks of factory presets over the library's nodes. */
    void applyFactoryMarks();

    /** Replaces how files go to the trash (tests record instead). */
    void setFileActions (std::shared_ptr<DesktopFileActions> actions) { fileActions = std::move (actions); }
    DesktopFileActions& getFileActions() const { return *fileActions; }

    juce::UndoManager* undoManager = nullptr;
    juce::Array<juce::File>* directories = nullptr;
    juce::String wildcard;
    juce::ValueTree library;
    juce::ListenerList<Listener> listeners;
    juce::File cacheFile;
    std::vector<juce::File> invalidPatches;
    std::vector<juce::File> legacyPatches;
    std::vector<juce::File> duplicatePatches;
    int staleCount = 0;

    juce::Array<juce::String> exportPaths;

    /** Files the last removal was asked to trash but left in place. */
    std::vector<juce::File> failedRemovals;

    /** Factory presets the last deleteCollection left in place. */
    std::vector<juce::File> keptFactoryPresets;

    /** Presets the last import could not write (each logged as well). */
    std::vector<juce::File> failedWrites;

    /** Presets the last import left out because every file name of theirs up to
        maxImportNameNumber was taken (logged in one line). */
    int presetsWithoutFileName = 0;

    /** The machine's factory folder, read-only like entry 0 of directories; set by the store. */
    juce::File factoryFolder;

    /** The user's hearts and alpha ranks of factory presets; its file set by the store. */
    FactoryMarks factoryMarks;

private:
    struct ScanResult;

    ScanResult scanFolders (kelvane::gui::AlertWithThread* alert, juce::Array<juce::File>& workList,
                            std::function<bool (juce::File)>& legacyTest);
    void installScan (ScanResult& result);
    bool removeOne (const juce::String& path, bool notifyListeners, bool moveToTrash);
    /** Remembers the presets and favourites as they now stand in the cache, and
        which file that cache is (as the read or the write that gave it saw it). */
    void rememberFavourites (const juce::ValueTree& cached, const FileIdentity& cache);
    /** True when a usable path of a preset file for the library. */
    bool isUsablePath (const juce::String& path) const;

    // Path to "favourite", as last read from the cache or written to it.
    std::map<juce::String, juce::String> favouritesInCache;
    // Which file the cache was when last read or written here, to tell when another
    // instance has written it since; none before the first.
    bool haveCacheStamp = false;
    FileIdentity cacheStamp;

    /** Tells every other live library of this process that reads the same cache,
        later on the message thread, that it was written. */
    void announceCacheWritten();
    static void enterLiveLibraries (MDL_Manager* entry);
    static void leaveLiveLibraries (MDL_Manager* entry);

    std::shared_ptr<DesktopFileActions> fileActions;
    juce::WeakReference<MDL_Manager> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MDL_Manager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MDL_Manager)
};

} // namespace kelvane::zbr
