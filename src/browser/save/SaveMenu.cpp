/*
 * Runs the form for a patch's metadata: four tag lists and the text fields, all feeding one
 * working tree. List selections arrive as property changes on the lists' rows and are turned into
 * tag keys, while the text fields write through callbacks. A patch selected in the store is copied
 * the other way, into fields, lists and tree, except where the user has edited since beginEditing.
 * The constructor restores the form from the stored state child and the destructor writes the
 * working tree back to it. Lists must be filled and sorted before a selection is restored, since
 * selections are stored as row indices.
 */
#include "browser/save/SaveMenu.h"

#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"

#include <BinaryData.h>

#include <iterator>

namespace kelvane::zbr
{

namespace
{
// Types and timbres are stored as numbered keys, the base name followed by 0 to 9. The loops that
// copy, blank or read these keys share this bound, so no numbered key is left out.
constexpr int maxTags = 10;

/** nearest(f × v) in single precision, halves to the even neighbour. */
int nearest (float f, int v)
{
    return juce::roundToInt (f * (float) v);
}

juce::Identifier indexedKey (const juce::Identifier& base, int index)
{
    return base.toString() + juce::String (index);
}
} // namespace

//==============================================================================
SaveMenu::WhiteBorder::WhiteBorder()
{
    // The border lies over the whole timbre list, so clicks must pass through it to the rows
    // below.
    setInterceptsMouseClicks (false, false);
}

SaveMenu::WhiteBorder::~WhiteBorder() = default;

void SaveMenu::WhiteBorder::paint (juce::Graphics& g)
{
    // The line is 2 wide and centred on x, so in a width of 100 it covers 97 to 99 and leaves the
    // last pixel column free.
    const auto x = (float) getWidth() - 2.0f;
    g.setColour (juce::Colours::white);
    g.drawLine (x, 0.0f, x, (float) getHeight(), 2.0f);
}

SaveMenu::AddNewComp::AddNewComp()
    : addButton (BinaryData::add_svg, (size_t) BinaryData::add_svgSize, "Add Tag")
{
}

//==============================================================================
juce::Component* SaveMenu::KV_FocusTraverser::getDefaultComponent (juce::Component*)
{
    return juce::Component::getCurrentlyFocusedComponent();
}

// Stops at the end instead of wrapping round: the last field, or a component that is not in the
// list, is returned unchanged.
juce::Component* SaveMenu::KV_FocusTraverser::getNextComponent (juce::Component* current)
{
    const auto it = std::find (compList.begin(), compList.end(), current);
    if (it == compList.end() || std::next (it) == compList.end())
        return current;
    return *std::next (it);
}

// Mirror of getNextComponent: the first field and unknown components are returned unchanged.
juce::Component* SaveMenu::KV_FocusTraverser::getPreviousComponent (juce::Component* current)
{
    const auto it = std::find (compList.begin(), compList.end(), current);
    if (it == compList.end() || it == compList.begin())
        return current;
    return *std::prev (it);
}

std::vector<juce::Component*> SaveMenu::KV_FocusTraverser::getAllComponents (juce::Component*)
{
    return compList;
}

// The array order is the Tab order: the tag entries from left to right, then the fields of the
// right column from the top. A field with empty bounds cannot be seen and is passed over. The
// method only appends, so it is meant for a traverser whose list is still empty.
void SaveMenu::KV_FocusTraverser::setCompList()
{
    for (auto* field : { &owner->collectionTagEntry.textBar, &owner->categoryTagEntry.textBar,
                         &owner->typeTagEntry.textBar, &owner->timbreTagEntry.textBar, &owner->nameBar,
                         &owner->authorBar, &owner->notesBar, &owner->macro1Bar, &owner->macro2Bar,
                         &owner->macro3Bar, &owner->macro4Bar })
        if (! field->getBounds().isEmpty())
            compList.push_back (field);
}

//==============================================================================
SaveMenu::SaveMenu (std::shared_ptr<juce::ValueTree>& guiState, PatchManager& store,
                    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts)
    : alertManager (std::move (alerts)),
      patchManager (store),
      mdlManager (store.metadataLibrary.get()),
      guiProperties (guiState),
      workingTree ("IVT"),
      collectionList (Identifiers::EditCollectionID, store, mdlManager, guiState,
                      Identifiers::EditCollectionListboxID),
      categoryList (Identifiers::EditCategoryID, store, mdlManager, guiState, Identifiers::EditCategoryListboxID),
      typeList (Identifiers::EditTypeID, store, mdlManager, guiState, Identifiers::EditTypeListboxID),
      timbreList (Identifiers::EditTimbreID, store, mdlManager, guiState, Identifiers::EditTimbreListboxID),
      refreshButton (BinaryData::refreshclockwise_svg, (size_t) BinaryData::refreshclockwise_svgSize,
                     "Refresh Patches"),
      directoryButton (BinaryData::folder_svg, (size_t) BinaryData::folder_svgSize, "Open Directory Menu")
{
    // The library is held as a plain pointer taken from the store, so the store must outlive this
    // menu; the destructor still uses both.
    mdlManager->addListener (this);

    const std::pair<ListHeader*, SaveMenu_List*> columns[] { { &collectionHeader, &collectionList },
                                                             { &categoryHeader, &categoryList },
                                                             { &typeHeader, &typeList },
                                                             { &timbreHeader, &timbreList } };
    for (auto [header, list] : columns)
    {
        addAndMakeVisible (header);
        addAndMakeVisible (list);
        // A patch has one collection and one category but several types and timbres, so only the
        // last two lists take multiple rows, and there a click toggles its row.
        const bool severalRows = list == &typeList || list == &timbreList;
        list->limitSelection = severalRows;
        list->setMultipleSelectionEnabled (severalRows);
        list->setClickingTogglesRowSelection (severalRows);
        // Brings changes of a row's selected property to valueTreePropertyChanged, the path by
        // which a selection gets into the working tree.
        list->listVT.addListener (this);
    }
    collectionList.listPosition = -1;
    timbreList.listPosition = 1;

    addAndMakeVisible (metadataHeader);

    const auto lastSaved = patchManager.getPerUserState()->getChildWithName (Identifiers::lastDirectorySavedID);
    // An absent or relative path leaves saveDirectory as it was; juce::File expects an absolute
    // path.
    if (const auto path = lastSaved.getProperty ("state").toString(); juce::File::isAbsolutePath (path))
        saveDirectory = juce::File (path);

    initAddNewComp (collectionTagEntry, collectionList, "Add Collection Tag");
    initAddNewComp (categoryTagEntry, categoryList, "Add Category Tag");
    initAddNewComp (typeTagEntry, typeList, "Add Type Tag");
    initAddNewComp (timbreTagEntry, timbreList, "Add Timbre Tag");

    // Builds the change callback that stores a field's text under its key. It refers to the bar
    // itself, so the bar must be a member that lives as long as the callback.
    const auto writes = [this] (TextBar& bar, const juce::Identifier& key)
    { return [this, &bar, key] { workingTree.setProperty (key, bar.getText(), nullptr); }; };
    initTextBar (nameBar, "Add Patch Name", 50, writes (nameBar, Identifiers::nameID));
    initTextBar (authorBar, "Add Author", 30, writes (authorBar, Identifiers::authorID));
    initTextBar (notesBar, "Add Notes", 200, writes (notesBar, Identifiers::notesID));
    initTextBar (macro1Bar, "Add Macro", 15, writes (macro1Bar, Identifiers::macroLabel1ID));
    initTextBar (macro2Bar, "Add Macro", 15, writes (macro2Bar, Identifiers::macroLabel2ID));
    initTextBar (macro3Bar, "Add Macro", 15, writes (macro3Bar, Identifiers::macroLabel3ID));
    initTextBar (macro4Bar, "Add Macro", 15, writes (macro4Bar, Identifiers::macroLabel4ID));

    for (auto* label : { &nameLabel, &authorLabel, &notesLabel, &macro1Label, &macro2Label, &macro3Label,
                         &macro4Label })
        addAndMakeVisible (label);

    initAutoFillComponent (authorAutoFill, authorBar, Identifiers::authorID);

    addAndMakeVisible (refreshButton);
    addAndMakeVisible (directoryButton);
    addAndMakeVisible (whiteBorder);

    const auto stored = guiProperties->getChildWithName (Identifiers::IVT_StateID);
    // Fills the lists from the library before anything is selected. The sort that follows matters
    // as well, because a stored row index picks the right tag only when the rows stand in their
    // final order.
    setSaveMenuVTs();
    workingTree.copyPropertiesAndChildrenFrom (stored, nullptr);
    for (auto* list : tagLists())
        list->sortData();
    setListboxState (false, Identifiers::EditCollectionListboxID, collectionList);
    setListboxState (false, Identifiers::EditCategoryListboxID, categoryList);
    setListboxState (true, Identifiers::EditTypeListboxID, typeList);
    setListboxState (true, Identifiers::EditTimbreListboxID, timbreList);

    const juce::Identifier keys[] { Identifiers::nameID,        Identifiers::authorID,      Identifiers::notesID,
                                    Identifiers::macroLabel1ID, Identifiers::macroLabel2ID, Identifiers::macroLabel3ID,
                                    Identifiers::macroLabel4ID };
    // Pairs fields and keys by position, so the key array above must follow the order of
    // textFields(). Without a stored child the texts come out empty.
    const auto fields = textFields();
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i]->setText (stored.getProperty (keys[i]).toString(), true);

    // Joined last, once lists and fields hold the restored state, so that a patch selected
    // afterwards overrides the restored input and not the reverse.
    patchManager.addListener (this);
}

SaveMenu::~SaveMenu()
{
    mdlManager->removeListener (this);

    // Hands the input to the state child that the constructor reads, so a menu opened later starts
    // where this one ended. Without that child the input is dropped.
    if (guiProperties != nullptr)
        if (auto stored = guiProperties->getChildWithName (Identifiers::IVT_StateID); stored.isValid())
            stored.copyPropertiesAndChildrenFrom (workingTree, nullptr);

    patchManager.removeListener (this);
    for (auto* list : tagLists())
        list->listVT.removeListener (this);
    for (auto* entry : tagEntries())
        entry->textBar.removeListener (this);
}

std::array<TextBar*, 7> SaveMenu::textFields()
{
    // The order is a contract: the key arrays in the constructor and in patchSelected are matched
    // to it by index. A new field must go into all of them at the same position.
    return { &nameBar, &authorBar, &notesBar, &macro1Bar, &macro2Bar, &macro3Bar, &macro4Bar };
}

std::array<SaveMenu::AddNewComp*, 4> SaveMenu::tagEntries()
{
    return { &collectionTagEntry, &categoryTagEntry, &typeTagEntry, &timbreTagEntry };
}

std::array<SaveMenu_List*, 4> SaveMenu::tagLists()
{
    return { &collectionList, &categoryList, &typeList, &timbreList };
}

void SaveMenu::initTextBar (TextBar& bar, const juce::String& placeholder, int maxLength,
                            std::function<void()> onChange)
{
    addAndMakeVisible (bar);
    bar.setName ("textbar");
    bar.setWantsKeyboardFocus (true);
    bar.setHasFocusOutline (true);
    bar.placeholderText = " " + placeholder;
    bar.maxLength = maxLength;
    bar.textChangedCallback = std::move (onChange);
}

void SaveMenu::initAddNewComp (AddNewComp& entry, SaveMenu_List& list, const juce::String& placeholder)
{
    // No change callback here: text in a tag entry reaches the working tree only after addTag has
    // made it a selected row. The button starts disabled because the entry is empty, and
    // textEditorTextChanged switches it from then on.
    initTextBar (entry.textBar, placeholder, 15, {});
    entry.textBar.addListener (this);
    entry.addButton.setEnabled (false);
    addAndMakeVisible (entry.addButton);
    entry.addButton.onClick = [this, &entry, &list] { addTag (entry, list); };
}

void SaveMenu::initAutoFillComponent (AutoFillComponent& comp, TextBar& target, const juce::Identifier& property)
{
    addAndMakeVisible (comp.triangleButton);
    comp.triangleButton.setPointsDown (true);
    comp.triangleButton.onClick = [this, &comp, &target, property] { showSuggestions (comp, target, property); };
    comp.popup.owner = this;
}

// Rebuilds the four lists from the library's current patches. Tags the user added but has not
// saved are unknown to the library, so lists that count as the user's own get those rows back
// before the painted rows are updated.
void SaveMenu::setSaveMenuVTs()
{
    const auto& library = mdlManager->library;
    collectionList.setDataList (library, Identifiers::collectionID.toString(), false);
    categoryList.setDataList (library, Identifiers::categoryID.toString(), false);
    typeList.setDataList (library, Identifiers::typesID.toString(), true);
    timbreList.setDataList (library, Identifiers::timbresID.toString(), true);

    for (auto* list : tagLists())
    {
        if (isUsersOwn (*list))
            keepUsersRows (*list);
        list->updatePaintedRows();
    }
}

// Adds a row for each selected name the rebuilt list lacks. With "Pad" and "Mine" selected and
// only "Pad" in the library, "Mine" is appended. Empty names are skipped, and the list is sorted
// once at the end, only if something was added.
void SaveMenu::keepUsersRows (SaveMenu_List& list)
{
    bool added = false;
    for (const auto& name : list.selectedNames)
    {
        if (name.isEmpty() || list.listVT.getChildWithProperty (Identifiers::ListDataID, name).isValid())
            continue;
        juce::ValueTree row (Identifiers::SaveMenuListItemID);
        row.setProperty (Identifiers::ListDataID, name, nullptr);
        list.listVT.appendChild (row, nullptr);
        added = true;
    }
    if (added)
        list.sortData();
}

// Forgets earlier edits, so that only what the user changes from here on is kept when another
// patch is selected.
void SaveMenu::beginEditing()
{
    editing = true;
    for (auto* field : textFields())
        field->editedByUser = false;
    for (auto* list : tagLists())
        list->chosenByUser = false;
}

// Uses beginEditing to clear the edit marks and then takes back the flag it sets, so the order of
// the two lines matters.
void SaveMenu::endEditing()
{
    beginEditing();
    editing = false;
}

// Replaces a list's selection with the row indices stored under stateKey. Clearing the selected
// property on the rows also tells the listener, so tags of the former selection leave the working
// tree before the stored ones come in. A property that is not an array leaves nothing selected.
void SaveMenu::setListboxState (bool severalRows, const juce::Identifier& stateKey, SaveMenu_List& list)
{
    list.deselectAllRows();
    for (auto row : list.listVT)
        row.setProperty (Identifiers::selectedID, false, nullptr);

    // Each selection below rewrites this very property (the list records its
    // state), which frees the array it held: walk a copy of the stored rows.
    juce::Array<juce::var> rows;
    if (const auto* stored = guiProperties->getProperty (stateKey).getArray())
        rows = *stored;

    for (const auto& row : rows)
    {
        // In a list for one row each call drops the previous choice, so stored rows 2 and 5 end
        // with 5 selected; a list for several rows keeps both.
        list.setToValue ((int) row, ! severalRows);
        list.scrollToEnsureRowIsOnscreen ((int) row);
    }
}

//==============================================================================
void SaveMenu::resized()
{
    // All sizes are shares of the width or height. Four columns of 0.185 and the right column of
    // 0.26 make up the full width. At 1000 x 600 that gives T = 185, M = 260 and R = 60, with p =
    // 3, q = 12, k = 3 and v = 18.
    const int W = getWidth(), H = getHeight();
    const int T = nearest (0.185f, W), M = nearest (0.26f, W), R = nearest (0.1f, H);
    const int p = nearest (0.05f, R), q = nearest (0.02f, H), B = nearest (0.04f, W);
    const int k = nearest (0.004278075f, H), v = nearest (0.03f, H);
    const int h = juce::roundToInt ((float) T / 12.0f), s = juce::roundToInt ((float) T / 3.0f);

    // Header and bottom row take their share first and the list gets the rest, 480 of 600. The
    // limits keep each height from going below zero in a very small window.
    const int headerH = juce::jmin (H, R);
    const int bottomH = juce::jmin (H - headerH, R);
    const int listH = H - headerH - bottomH;

    const std::tuple<ListHeader*, SaveMenu_List*, AddNewComp*> columns[] {
        { &collectionHeader, &collectionList, &collectionTagEntry },
        { &categoryHeader, &categoryList, &categoryTagEntry },
        { &typeHeader, &typeList, &typeTagEntry },
        { &timbreHeader, &timbreList, &timbreTagEntry }
    };

    int x = 0;
    for (auto [header, list, entry] : columns)
    {
        // Limits a column to the width still left, since rounding up four times could otherwise
        // run past the right edge.
        const int c = juce::jmin (W - x, T);
        header->setBounds (x, 0, c, headerH);
        list->setBounds (x, headerH, c, listH);

        // At 1000 x 600 the first entry lies at x 3, y 540, 179 wide and 54 high. Its button takes
        // the right fifth, cut to 35, at x 147 and y 552, 30 high.
        const juce::Rectangle<int> field (x + p, headerH + listH - k + p, juce::jmax (0, c - 2 * p),
                                          juce::jmax (0, bottomH - 2 * p));
        entry->textBar.setBounds (field);

        const int fieldW = juce::jmax (0, field.getWidth());
        const int part = juce::jmin (fieldW, (int) (0.2f * (float) fieldW));
        entry->addButton.setBounds (field.getX() + fieldW - part, field.getY() + q, juce::jmin (part, B),
                                    juce::jmax (0, field.getHeight() - 2 * q));
        x += c;
    }

    // Stacks the right column from the top, one R for each child and three for the notes. Each
    // height is limited to what is left, so in a short window the lower ones shrink to zero and
    // never turn negative.
    const int rw = juce::jmin (W, M), xr = W - rw;
    int y = 0;
    for (auto* child : std::initializer_list<juce::Component*> { &metadataHeader, &nameLabel, &nameBar,
                                                                 &authorLabel, &authorBar, &notesLabel })
    {
        const int height = juce::jmin (H - y, R);
        child->setBounds (xr, y, rw, height);
        y += height;
    }
    notesBar.setBounds (xr, y, rw, juce::jmin (H - y, 3 * R));

    const auto author = authorLabel.getBounds();
    const int aw = author.getWidth(), ah = author.getHeight();
    // Places the triangle in the right part of the author label. At 1000 x 600 the label starts at
    // x 740, a is 32 and b is 195, so the button starts at x 967 and is 33 wide; its height is 60
    // - 45 - 6 = 9.
    const int a = juce::jmin (aw, (int) (0.125f * (float) M));
    const int b = juce::jmin (aw - a, (int) (0.75f * (float) aw));
    const int c = juce::jmin (ah, (int) (0.75f * (float) ah));
    authorAutoFill.triangleButton.setBounds (author.getX() + a + b, author.getY() + p, juce::jmax (0, aw - a - b),
                                             juce::jmax (0, ah - c - 2 * p));

    // Must follow the column loop, which sets the bounds of the timbre list.
    whiteBorder.setBounds (timbreList.getBounds());

    // Divides the first column's header into thirds: the directory button goes into the first, the
    // refresh button into the last, and the middle stays free. At 1000 x 600 a third is 62, so the
    // buttons start at x 15 and x 139, both 32 wide and 24 high.
    const int band = juce::jmax (0, W), bandH = juce::jmin (H, R);
    const int s1 = juce::jmin (band, s);
    const int s2 = juce::jmin (band - s1, s);
    const int s3 = juce::jmin (band - s1 - s2, s);
    const int buttonH = juce::jmax (0, bandH - 2 * v);
    directoryButton.setBounds (h, v, juce::jmax (0, s1 - 2 * h), buttonH);
    refreshButton.setBounds (s1 + s2 + h, v, juce::jmax (0, s3 - 2 * h), buttonH);
}

void SaveMenu::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    g.setColour (background);
    g.fillRect (getLocalBounds().expanded (1));

    // Takes a colour channel to 80 %, cutting the fraction: 201 gives 160. Alpha is kept as it is.
    const auto darker = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.8f); };
    g.setColour (juce::Colour (darker (background.getRed()), darker (background.getGreen()),
                               darker (background.getBlue()), background.getAlpha()));

    const float w = (float) W, hh = (float) H;
    // The darker areas are the strip under the lists and the right column. At 1000 x 600 the strip
    // runs from y 534 to 600 over a width of 740, and the column fills the rest from x 740.
    g.fillRect (juce::Rectangle<float> (0.0f, (0.1f * hh) * 8.9f, (0.2f * w) * 3.7f, (0.1f * hh) * 1.1f));
    g.fillRect (juce::Rectangle<float> ((0.2f * w) * 3.7f, 0.0f, 0.26f * w, hh));
}

std::unique_ptr<juce::ComponentTraverser> SaveMenu::createKeyboardFocusTraverser()
{
    // A new traverser collects the fields again, so the Tab order reflects the bounds at the time
    // of this call.
    auto traverser = std::make_unique<KV_FocusTraverser> (this);
    traverser->setCompList();
    return traverser;
}

//==============================================================================
void SaveMenu::clearTextBoxes()
{
    for (auto* field : textFields())
        field->setText ({}, true);
}

// Marks the emptied fields as edited, so that during editing a patch selected later does not fill
// them again.
void SaveMenu::clearTextBoxesForTheUser()
{
    clearTextBoxes();
    for (auto* field : textFields())
        field->editedByUser = true;
}

void SaveMenu::clearFieldsNotOwned()
{
    for (auto* field : textFields())
        if (! isUsersOwn (*field))
            field->setText ({}, true);
}

void SaveMenu::patchSelected (juce::ValueTree& node)
{
    // While the save view is open, a field or list the user has edited keeps
    // its input, and so do the keys it writes: only the rest follows the node.
    if (resetListsOnPatchSelected)
        for (auto* list : tagLists())
            if (! isUsersOwn (*list))
                list->setToValue (0, true);

    // Comes before the test for the init patch, so selecting that patch leaves the fields blank
    // and copies none of its properties.
    clearFieldsNotOwned();

    if (node.getProperty (Identifiers::pathID).toString() == patchManager.getPathToInitPatch())
        return;

    const juce::Identifier fieldKeys[] { Identifiers::nameID,        Identifiers::authorID,
                                         Identifiers::notesID,       Identifiers::macroLabel1ID,
                                         Identifiers::macroLabel2ID, Identifiers::macroLabel3ID,
                                         Identifiers::macroLabel4ID };
    const auto fields = textFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (! isUsersOwn (*fields[i]))
            fields[i]->setText (node.getProperty (fieldKeys[i]).toString(), true);

    // Copies even a property the node lacks, which replaces the old value with an empty one, so
    // nothing of the previously selected patch stays under that key.
    const auto copy = [this, &node] (const juce::Identifier& key) { workingTree.setProperty (key, node.getProperty (key), nullptr); };

    if (! isUsersOwn (nameBar))
        copy (Identifiers::nameID);
    if (! isUsersOwn (authorBar))
        copy (Identifiers::authorID);
    if (! isUsersOwn (collectionList))
        copy (Identifiers::collectionID);
    if (! isUsersOwn (categoryList))
        copy (Identifiers::categoryID);
    // Path and favourite have no input in this form, so they follow the node even while the user
    // is editing.
    copy (Identifiers::pathID);
    copy (Identifiers::favID);

    // A negative alpha is stored as no property at all: -1 removes the key, while 0 or 3 is
    // written as it stands.
    const auto alpha = node.getProperty (Identifiers::alphaID);
    if (alpha.toString().getIntValue() < 0)
        workingTree.removeProperty (Identifiers::alphaID, nullptr);
    else
        workingTree.setProperty (Identifiers::alphaID, alpha, nullptr);

    // Walks all ten keys, not just those the node has, so a patch with two types does not inherit
    // the third from the one before.
    for (int i = 0; i < maxTags; ++i)
    {
        if (! isUsersOwn (typeList))
            copy (indexedKey (Identifiers::typesID, i));
        if (! isUsersOwn (timbreList))
            copy (indexedKey (Identifiers::timbresID, i));
    }

    const TextBar* macroBars[] { &macro1Bar, &macro2Bar, &macro3Bar, &macro4Bar };
    for (size_t i = 0; i < std::size (macroBars); ++i)
        if (! isUsersOwn (*macroBars[i]))
            copy (Identifiers::macroLabelID[i]);

    // Selects the first row whose text equals the tag. An empty tag, a list the user has changed
    // or a tag without a row leaves the selection alone. Selecting goes through the row listener,
    // which writes the list's keys in the working tree again.
    const auto selectByText = [this] (SaveMenu_List& list, const juce::String& text, bool deselectOthers)
    {
        if (text.isEmpty() || isUsersOwn (list))
            return;
        for (int i = 0; i < list.listVT.getNumChildren(); ++i)
        {
            if (list.listVT.getChild (i).getProperty (Identifiers::ListDataID).toString() == text)
            {
                list.setToValue (i, deselectOthers);
                return;
            }
        }
    };

    selectByText (collectionList, node.getProperty (Identifiers::collectionID).toString(), true);
    selectByText (categoryList, node.getProperty (Identifiers::categoryID).toString(), true);
    // Keeps the other rows selected, so the tags add up: "Bass" under key 0 and "Lead" under key 1
    // end with both rows selected.
    for (int i = 0; i < maxTags; ++i)
        selectByText (typeList, node.getProperty (indexedKey (Identifiers::typesID, i)).toString(), false);
    for (int i = 0; i < maxTags; ++i)
        selectByText (timbreList, node.getProperty (indexedKey (Identifiers::timbresID, i)).toString(), false);
}

void SaveMenu::listboxSelectionChanged (juce::ValueTree& row, const juce::Identifier& property)
{
    if (property != Identifiers::selectedID)
        return;

    // Reads the value as text first, so a bool, a number and a stored "1" all count as selected.
    const bool isSelected = row.getProperty (Identifiers::selectedID).toString().getIntValue() != 0;
    // The four lists share this listener, and the type of the row's parent tells which one
    // changed.
    const auto parent = row.getParent();
    const auto text = row.getProperty (Identifiers::ListDataID).toString();
    const bool noTag = text == Identifiers::noTagID.toString();

    // For the single-choice lists a deselection is ignored. When the choice moves from one row to
    // another, the result is the new row whichever of the two changes is reported first. The
    // no-tag row stands for "User" as collection and for an empty category.
    if (isSelected && parent.hasType (Identifiers::EditCollectionID))
        workingTree.setProperty (Identifiers::collectionID, noTag ? juce::String ("User") : text, nullptr);
    else if (isSelected && parent.hasType (Identifiers::EditCategoryID))
        workingTree.setProperty (Identifiers::categoryID, noTag ? juce::String() : text, nullptr);
    else if (parent.hasType (Identifiers::EditTypeID))
        writeTags (typeList, Identifiers::typesID, row);
    else if (parent.hasType (Identifiers::EditTimbreID))
        writeTags (timbreList, Identifiers::timbresID, row);
}

// Writes the selected rows of a list to the numbered keys, in row order and not in the order of
// the clicks. With rows Bass, Keys and Lead and the outer two selected, key 0 holds Bass, key 1
// Lead and the other eight are empty.
void SaveMenu::writeTags (SaveMenu_List& list, const juce::Identifier& baseKey, const juce::ValueTree& changedRow)
{
    for (int i = 0; i < maxTags; ++i)
        workingTree.setProperty (indexedKey (baseKey, i), juce::String(), nullptr);

    // A change on the no-tag row leaves all keys blank, whatever else is selected.
    if (changedRow.getProperty (Identifiers::ListDataID).toString() == Identifiers::noTagID.toString())
        return;

    int count = 0;
    for (const auto& row : list.listVT)
    {
        // The keys are used up after ten tags; further selected rows are not stored.
        if (count == maxTags)
            break;
        if ((bool) row.getProperty (Identifiers::selectedID))
            workingTree.setProperty (indexedKey (baseKey, count++), row.getProperty (Identifiers::ListDataID), nullptr);
    }
}

void SaveMenu::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    listboxSelectionChanged (tree, property);
}

void SaveMenu::nodeSelected (juce::ValueTree& node)
{
    // Deselecting a node also arrives here and must not load it into the form.
    if ((bool) node.getProperty (Identifiers::selectedID))
        patchSelected (node);
}

// Tags that only the removed patch carried vanish from the library, so the lists are built again.
// Input the user has edited stays.
void SaveMenu::nodeRemoved (juce::ValueTree&)
{
    setSaveMenuVTs();
    clearFieldsNotOwned();
}

// Finds the tag entry by the address of its editor; null means the editor belongs to none of them
// and the callbacks ignore it.
SaveMenu::AddNewComp* SaveMenu::entryFor (juce::TextEditor& editor)
{
    for (auto* entry : tagEntries())
        if (&entry->textBar == &editor)
            return entry;
    return nullptr;
}

void SaveMenu::textEditorTextChanged (juce::TextEditor& editor)
{
    // Blanks alone enable the button too; addTag rejects them later with a message.
    if (auto* entry = entryFor (editor))
        entry->addButton.setEnabled (! editor.isEmpty());
}

void SaveMenu::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Goes through the button, so Return and a click share one path into addTag.
    if (auto* entry = entryFor (editor))
        entry->addButton.triggerClick();
}

//==============================================================================
void SaveMenu::addTag (AddNewComp& entry, SaveMenu_List& list)
{
    // The text is trimmed only for the test below and stored as typed, so a leading blank makes a
    // different tag.
    const auto text = entry.textBar.getText();

    if (text.contains (",") || text.trim().isEmpty())
    {
        if (auto* alerts = alertManager.get())
            alerts->createAndShowAlertWithButtons (
                "WARNING", "Invalid tag name. Please do not use commas or exclusively whitespace characters", nullptr,
                { "Close" });
        return;
    }

    // The comparison is exact, including upper and lower case. A tag that exists is neither added
    // nor selected, and its text stays in the entry.
    bool exists = false;
    for (const auto& row : list.listVT)
        exists = exists || row.getProperty (Identifiers::ListDataID).toString() == text;

    if (! exists)
    {
        juce::ValueTree row (Identifiers::SaveMenuListItemID);
        row.setProperty (Identifiers::ListDataID, text, nullptr);
        list.listVT.appendChild (row, nullptr);
        list.sortData();
        // The index is looked up after the sort, which may have moved the new row away from the
        // end.
        list.setToValue (list.listVT.indexOf (row), false);
        // Marks the list as the user's, so selecting another patch during editing does not discard
        // the new tag.
        list.chosenByUser = true;
        // Asks for a change message, through which textEditorTextChanged disables the button for
        // the emptied entry.
        entry.textBar.setText ({}, true);
    }

    entry.addButton.moveKeyboardFocusToSibling (false);
}

void SaveMenu::showSuggestions (AutoFillComponent& comp, TextBar& target, const juce::Identifier& property)
{
    comp.suggestions.clear();
    comp.popup.menu.clear();

    const auto factory = patchManager.getFactoryPatchDirectory();
    for (const auto& node : mdlManager->library)
    {
        // Leaves out patches below the factory folder unless their collection is "User". A patch
        // stored elsewhere counts whatever its collection.
        if (node.getProperty (Identifiers::collectionID).toString() != "User"
            && juce::File (node.getProperty (Identifiers::pathID).toString()).isAChildOf (factory))
            continue;

        const auto value = node.getProperty (property).toString();
        if (value.isNotEmpty() && std::find (comp.suggestions.begin(), comp.suggestions.end(), value)
                                      == comp.suggestions.end())
            comp.suggestions.push_back (value);
    }

    // Item ids start at 1 because a JUCE menu answers 0 when it is dismissed; id 3 therefore means
    // suggestions[2].
    for (size_t i = 0; i < comp.suggestions.size(); ++i)
        comp.popup.menu.addItem ((int) i + 1, comp.suggestions[i], true, false);

    // An empty menu would not open and never answer.
    if (comp.suggestions.empty())
        return;

    comp.popup.showPopupMenu ([safeThis = juce::WeakReference<SaveMenu> (this), &comp, &target] (int id)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->applySuggestion (comp, target, id);
                              });
}

void SaveMenu::applySuggestion (AutoFillComponent& comp, TextBar& target, int itemId)
{
    // The id is checked against the current suggestions, so with three of them 1 to 3 pass, while
    // 0 and anything above 3 change nothing.
    if (itemId <= 0 || itemId > (int) comp.suggestions.size())
        return;
    if (const auto& text = comp.suggestions[(size_t) itemId - 1]; text.isNotEmpty())
    {
        target.setText (text, true);
        target.editedByUser = true; // picked by the user as if typed
    }
}

// Returns at once; the folder arrives later in the callback, by which time the menu may have been
// closed, hence the weak reference.
void SaveMenu::chooseDirectory()
{
    auto& services = mdlManager->getFileActions();
    services.chooseFolderAsync (
        "Select a directory to save your patch...",
        services.getSpecialFolder (kelvane::gui::PlatformServices::Folder::userDesktop),
        [safeThis = juce::WeakReference<SaveMenu> (this)] (juce::File result)
        {
            // Cancelled, or the file-system root.
            if (safeThis == nullptr || result.getFileName().isEmpty())
                return;

            auto& menu = *safeThis;
            menu.saveDirectory = result;
            auto lastSaved = menu.patchManager.getPerUserState()->getChildWithName (Identifiers::lastDirectorySavedID);
            // The constructor reads this property for the next menu. Without the state child the
            // choice holds for this menu only, but the callback below is still told.
            if (lastSaved.isValid())
                lastSaved.setProperty ("state", result.getFullPathName(), nullptr);
            if (menu.onSaveDirectoryChanged)
                menu.onSaveDirectoryChanged (result.getFullPathName());
        });
}

} // namespace kelvane::zbr
