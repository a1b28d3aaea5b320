#include "engine/SimpleObjectController.h"

#include "engine/SimpleFactory.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleUtility.h"
#include "views/KestroGraphics.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>

namespace
{
std::atomic<SimpleObjectController*> logOwner { nullptr };

void appendToOwnerLog (const std::string& line)
{
    if (auto* owner = logOwner.load())
        owner->appendToLog (line);
}

/** A numeric word as an int, truncated toward zero; out-of-range values saturate. */
int wordToInt (const std::string& word)
{
    const double d = std::atof (word.c_str());

    if (std::isnan (d))
        return 0;

    if (d >= (double) INT_MAX)
        return INT_MAX;

    if (d <= (double) INT_MIN)
        return INT_MIN;

    return (int) d;
}

float wordToFloat (const std::string& word)
{
    return (float) std::atof (word.c_str());
}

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

// Large enough for any table a patch needs, small enough that a typo cannot exhaust memory.
constexpr int64_t kMaxNamedDataSize = int64_t (1) << 20;
} // namespace

//==============================================================================
SimpleObjectController::SimpleObjectController()
{
    headerProperties = {
        { "window_width", "800" },      { "window_height", "600" },   { "canvas_width", "1000" },
        { "canvas_height", "1000" },    { "canvas_colour", "99ccff" }, { "canvas_image", "" },
        { "canvas_mode", "0" },         { "canvas_ui_width", "700" },  { "canvas_ui_height", "600" },
        { "major_version", "0" },       { "minor_version", "0" },      { "incremental_version", "0" },
    };

    eventQueue.setCapacity (65536);
    makeParameterSlots();

    logOwner.store (this);
    setPrintSink (&appendToOwnerLog);
}

SimpleObjectController::~SimpleObjectController()
{
    auto* self = this;
    logOwner.compare_exchange_strong (self, nullptr);
    clearGraph();
}

void SimpleObjectController::makeParameterSlots()
{
    parameterSlots.clear();

    for (int i = 0; i < numParameterSlots; ++i)
    {
        auto p = KFParameter::create (("untitled" + std::to_string (i)).c_str(), 0.0f, 0.0f, 1.0f, KFParameterType_Float);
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
    outletsToDisconnect.clear();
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

    auto items = split (objectText, "\",");
    auto* object = SimpleFactory::Instance().Create (name, (int) items.size(), items.data());

    if (object == nullptr)
    {
        print ("could not create object: %s", name.c_str());
        return -1;
    }

    appendObject (parent, object, appendAtEnd);
    object->controller = this;
    object->eventQueue = &eventQueue;

    if (name == "dac~")
        dac = object;

    for (const auto& flag : object->getNotificationFlags())
        subscribers[flag].push_back (object);

    if (! parsing.load())
        object->init();

    return object->index;
}

void SimpleObjectController::setPatchManager (kelvane::zbr::PatchManager* manager)
{
    patchManager = manager;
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
}

bool SimpleObjectController::connectObject (SimpleObject* parent, int s, int o, int d, int i)
{
    const auto& list = parent != nullptr ? parent->children : objects;
    const int length = (int) list.size();

    if (s < 0 || s >= length)
    {
        print ("connectObject: invalid object1ID: %d", s);
        return false;
    }

    if (d < 0 || d >= length)
    {
        print ("connectObject: invalid object2ID: %d", d);
        return false;
    }

    auto* source = list[(size_t) s];
    auto* destination = list[(size_t) d];

    if (source == nullptr)
    {
        print ("connectObject: object1 does not exist id: %d", s);
        return false;
    }

    if (destination == nullptr)
    {
        print ("connectObject: object2 does not exist id: %d", d);
        return false;
    }

    if (o < 0 || o >= source->numOutlets)
    {
        print ("connectObject: object1(%s:%d) does not have this many outlets: %d", source->typeName.c_str(), s, o);
        return false;
    }

    if (i < 0 || i >= destination->numInlets)
    {
        print ("connectObject: object2(%s:%d) does not have enough inlets or privded wrong inletid:%d",
               destination->typeName.c_str(), d, i);
        return false;
    }

    auto* outlet = source->outlets[(size_t) o];
    auto* inlet = destination->inlets[(size_t) i];

    if (outlet->targetInlet != nullptr || outlet->targetObject != nullptr || inlet->source != nullptr)
    {
        print ("connectObject: could not connect %s(%d):%d to %s(%d):%d",
               source->getAttribute ("name").c_str(), s, o, destination->getAttribute ("name").c_str(), d, i);
        return false;
    }

    connectPorts (outlet, destination, i);
    return true;
}

//==============================================================================
void SimpleObjectController::parseCommand (SimpleObject* parent, const std::string& line, bool appendAtEnd)
{
    KestroStringArray words;
    stringToList (&words, line);

    if (words.count == 0)
        return;

    const auto word = [&words] (int i) -> const std::string& { return words.data[i]; };
    const char command = word (0)[0];
    const auto malformed = [&line] (const char* what, int count)
    {
        print ("malformed blueprint command \"%s\" - too few arguments in %s command: %d", line.c_str(), what, count);
    };

    const auto listFor = [this] (SimpleObject* p) -> std::vector<SimpleObject*>& { return p != nullptr ? p->children : objects; };

    switch (command)
    {
        case '!':
        {
            const auto text = line.substr (line.find ('!') + 1);

            for (auto piece : split (text, "\","))
            {
                if (piece.size() <= 2)
                    continue;

                piece.erase (std::remove_if (piece.begin(), piece.end(), [] (unsigned char c) { return std::isspace (c) != 0; }),
                             piece.end());
                const auto equals = piece.find ('=');

                if (equals == std::string::npos)
                    continue;

                const auto key = piece.substr (0, equals);
                const auto value = equals + 2 <= piece.size() ? piece.substr (equals + 2) : std::string();
                headerProperties[key] = value;
            }
            break;
        }

        case '+':
        {
            const auto position = createObject (parent, line.substr (line.find ('+') + 1), appendAtEnd);

            if (position < 0)
                break;

            auto& list = listFor (parent);

            if (position >= (int) list.size() || list[(size_t) position] == nullptr)
                break;

            auto* object = list[(size_t) position];

            if (object->getAttribute ("name") != "container" || object->getAttribute ("identifier").empty())
                break;

            if (parsing.load())
            {
                templateCopies.push_back (object);
                break;
            }

            const auto identifier = object->getAttribute ("identifier");
            const bool hasSource = std::any_of (templateSources.begin(), templateSources.end(), [&] (SimpleObject* s)
                                                { return s != nullptr && s->getAttribute ("identifier") == identifier; });

            if (hasSource)
            {
                templateCopies.push_back (object);
                fillTemplates();
            }
            else
            {
                templateSources.push_back (object);
            }
            break;
        }

        case '{':
        {
            // Passed on so that a container copied into a template copy keeps its line's place.
            const auto position = createObject (parent, line.substr (line.find ('{') + 1), appendAtEnd);

            if (position < 0)
                break;

            auto& list = listFor (parent);

            if (position >= (int) list.size() || list[(size_t) position] == nullptr)
                break;

            auto* object = list[(size_t) position];
            openContainers.push_back (object);

            if (! object->getAttribute ("identifier").empty())
                templateSources.push_back (object);
            break;
        }

        case '}':
            if (! openContainers.empty())
                openContainers.pop_back();
            break;

        case '-':
        {
            const auto versionText = headerProperties.count ("kestro_version") ? headerProperties["kestro_version"] : std::string();
            int version = 0;

            if (! versionText.empty())
            {
                char* end = nullptr;
                const long v = std::strtol (versionText.c_str(), &end, 10);

                if (end == versionText.c_str() || (v != 0 && v != 1))
                {
                    print ("malformed blueprint command \"%s\" - unknown kestro_version: %s", line.c_str(), versionText.c_str());
                    break;
                }

                version = (int) v;
            }

            const int needed = version == 1 ? 7 : 6;

            if (words.count < needed)
            {
                malformed ("parameter", words.count);
                break;
            }

            const auto slot = declaredParameters.size();

            if (slot >= parameterSlots.size())
            {
                print ("malformed blueprint command \"%s\" - no parameter slot left: %d", line.c_str(), (int) slot);
                break;
            }

            auto p = parameterSlots[slot];
            p->defaultValue = wordToFloat (word (2));
            p->minimum = wordToFloat (word (3));
            p->maximum = wordToFloat (word (4));
            p->type = (KFParameterType) wordToInt (word (5));
            p->name = word (1);

            if (version == 1)
                p->setValue (wordToFloat (word (6)));

            if (words.count > needed)
            {
                p->label.clear();

                for (int i = needed; i < words.count; ++i)
                    p->label += word (i) + " ";
            }

            declaredParameters.push_back (p);
            declaredByName[p->name] = p;
            break;
        }

        case 'l':
        {
            if (words.count < 6)
            {
                malformed ("listener", words.count);
                break;
            }

            auto p = KFParameter::create (word (1).c_str(), wordToFloat (word (2)), wordToFloat (word (3)), wordToFloat (word (4)),
                                          (KFParameterType) wordToInt (word (5)));
            p->index = (int32_t) listenerParameters.size();
            listenerParameters.push_back (p);
            listenerByName[p->name] = p;
            break;
        }

        case '&':
            if (words.count < 3)
            {
                malformed ("variable", words.count);
                break;
            }

            variables.setAttribute (word (1), word (2));
            break;

        case 'x':
        {
            if (words.count < 4)
            {
                malformed ("data", words.count);
                break;
            }

            const auto& name = word (1);
            const int flag = wordToInt (word (2));
            const int64_t size = std::max (0, wordToInt (word (3)));

            if (size > kMaxNamedDataSize)
            {
                print ("malformed blueprint command \"%s\" - data size too large: %lld", line.c_str(), (long long) size);
                break;
            }

            auto* record = findNamedData (name);

            if (record == nullptr)
            {
                OwnedData owned;
                owned.record = std::make_unique<KestroData>();
                owned.record->name = name;
                owned.record->size = size;
                owned.record->flag = flag;

                if (flag == 0)
                {
                    owned.storage.reset (new float[(size_t) std::max<int64_t> (size, 1)]());
                    owned.record->data = owned.storage.get();
                }

                record = owned.record.get();
                namedData[name] = record;
                ownedNamedData.push_back (std::move (owned));
            }

            if (record->data != nullptr && record->size > 0 && size > 0)
            {
                const int64_t count = std::min<int64_t> ({ size, record->size, (int64_t) words.count - 4 });

                for (int64_t k = 0; k < count; ++k)
                    record->data[k] = wordToFloat (word ((int) (4 + k)));
            }
            break;
        }

        case '>':
            if (words.count < 5)
            {
                print ("malformed blueprint command \"%s\" - too few arguments in connection command: %d", line.c_str(), words.count);
                break;
            }

            connectObject (parent, wordToInt (word (1)), wordToInt (word (2)), wordToInt (word (3)), wordToInt (word (4)));
            break;

        default:
            break;
    }
}

//==============================================================================
void SimpleObjectController::fillTemplates()
{
    // Index loops: filling a copy may add sources and copies (containers inside a template).
    for (size_t s = 0; s < templateSources.size(); ++s)
    {
        auto* source = templateSources[s];

        if (source == nullptr)
            continue;

        const auto identifier = source->getAttribute ("identifier");

        for (size_t c = 0; c < templateCopies.size(); ++c)
        {
            auto* copy = templateCopies[c];

            if (copy == nullptr || copy == source || copy->getAttribute ("identifier") != identifier)
                continue;

            if (! copy->children.empty())
                continue;

            templateCopies[c] = nullptr;
            const auto lines = split (source->getSaveString(), "\n");

            // A container inside the template opens and closes within these lines, so its
            // contents go into the copied container, not into the copy itself.
            auto enclosing = std::move (openContainers);
            openContainers = { copy };

            if (lines.size() > 2)
                for (size_t k = 1; k + 1 < lines.size(); ++k)
                    parseCommand (openContainers.empty() ? copy : openContainers.back(), lines[k], true);

            openContainers = std::move (enclosing);

            if (! parsing.load())
                copy->setAttribute ("template", "1");
        }
    }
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
    loading.store (true);

    if (processing.load())
    {
        loading.store (false);
        parkedText = text;
        reloadPending = true;
        return;
    }

    buildFrom (builtInPatch());
}

void SimpleObjectController::loadPatchLines (const std::vector<std::string>& lines)
{
    loading.store (true);
    buildFrom (lines);
}

void SimpleObjectController::buildFrom (const std::vector<std::string>& lines)
{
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
    makeParameterSlots();

    KestroTextFile file;
    file.lines = lines;

    parsing.store (true);

    for (const auto& line : file.lines)
        parseCommand (openContainers.empty() ? nullptr : openContainers.back(), line, false);

    fillTemplates();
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

    // Runs before the audio thread may enter the new graph; a task may queue more.
    for (size_t k = 0; k < afterLoad.size(); ++k)
    {
        auto work = std::move (afterLoad[k]);
        work();
    }

    afterLoad.clear();
    loading.store (false);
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

void SimpleObjectController::runBlockHooks (int numSamples) noexcept
{
    for (size_t k = 0; k < blockHooks.size(); ++k)
        blockHooks[k]->blockStarted (numSamples);
}

void SimpleObjectController::addExtraSink (SimpleObject* object)
{
    if (object != nullptr && std::find (extraSinks.begin(), extraSinks.end(), object) == extraSinks.end())
        extraSinks.push_back (object);
}

void SimpleObjectController::removeExtraSink (SimpleObject* object)
{
    extraSinks.erase (std::remove (extraSinks.begin(), extraSinks.end(), object), extraSinks.end());
}

void SimpleObjectController::renderGraph (int numSamples) noexcept
{
    eventQueue.process();
    runBlockHooks (numSamples);
    pullSinks (dac, numSamples);

    for (auto* outlet : outletsToDisconnect)
    {
        outlet->disconnect();
        delete outlet;
    }

    outletsToDisconnect.clear();
}

void SimpleObjectController::pullSinks (SimpleObject* sink, int numSamples) noexcept
{
    if (sink != nullptr)
        sink->prerender (numSamples);

    // After the sink: sources it already rendered are not rendered again.
    for (size_t k = 0; k < extraSinks.size(); ++k)
        if (! extraSinks[k]->visiting)
            extraSinks[k]->prerender (numSamples);

    if (sink != nullptr)
        sink->resetProcessed();

    for (size_t k = 0; k < extraSinks.size(); ++k)
        extraSinks[k]->resetProcessed();
}

void SimpleObjectController::setUndoManager (juce::UndoManager& manager)
{
    undoManager = &manager;
}

//==============================================================================
void SimpleObjectController::notify (const std::string& name, const void* payload)
{
    const auto found = subscribers.find (name);

    if (found == subscribers.end())
        return;

    auto& list = found->second;

    for (size_t k = 0; k < list.size(); ++k)
        if (auto* object = list[k])
            object->notify (name, const_cast<void*> (payload));
}

void SimpleObjectController::allNotesOff()
{
    const float one = 1.0f;
    notify ("allnotesoff", &one);
}

void SimpleObjectController::setVariableValue (const std::string& name, const std::string& value)
{
    variables.setAttribute (name, value);
    notify (name, value.c_str());

    if (editor == nullptr)
        return;

    if (SimpleObject::isMessageThread())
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
    previousPatchName = patchName;
    patchName = name;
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

const std::vector<std::string>& SimpleObjectController::builtInPatch()
{
    // The instrument's patch text joins here when it is built into the program.
    static const std::vector<std::string> lines;
    return lines;
}
