/*
 * Wraps a sub-patch as one object whose outer ports mirror the port objects inside it, matched by
 * position. Control messages pass straight through: from an outer inlet to the inner object, and
 * from an inner "outlet" to whatever the outer port is connected to. Signals go by buffer
 * pointers, which render hands to the inner port objects before it runs the connected "outlet~"
 * objects, in a kept order where there is room. Adding or removing a child makes that order
 * invalid. Saving writes the whole content, or just the port counts for a template.
 */
#include "objects/control/SimpleContainer.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// The range is tested before the cast, since a double too large for an int has no defined result.
// "3" gives 3, while "0.5", "-2", "4096" and text that is no number give 0.
int countAttribute (SimpleObject& o, const char* key)
{
    const double v = std::atof (o.getAttribute (key).c_str());
    // negative or absurd counts make no ports
    return v > 0.0 && v < 4096.0 ? (int) v : 0;
}

// Compares the pointer without following it, and leaves the list as it is when the child isn't in
// it.
template <typename List>
void eraseEntry (List& list, SimpleObject* child)
{
    list.erase (std::remove (list.begin(), list.end(), child), list.end());
}
} // namespace

//==============================================================================
SimpleContainer::SimpleContainer (int argc, const std::string* argv) : SimpleObject ("container", 0, 0, argc, argv)
{
    setDescription (std::string ("view container object.\n")
                    + " use inlet(~) and outlet(~) to add ports. named containers (identifier attribute) can be copied by "
                      "initialising a container using \"container inserted-name\" argument. those marked with the attribute "
                      "\"template - 1\" will not save their contents. any inlet can take string commands \"show\" and "
                      "\"hide\". UI click bottom right square to collapse container into a generic object.");
    setCategories ("UI");

    initAttribute ("identifier", "");
    initAttribute ("hide", "0");
    initAttribute ("template", "0");
    initAttribute ("size_width", "50");
    initAttribute ("size_height", "50");

    // A template is saved without its contents, so its ports are made here from the saved counts.
    // Connections can then refer to them before addChild fills them in, in order, with the types
    // of the inner objects.
    if (isTemplateLine())
    {
        const int inletCount = countAttribute (*this, "inlets");
        const int outletCount = countAttribute (*this, "outlets");

        for (int i = 0; i < inletCount; ++i)
            inlets.push_back (new SimpleInlet());

        for (int i = 0; i < outletCount; ++i)
            outlets.push_back (new SimpleOutlet (this, CONTYPE_BANG, i, ""));

        numInlets = (int32_t) inlets.size();
        numOutlets = (int32_t) outlets.size();
    }

    // "container x" moves x from the first argument to the identifier, so the name is kept in one
    // place. The text is copied first, which is why clearing "arg1" before using it loses nothing.
    const auto copyOf = getAttribute ("arg1");

    if (! copyOf.empty())
    {
        setAttribute ("arg1", "");
        setAttribute ("identifier", copyOf);
    }
}

SimpleContainer::~SimpleContainer() = default;

// Only a value of exactly 1 counts here, whereas addChild treats any value but 0 as templated.
bool SimpleContainer::isTemplateLine()
{
    return getFloatAttribute ("template") == 1.0f;
}

// The check is against the inner objects, not the outer ports: in a copy with three ports and one
// filled, messages to inlets 1 and 2 are dropped.
SimpleObject* SimpleContainer::innerInlet (int inlet) const noexcept
{
    // a pre-made port of an unfilled copy has no inner object yet
    return inlet >= 0 && inlet < (int) inletObjects.size() ? inletObjects[(size_t) inlet] : nullptr;
}

void SimpleContainer::bang (int inlet)
{
    if (auto* inner = innerInlet (inlet))
        inner->bang (0);
}

void SimpleContainer::floatvalue (int inlet, const float* value)
{
    if (auto* inner = innerInlet (inlet))
        inner->floatvalue (0, value);
}

void SimpleContainer::stringvalue (int inlet, const char* text)
{
    // The base class sees the text first, and the inner object then gets the same text, commands
    // included.
    SimpleObject::stringvalue (inlet, text);

    if (auto* inner = innerInlet (inlet))
        inner->stringvalue (0, text);
}

//==============================================================================
void SimpleContainer::reserveInnerOrder() noexcept
{
    // The function is noexcept, so a failed allocation that left it would end the program. Room is
    // reserved here so that render needn't allocate.
    try
    {
        // With 10 children and 2 outlets, 12 roots are needed; a capacity of 8 then grows to 16,
        // the larger of 12 and twice 8.
        innerOrder.reserve (getChildren().size());
        const auto roots = getChildren().size() + outlets.size();

        // Called for every child added: doubling keeps a large sub-patch's load linear.
        if (innerRoots.capacity() < roots)
            innerRoots.reserve (std::max (roots, 2 * innerRoots.capacity()));
    }
    catch (...)
    {
        // Without room the sub-patch is pulled live: the same output, only slower.
    }

    // Done even when reserving failed, since an order made earlier doesn't know the new child.
    innerOrder.invalidate();
}

void SimpleContainer::addChild (SimpleObject* child)
{
    // The base class goes first, so that the child is already counted when room is reserved.
    SimpleObject::addChild (child);
    reserveInnerOrder();

    if (child == nullptr)
        return;

    const bool templated = getFloatAttribute ("template") != 0.0f;
    const auto name = child->getAttribute ("name");
    const auto arg1 = child->getAttribute ("arg1");

    if (name == "mouseMoved")
    {
        mouseObjects.push_back (child);
        return;
    }

    if (name == "inlet" || name == "inlet~")
    {
        // The number of inner inlets so far is also the position of the port to fill. In a
        // template with three ports made ahead, the first three inlets take ports 0 to 2 and a
        // fourth adds a port.
        const auto k = inletObjects.size();

        if (! templated || k >= inlets.size())
        {
            inlets.push_back (new SimpleInlet());
            numInlets = (int32_t) inlets.size();
        }

        auto* port = inlets[k];
        port->type = name == "inlet" ? CONTYPE_FLOAT : CONTYPE_SIGNAL;
        port->index = (int32_t) k;
        port->description = arg1;

        // The connected outlet keeps its own copy of the inlet's index, which has to follow the
        // port.
        if (auto* from = port->sourceOutlet)
            from->targetInletIndex = port->index;

        inletObjects.push_back (child);
        // A plain "inlet" adds a null here. That keeps this list in step with inletObjects, so one
        // index serves both, and render skips the nulls.
        signalInletObjects.push_back (dynamic_cast<SimpleSigInletObject*> (child));
    }
    else if (name == "outlet" || name == "outlet~")
    {
        const auto k = outletObjects.size();

        if (! templated || k >= outlets.size())
        {
            outlets.push_back (new SimpleOutlet());
            numOutlets = (int32_t) outlets.size();
        }

        auto* port = outlets[k];
        const bool signal = name == "outlet~";
        port->type = signal ? CONTYPE_SIGNAL : CONTYPE_FLOAT;
        // The block is made before a connected inlet is given its address further down.
        port->makeSignalBlock();
        port->owner = this;
        port->index = (int32_t) k;
        port->description = ! arg1.empty() ? arg1 : (signal ? "signal" : "data");

        // A port made ahead may have been connected before its type and block were settled. The
        // inlet at the other end holds its own copies of both, so they are renewed here, or it
        // would go on reading the old buffer.
        if (auto* t = port->targetInlet)
        {
            if (t->source != nullptr)
            {
                t->sourceOutlet = port;
                t->connectedType = port->type;
            }
            else if (t->sourceOutlet == port)
            {
                t->source = this;
            }

            t->buffer = port->buffer;
            graphChanged();
        }

        outletObjects.push_back (child);
        signalOutletObjects.push_back (dynamic_cast<SimpleSigOutletObject*> (child));

        // An "outlet" object sends its messages directly to the port's target, so it needs the
        // port itself.
        if (auto* outletObject = dynamic_cast<SimpleOutletObject*> (child))
            outletObject->containerOutlet = port;
    }
    else
    {
        return;
    }

    if (getView() != nullptr)
        getView()->requestRefresh();
}

void SimpleContainer::removeChild (SimpleObject* child)
{
    if (child == nullptr)
        return;

    const auto inletAt = std::find (inletObjects.begin(), inletObjects.end(), child);
    const auto outletAt = std::find (outletObjects.begin(), outletObjects.end(), child);

    if (inletAt != inletObjects.end())
    {
        // The position is worked out before anything is erased, because erasing makes the iterator
        // unusable and the same position is needed in the parallel lists.
        const auto a = (size_t) (inletAt - inletObjects.begin());
        signalInletObjects.erase (signalInletObjects.begin() + (long) a);
        inletObjects.erase (inletAt);

        if (a < inlets.size())
        {
            // Disconnected while the port still exists, as nothing may point to it once it is
            // deleted.
            inlets[a]->disconnect();
            delete inlets[a];
            inlets.erase (inlets.begin() + (long) a);

            // An index must equal the port's position, because messages and saved connections use
            // it. With port 1 of four gone, ports 2 and 3 become 1 and 2.
            for (size_t k = a; k < inlets.size(); ++k)
                --inlets[k]->index;

            graphChanged();
        }

        numInlets = (int32_t) inlets.size();
    }
    else if (outletAt != outletObjects.end())
    {
        const auto a = (size_t) (outletAt - outletObjects.begin());
        signalOutletObjects.erase (signalOutletObjects.begin() + (long) a);
        outletObjects.erase (outletAt);

        if (a < outlets.size())
        {
            outlets[a]->disconnect();
            delete outlets[a];
            outlets.erase (outlets.begin() + (long) a);

            for (size_t k = a; k < outlets.size(); ++k)
                --outlets[k]->index;
        }

        numOutlets = (int32_t) outlets.size();
    }

    eraseEntry (mouseObjects, child);
    SimpleObject::removeChild (child);
    // Invalidated on every removal, not just for ports, since any inner object may have a place in
    // the order.
    innerOrder.invalidate(); // the kept order may name the child
}

//==============================================================================
void SimpleContainer::render (int n)
{
    // The inner objects first: most inlets of a copy are control inlets, and their
    // ports need not be visited at all.
    for (size_t i = 0; i < inlets.size() && i < signalInletObjects.size(); ++i)
    {
        auto* inner = signalInletObjects[i];

        // A null entry stands for a control inlet, which has no block to pass on.
        if (inner == nullptr)
            continue;

        auto* port = inlets[i];

        if (port->type == CONTYPE_SIGNAL)
        {
            // A disconnected inlet gives silence, never the block of a source that may be gone.
            inner->sourceBuffer = port->sourceOutlet != nullptr ? port->buffer : SimpleInlet::emptyBuffer();
        }
    }

    // The connected signal outlets' inner objects are the pass's roots, in port order.
    // An "outlet~" feeds nothing inside, so no root reaches another.
    const bool kept = innerOrder.hasRoom() && innerRoots.capacity() >= outlets.size();
    // Clearing keeps the capacity, and there are at most as many roots as outlets, so the
    // push_back below can't allocate when kept is true.
    innerRoots.clear();

    for (size_t i = 0; i < outlets.size() && i < signalOutletObjects.size(); ++i)
    {
        auto* inner = signalOutletObjects[i];
        auto* port = outlets[i];

        // An unconnected outlet is no root, so objects that feed nothing else aren't run through
        // it in this pass.
        if (inner == nullptr || port->type != CONTYPE_SIGNAL || port->targetInlet == nullptr)
            continue;

        // Set before either way of running, because the inner object copies its block there while
        // it renders.
        inner->destinationBuffer = port->buffer;

        if (kept)
            innerRoots.push_back (inner);
        else
            inner->prerender (n);
    }

    bool replayed = false;

    if (kept && ! innerRoots.empty())
    {
        innerOrder.run (innerRoots.data(), innerRoots.size(), n);
        replayed = innerOrder.lastPassReplayed(); // a replay sets no marks
    }

    // A live pass leaves marks that have to be cleared before the next block. All outlet objects
    // are reset, including those that were no root this time.
    if (! outlets.empty() && ! replayed)
        for (auto* inner : outletObjects)
            inner->resetProcessed();
}

std::string SimpleContainer::getSaveString()
{
    // The counts are brought up to date first, as the constructor will make that many ports when
    // the line is loaded.
    if (isTemplateLine())
    {
        setAttribute ("inlets", std::to_string (numInlets));
        setAttribute ("outlets", std::to_string (numOutlets));
        return SimpleObject::getSaveString();
    }

    // The brace replaces the first character of the base class's line, which therefore must not be
    // empty.
    std::string text = "{" + SimpleObject::getSaveString().substr (1) + "\n";

    // A null child is written as "+", so the children after it keep the positions that the
    // connection lines refer to.
    for (auto* child : getChildren())
        text += (child != nullptr ? child->getSaveString() : std::string ("+")) + "\n";

    for (size_t j = 0; j < getChildren().size(); ++j)
    {
        auto* child = getChildren()[j];

        if (child == nullptr)
            continue;

        for (size_t k = 0; k < child->getOutlets().size(); ++k)
        {
            auto* outlet = child->getOutlets()[k];

            if (outlet->targetInlet == nullptr)
                continue;

            // "> 2 0 5 1" joins outlet 0 of child 2 to inlet 1 of child 5. A target inlet without
            // a target object is written as -1 -1.
            const int targetIndex = outlet->targetObject != nullptr ? outlet->targetObject->getIndex() : -1;
            const int targetInlet = outlet->targetObject != nullptr ? outlet->targetInlet->index : -1;
            text += "> " + std::to_string (j) + " " + std::to_string (k) + " " + std::to_string (targetIndex) + " "
                  + std::to_string (targetInlet) + "\n";
        }
    }

    return text + "}";
}

//==============================================================================
SimpleInletObject::SimpleInletObject (int argc, const std::string* argv) : SimpleObject ("inlet", 1, 1, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "");
    setupOutlet (CONTYPE_FLOAT, 0, "");
}

void SimpleInletObject::bang (int) { sendBang (0); }
// The number is read through the pointer here, so callers must not pass null; SimpleContainer
// hands its pointer on unchecked.
void SimpleInletObject::floatvalue (int, const float* value) { sendFloat (0, *value); }
void SimpleInletObject::stringvalue (int, const char* text) { sendString (0, text); }

SimpleOutletObject::SimpleOutletObject (int argc, const std::string* argv) : SimpleObject ("outlet", 1, 1, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "");
    setupOutlet (CONTYPE_FLOAT, 0, "");
}

// Goes past this object's own outlet to the target of the container's port. The message is dropped
// until addChild has set that port and something is connected to it.
void SimpleOutletObject::bang (int)
{
    if (containerOutlet != nullptr && containerOutlet->targetObject != nullptr && containerOutlet->targetInlet != nullptr)
        containerOutlet->targetObject->bang (containerOutlet->targetInlet->index);
}

// The pointer is passed on as it came, so the receiver reads the sender's own number.
void SimpleOutletObject::floatvalue (int, const float* value)
{
    if (containerOutlet != nullptr && containerOutlet->targetObject != nullptr && containerOutlet->targetInlet != nullptr)
        containerOutlet->targetObject->floatvalue (containerOutlet->targetInlet->index, value);
}

void SimpleOutletObject::stringvalue (int, const char* text)
{
    if (containerOutlet != nullptr && containerOutlet->targetObject != nullptr && containerOutlet->targetInlet != nullptr)
        containerOutlet->targetObject->stringvalue (containerOutlet->targetInlet->index, text);
}

SimpleSigInletObject::SimpleSigInletObject (int argc, const std::string* argv) : SimpleObject ("inlet~", 0, 1, argc, argv)
{
    setupOutlet (CONTYPE_SIGNAL, 0, "");
}

// The container sets sourceBuffer before each pass, to silence if its inlet is unconnected. Both
// blocks must hold at least n samples.
void SimpleSigInletObject::render (int n)
{
    if (sourceBuffer != nullptr && outlets[0]->buffer != nullptr)
        std::memcpy (outlets[0]->buffer, sourceBuffer, sizeof (float) * (size_t) n);
}

SimpleSigOutletObject::SimpleSigOutletObject (int argc, const std::string* argv) : SimpleObject ("outlet~", 1, 0, argc, argv)
{
    setupInlet (CONTYPE_SIGNAL, 0, "");
}

// The reverse of the inlet: the block is copied out to the container's port, and nothing is
// written until render has given a destination.
void SimpleSigOutletObject::render (int n)
{
    if (destinationBuffer != nullptr && inlets[0]->buffer != nullptr)
        std::memcpy (destinationBuffer, inlets[0]->buffer, sizeof (float) * (size_t) n);
}

SimpleTemplate::SimpleTemplate (int argc, const std::string* argv) : SimpleObject ("template", 1, 1, argc, argv)
{
    setDescription ("copy a named container");
    setCategories ("Utility");
    setupInlet (CONTYPE_SIGNAL, 0, "signal input");
    setupOutlet (CONTYPE_SIGNAL, 0, "signal output");
}

// Sends one number per block, the first sample; the rest of the block isn't read.
void SimpleTemplate::render (int)
{
    if (inlets[0]->buffer != nullptr)
        sendFloat (0, inlets[0]->buffer[0]);
}

SimpleMouseMoved::SimpleMouseMoved (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("mouseMoved");
    setDescription ("mouse event object for use in containers");
    addOutlet ("mouse moved event", CONTYPE_FLOAT);
    addOutlet ("mouse moved x", CONTYPE_FLOAT);
    addOutlet ("mouse moved y", CONTYPE_FLOAT);
}

// The inlet number picks the outlet: 0 is the event, 1 is x and 2 is y. Other numbers, such as -1
// or 3, are ignored.
void SimpleMouseMoved::floatvalue (int inlet, const float* value)
{
    if (inlet >= 0 && inlet < numOutlets)
        sendFloat (inlet, *value);
}

