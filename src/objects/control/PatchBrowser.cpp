/*
 * Loads presets by path and runs the strip that shows the current preset name. In the strip, new
 * names and bus notifications share one route: stringvalue on inlet 0 builds an action, and its
 * show writes the attribute, tells the controller and repaints. A passing message on inlet 1
 * changes the attribute alone, so the controller still holds the name that the timer later brings
 * back.
 */
#include "objects/control/PatchBrowser.h"

#include "engine/SimpleHost.h"

#include <cstring>
#include <memory>

//==============================================================================
PatchHandler::PatchHandler (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("patchhandler");
    setDescription ("load aupreset patches");
    setCategories ("Utility, File");
    setNotificationFlagText ("currentpatch");
    addInlet ("patch full-path input", CONTYPE_FLOAT);
    addOutlet ("success output", CONTYPE_FLOAT);
    addOutlet ("current patch string", CONTYPE_FLOAT);
}

void PatchHandler::stringvalue (int, const char* text)
{
    path = text != nullptr ? text : "";

    // A path shorter than two characters is stored but neither loaded nor reported.
    if (path.size() < 2)
        return;

    if (auto* host = getController() != nullptr ? getController()->getHost() : nullptr)
        host->loadPatchFile (path);

    // Sent without asking how the load went, and also when there is no host; the path follows on
    // outlet 1.
    sendFloat (0, 0.0f);
    sendString (1, path);
}

//==============================================================================
PatchBrowser::PatchBrowser (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("patchbrowser");
    setDescription ("load and save aupreset patches in a ui");
    setCategories ("UI, File");
    setNotificationFlagText ("currentpatch,patchsaved");
    addInlet ("patch name", CONTYPE_FLOAT);
    addInlet ("save", CONTYPE_FLOAT);
    addInlet ("close", CONTYPE_FLOAT);
    initAttribute ("text", "browse...");
    initAttribute ("size_height", "30");
    initAttribute ("size_width", "250");
}

PatchBrowser::~PatchBrowser()
{
    stopTimer();
}

void PatchBrowser::bang (int inlet)
{
    if (getController() == nullptr)
        return;

    // Numbers come here too, since floatvalue forwards its inlet and drops the value.
    if (inlet == 0)
        getController()->openPatchBrowser();
    else if (inlet == 1)
        getController()->savePatchBrowser (getAttribute ("text"));
    else if (inlet == 2)
        getController()->closePatchBrowser();
}

void PatchBrowser::stringvalue (int inlet, const char* text)
{
    if (text == nullptr)
        return;

    // Tested before the inlet, so a text starting with "@" is an attribute message on all three.
    if (text[0] == '@')
    {
        attributeChange (text);
        return;
    }

    if (inlet == 1)
    {
        setAttribute ("text", text);
        repaintView();
        startTimer (passingMessageMs); // restarts the count when already running
        return;
    }

    if (inlet != 0)
        return;

    // Taken from the controller rather than from "text", which may be showing a passing message
    // such as "Patch Saved"; undo must return to the real name.
    const std::string oldName = getController() != nullptr ? getController()->getPatchName() : std::string();
    auto action = std::make_unique<SetPatchNameAction> (this, text, oldName);

    // Before the controller hands over its undo manager the change still shows,
    // it just cannot be undone.
    if (undoManager != nullptr)
        undoManager->perform (action.release());
    else
        action->perform();
}

void PatchBrowser::notify (const std::string& name, void* payload)
{
    // Every other notification is read as a preset name, so its payload must be null or a
    // zero-terminated string.
    if (name == "patchsaved")
    {
        stringvalue (1, "Patch Saved");
        return;
    }

    const std::string copy = payload != nullptr ? static_cast<const char*> (payload) : "";
    stringvalue (0, copy.c_str());
}

void PatchBrowser::timerCallback()
{
    const std::string current = getController() != nullptr ? getController()->getPatchName() : std::string();
    stringvalue (0, current.c_str());
    // A juce::Timer repeats until stopped; left running, it would set the name again every four
    // seconds.
    stopTimer();
}

void PatchBrowser::repaintView()
{
    if (getView() != nullptr)
        getView()->requestRefresh();
}

//==============================================================================
PatchBrowser::SetPatchNameAction::SetPatchNameAction (PatchBrowser* o, std::string newText, std::string oldText)
    : owner (o), newName (std::move (newText)), oldName (std::move (oldText))
{
}

// The undo manager keeps an action only when perform returns true.
bool PatchBrowser::SetPatchNameAction::perform()
{
    show (newName);
    return true;
}

bool PatchBrowser::SetPatchNameAction::undo()
{
    show (oldName);
    return true;
}

void PatchBrowser::SetPatchNameAction::show (const std::string& name)
{
    owner->setAttribute ("text", name);

    if (owner->getController() != nullptr)
        owner->getController()->setPatchName (name);

    owner->repaintView();
}
