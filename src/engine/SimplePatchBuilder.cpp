#include "engine/SimplePatchBuilder.h"

#include "engine/ArrayStorage.h"
#include "engine/PatchParser.h"
#include "engine/SimpleFactory.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"

#include <algorithm>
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

/** How many containers an object made in parent sits in: parent and those around it,
    counted no further than one past the bound. */
int containersAround (const SimpleObject* parent)
{
    int depth = 0;

    for (auto* p = parent; p != nullptr && depth <= SimpleObjectController::maxNestingDepth; p = p->getParent())
        ++depth;

    return depth;
}

/** True when container holds the object, at any depth. */
bool isWithin (const SimpleObject* object, const SimpleObject* container)
{
    for (auto* p = object->getParent(); p != nullptr; p = p->getParent())
        if (p == container)
            return true;

    return false;
}

/** True when a container with this identifier holds the object, at any depth. */
bool isInsideTemplate (SimpleObject* object, const std::string& identifier)
{
    // The plain attribute: reading through getAttribute would add the key to every
    // ancestor's save line.
    for (auto* p = object->getParent(); p != nullptr; p = p->getParent())
        if (p->getAttributes().getAttribute ("identifier") == identifier)
            return true;

    return false;
}
} // namespace

//==============================================================================
/** Counts the objects made from its start to its end; the outermost one starts the
    count afresh. */
class SimplePatchBuilder::ObjectBudget
{
public:
    explicit ObjectBudget (SimplePatchBuilder& b) : owner (b)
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

        owner.controller.getLog().writeStatus ("patch load: %zu more lines not built - not enough memory",
                                               owner.linesWithoutMemory - PatchLog::maxRepeats);
    }

    ObjectBudget (const ObjectBudget&) = delete;
    ObjectBudget& operator= (const ObjectBudget&) = delete;

private:
    SimplePatchBuilder& owner;
};

//==============================================================================
SimplePatchBuilder::SimplePatchBuilder (SimpleObjectController& owner)
    : controller (owner), parser (std::make_unique<PatchParser> (owner, *this))
{
}

SimplePatchBuilder::~SimplePatchBuilder() = default;


int SimplePatchBuilder::createObject (SimpleObject* parent, const std::string& objectText, bool appendAtEnd)
{
    if (objectText.empty())
    {
        if (parent != nullptr)
            parent->children.push_back (nullptr);
        else
            controller.objects.push_back (nullptr);

        return -1;
    }

    const auto name = findObjectName (objectText);

    if (name.empty())
        return -1;

    if (budgetDepth > 0)
    {
        if (budgetSpent)
            return -1;

        if (objectsMade >= SimpleObjectController::maxObjectsPerLoad)
        {
            budgetSpent = true;
            controller.getLog().writeStatus ("patch load: more than %zu objects (template copies included); load stopped there",
                                             SimpleObjectController::maxObjectsPerLoad);
            return -1;
        }

        ++objectsMade;
    }

    // Every walk through the graph goes into containers and out again: their depth
    // must stay well within any thread's stack.
    if (parent != nullptr && containersAround (parent) > SimpleObjectController::maxNestingDepth)
    {
        controller.getLog().writeStatus ("patch load: objects nested in more than %d containers; load stopped there",
                                         SimpleObjectController::maxNestingDepth);

        if (budgetDepth > 0)
            budgetSpent = true;

        return -1;
    }

    // The copies of a template repeat its lines: their items are cut once per batch.
    std::vector<std::string> ownItems;
    const std::vector<std::string>* items = &ownItems;

    if (templateBatchDepth > 0)
    {
        auto found = batchItems.find (objectText);

        if (found == batchItems.end())
            found = batchItems.emplace (objectText, split (objectText, "\",")).first;

        items = &found->second;
    }
    else
    {
        ownItems = split (objectText, "\",");
    }

    auto* object = SimpleFactory::Instance().Create (name, (int) items->size(), items->data());

    if (object == nullptr)
    {
        controller.log ("could not create object: %s", name.c_str());
        return -1;
    }

    appendObject (parent, object, appendAtEnd);
    adopt (object);

    if (name == "dac~")
        controller.setSink (object);

    if (! parsing.load())
        object->init();

    return object->getIndex();
}

void SimplePatchBuilder::adopt (SimpleObject* object)
{
    object->setController (&controller);
    object->setEventQueue (&controller.getEventQueue());

    for (const auto& flag : object->getNotificationFlags())
        controller.bus.subscribe (flag, object);

    controller.takePendingLog (*object);
}

void SimplePatchBuilder::appendObject (SimpleObject* parent, SimpleObject* object, bool appendAtEnd)
{
    const bool reuse = ! parsing.load() && ! appendAtEnd;
    auto& list = parent != nullptr ? parent->children : controller.objects;

    if (reuse)
    {
        const auto empty = std::find (list.begin(), list.end(), nullptr);

        if (empty != list.end())
        {
            *empty = object;
            object->setParent (parent);

            if (object->getIndex() == -1)
                object->setIndex ((int32_t) (empty - list.begin()));

            return;
        }
    }

    if (parent != nullptr)
    {
        parent->addChild (object);
        return;
    }

    controller.objects.push_back (object);

    if (object->getIndex() == -1)
        object->setIndex ((int32_t) controller.objects.size() - 1);
}

void SimplePatchBuilder::connectPorts (SimpleOutlet* outlet, SimpleObject* destination, int i)
{
    // An outlet whose owner has rendered is re-linked only when the block length
    // changes; a connection made later must still see its block.
    if (outlet->type == CONTYPE_SIGNAL && outlet->buffer == nullptr && ! outlet->externalBuffer)
        outlet->buffer = outlet->ownBuffer;

    auto* inlet = destination->getInlets()[(size_t) i];
    inlet->source = outlet->owner;
    inlet->sourceOutlet = outlet;
    inlet->connectedType = outlet->type;
    inlet->buffer = outlet->buffer;
    outlet->targetObject = destination;
    outlet->targetInlet = inlet;
    outlet->targetInletIndex = inlet->index;
    SimpleObject::graphChanged();
}

bool SimplePatchBuilder::connectObject (SimpleObject* parent, int s, int o, int d, int i)
{
    const auto& list = parent != nullptr ? parent->getChildren() : controller.objects;
    const int length = (int) list.size();

    if (s < 0 || s >= length)
    {
        controller.log ("connectObject: invalid object1ID: %d", s);
        return false;
    }

    if (d < 0 || d >= length)
    {
        controller.log ("connectObject: invalid object2ID: %d", d);
        return false;
    }

    auto* source = list[(size_t) s];
    auto* destination = list[(size_t) d];

    if (source == nullptr)
    {
        controller.log ("connectObject: object1 does not exist id: %d", s);
        return false;
    }

    if (destination == nullptr)
    {
        controller.log ("connectObject: object2 does not exist id: %d", d);
        return false;
    }

    if (o < 0 || o >= source->getNumOutlets())
    {
        controller.log ("connectObject: object1(%s:%d) does not have this many outlets: %d", source->getTypeName().c_str(), s, o);
        return false;
    }

    if (i < 0 || i >= destination->getNumInlets())
    {
        controller.log ("connectObject: object2(%s:%d) does not have enough inlets or privded wrong inletid:%d",
             destination->getTypeName().c_str(), d, i);
        return false;
    }

    auto* outlet = source->getOutlets()[(size_t) o];
    auto* inlet = destination->getInlets()[(size_t) i];

    if (outlet->targetInlet != nullptr || outlet->targetObject != nullptr || inlet->source != nullptr)
    {
        controller.log ("connectObject: could not connect %s(%d):%d to %s(%d):%d",
             source->getAttribute ("name").c_str(), s, o, destination->getAttribute ("name").c_str(), d, i);
        return false;
    }

    connectPorts (outlet, destination, i);
    return true;
}

void SimplePatchBuilder::parseCommand (SimpleObject* parent, const std::string& line, bool appendAtEnd)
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

void SimplePatchBuilder::reportLineWithoutMemory (const std::string& line, int64_t floats) noexcept
{
    memoryRanOut = true;

    // Once memory has run out, every later line of the load fails too: the first few
    // are named, the rest are counted and reported when the load ends.
    if (budgetDepth > 0 && ++linesWithoutMemory > PatchLog::maxRepeats)
        return;

    if (floats < 0)
        controller.log ("malformed blueprint command \"%s\" - not enough memory", line.c_str());
    else
        controller.log ("malformed blueprint command \"%s\" - not enough memory for %lld floats", line.c_str(), (long long) floats);
}

void SimplePatchBuilder::endTemplateBatch() noexcept
{
    if (--templateBatchDepth == 0)
    {
        batchSource = nullptr;
        batchLines.reset();
        batchItems.clear();
    }
}

std::shared_ptr<const std::vector<std::string>> SimplePatchBuilder::templateLinesOf (SimpleObject* source)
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

void SimplePatchBuilder::fillTemplates()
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

            if (inner == nullptr || ! inner->getChildren().empty() || ! isWithin (inner, source))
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
                controller.log ("container \"%s\": a copy inside its own template (directly or through other templates) "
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

        if (copy == nullptr || ! copy->getChildren().empty())
            continue;

        if (auto* source = sourceOf (copy))
            fillCopy (c, source);
    }

    --templateFillDepth;
}

void SimplePatchBuilder::loadBang (std::vector<SimpleObject*>* list)
{
    auto& items = list != nullptr ? *list : controller.objects;

    // Index loop: an object's activation may append to the list it sits in.
    for (size_t k = 0; k < items.size(); ++k)
    {
        auto* object = items[k];

        if (object == nullptr)
            continue;

        const float loadbang = object->getFloatAttribute ("loadbang");
        object->setSampleRate (controller.getSampleRate());
        object->init();

        if (loadbang != 0.0f && object->getNumInlets() > 0)
            object->bang (0);

        if (! object->children.empty())
            loadBang (&object->children);
    }
}

void SimplePatchBuilder::loadBlueprint (const std::string& text)
{
    const auto lines = text.empty() ? SimpleObjectController::builtInPatch() : linesOf (text);

    if (! controller.changeGraph ([this, &lines] { buildGuarded (lines); }))
        park (lines, text);
}

void SimplePatchBuilder::loadPatchLines (const std::vector<std::string>& lines)
{
    if (controller.changeGraph ([this, &lines] { buildGuarded (lines); }))
        return;

    std::string text;

    for (const auto& line : lines)
        text += line + "\n";

    park (lines, text);
}

void SimplePatchBuilder::park (const std::vector<std::string>& lines, const std::string& text)
{
    parkedLines = lines;
    parkedText = text;
    reloadPending = true;
}

void SimplePatchBuilder::loadParked()
{
    if (! reloadPending)
        return;

    // Still parked when a block is running now.
    if (controller.changeGraph ([this] { buildGuarded (parkedLines); }))
    {
        parkedLines.clear();
        parkedText.clear();
        reloadPending = false;
    }
}

void SimplePatchBuilder::buildGuarded (const std::vector<std::string>& lines)
{
    memoryRanOut = false;
    controller.logLines.beginRepeatWatch();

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
            controller.getLog().writeStatus ("patch load: not enough memory, load stopped");
        }
        catch (const std::length_error&)
        {
            parsing.store (false);
            memoryRanOut = true;
            controller.getLog().writeStatus ("patch load: not enough memory, load stopped");
        }

        loadFailed = memoryRanOut || budgetSpent;
    }

    controller.logLines.endRepeatWatch();
}

void SimplePatchBuilder::buildFrom (const std::vector<std::string>& lines)
{
    auto& parameters = controller.parameters;
    auto& bus = controller.bus;

    // The old parameters live until the new ones can take over their host links
    // and learned controllers, which follow them by name.
    auto learnedNames = controller.midiLearn.releaseParameters();
    auto previous = parameters.takePrevious();

    controller.clearGraph();
    bus.clearAfterLoad();

    // Events queued for the old graph must not reach destroyed objects.
    controller.getEventQueue().discardPending();

    openContainers.clear();
    templateSources.clear();
    templateCopies.clear();
    bus.clearNamedData();
    ownedNamedData.clear();
    parameters.clearForLoad (previous, controller.midiLearn.getSelection());

    parsing.store (true);

    // Read in place: nothing the lines make can change them while they are read.
    for (const auto& line : lines)
    {
        if (budgetSpent)
            break;

        parseCommand (openContainers.empty() ? nullptr : openContainers.back(), line, false);
    }

    {
        // The copies stay inert until the load pass, so their template cannot change meanwhile.
        const SimpleObjectController::TemplateBatch batch (controller);
        fillTemplates();
    }

    parsing.store (false);

    loadBang (nullptr);
    parameters.applyDefaults();
    parameters.takeOverHostLinks (previous);
    controller.midiLearn.assignByName (learnedNames, parameters.getDeclaredByName());

    // Runs before the audio thread may enter the new graph; a task may queue more.
    bus.runAfterLoad();
}
