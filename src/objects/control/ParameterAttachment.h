#pragma once

#include "engine/SimpleAsyncRequest.h"

#include <atomic>
#include <memory>
#include <string>

class KFParameter;
class SimpleObject;

/** Ties one value of a UI object to a framework parameter and to one attribute
    of the object. Keeps the latest value in an atomic float; a change on the
    message thread reaches the parameter (and through it every object bound to
    it) at once, any other change only hops to the message thread, which writes
    the attribute with six decimals and repaints the object's view. Several
    changes before the hop coalesce into one write of the latest value.

    setValue: any thread, never locks or allocates off the message thread.
    Construct and destroy on the message thread. */
class ParameterAttachment
{
public:
    /** The hop to the message thread. Built on the engine's non-locking request
        rather than juce::AsyncUpdater, whose trigger locks and may allocate on Linux. */
    class AsyncUpdater
    {
    public:
        explicit AsyncUpdater (ParameterAttachment& owner);
        void triggerAsyncUpdate() noexcept { request.request(); }
        void cancelPendingUpdate() noexcept { request.cancel(); }
        bool isUpdatePending() const noexcept { return request.isPending(); }
        void handleAsyncUpdate();

    private:
        ParameterAttachment& owner;
        SimpleAsyncRequest request;
    };

    /** With a parameter, the object becomes one of its parents at inlet, and the
        parameter joins the object's list of bound parameters. */
    ParameterAttachment (SimpleObject* object, KFParameter* parameter, std::string name, int inlet);
    /** Cancels a pending update and takes the object out of the parameter's
        parents, so the parameter pushes no more into it. */
    ~ParameterAttachment();

    /** Accepts a value (see the class comment); a value equal after six-decimal
        rounding to the stored one is ignored. Any thread. */
    void setValue (float v);

    /** Writes the attribute with the current value and repaints the view. Message thread. */
    void handleAsyncUpdate();

    /** Takes v as the value already shown and writes the attribute, without
        setting the parameter or repainting: the starting point of a new binding,
        so that a first value equal to v counts as no change. Message thread. */
    void startFrom (float v);

    float getValue() const noexcept { return value.load(); }

    SimpleObject* object = nullptr;
    KFParameter* parameter = nullptr;
    std::atomic<float> value { 0.0f };
    std::string name;

private:
    int inlet = 0;
    std::unique_ptr<AsyncUpdater> updater;

    ParameterAttachment (const ParameterAttachment&) = delete;
    ParameterAttachment& operator= (const ParameterAttachment&) = delete;
};
