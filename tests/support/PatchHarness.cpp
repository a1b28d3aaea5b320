/*
 * Loads a patch holding one object and wires recorders around it, so that a test can drive the
 * object and read back what it sent. patchWithObject turns the text into a patch line, loads it,
 * and connects message outlets to a MessageProbe and signal outlets to a SignalSink. The send
 * methods call the object directly, while setSignal feeds it through a connected SignalSource.
 * Signal blocks are recorded when render runs the controller, and output reads the latest one.
 * CaptureStdout stands apart and collects printed text.
 */
#include "PatchHarness.h"

#include "objects/ObjectTable.h"
#include "patch/InstrumentPatch.h"

#include <cstdio>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <unistd.h>

namespace test
{

//==============================================================================
MessageProbe::MessageProbe (int count) : SimpleObject (0, nullptr), received ((size_t) count)
{
    for (int i = 0; i < count; ++i)
        addInlet ("probe", CONTYPE_FLOAT);
}

void MessageProbe::bang (int inlet)
{
    // at() throws for an inlet outside the count given to the constructor, so a stray message ends
    // in an exception instead of a write out of bounds.
    received.at ((size_t) inlet).push_back ({ Message::Bang, 0.0f, {} });
}

void MessageProbe::floatvalue (int inlet, const float* value)
{
    received.at ((size_t) inlet).push_back ({ Message::Float, *value, {} });
}

void MessageProbe::stringvalue (int inlet, const char* text)
{
    received.at ((size_t) inlet).push_back ({ Message::String, 0.0f, text != nullptr ? text : "" });
}

SignalSource::SignalSource() : SimpleObject (0, nullptr)
{
    addOutlet ("signal", CONTYPE_SIGNAL);
}

void SignalSource::render (int n)
{
    ++renderCount;
    auto* out = outlets[0]->buffer;

    // Each block starts again at the first sample: three samples in a block of five give 0, 1, 2,
    // 0, 1, and the next block begins at 0. No samples means silence.
    for (int i = 0; i < n; ++i)
        out[i] = samples.empty() ? 0.0f : samples[(size_t) i % samples.size()];
}

SignalSink::SignalSink (int count) : SimpleObject (0, nullptr), blocks ((size_t) count)
{
    for (int i = 0; i < count; ++i)
        addInlet ("sink", CONTYPE_SIGNAL);
}

void SignalSink::render (int n)
{
    for (size_t i = 0; i < inlets.size(); ++i)
    {
        auto& block = blocks[i];
        block.resize ((size_t) n); // sized once per block length; tests pre-render to warm up
        const float* in = inlets[i]->buffer;

        // An inlet without a buffer is recorded as zeros, so the block still has n samples.
        for (int k = 0; k < n; ++k)
            block[(size_t) k] = in != nullptr ? in[k] : 0.0f;
    }
}

//==============================================================================
Patch::Patch() = default;
Patch::~Patch() = default;

void Patch::sendBang (int inlet)
{
    object->bang (inlet);
}

void Patch::sendFloat (int inlet, float value)
{
    object->floatvalue (inlet, &value);
}

void Patch::sendString (int inlet, const std::string& text)
{
    object->stringvalue (inlet, text.c_str());
}

// Gives a reference to the live list, which grows with later messages and is emptied by clear().
// An outlet out of range, or a patch whose object was not created, gives an empty list.
const std::vector<Message>& Patch::sent (int outlet) const
{
    static const std::vector<Message> none;

    if (probe == nullptr || outlet < 0 || outlet >= (int) probe->received.size())
        return none;

    return probe->received[(size_t) outlet];
}

float Patch::lastFloat (int outlet) const
{
    const auto& list = sent (outlet);
    // NaN equals nothing, so a comparison with an expected number fails when nothing was sent. A
    // last message that was a bang or a text reads as 0.
    return list.empty() ? std::numeric_limits<float>::quiet_NaN() : list.back().number;
}

std::string Patch::lastString (int outlet) const
{
    const auto& list = sent (outlet);
    return list.empty() ? std::string() : list.back().text;
}

void Patch::clear()
{
    if (probe != nullptr)
        for (auto& list : probe->received)
            list.clear();
}

void Patch::setSignal (int inlet, std::vector<float> samples)
{
    // The list is indexed by inlet, with null for inlets not fed: a first call for inlet 2 makes
    // three entries and fills only the last.
    while ((int) sources.size() <= inlet)
        sources.push_back (nullptr);

    // Only the first call for an inlet creates and connects a source; later ones just replace its
    // samples, so the inlet never gets a second connection from here.
    if (sources[(size_t) inlet] == nullptr)
    {
        auto* source = new SignalSource();
        ctrl->appendObject (nullptr, source, true);
        ctrl->adopt (source);
        source->setSampleRate (object->getSampleRate());
        sources[(size_t) inlet] = source;
        ctrl->connectObject (nullptr, source->getIndex(), 0, object->getIndex(), inlet);
    }

    sources[(size_t) inlet]->samples = std::move (samples);
}

void Patch::render (int n, float* const* outputs, int numOutputs)
{
    renderBlock (*ctrl, n, outputs, numOutputs);
}

void renderBlock (SimpleObjectController& controller, int n, float* const* outputs, int numOutputs)
{
    controller.process (n, outputs, numOutputs);
    controller.runMessageThreadWork();
}

const std::vector<float>& Patch::output (int outlet) const
{
    static const std::vector<float> none;

    // Message outlets are marked -1 and have no block. For a signal outlet the block is empty
    // until the first render.
    if (sink == nullptr || outlet < 0 || outlet >= (int) sinkInletOfOutlet.size() || sinkInletOfOutlet[(size_t) outlet] < 0)
        return none;

    return sink->blocks[(size_t) sinkInletOfOutlet[(size_t) outlet]];
}

//==============================================================================
std::string objectLine (const std::string& objectText, const std::vector<std::pair<std::string, std::string>>& extra)
{
    std::istringstream words (objectText);
    std::string name;
    words >> name;

    std::map<std::string, std::string> items;
    int k = 1;

    // Numbers the words after the name from 1: "foo 440 x" gives arg1="440", arg2="x" and
    // name="foo". The map sorts by key, so arg10 is written before arg2.
    for (std::string word; words >> word; ++k)
        items["arg" + std::to_string (k)] = word;

    items["name"] = name;

    // Written last, so an extra attribute replaces a word's value or even the name when the keys
    // are equal.
    for (const auto& [key, value] : extra)
        items[key] = value;

    std::string line = "+";

    for (const auto& [key, value] : items)
        line += " " + key + "=\"" + value + "\",";

    return line;
}

std::unique_ptr<SimpleObjectController> loadPatch (const std::vector<std::string>& lines, float sampleRate)
{
    // The object table and the built-in patch are installed, and the sample rate and block size
    // set, before any line is read.
    lumetra::installObjectTable();
    lumetra::installBuiltInPatch();
    auto controller = std::make_unique<SimpleObjectController>();
    controller->prepare (sampleRate, kMaxBlockSize);
    controller->loadPatchLines (lines);
    return controller;
}

Patch patchWithObject (const std::string& objectText, const std::vector<std::pair<std::string, std::string>>& extra,
                       float sampleRate)
{
    Patch p;
    p.ctrl = loadPatch ({ objectLine (objectText, extra) }, sampleRate);

    if (p.ctrl->getObjects().empty() || p.ctrl->getObjects()[0] == nullptr)
    {
        p.errorText = "could not create \"" + objectText + "\"";
        return p;
    }

    p.object = p.ctrl->getObjects()[0];
    auto& c = *p.ctrl;

    const auto adopt = [&c] (SimpleObject* o)
    {
        c.appendObject (nullptr, o, true);
        c.adopt (o);
    };

    // One inlet for each outlet, signal outlets included, so outlet k reaches probe inlet k
    // without a lookup; the inlets of signal outlets stay unconnected.
    p.probe = new MessageProbe (p.object->getNumOutlets());
    adopt (p.probe);

    int signalOutlets = 0;

    for (auto* outlet : p.object->getOutlets())
        signalOutlets += outlet->type == CONTYPE_SIGNAL ? 1 : 0;

    if (signalOutlets > 0)
    {
        p.sink = new SignalSink (signalOutlets);
        adopt (p.sink);
    }

    // Sink inlets are counted over signal outlets alone. Outlets of type signal, message, signal
    // give the table 0, -1, 1, so output (2) reads block 1.
    int sinkInlet = 0;

    for (int k = 0; k < p.object->getNumOutlets(); ++k)
    {
        if (p.object->getOutlets()[(size_t) k]->type == CONTYPE_SIGNAL)
        {
            p.sinkInletOfOutlet.push_back (sinkInlet);
            c.connectObject (nullptr, p.object->getIndex(), k, p.sink->getIndex(), sinkInlet++);
        }
        else
        {
            p.sinkInletOfOutlet.push_back (-1);
            c.connectObject (nullptr, p.object->getIndex(), k, p.probe->getIndex(), k);
        }
    }

    // render pulls the recording sink; an object without signal outlets is pulled
    // itself, unless the block clock runs it.
    if (p.sink != nullptr)
        c.addExtraSink (p.sink);
    else if (dynamic_cast<SimpleBlockHook*> (p.object) == nullptr)
        c.addExtraSink (p.object);

    return p;
}

//==============================================================================
struct CaptureStdout::Impl
{
    // Text written through std::cout lands in the stream, and text written through C's stdout
    // lands in the temporary file, because the two are redirected separately.
    std::ostringstream stream;
    std::streambuf* oldCout = nullptr;
    int savedFd = -1;
    FILE* file = nullptr;
};

CaptureStdout::CaptureStdout() : impl (std::make_unique<Impl>())
{
    // Text still buffered from before goes out to the real output first; otherwise it would turn
    // up in the capture.
    std::cout.flush();
    std::fflush (stdout);
    impl->oldCout = std::cout.rdbuf (impl->stream.rdbuf());
    impl->file = std::tmpfile();
    impl->savedFd = dup (fileno (stdout));
    dup2 (fileno (impl->file), fileno (stdout));
}

CaptureStdout::~CaptureStdout()
{
    // Flushed while the descriptor still points at the file, so that captured text does not spill
    // onto the restored output.
    std::fflush (stdout);
    dup2 (impl->savedFd, fileno (stdout));
    close (impl->savedFd);
    std::fclose (impl->file);
    std::cout.rdbuf (impl->oldCout);
}

std::string CaptureStdout::text() const
{
    std::fflush (stdout);
    std::string result = impl->stream.str();

    // stdout's descriptor was duplicated from this file's and shares its position. Reading through
    // to the end leaves that position at the end, so later output is appended and text() can be
    // called again. The result holds all std::cout text first, then the file's, not the order of
    // printing.
    std::fseek (impl->file, 0, SEEK_SET);
    char buffer[4096];

    for (size_t got; (got = std::fread (buffer, 1, sizeof (buffer), impl->file)) > 0;)
        result.append (buffer, got);

    return result;
}

} // namespace test
