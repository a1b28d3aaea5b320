#pragma once

#include "browser/GUI_Base.h"
#include "browser/IconButton.h"
#include "browser/ListHeader.h"
#include "browser/TextBar.h"
#include "browser/TransformablePopup.h"
#include "browser/save/SaveMenu_List.h"
#include "browser/save/TriangleButton.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/MDL_Manager.h"
#include "presets/PatchManager.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kelvane::zbr
{

/** The save dialogue: name, author, notes and macro labels of the preset about
    to be saved, its collection, category, type and timbre tags picked from the
    tags the library already holds or added in the entries under the columns,
    author suggestions and the folder new presets are saved into.

    Everything the user is about to save lives in workingTree ("IVT"); it
    starts from the GUI-state child "IVT_State" and goes back there when the
    dialogue is destroyed, so the next dialogue starts where this one stopped.
    The dialogue follows the preset selected in the library and rebuilds its
    lists when a preset leaves it.

    The GUI-state pointer it is given must outlive it. Message thread; text
    changes, menu results and the folder choice arrive later as messages. */
class SaveMenu : public GUI_Base,
                 public juce::Component,
                 public juce::ValueTree::Listener,
                 public PatchManager::Listener,
                 public juce::TextEditor::Listener,
                 public MDL_Manager::Listener
{
public:
    /** A vertical white rule along the right edge; clicks pass through it. */
    class WhiteBorder : public juce::Component
    {
    public:
        WhiteBorder();
        ~WhiteBorder() override;
        void paint (juce::Graphics&) override;
    };

    /** An add-tag entry: a field and, over its right end, the add button. */
    struct AddNewComp
    {
        AddNewComp();
        TextBar textBar;
        IconButton addButton;
    };

    /** The author field's drop-down of the authors already used. */
    struct AutoFillComponent
    {
        TriangleButton triangleButton;
        /** The menu last built: item id i shows element i - 1. */
        std::vector<juce::String> suggestions;
        TransformablePopup popup;
    };

    /** The dialogue's own tab order over its text fields, without wrap-around. */
    class KV_FocusTraverser : public juce::ComponentTraverser
    {
    public:
        explicit KV_FocusTraverser (SaveMenu* ownerMenu) : owner (ownerMenu) {}
        ~KV_FocusTraverser() override = default;

        /** The component that has the focus now: a request keeps it where it is. */
        juce::Component* getDefaultComponent (juce::Component*) override;
        /** The next field, or current itself at the end or outside the order. */
        juce::Component* getNextComponent (juce::Component* current) override;
        juce::Component* getPreviousComponent (juce::Component* current) override;
        std::vector<juce::Component*> getAllComponents (juce::Component*) override;

        /** The fields in tab order, leaving out any that has no bounds and so
            could take typing unseen. */
        void setCompList();

        SaveMenu* owner;
        std::vector<juce::Component*> compList;
    };

    SaveMenu (std::shared_ptr<juce::ValueTree>& guiState, PatchManager& store,
              kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts);
    /** Hands the working tree back to "IVT_State". */
    ~SaveMenu() override;

    using GUI_Base::lookAndFeel;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    /** Rebuilds the four tag lists from the library and brings their selected tags back. */
    void setSaveMenuVTs();
    /** One list's selection from its key of the GUI-state tree. */
    void setListboxState (bool severalRows, const juce::Identifier& stateKey, SaveMenu_List& list);

    /** Empties the seven text fields; their callbacks then empty the keys. */
    void clearTextBoxes();
    /** The user's "Clear Boxes": emptied by them, the fields stay empty while
        the view is open. */
    void clearTextBoxesForTheUser();

    /** The save view opens: from now until it closes, what the user types into
        a field or picks in a list is theirs, and no preset selected, removed or
        renamed meanwhile, nor the patch's name, writes over it. The lists' rows
        and the fields the user left alone still follow. */
    void beginEditing();
    /** The save view closes: the fields follow the selected preset again. */
    void endEditing();
    /** Whether the field or list holds the user's own input of this opening. */
    bool isUsersOwn (const TextBar& field) const { return editing && field.editedByUser; }
    bool isUsersOwn (const SaveMenu_List& list) const { return editing && list.chosenByUser; }
    /** Fills fields, working tree and list selections from a library "Patch"
        node; for the init preset only the fields are cleared. */
    void patchSelected (juce::ValueTree& node);
    /** Turns a changed "selected" of a list row into the working tree's keys. */
    void listboxSelectionChanged (juce::ValueTree& row, const juce::Identifier& property);

    /** Opens the folder chooser; a chosen folder becomes saveDirectory and is remembered. */
    void chooseDirectory();
    /** Adds the entry's text as a tag of the list and selects it, or warns. */
    void addTag (AddNewComp& entry, SaveMenu_List& list);
    /** Builds the menu of authors used in the user's own presets and shows it. */
    void showSuggestions (AutoFillComponent& comp, TextBar& target, const juce::Identifier& property);
    /** The menu's answer: item id (0 = dismissed) into the field. */
    void applySuggestion (AutoFillComponent& comp, TextBar& target, int itemId);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void patchChanged (PatchManager*) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void nodeSelected (juce::ValueTree& node) override;
    void nodeRemoved (juce::ValueTree& node) override;

    std::function<void (juce::String)> onSaveDirectoryChanged;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alertManager;
    PatchManager& patchManager;
    MDL_Manager* mdlManager;
    std::shared_ptr<juce::ValueTree>& guiProperties;
    juce::ValueTree workingTree;

    SaveMenu_List collectionList;
    ListHeader collectionHeader { "Collection" };
    SaveMenu_List categoryList;
    ListHeader categoryHeader { "Category" };
    SaveMenu_List typeList;
    ListHeader typeHeader { "Types" };
    SaveMenu_List timbreList;
    ListHeader timbreHeader { "Timbres" };
    ListHeader metadataHeader { "Metadata" };

    TextBar nameBar, authorBar, notesBar, macro1Bar, macro2Bar, macro3Bar, macro4Bar;
    ListHeader nameLabel { "Name" };
    ListHeader authorLabel { "Author" };
    ListHeader notesLabel { "Notes" };
    ListHeader macro1Label { "Macro 1" };
    ListHeader macro2Label { "Macro 2" };
    ListHeader macro3Label { "Macro 3" };
    ListHeader macro4Label { "Macro 4" };

    /** Set by the frame once it has filled the dialogue from the current preset:
        from then on a selected preset starts from "NO TAG" in every list. */
    bool resetListsOnPatchSelected = false;

    AutoFillComponent authorAutoFill;
    AddNewComp collectionTagEntry, categoryTagEntry, typeTagEntry, timbreTagEntry;

    juce::File saveDirectory;
    IconButton refreshButton;
    IconButton directoryButton;
    WhiteBorder whiteBorder;

private:
    /** clearTextBoxes for the fields the user left alone. */
    void clearFieldsNotOwned();
    /** A rebuild drops the rows no preset holds: a tag the user added and picked
        comes back. */
    void keepUsersRows (SaveMenu_List& list);

    bool editing = false;

    void initTextBar (TextBar& bar, const juce::String& placeholder, int maxLength, std::function<void()> onChange);
    void initAddNewComp (AddNewComp& entry, SaveMenu_List& list, const juce::String& placeholder);
    void initAutoFillComponent (AutoFillComponent& comp, TextBar& target, const juce::Identifier& property);
    void writeTags (SaveMenu_List& list, const juce::Identifier& baseKey, const juce::ValueTree& changedRow);
    AddNewComp* entryFor (juce::TextEditor& editor);
    std::array<TextBar*, 7> textFields();
    std::array<AddNewComp*, 4> tagEntries();
    std::array<SaveMenu_List*, 4> tagLists();

    JUCE_DECLARE_WEAK_REFERENCEABLE (SaveMenu)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveMenu)
};

} // namespace kelvane::zbr
