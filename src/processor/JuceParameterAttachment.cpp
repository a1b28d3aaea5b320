#include "processor/JuceParameterAttachment.h"

#include "engine/SimpleObjectController.h"
#include "engine/SimpleThread.h"

#include <utility>

KFParameter::JuceParameterAttachment::JuceParameterAttachment (KFParameter& owner, juce::AudioProcessorParameter& hostParameter,
                                                               SimpleObjectController* controller)
    : parameter (&owner), host (hostParameter), gate (controller)
{
    host.addListener (this);
}

KFParameter::JuceParameterAttachment::~JuceParameterAttachment()
{
    host.removeListener (this);
}

void KFParameter::JuceParameterAttachment::attach (KFParameter& owner, juce::AudioProcessorParameter& hostParameter,
                                                   SimpleObjectController* controller)
{
    owner.setAttachment (nullptr); // the old one unregisters before the new one listens
    owner.setAttachment (std::make_unique<JuceParameterAttachment> (owner, hostParameter, controller));
}

namespace
{
/** The attachment telling its host parameter a value on this thread, if any. */
thread_local const KFParameter::JuceParameterAttachment* sendingAttachment = nullptr;

/** The controller whose parameters change in a batch on this thread, if any, and
    how many values its attachments held back. */
thread_local const SimpleObjectController* batchingController = nullptr;
thread_local int heldBackValues = 0;
} // namespace

void KFParameter::JuceParameterAttachment::sendNormalisedValueToHost (float normalised)
{
    // In a batch the host parameter only keeps the value; the batch announces it.
    if (gate != nullptr && gate == batchingController)
    {
        host.setValue (normalised);
        heldBackValue = true;
        ++heldBackValues;
        return;
    }

    const juce::ScopedValueSetter<const JuceParameterAttachment*> sending (sendingAttachment, this);

    // JUCE's notifying setter, in its two steps. The host parameter calls our own
    // listener too; parameterValueChanged knows the value as ours and passes it by.
    host.setValue (normalised);
    host.sendValueChangedMessageToListeners (normalised);
}

bool KFParameter::JuceParameterAttachment::isSendingToHost() noexcept
{
    return sendingAttachment != nullptr;
}

const SimpleObjectController* KFParameter::JuceParameterAttachment::setBatchingOnThisThread (const SimpleObjectController* controller) noexcept
{
    return std::exchange (batchingController, controller);
}

int KFParameter::JuceParameterAttachment::exchangeHeldBackOnThisThread (int count) noexcept
{
    return std::exchange (heldBackValues, count);
}

void KFParameter::JuceParameterAttachment::announceIfChanged (float lastAnnounced)
{
    heldBackValue = false;

    // A batch may change a parameter without its host parameter (a preset puts the
    // parameters it does not name back to their defaults that way).
    host.setValue (parameter.load (std::memory_order_acquire)->getNormalisedValue());
    const float now = host.getValue();

    if (now != lastAnnounced)
    {
        const juce::ScopedValueSetter<const JuceParameterAttachment*> sending (sendingAttachment, this);
        host.sendValueChangedMessageToListeners (now);
    }
}

float KFParameter::JuceParameterAttachment::takeValueUnannounced()
{
    heldBackValue = false;
    host.setValue (parameter.load (std::memory_order_acquire)->getNormalisedValue());
    return host.getValue();
}

bool KFParameter::JuceParameterAttachment::follow (KFParameter& replacement)
{
    parameter.store (&replacement, std::memory_order_release);
    return true;
}

void KFParameter::JuceParameterAttachment::applyWaitingChange()
{
    if (waiting.exchange (false))
        parameter.load (std::memory_order_acquire)->setFromHostNormalised (waitingValue.load());
}

void KFParameter::JuceParameterAttachment::parameterValueChanged (int, float newValue)
{
    // The parameter's own value on its way to the host, from this link or from the
    // face's view host: it came from the parameter.
    // isHostAnnouncementHeld compares the pointer with this thread's own hold and
    // reads nothing of the parameter, which a reload may free while this thread is
    // outside the gate.
    auto* const current = parameter.load (std::memory_order_acquire);

    if (sendingAttachment == this || current->isHostAnnouncementHeld())
        return;

    if (gate == nullptr || isMessageThread())
    {
        current->setFromHostNormalised (newValue);
        return;
    }

    // Marked before the gate is tried: when a change keeps this thread out, the
    // change finds the mark once it has ended.
    waitingValue.store (newValue);
    waiting.store (true);
    gate->visitGraph ([this] { applyWaitingChange(); });
}
