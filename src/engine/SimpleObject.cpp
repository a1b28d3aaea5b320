#include "engine/SimpleObject.h"

#include "engine/KFParameter.h"
#include "engine/MessageDelivery.h"
#include "engine/NumericHelpers.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

namespace
{
constexpr int kEmptyBufferSize = 65536;

// Static storage, zeroed when the library loads: a plug-in's library is loaded and
// unloaded again with its instances, and a block from the heap would be lost each time.
float objectZeroBlock[kEmptyBufferSize] {};

// Nested deliveries on this thread. A runaway adds runawayMark, far above the limit,
// so everything is dropped until the outermost delivery returns and takes it off.
thread_local int deliveryDepth = 0;
constexpr int runawayMark = 1 << 20;
static_assert (runawayMark > 2 * MessageDepthGuard::maxDepth, "the mark must stay clear of any depth");

/** A delivery past the limit: the first one of a runaway logs and starts the unwinding. */
void dropNested (const SimpleObject& target) noexcept
{
    if (deliveryDepth >= runawayMark)
        return;

    deliveryDepth += runawayMark;

    // The controller's log takes lines from any thread without allocating.
    target.print ("messages nested more than %d deep (a loop in the patch?): dropped the message to \"%s\" (object %d)",
                  MessageDepthGuard::maxDepth, target.getTypeName().c_str(), (int) target.getIndex());
}

/** One delivery entered (the depth counted up before it is made): counts it off
    however the delivery ends. The hops below use it instead of MessageDepthGuard,
    so that the common case is one test of the depth and nothing else. */
struct NestedDelivery
{
    NestedDelivery() = default;
    NestedDelivery (const NestedDelivery&) = delete;
    NestedDelivery& operator= (const NestedDelivery&) = delete;

    ~NestedDelivery()
    {
        // The outermost delivery of a runaway has returned: deliveries are taken again.
        if (--deliveryDepth == runawayMark)
            deliveryDepth = 0;
    }
};

/** One message hop to the outlet's target under the nesting limit: deliver (target,
    inlet index), or drop it when the outlet has no target or the limit is reached.
    Every hop of a patch passes here, so the outlet and its target are read once and
    the depth test is inline (as MessageDepthGuard does it). Forced inline: a build
    with checks compiled in would otherwise make each hop two calls deep. */
template <typename Deliver>
inline __attribute__ ((always_inline)) void hop (const SimpleOutlet& outlet, Deliver&& deliver)
{
    // The target and the inlet are set and cleared together (SimplePatchBuilder).
    auto* target = outlet.targetObject;

    if (target == nullptr)
        return;

    if (deliveryDepth >= MessageDepthGuard::maxDepth)
    {
        dropNested (*target);
        return;
    }

    ++deliveryDepth;
    const NestedDelivery nested;
    deliver (*target, outlet.targetInletIndex);
}
} // namespace

//==============================================================================
SimpleObject::SignalPorts SimpleObject::portsOf (SimpleObject& object) noexcept
{
    const auto& ins = object.inlets;
    const auto& outs = object.outlets;
    return { &object, ! ins.empty() ? ins[0]->buffer : nullptr, ins.size() > 1 ? ins[1]->buffer : nullptr,
             ! outs.empty() ? outs[0]->buffer : nullptr };
}

void SimpleObject::renderEach (const SignalPorts* entries, int count, int n) noexcept
{
    for (int k = 0; k < count; ++k)
        entries[k].object->render (n);
}

//==============================================================================
MessageDepthGuard::MessageDepthGuard (const SimpleObject& target) noexcept
{
    // While a runaway unwinds the depth sits above the limit too (see runawayMark).
    if (deliveryDepth < maxDepth)
    {
        ++deliveryDepth;
        entered = true;
        return;
    }

    dropNested (target);
}

MessageDepthGuard::~MessageDepthGuard()
{
    if (entered && --deliveryDepth == runawayMark)
        deliveryDepth = 0;
}

//==============================================================================
float* SimpleObject::kEmptyBuffer = SimpleObject::emptyBuffer();

float* SimpleObject::emptyBuffer()
{
    return objectZeroBlock;
}

std::atomic<uint32_t> SimpleObject::graphVersionCount { 0 };
std::atomic<SimpleObject::ViewMaker> SimpleObject::viewMaker { nullptr };
//==============================================================================
SimpleObject::SimpleObject (const std::string& name, int inletCount, int outletCount, int argc, const std::string* argv)
    : typeName (name)
{
    emptyBuffer();
    inlets.reserve ((size_t) std::max (0, inletCount));
    outlets.reserve ((size_t) std::max (0, outletCount));

    for (int i = 0; i < inletCount; ++i)
        inlets.push_back (new SimpleInlet());

    for (int i = 0; i < outletCount; ++i)
        outlets.push_back (new SimpleOutlet());

    numInlets = (int32_t) inlets.size();
    numOutlets = (int32_t) outlets.size();
    applyCreationItems (argc, argv);
}

SimpleObject::SimpleObject (int argc, const std::string* argv)
{
    emptyBuffer();
    applyCreationItems (argc, argv);
}

SimpleObject::~SimpleObject()
{
    graphChanged();

    if (parameter != nullptr)
        parameter->removeParent (this);

    if (listener != nullptr)
        listener->removeParent (this);

    if (controller != nullptr)
    {
        for (const auto& name : getNotificationFlags())
            controller->unsubscribe (name, this);

        if (controller->getSink() == this)
            controller->setSink (nullptr);

        // A retired outlet of ours must not outlive us in the controller's list.
        controller->releaseRetiredOutletsOf (this);
    }

    for (auto* inlet : inlets)
        inlet->disconnect();

    for (auto* outlet : outlets)
        outlet->disconnect();

    for (auto* outlet : outlets)
        delete outlet;

    for (auto* inlet : inlets)
        delete inlet;

    for (auto* child : children)
        delete child;

    delete view;
}

void SimpleObject::applyCreationItems (int argc, const std::string* argv)
{
    // Each item reads ` key="value` (the reader cut the line at every quote-comma pair).
    // Gathered first and published once; a later item with the same key wins, as it
    // would if each were published in turn.
    kestro::foundation::Attributes::Map items;

    for (int i = 0; i < argc && argv != nullptr; ++i)
    {
        const auto& item = argv[(size_t) i];
        const auto equals = item.find ('=');

        if (item.size() < 2 || equals == std::string::npos || equals < 1)
            continue;

        auto valueStart = equals + 1;

        if (valueStart < item.size() && item[valueStart] == '"')
            ++valueStart;

        // An empty key or value is skipped. Key and value are built once, in the map's
        // node; lines written from a map come in key order, so the end is the place.
        if (equals == 1 || valueStart >= item.size())
            continue;

        items.try_emplace (items.end(), item.substr (1, equals - 1))->second.assign (item, valueStart, std::string::npos);
    }

    if (items.empty())
        return;

    // Bound in key order, as a walk of the map would: "listener" before "parameter".
    std::optional<std::string> listenerName, parameterName;

    if (controller != nullptr)
    {
        if (const auto found = items.find ("listener"); found != items.end())
            listenerName = found->second;

        if (const auto found = items.find ("parameter"); found != items.end())
            parameterName = found->second;
    }

    attributes.setAttributes (std::move (items));
    attributesChanged.exchange (true);

    if (listenerName.has_value())
        bindParameter (*listenerName, true);

    if (parameterName.has_value())
        bindParameter (*parameterName, false);
}

//==============================================================================
void SimpleObject::bang (int) {}
void SimpleObject::activate() {}
void SimpleObject::notify (const std::string&, void*) {}

void SimpleObject::stringvalue (int inlet, const char* text)
{
    if (text == nullptr)
        return;

    const std::string s (text);

    if (s == "hide" || s == "show")
    {
        const bool hide = (s == "hide");
        setAttribute ("hide", hide ? "1" : "0");

        if (view != nullptr)
            view->setHostVisible (! hide);

        return;
    }

    if (! s.empty() && s[0] == '@')
    {
        attributeChange (text);
        return;
    }

    const float value = (float) numeric::parseDouble (text);
    floatvalue (inlet, &value);
}

void SimpleObject::reset()
{
    for (auto* child : children)
        if (child != nullptr)
            child->reset();
}

void SimpleObject::setSampleRate (float rate)
{
    sampleRate = rate == 0.0f ? 44100.0f : rate;

    for (auto* child : children)
        if (child != nullptr)
            child->setSampleRate (rate);
}

std::string SimpleObject::getSaveString()
{
    std::string line = "+";

    for (const auto& [key, value] : attributes.data())
        line += " " + key + "=\"" + value + "\",";

    return line;
}

juce::Component* SimpleObject::getUI()
{
    if (view == nullptr)
    {
        if (auto* maker = viewMaker.load())
            view = maker (*this);

        if (view == nullptr)
        {
            view = new SimpleGenericViewHandle();
            return nullptr;
        }
    }

    return view->getHost();
}

void SimpleObject::addChild (SimpleObject* child)
{
    if (child == nullptr)
        return;

    children.push_back (child);
    child->parent = this;

    if (child->index == -1)
        child->index = (int32_t) children.size() - 1;
}

void SimpleObject::removeChild (SimpleObject* child)
{
    if (child == nullptr)
        return;

    bool found = false;

    for (auto& slot : children)
    {
        if (slot == child)
        {
            slot = nullptr;
            found = true;
        }
    }

    if (found)
        delete child;
}

//==============================================================================
void SimpleObject::addInlet (std::string desc, CONTYPE type)
{
    auto* inlet = new SimpleInlet();
    inlet->type = type;
    inlet->index = (int32_t) inlets.size();
    inlet->description = std::move (desc);
    inlet->buffer = SimpleInlet::emptyBuffer();
    inlets.push_back (inlet);
    numInlets = (int32_t) inlets.size();
    graphChanged();
}

void SimpleObject::addOutlet (std::string desc, CONTYPE type)
{
    outlets.push_back (new SimpleOutlet (this, type, (int) outlets.size(), std::move (desc)));
    numOutlets = (int32_t) outlets.size();
}

void SimpleObject::setupInlet (CONTYPE type, int i, std::string desc)
{
    if (i < 0 || i >= numInlets)
    {
        reportPortProblem ("%s: invalid inlet index %d", i);
        return;
    }

    auto* inlet = inlets[(size_t) i];

    if (inlet->index != -1)
    {
        reportPortProblem ("%s: inlet %d already setup", i);
        return;
    }

    inlet->type = type;
    inlet->index = i;
    inlet->description = std::move (desc);
}

void SimpleObject::setupOutlet (CONTYPE type, int i, std::string desc)
{
    if (i < 0 || i >= numOutlets)
    {
        reportPortProblem ("%s: invalid outlet index %d", i);
        return;
    }

    auto* outlet = outlets[(size_t) i];

    if (outlet->index != -1)
    {
        reportPortProblem ("%s: outlet %d already setup", i);
        return;
    }

    outlet->type = type;
    outlet->makeSignalBlock();
    outlet->owner = this;
    outlet->index = i;
    if (desc.empty())
        outlet->description = type == CONTYPE_SIGNAL ? "signal" : "data";
    else
        outlet->description = std::move (desc);

    if (auto* t = outlet->targetInlet)
    {
        if (t->source != nullptr)
        {
            t->sourceOutlet = outlet;
            t->connectedType = outlet->type;
            t->buffer = outlet->buffer;
        }
        else if (t->sourceOutlet == outlet)
        {
            t->source = this;
            t->buffer = outlet->buffer;
        }
    }

    graphChanged();
}

void SimpleObject::replaceOutlet (int, SimpleOutlet* replacement)
{
    if (outlets.empty() || replacement == nullptr)
        return;

    auto* old = outlets[0];
    graphChanged();

    if (old->targetInlet == nullptr)
    {
        outlets[0] = replacement;
        delete old;
        return;
    }

    if (controller == nullptr || index < 0)
        return;

    int targetIndex = -1;
    const int targetInletIndex = old->targetInlet->index;

    if (old->targetObject != nullptr)
        targetIndex = old->targetObject->index;

    outlets[0] = replacement;

    if (old->type == CONTYPE_SIGNAL)
    {
        // Readers may still hold its block in this pass, so it lives until the block
        // has ended; its target is handed over now, or the new outlet could not take it.
        if (auto* t = old->targetInlet)
        {
            t->source = nullptr;
            t->sourceOutlet = nullptr;
        }

        old->targetInlet = nullptr;
        old->targetObject = nullptr;
        controller->retireOutlet (old);
    }
    else
    {
        old->disconnect();
        delete old;
    }

    controller->connectObject (parent, index, 0, targetIndex, targetInletIndex);
}

//==============================================================================
// numOutlets is never negative: one unsigned test bounds k.
void SimpleObject::sendBang (int k)
{
    if ((uint32_t) k < (uint32_t) numOutlets)
        hop (*outlets[(size_t) k], [] (SimpleObject& target, int inlet) { target.bang (inlet); });
}

void SimpleObject::sendFloat (int k, float value)
{
    if ((uint32_t) k < (uint32_t) numOutlets)
        hop (*outlets[(size_t) k], [&value] (SimpleObject& target, int inlet) { target.floatvalue (inlet, &value); });
}

void SimpleObject::sendString (int k, const char* text)
{
    if ((uint32_t) k < (uint32_t) numOutlets)
        hop (*outlets[(size_t) k], [text] (SimpleObject& target, int inlet) { target.stringvalue (inlet, text); });
}

void deliverFloat (const SimpleOutlet& outlet, const float* value)
{
    hop (outlet, [value] (SimpleObject& target, int inlet) { target.floatvalue (inlet, value); });
}

//==============================================================================
std::vector<std::string> SimpleObject::getNotificationFlags() const
{
    std::vector<std::string> names;
    std::string current;

    for (char c : notificationFlags)
    {
        if (c == ',')
        {
            if (! current.empty())
                names.push_back (current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }

    if (! current.empty())
        names.push_back (current);

    return names;
}

void SimpleObject::notifyParent (const std::string& name, void* payload)
{
    if (! name.empty() && controller != nullptr)
        controller->notify (name, payload);
}

void SimpleObject::setVariableValue (const std::string& name, const std::string& value)
{
    if (controller != nullptr)
        controller->setVariableValue (name, value);
}

void SimpleObject::queueEvent (RealtimeEventQueue::Event event)
{
    if (eventQueue != nullptr)
        eventQueue->push (std::move (event));
}

void SimpleObject::toggleMidiLearn (bool on)
{
    if (view != nullptr)
        view->toggleMidiLearn (on);

    for (auto* child : children)
        if (child != nullptr)
            child->toggleMidiLearn (on);
}

void SimpleObject::selectMidiLearn (KFParameter* p, bool select)
{
    if (controller == nullptr || ! controller->isMidiLearnActive() || p == nullptr)
        return;

    auto& learn = controller->getMidiLearn();

    if (select)
    {
        if (auto* previous = learn.getSelection())
            for (auto* object : previous->getParents())
                if (object != nullptr && object->view != nullptr)
                    object->view->midiLearnSelect (false);

        learn.setSelection (p);
        return;
    }

    // The table itself changes on the audio side.
    if (p->getMidiController() >= 0)
        learn.forget (*p);
}

//==============================================================================
void SimpleObject::relinkSignalOutlets (int n) noexcept
{
    blockSize = (float) n;

    for (auto* outlet : outlets)
    {
        if (outlet->type != CONTYPE_SIGNAL)
            continue;

        if (! outlet->externalBuffer)
            outlet->buffer = outlet->ownBuffer;

        if (auto* t = outlet->targetInlet)
        {
            if (t->source != nullptr)
            {
                t->sourceOutlet = outlet;
                t->connectedType = CONTYPE_SIGNAL;
                t->buffer = outlet->buffer;
            }
            else if (t->sourceOutlet == outlet)
            {
                t->source = outlet->owner;
                t->buffer = outlet->buffer;
            }
        }
    }

    graphChanged();
}

void SimpleObject::prerender (int n)
{
    visiting = true;

    if (blockSize != (float) n)
        relinkSignalOutlets (n);

    for (size_t i = 0; i < inlets.size(); ++i)
    {
        auto* inlet = inlets[i];

        if (inlet->inactive || inlet->connectedType != CONTYPE_SIGNAL)
            continue;

        if (inlet->source == nullptr || inlet->source->visiting)
            continue;

        inlet->source->prerender (n);
    }

    render (n);
    processed = true;
}

void SimpleObject::resetProcessed()
{
    processed = false;
    visiting = false;

    for (auto* inlet : inlets)
        if (inlet->sourceOutlet != nullptr && inlet->source != nullptr && inlet->source->processed)
            inlet->source->resetProcessed();
}
