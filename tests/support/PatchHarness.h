#pragma once

#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace test
{

/** One message an outlet sent: a bang, a number or a text. */
struct Message
{
    enum Kind { Bang, Float, String } kind = Bang;
    float number = 0.0f;
    std::string text;
};

/** Records every message that reaches its inlets, per inlet. */
class MessageProbe final : public SimpleObject
{
public:
    explicit MessageProbe (int numInlets);
    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;

    std::vector<std::vector<Message>> received;
};

/** A signal source whose block the test fills. */
class SignalSource final : public SimpleObject
{
public:
    SignalSource();
    void render (int n) override;
    void floatvalue (int, const float*) override {}

    std::vector<float> samples; // repeated from the start when shorter than a block
    int renderCount = 0;
};

/** Reads its signal inlets into vectors when pulled. */
class SignalSink final : public SimpleObject
{
public:
    explicit SignalSink (int numInlets);
    void render (int n) override;
    void floatvalue (int, const float*) override {}

    std::vector<std::vector<float>> blocks;
};

/** A patch loaded through the same path as the built-in patch, with helpers to
    drive one object under test: send to its inlets, read what its outlets sent,
    feed its signal inlets and render blocks. */
class Patch
{
public:
    Patch();
    ~Patch();
    Patch (Patch&&) = default;
    Patch& operator= (Patch&&) = default;

    /** True when the object under test was created; error() says why not. */
    bool ok() const { return object != nullptr; }
    std::string error() const { return errorText; }
    Patch* operator->() { return this; }

    SimpleObjectController& controller() { return *ctrl; }
    SimpleObject* target() { return object; }

    void sendBang (int inlet);
    void sendFloat (int inlet, float value);
    void sendString (int inlet, const std::string& text);

    /** Messages outlet k sent since the start (or the last clear()). */
    const std::vector<Message>& sent (int outlet) const;
    float lastFloat (int outlet) const;
    std::string lastString (int outlet) const;
    int count (int outlet) const { return (int) sent (outlet).size(); }
    void clear();

    /** Feeds signal inlet i from a source holding these samples. */
    void setSignal (int inlet, std::vector<float> samples);
    /** One block of n samples through the controller's process, as the processor runs
        it, then the message thread's follow-up work. */
    void render (int n) { render (n, nullptr, 0); }
    /** The same, handing the sink ("dac~") these output channels. */
    void render (int n, float* const* outputs, int numOutputs);
    /** The last rendered block of signal outlet k. */
    const std::vector<float>& output (int outlet) const;

    // used by the builders below
    std::unique_ptr<SimpleObjectController> ctrl;
    SimpleObject* object = nullptr;
    MessageProbe* probe = nullptr;
    SignalSink* sink = nullptr;
    std::vector<SignalSource*> sources;
    std::vector<int> sinkInletOfOutlet;
    std::string errorText;
};

/** Builds "+ arg1=..., name=..." from "name arg1 arg2 ..." and the extra attributes. */
std::string objectLine (const std::string& objectText, const std::vector<std::pair<std::string, std::string>>& extra = {});

/** A patch holding one object made from "name arg1 arg2 ..." (plus extra attributes),
    loaded through the controller's line reader, with every outlet recorded. */
Patch patchWithObject (const std::string& objectText, const std::vector<std::pair<std::string, std::string>>& extra = {},
                       float sampleRate = 44100.0f);

/** A patch made of these lines, loaded as the built-in patch would be. */
std::unique_ptr<SimpleObjectController> loadPatch (const std::vector<std::string>& lines, float sampleRate = 44100.0f);

/** One block of a loaded patch, as the processor runs it: the controller's process,
    then the message thread's follow-up work. */
void renderBlock (SimpleObjectController& controller, int n, float* const* outputs, int numOutputs);

/** Captures standard output (print and the port messages) while alive. */
class CaptureStdout
{
public:
    CaptureStdout();
    ~CaptureStdout();
    std::string text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace test
