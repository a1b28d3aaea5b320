#include "engine/SimpleObjectController.h"

#include "engine/PatchParser.h"
#include "engine/SimpleFactory.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleThread.h"
#include "engine/SimpleUtility.h"
#include "engine/SimpleViewHandle.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace
{
/** The value of the first ` name="` item, or empty. */
std::string findObjectName (const std::string& objectText)
{
    static const std::string pattern = " name=\"";
    const auto start = objectText.find (pattern);

    if (start == std::string::npos)
        return {};

    const auto valueStart = start + pattern.size();
    const auto end = objectText.find ('"', valueStart);

    if (end == std::string::npos)
        return objectText.substr (valueStart);

    return objectText.substr (valueStart, end - valueStart);
}

/** Patch text cut into lines at line feeds, carriage returns dropped. */
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;

    for (auto line : split (text, "\n"))
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        lines.push_back (std::move (line));
    }

    return lines;
}

/** True when container holds the object, at any depth. */
bool isWithin (const SimpleObject* object, const SimpleObject* container)
{
    for (auto* p = object->parent; p != nullptr; p = p->parent)
        if (p == container)
            return true;

    return false;
}

/** True when a container with this identifier holds the object, at any depth. */
bool isInsideTemplate (SimpleObject* object, const std::string& identifier)
{
    // The plain attribute: reading through getAttribute would add the key to every
    // ancestor's save line.
    for (auto* p = object->parent; p != nullptr; p = p->parent)
        if (p->attributes.getAttribute ("identifier") == identifier)
            return true;

    return false;
}
} // namespace

//==============================================================================
/** Counts the objects made from its start to its end; the outermost one starts the
    count afresh. */
class SimpleObjectController::ObjectBudget
{
public:
    explicit ObjectBudget (SimpleObjectController& c) : owner (c)
    {
        if (owner.budgetDepth++ == 0)
        {
            owner.objectsMade = 0;
            owner.budgetSpent = false;
            owner.linesWithoutMemory = 0;
        }
    }

    ~ObjectBudget()
    {
        if (--owner.budgetDepth > 0 || owner.linesWithoutMemory <= PatchLog::maxRepeats)
            return;

        owner.log ("patch load: %zu more lines not built - not enough memory",
                   owner.linesWithoutMemory - PatchLog::maxRepeats);
    }

    ObjectBudget (const ObjectBudget&) = delete;
    ObjectBudget& operator= (const ObjectBudget&) = delete;

private:
    SimpleObjectController& owner;
};

//==============================================================================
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

    eventQueue.setCapacity (65536);
    makeParameterSlots();
    parser = std::make_unique<PatchParser> (*this);
}

SimpleObjectController::~SimpleObjectController()
{
    clearGraph();
}

void SimpleObjectController::makeParameterSlots (std::vector<std::shared_ptr<KFParameter>>* previous)
{
    static const auto names = []
    {
        std::vector<std::string> made;

        for (int i = 0; i < numParameterSlots; ++i)
            made.push_back ("untitled" + std::to_string (i));

        return made;
    }();

    parameterSlots.clear();
    parameterSlots.reserve ((size_t) numParameterSlots);

    for (int i = 0; i < numParameterSlots; ++i)
    {
        const auto& name = names[(size_t) i];

        // A slot of the last load that nothing else holds and nothing was bound to (never
        // declared: no object, map, host link or learned controller has it) is as good as
        // a new one once reset. Making all 500 afresh costs more than loading most patches.
        if (previous != nullptr && (size_t) i < previous->size())
        {
            auto& old = (*previous)[(size_t) i];

            if (old != nullptr && old.use_count() == 1 && old->attachment == nullptr && old->parents.empty()
                && old->parentInlets.empty() && old->midiController.load() == -1 && old.get() != midiLearn.getSelection())
            {
                if (old->name != name)
                    old->name = name;

                old->label.clear();
                old->defaultValue = 0.0f;
                old->minimum = 0.0f;
                old->maximum = 1.0f;
                old->type = KFParameterType_Float;
                old->value.store (0.0f);
                old->index = i;
                parameterSlots.push_back (std::move (old));
                continue;
            }
        }

        auto p = KFParameter::create (name.c_str(), 0.0f, 0.0f, 1.0f, KFParameterType_Float);
        p->index = i;
        parameterSlots.push_back (std::move (p));
    }
}

void SimpleObjectController::clearGraph()
{
    // Retired outlets are freed by their owners' destructors.
    for (auto* object : objects)
        delete object;

    objects.clear();
    dac = nullptr;
    audioSink = nullptr;
    retiredOutlets.clear();

    // Their objects left these lists as they went; entries a tool added go too.
    blockHooks.clear();
    extraSinks.clear();
}

//==============================================================================
int SimpleObjectController::createObject (SimpleObject* parent, const std::string& objectText, bool appendAtEnd)
{
    if (objectText.empty())
    {
        if (parent != nullptr)
            parent->children.push_back (nullptr);
        else
            objects.push_back (nullptr);

        return -1;
    }

    const auto name = findObjectName (objectText);

    if (name.empty())
        return -1;

    if (budgetDepth > 0)
    {
        if (budgetSpent)
            return -1;

        if (objectsMade >= maxObjectsPerLoad)
        {
            budgetSpent = true;
            log ("patch load: more than %zu objects (template copies included); load stopped there", maxObjectsPerLoad);
            return -1;
        }

        ++objectsMade;
    }

    auto items = split (objectText, "\",");
    auto* object = SimpleFactory::Instance().Create (name, (int) items.size(), items.data());

    if (object == nullptr)
    {
        log ("could not create object: %s", name.c_str());
        return -1;
    }

    appendObject (parent, object, appendAtEnd);
    adopt (object);

    if (name == "dac~")
        setSink (object);

    if (! parsing.load())
        object->init();

    return object->index;
}

void SimpleObjectController::adopt (SimpleObject* object)
{
    object->controller = this;
    object->eventQueue = &eventQueue;

    for (const auto& flag : object->getNotificationFlags())
        subscribers[flag].push_back (object);

    for (const auto& line : object->pendingLog)
        logLines.appendWithoutEcho (line);

    object->pendingLog.clear();
}

void SimpleObjectController::setSink (SimpleObject* sink)
{
    dac = sink;
    SimpleObject::graphChanged();
    audioSink = dynamic_cast<SimpleAudioSink*> (sink);
}

void SimpleObjectController::appendObject (SimpleObject* parent, SimpleObject* object, bool appendAtEnd)
{
    const bool reuse = ! parsing.load() && ! appendAtEnd;
    auto& list = parent != nullptr ? parent->children : objects;

    if (reuse)
    {
        const auto empty = std::find (list.begin(), list.end(), nullptr);

        if (empty != list.end())
        {
            *empty = object;
            object->parent = parent;

            if (object->index == -1)
                object->index = (int32_t) (empty - list.begin());

            return;
        }
    }

    if (parent != nullptr)
    {
        parent->addChild (object);
        return;
    }

    objects.push_back (object);

    if (object->index == -1)
        object->index = (int32_t) objects.size() - 1;
}

void SimpleObjectController::connectPorts (SimpleOutlet* outlet, SimpleObject* destination, int i)
{
    // An outlet whose owner has rendered is re-linked only when the block length
    // changes; a connection made later must still see its block.
    if (outlet->type == CONTYPE_SIGNAL && outlet->buffer == nullptr && ! outlet->externalBuffer)
        outlet->buffer = outlet->ownBuffer;

    auto* inlet = destination->inlets[(size_t) i];
    inlet->source = outlet->owner;
    inlet->sourceOutlet = outlet;
    inlet->connectedType = outlet->type;
    inlet->buffer = outlet->buffer;
    outlet->targetObject = destination;
    outlet->targetInlet = inlet;
    SimpleObject::graphChanged();
}

bool SimpleObjectController::connectObject (SimpleObject* parent, int s, int o, int d, int i)
{
    const auto& list = parent != nullptr ? parent->children : objects;
    const int length = (int) list.size();

    if (s < 0 || s >= length)
    {
        log ("connectObject: invalid object1ID: %d", s);
        return false;
    }

    if (d < 0 || d >= length)
    {
        log ("connectObject: invalid object2ID: %d", d);
        return false;
    }

    auto* source = list[(size_t) s];
    auto* destination = list[(size_t) d];

    if (source == nullptr)
    {
        log ("connectObject: object1 does not exist id: %d", s);
        return false;
    }

    if (destination == nullptr)
    {
        log ("connectObject: object2 does not exist id: %d", d);
        return false;
    }

    if (o < 0 || o >= source->numOutlets)
    {
        log ("connectObject: object1(%s:%d) does not have this many outlets: %d", source->typeName.c_str(), s, o);
        return false;
    }

    if (i < 0 || i >= destination->numInlets)
    {
        log ("connectObject: object2(%s:%d) does not have enough inlets or privded wrong inletid:%d",
             destination->typeName.c_str(), d, i);
        return false;
    }

    auto* outlet = source->outlets[(size_t) o];
    auto* inlet = destination->inlets[(size_t) i];

    if (outlet->targetInlet != nullptr || outlet->targetObject != nullptr || inlet->source != nullptr)
    {
        log ("connectObject: could not connect %s(%d):%d to %s(%d):%d",
             source->getAttribute ("name").c_str(), s, o, destination->getAttribute ("name").c_str(), d, i);
        return false;
    }

    connectPorts (outlet, destination, i);
    return true;
}

//==============================================================================
void SimpleObjectController::parseCommand (SimpleObject* parent, const std::string& line, bool appendAtEnd)
{
    // A line whose objects or data cannot be allocated is that line's error; the
    // load goes on with the next line.
    try
    {
        parser->parseLine (parent, line, appendAtEnd);
    }
    catch (const std::bad_alloc&)
    {
        reportLineWithoutMemory (line);
    }
    catch (const std::length_error&)
    {
        reportLineWithoutMemory (line);
    }
}

void SimpleObjectController::reportLineWithoutMemory (const std::string& line, int64_t floats) noexcept
{
    memoryRanOut = true;

    // Once memory has run out, every later line of the load fails too: the first few
    // are named, the rest are counted and reported when the load ends.
    if (budgetDepth > 0 && ++linesWithoutMemory > PatchLog::maxRepeats)
        return;

    if (floats < 0)
        log ("malformed blueprint command \"%s\" - not enough memory", line.c_str());
    else
        log ("malformed blueprint command \"%s\" - not enough memory for %lld floats", line.c_str(), (long long) floats);
}

//==============================================================================
SimpleObjectController::TemplateBatch::~TemplateBatch()
{
    if (--owner.templateBatchDepth == 0)
    {
        owner.batchSource = nullptr;
        owner.batchLines.reset();
    }
}

std::shared_ptr<const std::vector<std::string>> SimpleObjectController::templateLinesOf (SimpleObject* source)
{
    if (templateBatchDepth > 0 && batchSource == source && batchLines != nullptr)
        return batchLines;

    auto lines = std::make_shared<const std::vector<std::string>> (split (source->getSaveString(), "\n"));

    if (templateBatchDepth > 0)
    {
        batchSource = source;
        batchLines = lines;
    }

    return lines;
}

void SimpleObjectController::fillTemplates()
{
    // A fill may reach this again (a copy line read outside a whole-patch load);
    // a cycle is reported once per outermost call.
    if (templateFillDepth++ == 0)
        templateCycleReported = false;

    const ObjectBudget budget (*this);

    // The first source of each identifier; the list only grows meanwhile.
    std::unordered_map<std::string, SimpleObject*> firstSources;
    size_t sourcesSeen = 0;

    const auto sourceOf = [&] (SimpleObject* copy) -> SimpleObject*
    {
        for (; sourcesSeen < templateSources.size(); ++sourcesSeen)
            if (auto* source = templateSources[sourcesSeen])
                firstSources.emplace (source->getAttribute ("identifier"), source);

        const auto found = firstSources.find (copy->getAttribute ("identifier"));
        return found != firstSources.end() && found->second != copy ? found->second : nullptr;
    };

    std::function<void (size_t, SimpleObject*)> fillCopy;
    std::unordered_set<const SimpleObject*> completeSources;

    // The copies inside a template are filled before the template is read: a copy of
    // it then holds whole copies whatever order the templates came in. Once done, a
    // template holds no empty copy but those of a cycle.
    const auto fillCopiesInside = [&] (SimpleObject* source)
    {
        if (! completeSources.insert (source).second)
            return;

        for (size_t c = 0; c < templateCopies.size() && ! budgetSpent; ++c)
        {
            auto* inner = templateCopies[c];

            if (inner == nullptr || ! inner->children.empty() || ! isWithin (inner, source))
                continue;

            if (auto* innerSource = sourceOf (inner))
                fillCopy (c, innerSource);
        }
    };

    fillCopy = [&] (size_t c, SimpleObject* source)
    {
        auto* copy = templateCopies[c];
        templateCopies[c] = nullptr;
        const auto identifier = source->getAttribute ("identifier");

        // A copy inside a container of its own identifier (the source, or a copy
        // of it) would bring its own line along again, and so on without end.
        if (isInsideTemplate (copy, identifier))
        {
            if (! templateCycleReported)
                log ("container \"%s\": a copy inside its own template (directly or through other templates) "
                     "would never stop filling; left empty", identifier.c_str());

            templateCycleReported = true;
            return;
        }

        fillCopiesInside (source);

        // Held here: a fill reached from these lines may read another template.
        const auto held = templateLinesOf (source);
        const auto& lines = *held;

        // A container inside the template opens and closes within these lines, so its
        // contents go into the copied container, not into the copy itself.
        auto enclosing = std::move (openContainers);
        openContainers = { copy };

        if (lines.size() > 2)
            for (size_t k = 1; k + 1 < lines.size() && ! budgetSpent; ++k)
                parseCommand (openContainers.empty() ? copy : openContainers.back(), lines[k], true);

        openContainers = std::move (enclosing);

        if (! parsing.load())
            copy->setAttribute ("template", "1");
    };

    // Index loop: filling a copy may add sources and copies (containers inside a template).
    for (size_t c = 0; c < templateCopies.size() && ! budgetSpent; ++c)
    {
        auto* copy = templateCopies[c];

        if (copy == nullptr || ! copy->children.empty())
            continue;

        if (auto* source = sourceOf (copy))
            fillCopy (c, source);
    }

    --templateFillDepth;
}

void SimpleObjectController::loadBang (std::vector<SimpleObject*>* list)
{
    auto& items = list != nullptr ? *list : objects;

    // Index loop: an object's activation may append to the list it sits in.
    for (size_t k = 0; k < items.size(); ++k)
    {
        auto* object = items[k];

        if (object == nullptr)
            continue;

        const float loadbang = object->getFloatAttribute ("loadbang");
        object->setSampleRate (sampleRate);
        object->init();

        if (loadbang != 0.0f && object->numInlets > 0)
            object->bang (0);

        if (! object->children.empty())
            loadBang (&object->children);
    }
}

void SimpleObjectController::loadBlueprint (const std::string& text)
{
    const auto lines = text.empty() ? builtInPatch() : linesOf (text);

    if (! changeGraph ([this, &lines] { buildGuarded (lines); }))
        park (lines, text);
}

void SimpleObjectController::loadPatchLines (const std::vector<std::string>& lines)
{
    if (changeGraph ([this, &lines] { buildGuarded (lines); }))
        return;

    std::string text;

    for (const auto& line : lines)
        text += line + "\n";

    park (lines, text);
}

void SimpleObjectController::park (const std::vector<std::string>& lines, const std::string& text)
{
    parkedLines = lines;
    parkedText = text;
    reloadPending = true;
}

void SimpleObjectController::loadParked()
{
    if (! reloadPending)
        return;

    // Still parked when a block is running now.
    if (changeGraph ([this] { buildGuarded (parkedLines); }))
    {
        parkedLines.clear();
        parkedText.clear();
        reloadPending = false;
    }
}

void SimpleObjectController::buildGuarded (const std::vector<std::string>& lines)
{
    memoryRanOut = false;
    logLines.beginRepeatWatch();

    {
        const ObjectBudget budget (*this);

        // Lines catch their own failures; this is for what follows them (load bangs,
        // templates, parameter hand-over). The load stops with what was built.
        try
        {
            buildFrom (lines);
        }
        catch (const std::bad_alloc&)
        {
            parsing.store (false);
            memoryRanOut = true;
            log ("patch load: not enough memory, load stopped");
        }
        catch (const std::length_error&)
        {
            parsing.store (false);
            memoryRanOut = true;
            log ("patch load: not enough memory, load stopped");
        }

        loadFailed = memoryRanOut || budgetSpent;
    }

    logLines.endRepeatWatch();
}

void SimpleObjectController::buildFrom (const std::vector<std::string>& lines)
{
    // The old parameters live until the new ones can take over their host links
    // and learned controllers, which follow them by name.
    auto learnedNames = midiLearn.releaseParameters();
    const auto previousDeclared = std::move (declaredByName);
    auto previousSlots = std::move (parameterSlots);
    const auto previousListeners = std::move (listenerParameters);

    clearGraph();
    afterLoad.clear();

    // Events queued for the old graph must not reach destroyed objects.
    eventQueue.discardPending();

    declaredParameters.clear();
    declaredByName.clear();
    listenerParameters.clear();
    listenerByName.clear();
    subscribers.clear();
    openContainers.clear();
    templateSources.clear();
    templateCopies.clear();
    variables.clear();
    namedData.clear();
    ownedNamedData.clear();
    makeParameterSlots (&previousSlots);

    KestroTextFile file;
    file.lines = lines;

    parsing.store (true);

    for (const auto& line : file.lines)
    {
        if (budgetSpent)
            break;

        parseCommand (openContainers.empty() ? nullptr : openContainers.back(), line, false);
    }

    {
        // The copies stay inert until the load pass, so their template cannot change meanwhile.
        const TemplateBatch batch (*this);
        fillTemplates();
    }

    parsing.store (false);

    loadBang (nullptr);

    for (auto& p : declaredParameters)
    {
        p->setValue (p->defaultValue);

        for (size_t k = 0; k < p->parents.size() && k < p->parentInlets.size(); ++k)
        {
            if (auto* object = p->parents[k])
            {
                const float v = p->value;
                object->floatvalue (p->parentInlets[k], &v);
            }
        }
    }

    for (const auto& [name, previous] : previousDeclared)
    {
        const auto found = declaredByName.find (name);

        if (previous->attachment == nullptr || found == declaredByName.end() || found->second->attachment != nullptr)
            continue;

        if (previous->attachment->follow (*found->second))
            found->second->attachment = std::move (previous->attachment);
    }

    midiLearn.assignByName (learnedNames, declaredByName);

    // Runs before the audio thread may enter the new graph; a task may queue more.
    for (size_t k = 0; k < afterLoad.size(); ++k)
    {
        auto work = std::move (afterLoad[k]);
        work();
    }

    afterLoad.clear();
}

void SimpleObjectController::whenLoaded (std::function<void()> work)
{
    if (work == nullptr)
        return;

    if (loading.load())
        afterLoad.push_back (std::move (work));
    else
        work();
}

void SimpleObjectController::addBlockHook (SimpleBlockHook* hook)
{
    if (hook != nullptr && std::find (blockHooks.begin(), blockHooks.end(), hook) == blockHooks.end())
        blockHooks.push_back (hook);
}

void SimpleObjectController::removeBlockHook (SimpleBlockHook* hook)
{
    blockHooks.erase (std::remove (blockHooks.begin(), blockHooks.end(), hook), blockHooks.end());
}

void SimpleObjectController::addExtraSink (SimpleObject* object)
{
    if (object != nullptr && std::find (extraSinks.begin(), extraSinks.end(), object) == extraSinks.end())
        extraSinks.push_back (object);

    SimpleObject::graphChanged();
}

void SimpleObjectController::removeExtraSink (SimpleObject* object)
{
    extraSinks.erase (std::remove (extraSinks.begin(), extraSinks.end(), object), extraSinks.end());
    SimpleObject::graphChanged();
}

//==============================================================================
void SimpleObjectController::prepare (double rate, int maxBlock)
{
    // A cache line of floats at least; kMaxBlockSize means the pool's blocks.
    const int floats = maxBlock > 0 && maxBlock < kMaxBlockSize ? (maxBlock + 15) / 16 * 16 : kMaxBlockSize;

    if (floats != packedFloats)
    {
        packedFloats = floats;

        // The blocks move as the audio side is let in again; an empty graph packs at its load.
        if (! objects.empty())
            changeGraph ([] {});
    }

    const auto r = (float) rate;

    if (r == sampleRate)
        return;

    sampleRate = r;
    reserveRenderOrder();

    for (auto* object : objects)
        if (object != nullptr)
            object->setSampleRate (r);
}

bool SimpleObjectController::enterAudioSide() noexcept
{
    // processing before loading; a change does the opposite (see keepAudioOut).
    processing.fetch_add (1);

    if (loading.load())
    {
        processing.fetch_sub (1);
        return false;
    }

    return true;
}

void SimpleObjectController::leaveAudioSide() noexcept
{
    processing.fetch_sub (1);
}

bool SimpleObjectController::keepAudioOut() noexcept
{
    if (changeDepth > 0)
    {
        ++changeDepth;
        return true;
    }

    // When loading was already set (from construction until the first load) the
    // audio thread cannot be inside the graph.
    const bool wasOut = loading.exchange (true);

    if (! wasOut && processing.load() > 0)
    {
        loading.store (false);
        return false;
    }

    changeDepth = 1;
    return true;
}

void SimpleObjectController::letAudioIn() noexcept
{
    if (--changeDepth > 0)
        return;

    // Still outside the audio side: blocks for the outlets made, room for the render
    // order of the changed graph.
    packSignalBlocks();
    SimpleObject::graphChanged();
    reserveRenderOrder();
    loading.store (false);

    // After loading is cleared: a host change turned away was marked before its visit
    // looked at loading, so it is seen here. Index loop: a push may change the graph.
    for (size_t k = 0; k < declaredParameters.size(); ++k)
        if (auto& link = declaredParameters[k]->attachment)
            link->applyWaitingChange();
}

void SimpleObjectController::renderBlock (int numSamples, float* const* outputs, int numOutputs) noexcept
{
    eventQueue.process();
    float* left = numOutputs > 0 && outputs != nullptr ? outputs[0] : nullptr;
    float* right = numOutputs > 1 && outputs != nullptr ? outputs[1] : nullptr;

    // The graph renders at most samplesPerPass samples a pass; a longer host block takes several.
    for (int start = 0; start < numSamples; start += samplesPerPass)
    {
        const int n = std::min (samplesPerPass, numSamples - start);
        runBlockHooks (n);

        if (audioSink != nullptr)
            audioSink->setOutputs (left != nullptr ? left + start : nullptr, right != nullptr ? right + start : nullptr);

        pullSinks (dac, n);

        if (audioSink != nullptr)
            audioSink->setOutputs (nullptr, nullptr);
    }
}

void SimpleObjectController::collectSignalOutlets (const std::vector<SimpleObject*>& list,
                                                   std::vector<SimpleOutlet*>& found) const
{
    for (auto* object : list)
    {
        if (object == nullptr)
            continue;

        for (auto* outlet : object->outlets)
            if (outlet != nullptr && outlet->type == CONTYPE_SIGNAL && outlet->ownBuffer != nullptr)
                found.push_back (outlet);

        collectSignalOutlets (object->children, found);
    }
}

void SimpleObjectController::packSignalBlocks() noexcept
{
    // Pool blocks are already kMaxBlockSize floats: with nothing packed there is nothing to do.
    if (packedFloats >= kMaxBlockSize && packedMemory == nullptr)
        return;

    try
    {
        std::vector<SimpleOutlet*> found;
        collectSignalOutlets (objects, found);

        for (auto* outlet : retiredOutlets)
            if (outlet != nullptr && outlet->type == CONTYPE_SIGNAL && outlet->ownBuffer != nullptr)
                found.push_back (outlet);

        // Once each, in the order found.
        std::vector<SimpleOutlet*> outlets;
        outlets.reserve (found.size());
        std::vector<SimpleOutlet*> seen (found);
        std::sort (seen.begin(), seen.end());
        std::vector<bool> taken (seen.size(), false);

        for (auto* outlet : found)
        {
            const auto at = (size_t) (std::lower_bound (seen.begin(), seen.end(), outlet) - seen.begin());

            // Going back to the pool, outlets already there stay.
            if (! taken[at] && (packedFloats < kMaxBlockSize || outlet->packed))
            {
                taken[at] = true;
                outlets.push_back (outlet);
            }
        }

        const bool pack = packedFloats < kMaxBlockSize;
        const auto stride = (size_t) packedFloats;
        std::unique_ptr<float[]> memory;
        float* first = nullptr;

        if (pack)
        {
            // Zeroed, and one cache line spare to start on a line.
            memory.reset (new float[outlets.size() * stride + 16]());
            const auto address = reinterpret_cast<uintptr_t> (memory.get());
            first = memory.get() + ((64 - address % 64) % 64) / sizeof (float);
        }

        // The new block of every outlet, its samples kept (as many as both blocks hold).
        std::vector<std::pair<float*, float*>> moved;
        moved.reserve (outlets.size());
        std::vector<float*> poolBlocks;

        for (size_t k = 0; k < outlets.size(); ++k)
        {
            auto* outlet = outlets[k];
            float* block = pack ? first + k * stride : SimpleOutlet::takePoolBlock();
            const auto oldFloats = outlet->packed ? (size_t) samplesPerPass : (size_t) kMaxBlockSize;
            std::memcpy (block, outlet->ownBuffer, sizeof (float) * std::min (oldFloats, pack ? stride : (size_t) kMaxBlockSize));
            moved.emplace_back (outlet->ownBuffer, block);
        }

        // Nothing can fail from here on.
        for (size_t k = 0; k < outlets.size(); ++k)
        {
            auto* outlet = outlets[k];

            if (! outlet->packed)
                poolBlocks.push_back (outlet->ownBuffer);

            outlet->ownBuffer = moved[k].second;
            outlet->packed = pack;
        }

        std::sort (moved.begin(), moved.end());

        const auto moveBlock = [&moved] (float*& buffer)
        {
            const auto at = std::lower_bound (moved.begin(), moved.end(), std::make_pair (buffer, (float*) nullptr));

            if (at != moved.end() && at->first == buffer && buffer != nullptr)
                buffer = at->second;
        };

        // Every port that reads or writes an old block, a pass-through's included.
        std::vector<SimpleObject*> pending (objects.begin(), objects.end());

        while (! pending.empty())
        {
            auto* object = pending.back();
            pending.pop_back();

            if (object == nullptr)
                continue;

            for (auto* outlet : object->outlets)
                if (outlet != nullptr)
                    moveBlock (outlet->buffer);

            for (auto* inlet : object->inlets)
                if (inlet != nullptr)
                    moveBlock (inlet->buffer);

            pending.insert (pending.end(), object->children.begin(), object->children.end());
        }

        for (auto* outlet : retiredOutlets)
            if (outlet != nullptr)
                moveBlock (outlet->buffer);

        for (auto* block : poolBlocks)
            SimpleOutlet::givePoolBlock (block);

        packedMemory = std::move (memory);
        packedMemoryFloats = pack ? outlets.size() * stride : 0;
        samplesPerPass = pack ? packedFloats : kMaxBlockSize;
    }
    catch (...)
    {
        // Out of memory: the blocks stay where they were, and so does the pass length.
    }
}

size_t SimpleObjectController::getSignalMemoryFloats() const
{
    std::vector<SimpleOutlet*> found;
    collectSignalOutlets (objects, found);
    size_t pooled = 0;

    for (auto* outlet : found)
        pooled += outlet->packed ? 0 : 1;

    return packedMemoryFloats + pooled * (size_t) kMaxBlockSize;
}

void SimpleObjectController::runBlockHooks (int numSamples) noexcept
{
    for (size_t k = 0; k < blockHooks.size(); ++k)
        blockHooks[k]->blockStarted (numSamples);
}

void SimpleObjectController::runMessageThreadWork()
{
    releaseRetiredOutlets();
    loadParked();
    logLines.drain();
}

void SimpleObjectController::retireOutlet (SimpleOutlet* outlet)
{
    if (outlet != nullptr)
        retiredOutlets.push_back (outlet);
}

void SimpleObjectController::releaseRetiredOutlets()
{
    if (retiredOutlets.empty())
        return;

    // Inside the gate no block runs, and a block that ran when an outlet was retired has ended.
    changeGraph ([this]
    {
        for (auto* outlet : retiredOutlets)
        {
            outlet->disconnect();
            delete outlet;
        }

        retiredOutlets.clear();
    });
}

void SimpleObjectController::releaseRetiredOutletsOf (SimpleObject* owner)
{
    for (auto*& outlet : retiredOutlets)
    {
        if (outlet != nullptr && outlet->owner == owner)
        {
            outlet->disconnect();
            delete outlet;
            outlet = nullptr;
        }
    }

    retiredOutlets.erase (std::remove (retiredOutlets.begin(), retiredOutlets.end(), nullptr), retiredOutlets.end());
}

void SimpleObjectController::reserveRenderOrder() noexcept
{
    try
    {
        renderRoots.reserve (extraSinks.size() + 1);
        renderOrder.reserve (objects.size() + extraSinks.size());
    }
    catch (...)
    {
        // Without room the passes run live: the same output, only slower.
    }

    renderOrder.invalidate();
}

void SimpleObjectController::pullSinks (SimpleObject* sink, int numSamples) noexcept
{
    // The sink first, then the extra sinks it has not reached: the order that
    // SimpleRenderOrder keeps between passes.
    if (renderRoots.capacity() < extraSinks.size() + 1 || ! renderOrder.hasRoom())
    {
        if (sink != nullptr)
            sink->prerender (numSamples);

        for (size_t k = 0; k < extraSinks.size(); ++k)
            if (! extraSinks[k]->visiting)
                extraSinks[k]->prerender (numSamples);

        if (sink != nullptr)
            sink->resetProcessed();

        for (size_t k = 0; k < extraSinks.size(); ++k)
            extraSinks[k]->resetProcessed();

        return;
    }

    renderRoots.clear();
    renderRoots.push_back (sink);
    renderRoots.insert (renderRoots.end(), extraSinks.begin(), extraSinks.end());
    renderOrder.run (renderRoots.data(), renderRoots.size(), numSamples);
    renderOrder.clearMarks (renderRoots.data(), renderRoots.size());
}

void SimpleObjectController::setUndoManager (juce::UndoManager& manager)
{
    undoManager = &manager;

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

//==============================================================================
void SimpleObjectController::notify (const std::string& name, const void* payload)
{
    if (notificationTap != nullptr)
        notificationTap->notify (name, const_cast<void*> (payload));

    const auto found = subscribers.find (name);

    if (found == subscribers.end())
        return;

    auto& list = found->second;

    for (size_t k = 0; k < list.size(); ++k)
    {
        if (auto* object = list[k])
        {
            const MessageDepthGuard guard (*object);

            if (guard.allows())
                object->notify (name, const_cast<void*> (payload));
        }
    }
}

void SimpleObjectController::allNotesOff()
{
    static const std::string name { "allnotesoff" };
    const float one = 1.0f;
    notify (name, &one);
}

void SimpleObjectController::setHostTempo (float tempo) noexcept
{
    static const std::string name { "tempo" };

    if (tempo == hostTempo)
        return;

    hostTempo = tempo;
    notify (name, &hostTempo);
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
    variables.setAttribute (name, value);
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
        if (! alive.expired() && editor != nullptr)
            editor->storeVariable (name, value);
    });
}

std::optional<std::string> SimpleObjectController::findVariable (const std::string& name) const
{
    return variables.find (name);
}

void SimpleObjectController::redrawUIRecursive (SimpleObject* object)
{
    const auto& list = object != nullptr ? object->children : objects;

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

void SimpleObjectController::setPatchName (const std::string& name)
{
    patchNames.setAttributes ({ { "previous", getPatchName() }, { "current", name } });

    if (editor != nullptr)
    {
        editor->setBrowserPatchName (name);
        showPatchName (name);
    }
}

KestroData* SimpleObjectController::findNamedData (const std::string& name) const
{
    const auto found = namedData.find (name);
    return found != namedData.end() ? found->second : nullptr;
}

void SimpleObjectController::registerNamedData (KestroData* record)
{
    if (record != nullptr)
        namedData[record->name] = record;
}

void SimpleObjectController::unregisterNamedData (KestroData* record)
{
    if (record == nullptr)
        return;

    const auto found = namedData.find (record->name);

    if (found != namedData.end() && found->second == record)
        namedData.erase (found);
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
    installedPatch = &lines;
}
