/*
 * Hosts the browser over a processor's patch store and lets scripted commands work it through its
 * own buttons, lists and alerts. The methods that act for a command return an empty string on
 * success and an error text otherwise, and dump reads the resulting state back as tab-separated
 * lines. Button presses are queued as messages, so their effect comes after the method has
 * returned. In the other direction, the controller calls the editor link overrides, which mostly
 * forward to overlayLink. Those overrides use overlayLink and browser unchecked, so both must
 * exist for as long as the window is registered as the editor.
 */
#include "LibraryWindow.h"

#include "browser/library/PatchLibrary_Patch_ListRowComponent.h"
#include "engine/SimpleObject.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"

#include <functional>

namespace lumetra
{

namespace
{
using kelvane::zbr::Identifiers;

// Keeps a value within one field of one line: a line break becomes a backslash and an n, and a
// tab, which separates fields, becomes a space.
juce::String escaped (const juce::String& text)
{
    return text.replace ("\n", "\\n").replace ("\t", " ");
}

// Arrays are written as JSON on a single line, so a value of several items still takes one field
// of one line.
juce::String valueText (const juce::var& value)
{
    if (value.isBool())
        return value ? "1" : "0";
    if (value.isArray())
        return juce::JSON::toString (value, true);
    return escaped (value.toString());
}

// Joins the fields as they are; text that may hold tabs or line breaks has to go through escaped
// first.
juce::String joined (std::initializer_list<juce::String> fields)
{
    return juce::StringArray (fields.begin(), (int) fields.size()).joinIntoString ("\t");
}
} // namespace

LibraryWindow::LibraryWindow (const juce::File& factoryFolder, int width, int height)
{
    setOpaque (true);

    KestroTestAudioProcessor::Options options;
    options.makePatchManager = factoryFolder == juce::File() ? lumetra::makePatchManager()
                                                             : lumetra::makePatchManager (factoryFolder);
    // As the standalone's holder makes it.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
    // The type set above applies to the next processor constructed, so it is put back here to keep
    // a later one from being built as a standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->disableNonMainBuses();
    // Sets the rate and block size figures without preparing the processor for playback.
    processor->setRateAndBufferSizeDetails (44100, 512);
    desktop = std::make_shared<WaitingChooserServices> (kelvane::gui::PlatformServices::makeDefault());
    // Installed before the browser is built. The window keeps its own pointer too, because
    // answerChooser and dump need to reach the waiting choosers.
    processor->getPatchManager()->metadataLibrary->setFileActions (desktop);

    // Wired as the editor's overlay wires it, but shown whatever the stored
    // visibility says: showing the browser is this tool's job.
    browser = std::make_unique<Lumetra_PatchBrowser> (*processor->getPatchManager());
    overlayLink = std::make_unique<BrowserOverlayLink> (*browser, processor->getBrowserProperties());
    browser->GUI_Base::component = browser.get();
    browser->GUI_Base::lookAndFeel = &lookAndFeelInstance;
    browser->setLookAndFeel (&lookAndFeelInstance);
    browser->applyLookAndFeelRecursively (browser.get());
    // A look-and-feel that the alert manager already has is left in place.
    if (auto& alerts = browser->getAlertManager(); alerts.getLookAndFeel() == nullptr)
        alerts.setLookAndFeel (new Lumetra_AlertManager::LookAndFeel(), true);
    addAndMakeVisible (*browser);
    overlayLink->installActions();

    // Registered after browser and overlayLink are made, since the controller may call the
    // overrides from here on.
    processor->getController().setEditor (this);
    // Calls resized, which uses browser, so it cannot move above the browser's creation.
    setSize (width, height);
}

LibraryWindow::~LibraryWindow()
{
    // Detached first, so that the controller cannot call into the window while its parts are being
    // destroyed.
    processor->getController().setEditor (nullptr);
    // The frame goes before the store it uses; the processor last, which
    // writes the browser state and settings on its way out.
    overlayLink = nullptr;
    // Released by hand also because the browser uses lookAndFeelInstance, which lives until the
    // members are destroyed after this body.
    browser = nullptr;
    processor = nullptr;
}

void LibraryWindow::resized()
{
    browser->setBounds (getLocalBounds());
}

void LibraryWindow::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeelInstance.getDarkBackgroundColour());
}

// Step 0 gives a scale of 1.0 and step 3 gives 1.3. The range is not checked here; the command
// line admits 0 to 5.
void LibraryWindow::setFontStep (int step)
{
    browser->setFontSize ((float) step * 0.1f + 1.0f);
}

// Searches in two passes, so that when a text appears both in the bottom bar and elsewhere in the
// browser, the bar's button wins.
juce::String LibraryWindow::pressBarButton (const juce::String& text)
{
    for (auto* child : browser->bottomBar.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->isVisible() && button->getButtonText() == text)
        {
            // The click is delivered as a message, so an empty result means that the button was
            // found, not that its action has run.
            button->triggerClick();
            return {};
        }

    // Then any button the user can see, by its text or (icon buttons) its tooltip.
    std::function<juce::Button* (juce::Component&)> find = [&] (juce::Component& parent) -> juce::Button*
    {
        // Depth first in child order: a child is tested before its own children, and those before
        // its next sibling, so the first match in that order is clicked.
        for (auto* child : parent.getChildren())
        {
            // Skipping a hidden component skips its whole subtree, so a button flagged visible
            // inside a hidden panel is not pressed.
            if (! child->isVisible())
                continue;
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && (button->getButtonText() == text || button->getTooltip() == text))
                return button;
            if (auto* found = find (*child))
                return found;
        }
        return nullptr;
    };

    if (auto* button = find (*browser))
    {
        button->triggerClick();
        return {};
    }
    return "no visible button " + text;
}

juce::String LibraryWindow::locateRow (const juce::String& list, int row, juce::Point<int>& at) const
{
    auto& panel = browser->patchLibrary;
    juce::ListBox* box = nullptr;
    if (list == "patch")
        box = &panel.patchList;
    else if (list == "slot")
        box = &panel.programChangeList;
    else
        return "unknown list " + list;

    // The position takes scrolling into account and is worked out even for rows scrolled out of
    // view, which is why the result is checked below.
    const auto area = box->getRowPosition (row, true);
    // The row's centre decides. In a list 200 pixels high, a 20-pixel row starting at 185 has its
    // centre at 195 and passes, while one starting at 195 has it at 205 and is refused.
    if (row < 0 || row >= box->getModel()->getNumRows() || ! box->isShowing()
        || ! box->getLocalBounds().contains (area.getCentre()))
        return "row " + juce::String (row) + " of " + list + " is not on screen";

    // Written on success alone; after an error the caller's point is unchanged.
    at = box->localPointToGlobal (area.getCentre());
    return {};
}

juce::String LibraryWindow::patchRow (int row, const juce::String& action, juce::String& printed)
{
    auto& list = browser->patchLibrary.patchList;
    // An index outside the list, negative ones included, yields an invalid tree, so this one check
    // covers the range for all the actions below.
    const auto item = list.itemTree.getChild (row);
    if (! item.isValid())
        return "the patch list has no row " + juce::String (row);

    if (action == "show")
    {
        printed = joined ({ "row", juce::String (row), item[Identifiers::ListDataID].toString(), item[Identifiers::pathID].toString(),
                            (bool) item[Identifiers::favID] ? "1" : "0",
                            item.hasProperty (Identifiers::alphaID) ? item[Identifiers::alphaID].toString() : "-" });
        return {};
    }

    if (action == "heart")
    {
        // A list box keeps components just for the rows in view, so "heart" needs the row scrolled
        // into view, whereas "show" reads the tree and works for any row.
        auto* component = dynamic_cast<kelvane::zbr::PatchLibrary_Patch_ListRowComponent*> (list.getComponentForRowNumber (row));
        if (component == nullptr)
            return "row " + juce::String (row) + " of the patch list is not on screen";
        component->favouriteButton.triggerClick();
        return {};
    }

    if (action.startsWith ("menu "))
    {
        const auto entry = action.fromFirstOccurrenceOf ("menu ", false, false);
        // Selected before the entry runs, so that the entry's action finds this row as the
        // selection.
        list.selectRow (row);
        // Walks the menu's top level without opening it and calls the entry's action directly,
        // before this method returns. Entries of submenus are not searched, and an entry without
        // an action is passed over.
        for (juce::PopupMenu::MenuItemIterator it (list.popup.menu); it.next();)
            if (it.getItem().text == entry && it.getItem().action)
            {
                it.getItem().action();
                return {};
            }
        return "the patch list's menu has no entry " + entry;
    }

    return "unknown row action " + action;
}

namespace
{
/** The first object of the type in patch order, subpatches included. */
SimpleObject* findFirst (const std::vector<SimpleObject*>& objects, const std::string& type)
{
    for (auto* object : objects)
    {
        if (object == nullptr)
            continue;
        if (object->getTypeName() == type)
            return object;
        // An object's children are searched before its next sibling, so a match inside the first
        // object comes before a later one at the top level.
        if (auto* inside = findFirst (object->getChildren(), type))
            return inside;
    }
    return nullptr;
}
} // namespace

juce::String LibraryWindow::startBatch()
{
    // Looked up on each call and not kept, so it belongs to the patch that is loaded now.
    auto* batchStart = findFirst (processor->getController().getObjects(), "batchstart");
    if (batchStart == nullptr)
        return "the patch has no batchstart object";

    const float one = 1.0f;
    batchStart->floatvalue (0, &one);
    return {};
}

void LibraryWindow::storeVariable (const std::string& name, const std::string& value)
{
    auto& file = processor->getSettingsFile();
    // The value is stored as text and saved straight away, without waiting for the processor to be
    // destroyed.
    file.setValue (juce::String (name), juce::String (value));
    file.saveIfNeeded();
}

void LibraryWindow::openPatchBrowser()
{
    overlayLink->openPatchBrowser();
}

void LibraryWindow::closePatchBrowser()
{
    overlayLink->closePatchBrowser();
}

// The text argument is ignored; just the request to save is passed on.
void LibraryWindow::savePatchBrowser (const std::string&)
{
    overlayLink->savePatchBrowser();
}

void LibraryWindow::setBrowserPatchName (const std::string& name)
{
    overlayLink->setPatchName (juce::String::fromUTF8 (name.c_str()));
}

void LibraryWindow::clearBrowserForNewBatch()
{
    overlayLink->clearBrowserForNewBatch();
}

// This and selectNextPatch go straight to the patch list, not through overlayLink as the other
// browser operations do.
void LibraryWindow::selectPreviousPatch()
{
    browser->patchLibrary.patchList.selectPrev (false);
}

void LibraryWindow::selectNextPatch()
{
    browser->patchLibrary.patchList.selectNext (false);
}

juce::String LibraryWindow::pressAlertButton (const juce::String& button, const juce::String& text, bool withText)
{
    const auto& alerts = browser->getAlertManager().getAlerts();
    // The last alert is the sole candidate: if it has no buttons the call fails, even when an
    // older alert has the button asked for.
    auto* alert = alerts.isEmpty() ? nullptr : dynamic_cast<kelvane::gui::AlertWithButtons*> (alerts.getLast());
    if (alert == nullptr)
        return "no alert with buttons";

    if (withText)
    {
        auto* field = dynamic_cast<kelvane::gui::AlertWithTextbox*> (alert);
        if (field == nullptr)
            return "the alert has no text field";
        // The text goes in before the button is looked up, so it stays in the field when no button
        // matches.
        field->textEditor.setText (text, true);
    }

    for (auto* b : alert->buttons)
        if (b->getButtonText() == button)
        {
            b->triggerClick();
            return {};
        }

    return "the alert has no button " + button;
}

juce::String LibraryWindow::answerChooser (const juce::String& answer)
{
    if (answer.isEmpty())
        return "choose needs a path or cancel";

    // An empty file stands for cancelling. With /tmp as the working folder, "out/a.txt" becomes
    // /tmp/out/a.txt, and an absolute path is kept. A file that is really named "cancel" can be
    // given as "./cancel". Whether the file exists is not checked.
    const auto chosen = answer == "cancel" ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (answer);
    return desktop->answer (chosen) ? juce::String() : "no chooser waiting";
}

// Each line begins with its kind, and the kinds come in a fixed order. Nothing is changed by the
// call, so it can be repeated between commands.
juce::StringArray LibraryWindow::dump() const
{
    juce::StringArray lines;
    const auto& panel = browser->patchLibrary;
    const auto& guiProperties = browser->guiProps;

    // Reads the rows from the list's tree and not from its row components, so rows scrolled out of
    // view are included. Rows count from 0, as patchRow and locateRow expect them.
    const auto listLines = [&lines] (const char* name, const kelvane::zbr::PatchLibrary_List& list)
    {
        for (int row = 0; row < list.itemTree.getNumChildren(); ++row)
            lines.add (joined ({ "list", name, juce::String (row),
                                 escaped (list.itemTree.getChild (row)[Identifiers::ListDataID].toString()),
                                 list.isRowSelected (row) ? "*" : "-" }));
    };
    listLines ("collection", panel.collectionList);
    listLines ("category", panel.categoryList);
    listLines ("type", panel.typeList);
    listLines ("timbre", panel.timbreList);
    listLines ("patch", panel.patchList);

    // The same line format as listLines; a separate helper is needed because these lists are of
    // another type and keep their rows in listVT.
    const auto saveLines = [&lines] (const char* name, const kelvane::zbr::SaveMenu_List& list)
    {
        for (int row = 0; row < list.listVT.getNumChildren(); ++row)
            lines.add (joined ({ "list", name, juce::String (row),
                                 escaped (list.listVT.getChild (row)[Identifiers::ListDataID].toString()),
                                 list.isRowSelected (row) ? "*" : "-" }));
    };
    const auto& dialogue = browser->saveMenu;
    saveLines ("savecol", dialogue.collectionList);
    saveLines ("savecat", dialogue.categoryList);
    saveLines ("savetype", dialogue.typeList);
    saveLines ("savetimbre", dialogue.timbreList);

    const auto& slots = panel.programChangeList.slots;
    for (int row = 0; row < slots.getNumChildren(); ++row)
        lines.add (joined ({ "list", "progchange", juce::String (row),
                             escaped (slots.getChild (row)[Identifiers::assignedPatchID].toString()),
                             panel.programChangeList.isRowSelected (row) ? "*" : "-" }));

    for (int i = 0; i < guiProperties->getNumProperties(); ++i)
    {
        const auto key = guiProperties->getPropertyName (i);
        lines.add (joined ({ "gui", key.toString(), valueText (guiProperties->getProperty (key)) }));
    }

    auto& store = *processor->getPatchManager();
    for (const auto& child : *store.getPerUserState())
    {
        // The program-change child is left out here because its slots get lines of their own, in
        // the "list progchange" lines above and the "slot" lines below.
        if (child.hasType (Identifiers::programChangeID))
            continue;
        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto key = child.getPropertyName (i);
            lines.add (joined ({ "state", child.getType().toString(), key.toString(), valueText (child[key]) }));
        }
    }

    // Lists just the slots that testForRowOverwritten accepts. These lines number slots from 1, so
    // row 0 of "list progchange" appears here as slot 1.
    for (int row = 0; row < slots.getNumChildren(); ++row)
        if (panel.programChangeList.testForRowOverwritten (row))
        {
            const auto slot = slots.getChild (row);
            lines.add (joined ({ "slot", juce::String (row + 1), escaped (slot[Identifiers::assignedPatchID].toString()),
                                 escaped (slot[Identifiers::pathID].toString()) }));
        }

    for (auto* alert : browser->getAlertManager().getAlerts())
    {
        if (! alert->isVisible())
            continue;
        // Stays empty for an alert without buttons, so the line still has its four fields. Two
        // buttons appear as "OK|Cancel".
        juce::StringArray buttons;
        if (auto* withButtons = dynamic_cast<const kelvane::gui::AlertWithButtons*> (alert))
            buttons = withButtons->buttonTexts;
        lines.add (joined ({ "alert", escaped (alert->title), escaped (alert->message), buttons.joinIntoString ("|") }));
    }

    const auto& directories = browser->directoryMenu.directoryList;
    for (int row = 0; row < directories.directories.size(); ++row)
        lines.add (joined ({ "list", "directory", juce::String (row), escaped (directories.getRowText (row)),
                             directories.isRowSelected (row) ? "*" : "-" }));
    const auto& collections = browser->directoryMenu.importExportMenu.collectionList;
    for (int row = 0; row < collections.collectionTree->getNumChildren(); ++row)
        lines.add (joined ({ "list", "export", juce::String (row), escaped (collections.getRowText (row)),
                             collections.isRowSelected (row) ? "*" : "-" }));
    lines.add (joined ({ "label", "location", escaped (browser->directoryMenu.saveLocationLabel.getText()) }));

    lines.add (joined ({ "current", escaped (store.currentPatchPath) }));

    for (int i = 0; i < dialogue.workingTree.getNumProperties(); ++i)
    {
        const auto key = dialogue.workingTree.getPropertyName (i);
        lines.add (joined ({ "ivt", key.toString(), valueText (dialogue.workingTree[key]) }));
    }

    // Oldest first, so the first "chooser" line is the one that answerChooser will answer next.
    for (const auto& title : desktop->waitingTitles())
        lines.add (joined ({ "chooser", escaped (title) }));

    // The first pair is spelled out because the list's element type is deduced from it. isVisible
    // tests the component's own flag, so a panel inside a hidden parent can still be listed.
    for (const auto& [name, component] : { std::pair<const char*, const juce::Component*> { "browser", browser.get() },
                                           { "library", &panel },
                                           { "save", &dialogue },
                                           { "progchange", &panel.programChangeList },
                                           { "directory", &browser->directoryMenu } })
        if (component->isVisible())
            lines.add (joined ({ "visible", name }));

    for (auto* child : browser->bottomBar.getChildren())
        if (auto* button = dynamic_cast<const juce::Button*> (child); button != nullptr && button->isVisible())
            lines.add (joined ({ "bar", escaped (button->getButtonText()) }));

    const auto& info = browser->metadataDisplay;
    const auto infoLine = [&lines] (const juce::String& field, const juce::Label& label)
    {
        if (label.getText().isNotEmpty())
            lines.add (joined ({ "info", field, escaped (label.getText()) }));
    };
    infoLine ("name", info.nameLabel);
    infoLine ("author", info.authorLabel);
    infoLine ("notes", info.notesLabel);
    // The number is the label's index, not a running count: with tag0 empty and tag1 filled, the
    // single line printed is "tag1".
    for (size_t i = 0; i < info.tagLabels.size(); ++i)
        infoLine ("tag" + juce::String ((int) i), info.tagLabels[i]);

    // Macros are numbered from 1, and those with an empty caption are printed too, so the numbers
    // keep matching the knobs.
    int knob = 0;
    for (const auto& macro : browser->macroSection.knobs)
        lines.add (joined ({ "macro", juce::String (++knob), escaped (macro.label.getText()) }));
    return lines;
}

} // namespace lumetra
