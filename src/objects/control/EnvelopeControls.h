#pragma once

#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleObject.h"
#include "objects/control/ParameterAttachment.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

/** Base of the envelope editors: one ParameterAttachment per value inlet, each
    writing the attribute of the same name and, for the first boundCount
    values, bound to the declared parameter named by "<key>_param".

    The attachments are made on the message thread only: making them allocates
    and adds the object to the parameters' parents, which the audio thread reads
    while it pushes values. A value that reaches the object on another thread
    before they exist is kept (latest per inlet) and delivered, attachments
    first, on the message thread. A new attachment starts from its parameter's
    current value (or, without one, from its attribute) and writes it, so the
    view shows the values that play from the binding on. Sends nothing. */
class ParameterControlObject : public SimpleObject
{
public:
    static constexpr size_t maxValues = 5;

    /** keys: the attribute of each inlet, in inlet order; the first boundCount
        have a parameter attribute. Message thread. */
    ParameterControlObject (int argc, const std::string* argv, std::vector<std::string> keys, size_t boundCount);
    ~ParameterControlObject() override;

    void render (int) override {}
    void bang (int) override {}
    /** Clamps and hands the value to its inlet's attachment. Any thread. */
    void floatvalue (int inlet, const float* value) override;

    /** The attachment of an inlet; null before the first value. Message thread. */
    ParameterAttachment* attachment (size_t inlet) const;
    /** The declared parameter named by the key's parameter attribute, or null. Message thread. */
    KFParameter* findParameter (size_t which);

    const std::vector<std::string> keys;
    const size_t boundCount;

protected:
    virtual float clampFor (int inlet, float value) const = 0;

private:
    void makeAttachments();
    void deliverPending();

    std::vector<std::unique_ptr<ParameterAttachment>> attachments;
    std::atomic<bool> attached { false };
    std::array<std::atomic<float>, maxValues> pendingValues {};
    std::atomic<uint32_t> pendingMask { 0 };
    std::unique_ptr<SimpleAsyncRequest> pendingRequest;
};

/** "envelopegraph": attack, decay, sustain and release bound to parameters, and
    repeat, which only shapes the drawing; all 0..1. */
class EnvelopeGraphControl final : public ParameterControlObject
{
public:
    EnvelopeGraphControl (int argc, const std::string* argv);

protected:
    float clampFor (int inlet, float value) const override;
};

/** "pitchenvcontrol": a start level (-1..1), a time (0..1) and an end level
    (-1..1), each bound to a parameter. */
class PitchEnvelopeControl final : public ParameterControlObject
{
public:
    PitchEnvelopeControl (int argc, const std::string* argv);

protected:
    float clampFor (int inlet, float value) const override;
};
