/*
 * Tears down the graph the controller owns, sends named notifications, stores patch variables, and
 * hands the undo manager, redraw requests and browser commands on to objects and the editor.
 * Object creation and block preparation are forwarded to the builder and the runner. Tempo,
 * all-notes-off and variable changes leave through notify, which delivers them over the bus. The
 * browser commands do nothing while no editor link is set. Retired outlets, a parked load and
 * waiting log lines are dealt with in runMessageThreadWork, so the program must keep calling it.
 */
#include "engine/SimpleObjectController.h"

#include "engine/SimpleObject.h"
#include "engine/SimpleThread.h"
#include "engine/SimpleViewHandle.h"

#include <juce_events/juce_events.h>

#include <cstdarg>
#include <functional>

const std::map<std::string, std::string>& SimpleObjectController::defaultHeaderProperties()
{
    static const std::map<std::string, std::string> defaults {
        { "window_width", "800" },      { "window_height", "600" },   { "canvas_width", "1000" },
        { "canvas_height", "1000" },    { "canvas_colour", "99ccff" }, { "canvas_image", "" },
        { "canvas_mode", "0" },         { "canvas_ui_width", "700" },  { "canvas_ui_height", "600" },
        { "major_version", "0" },       { "minor_version", "0" },      { "incremental_version", "0" },
    };

    return defaults;
}

SimpleObjectController::SimpleObjectController()
{
    headerProperties = defaultHeaderProperties();
    // The member starts with a capacity of 1; the working size is set here, before the constructor
    // returns.
    eventQueue.setCapacity (65536);
}

SimpleObjectController::~SimpleObjectController()
{
    // Done in the body, while the members still exist, because the objects' destructors reach back
    // into the controller for their retired outlets.
    clearGraph();
}

void SimpleObjectController::clearGraph()
{
    // Every subscription goes with the graph, all at once: objects dropping their own
    // one by one would each walk the lists of their names, quadratic in a big patch.
    bus.clearSubscribers();

    // Retired outlets are freed by their owners' destructors.
    for (auto* object : objects)
        delete object;

    // The runner reads this same vector by reference, so the deleted pointers must not stay in it.
    objects.clear();
    runner.forgetGraph();
}

void SimpleObjectController::takePendingLog (SimpleObject& object)
{
    // These lines were already printed when the object logged them; an echo would print them
    // twice.
    for (const auto& line : object.pendingLog)
        logLines.appendWithoutEcho (line);

    object.pendingLog.clear();
}

int SimpleObjectController::createObject (SimpleObject* parent, const std::string& objectText, bool appendAtEnd)
{
    return builder.createObject (parent, objectText, appendAtEnd);
}

void SimpleObjectController::prepare (double rate, int maxBlock)
{
    runner.prepare (rate, maxBlock);
}

void SimpleObjectController::whenLoaded (std::function<void()> work)
{
    if (work == nullptr)
        return;

    // Also true before the first load, so work handed in that early waits for it.
    if (isLoading())
        bus.queueAfterLoad (std::move (work));
    else
        work();
}

void SimpleObjectController::runMessageThreadWork()
{
    releaseRetiredOutlets();
    loadParked();
    logLines.drain();
}

void SimpleObjectController::setUndoManager (juce::UndoManager& manager)
{
    undoManager = &manager;

    // A named std::function, so that the lambda can call itself through the captured reference.
    std::function<void (const std::vector<SimpleObject*>&)> walk = [&] (const std::vector<SimpleObject*>& list)
    {
        for (auto* object : list)
        {
            if (object == nullptr)
                continue;

            if (auto* user = dynamic_cast<SimpleUndoManagerUser*> (object))
                user->setUndoManager (&manager);

            walk (object->children);
        }
    };

    walk (objects);
}

namespace
{
// Made before main: a function's own static, first reached on the audio thread,
// would register its destructor there, and the exit list may allocate for it.
const std::string allNotesOffName { "allnotesoff" };
const std::string tempoName { "tempo" };
} // namespace

void SimpleObjectController::allNotesOff()
{
    const float one = 1.0f;
    notify (allNotesOffName, &one);
}

void SimpleObjectController::setHostTempo (float tempo) noexcept
{
    // The field starts at -1, so a first tempo of 120 is sent, a repeated 120 is dropped and 121
    // is sent again.
    if (tempo == hostTempo)
        return;

    // Stored before notifying, so a subscriber calling getHostTempo already gets the new value.
    hostTempo = tempo;
    notify (tempoName, &hostTempo);
}

void SimpleObjectController::log (const char* format, ...) noexcept
{
    va_list args;
    va_start (args, format);
    logLines.writeList (format, args);
    va_end (args);
}

void SimpleObjectController::setVariableValue (const std::string& name, const std::string& value)
{
    parameters.getVariables().setAttribute (name, value);
    // The payload is text here, not a float, and the pointer is good only during the call.
    notify (name, value.c_str());

    if (editor == nullptr)
        return;

    if (isMessageThread())
    {
        editor->storeVariable (name, value);
        return;
    }

    // The settings file is written on the message thread only; the controller may be
    // gone by the time the message thread gets to it.
    std::weak_ptr<int> alive = lifeToken;
    juce::MessageManager::callAsync ([this, alive, name, value]
    {
        // The token is tested first, since reading editor needs a living controller. The editor
        // may have closed since the call was queued.
        if (! alive.expired() && editor != nullptr)
            editor->storeVariable (name, value);
    });
}

std::optional<std::string> SimpleObjectController::findVariable (const std::string& name) const
{
    return parameters.getVariables().find (name);
}

void SimpleObjectController::redrawUIRecursive (SimpleObject* object)
{
    const auto& list = object != nullptr ? object->children : objects;

    // Null stands for the top level in this method, so passing an empty place down would restart
    // the walk at the root and never end.
    for (auto* child : list)
        if (child != nullptr)
            redrawUIRecursive (child);

    if (object != nullptr && object->view != nullptr)
        object->view->requestRefresh();
}

void SimpleObjectController::openPatchBrowser()
{
    if (editor != nullptr)
        editor->openPatchBrowser();
}

void SimpleObjectController::closePatchBrowser()
{
    if (editor != nullptr)
        editor->closePatchBrowser();
}

void SimpleObjectController::savePatchBrowser (const std::string& text)
{
    if (editor != nullptr)
        editor->savePatchBrowser (text);
}

void SimpleObjectController::notify (const std::string& name, const void* payload)
{
    // Lives to the end of the function, so the batch spans the whole delivery; off the message
    // thread it gets no host.
    const SimpleParameterBatch batch (host != nullptr && isMessageThread() ? host : nullptr, false);
    bus.notify (name, payload);
}

void SimpleObjectController::setPatchName (const std::string& name)
{
    // getPatchName runs before the write: going from A to B stores A as previous and B as current.
    patchNames.setAttributes ({ { "previous", getPatchName() }, { "current", name } });

    if (editor != nullptr)
    {
        editor->setBrowserPatchName (name);
        showPatchName (name);
    }
}

namespace
{
// The engine knows no patch of its own: the program hands its text in at start-up.
const std::vector<std::string>* installedPatch = nullptr;
} // namespace

const std::vector<std::string>& SimpleObjectController::builtInPatch()
{
    static const std::vector<std::string> none;
    return installedPatch != nullptr ? *installedPatch : none;
}

void SimpleObjectController::setBuiltInPatch (const std::vector<std::string>& lines)
{
    // Keeps only the address, shared by all controllers.
    installedPatch = &lines;
}
