/*
 * Carries numbers from an envelope editor's inlets to parameter attachments. floatvalue clamps
 * through the subclass's clampFor, then either uses the attachments directly, makes them first on
 * the message thread, or parks the value for deliverPending. The atomic attached flag decides
 * between these paths, and the two subclasses supply only keys, ports and ranges.
 */
#include "objects/control/EnvelopeControls.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleThread.h"

#include <algorithm>

namespace
{
float clampTo (float v, float low, float high) noexcept
{
    return v < low ? low : (v > high ? high : v);
}
} // namespace

// k must hold at least bound names and at most maxValues, because pendingValues has one slot per
// inlet. The body reads the member keys, since k has been moved from.
ParameterControlObject::ParameterControlObject (int argc, const std::string* argv, std::vector<std::string> k, size_t bound)
    : SimpleObject (argc, argv), keys (std::move (k)), boundCount (bound)
{
    for (size_t i = 0; i < boundCount; ++i)
        initAttribute ((keys[i] + "_param").c_str(), "");

    reserveBoundParameters (boundCount);
    pendingRequest = std::make_unique<SimpleAsyncRequest> ([this] { deliverPending(); });
}

ParameterControlObject::~ParameterControlObject()
{
    // First, so no delivery runs into attachments being destroyed.
    pendingRequest.reset();
}

// Reads the attribute at each call, so the result follows its current text. The returned pointer
// is not owned by the caller.
KFParameter* ParameterControlObject::findParameter (size_t which)
{
    if (which >= boundCount || getController() == nullptr)
        return nullptr;

    const auto name = getAttribute ((keys[which] + "_param").c_str());
    const auto found = getController()->getDeclaredByName().find (name);
    return found != getController()->getDeclaredByName().end() ? found->second.get() : nullptr;
}

ParameterAttachment* ParameterControlObject::attachment (size_t inlet) const
{
    return attached.load() && inlet < attachments.size() ? attachments[inlet].get() : nullptr;
}

void ParameterControlObject::makeAttachments()
{
    if (attached.load())
        return;

    attachments.clear();

    // Runs over all keys, not just the bound ones: in "envelopegraph", index 4 ("repeat") gets
    // null from findParameter and still receives an attachment.
    for (size_t i = 0; i < keys.size(); ++i)
        attachments.push_back (std::make_unique<ParameterAttachment> (this, findParameter (i), keys[i], (int) i));

    // Start from what is live: each parameter's current value, or for a value
    // without parameter the one its attribute shows. Starting from 0 would take
    // a first 0 for no change and leave the patch text's stored value on show.
    for (size_t i = 0; i < keys.size(); ++i)
    {
        auto& a = *attachments[i];
        a.startFrom (a.parameter != nullptr ? a.parameter->getValue() : getFloatAttribute (keys[i].c_str()));
    }

    if (getView() != nullptr)
        getView()->requestRefresh();

    // Set last, since other threads use the attachments without a lock as soon as they read true.
    attached.store (true);
}

void ParameterControlObject::deliverPending()
{
    makeAttachments();
    // Takes and clears all flags in one step, so a bit set afterwards stays for the next delivery.
    // A mask of 5 delivers inlets 0 and 2.
    const uint32_t mask = pendingMask.exchange (0);

    for (size_t i = 0; i < keys.size(); ++i)
        if ((mask & (1u << i)) != 0)
            attachments[i]->setValue (pendingValues[i].load());
}

void ParameterControlObject::floatvalue (int inlet, const float* in)
{
    if (inlet < 0 || (size_t) inlet >= keys.size() || in == nullptr)
        return;

    const float v = clampFor (inlet, *in);

    if (attached.load())
    {
        attachments[(size_t) inlet]->setValue (v);
        return;
    }

    if (isMessageThread())
    {
        makeAttachments();
        attachments[(size_t) inlet]->setValue (v);
        return;
    }

    // Not yet attached and not on the message thread: keep the value and let
    // the message thread make the attachments and deliver it.
    pendingValues[(size_t) inlet].store (v);
    // The flag follows the value, so whoever sees the bit also finds the number stored.
    pendingMask.fetch_or (1u << inlet);
    pendingRequest->request();
}

//==============================================================================
EnvelopeGraphControl::EnvelopeGraphControl (int argc, const std::string* argv)
    : ParameterControlObject (argc, argv, { "attack", "decay", "sustain", "release", "repeat" }, 4)
{
    setTypeName ("envelopegraph");
    setDescription ("envelope parameter ui helper");
    setCategories ("UI, Envelope");

    for (const char* name : { "attack", "decay", "sustain", "release", "repeat" })
        addInlet (name, CONTYPE_FLOAT);

    for (const char* name : { "att", "dec", "sus", "rel", "rpt" })
        addOutlet (name, CONTYPE_FLOAT);
}

float EnvelopeGraphControl::clampFor (int, float v) const
{
    return clampTo (v, 0.0f, 1.0f);
}

//==============================================================================
PitchEnvelopeControl::PitchEnvelopeControl (int argc, const std::string* argv)
    : ParameterControlObject (argc, argv, { "start", "time", "end" }, 3)
{
    setTypeName ("pitchenvcontrol");
    setDescription ("pitch envelope parameter ui helper");
    setCategories ("UI, Envelope");

    for (const char* name : { "start", "time", "end" })
        addInlet (name, CONTYPE_FLOAT);

    for (const char* name : { "start", "time", "end" })
        addOutlet (name, CONTYPE_FLOAT);
}

float PitchEnvelopeControl::clampFor (int inlet, float v) const
{
    // Inlet 1 is the time: -0.5 becomes 0 there but stays -0.5 on the two level inlets.
    return inlet == 1 ? clampTo (v, 0.0f, 1.0f) : clampTo (v, -1.0f, 1.0f);
}

