#pragma once

#include "engine/KFParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class SimpleObjectController;

/** Joins one framework parameter to its host parameter in both directions:
    host changes arrive through parameterValueChanged, and the framework
    parameter tells the host through sendNormalisedValueToHost. Each direction
    runs once: the parameter's own value, announced to the host parameter's
    listeners, is not taken back as a host change. In a batch of many changes
    (the processor's) the value waits in the host parameter for the batch's one
    announcement.
    Owned by the framework parameter; unregisters itself when destroyed. A reload
    hands it to the new parameter of the same name.

    Threads: a host may report a change on any thread. On the message thread it
    is applied at once (the road of a knob turn). On any other thread it enters
    the graph through the controller's gate; while the graph is being changed it
    waits here and the controller applies it once the change has ended, so a
    change made during a reload is not lost. */
class KFParameter::JuceParameterAttachment final : public KFParameterHostLink,
                                                   private juce::AudioProcessorParameter::Listener
{
public:
    /** gate: the controller whose graph the parameter feeds; without one, host
        changes apply on whatever thread reports them. */
    JuceParameterAttachment (KFParameter& owner, juce::AudioProcessorParameter& hostParameter,
                             SimpleObjectController* gate = nullptr);
    ~JuceParameterAttachment() override;

    /** Makes an attachment and stores it in the parameter, replacing an earlier one. */
    static void attach (KFParameter& owner, juce::AudioProcessorParameter& hostParameter,
                        SimpleObjectController* gate = nullptr);

    void sendNormalisedValueToHost (float normalised) override;

    /** Whether the calling thread is inside sendNormalisedValueToHost: the host
        parameter's listeners then hear the instrument's own value, not the host's. */
    static bool isSendingToHost() noexcept;

    /** While set on a thread, the attachments of that controller's parameters give
        the host parameter each new value there without announcing it, and count
        that they did: the batch's owner announces the changed ones at its end
        (announceIfChanged). Returns the controller set before, for the caller to set
        back. */
    static const SimpleObjectController* setBatchingOnThisThread (const SimpleObjectController* controller) noexcept;

    /** The count of values held back on this thread, replaced by count. */
    static int exchangeHeldBackOnThisThread (int count) noexcept;

    /** Whether this attachment held a value back since its last announceIfChanged. */
    bool heldBack() const noexcept { return heldBackValue; }

    /** The end of a batch: gives the host parameter the parameter's value and, when
        that differs from what the host last heard, announces it once to the host
        parameter's listeners (the host, the wrappers) as the instrument's own value,
        which no attachment takes back into the patch. Message thread. */
    void announceIfChanged (float lastAnnounced);

    /** Gives the host parameter the parameter's value without announcing it, as
        for a host that reads the value itself; returns the host parameter's value.
        Message thread. */
    float takeValueUnannounced();

    bool follow (KFParameter& replacement) override;
    void applyWaitingChange() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // Changed by follow (message thread) only while the gate keeps every other
    // thread out. Another thread loads it outside the gate only to compare it with
    // the announcement its own thread holds; it reads the parameter inside the gate.
    std::atomic<KFParameter*> parameter;
    juce::AudioProcessorParameter& host;
    SimpleObjectController* gate;

    // A host change not yet applied: written by the reporting thread, taken by
    // whichever thread applies it first.
    std::atomic<float> waitingValue { 0.0f };
    std::atomic<bool> waiting { false };

    // Set and cleared by the thread that runs the batch.
    bool heldBackValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceParameterAttachment)
};
