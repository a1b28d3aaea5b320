#include "objects/control/SimpleMessage.h"

#include "engine/SimpleAsyncRequest.h"
#include "objects/control/SimpleArithmetic.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <vector>

//==============================================================================
SimpleMessage::SimpleMessage (int argc, const std::string* argv) : SimpleObject ("message", 1, 1, argc, argv)
{
    setupInlet (CONTYPE_STRING, 0, "");
    setupOutlet (CONTYPE_STRING, 0, "");
    setDescription ("gui object for displaying and changing text");
    setCategories ("Basic, Data, Text");
    getAttribute ("text"); // so the attribute exists (empty) and is saved
}

void SimpleMessage::bang (int)
{
    sendString (0, getAttribute ("text"));
}

void SimpleMessage::floatvalue (int, const float* value)
{
    stringvalue (0, std::to_string (*value).c_str());
}

void SimpleMessage::stringvalue (int, const char* text)
{
    // "hide", "show" and "@" texts are data here: a box may send them on.
    auto message = getAttribute ("text");
    const auto slot = message.find ("$1");

    if (slot != std::string::npos)
        message.replace (slot, 2, text != nullptr ? text : "");

    sendString (0, message);
}

//==============================================================================
/** Values that arrived off the message thread, one slot per inlet; the attribute
    store has a single writer, so they are written on the message thread. Posting
    sets flags only: no lock, no allocation. */
class SimpleDrawLineUI::PendingLines final
{
public:
    PendingLines (SimpleDrawLineUI& o, int count) : owner (o), values ((size_t) count), marks ((size_t) count) {}

    int size() const noexcept { return (int) values.size(); }

    void post (int line, float x) noexcept
    {
        values[(size_t) line].store (x);
        marks[(size_t) line].store (true);
        request.request();
    }

    void writePending()
    {
        for (size_t k = 0; k < marks.size(); ++k)
            if (marks[k].exchange (false))
                owner.writeLine ((int) k, values[k].load());
    }

private:
    SimpleDrawLineUI& owner;
    std::vector<std::atomic<float>> values;
    std::vector<std::atomic<bool>> marks;
    SimpleAsyncRequest request { [this] { writePending(); } };
};

SimpleDrawLineUI::SimpleDrawLineUI (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("drawline");
    setDescription ("draw a line in ui");
    setCategories ("UI");
    addInlet ("value", CONTYPE_FLOAT);

    initAttribute ("number", "0");
    initAttribute ("number-lines", "1");
    initAttribute ("size_width", "20");
    initAttribute ("size_height", "60");

    // At most as many inlets as "split" and "join" may have; more would only exhaust memory.
    constexpr int32_t mostLines = 4096;
    const float wanted = (float) std::atof (getAttribute ("number-lines").c_str());
    numLines = numeric::truncateToInt32 (wanted);

    if (wanted > (float) mostLines)
    {
        print ("drawline: %s lines asked for, made %d", getAttribute ("number-lines").c_str(), mostLines);
        numLines = mostLines;
    }

    for (int32_t k = 1; k < numLines; ++k)
        addInlet ("additional", CONTYPE_FLOAT);

    pending = std::make_unique<PendingLines> (*this, numInlets);
}

SimpleDrawLineUI::~SimpleDrawLineUI() = default;

void SimpleDrawLineUI::floatvalue (int inlet, const float* value)
{
    const int line = inlet < 0 ? 0 : inlet;

    if (isMessageThread())
        writeLine (line, *value);
    else if (line < pending->size()) // no other inlet can be connected
        pending->post (line, *value);
}

void SimpleDrawLineUI::writeLine (int line, float value)
{
    const auto key = line == 0 ? std::string ("number") : "number" + std::to_string (line);
    setAttribute (key, std::to_string (value));

    if (getView() != nullptr)
        getView()->requestRefresh();
}

//==============================================================================
SimpleGraph::SimpleGraph (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("graph");
    setDescription ("display and modify array values eg(\"graph array-name\") ");
    setCategories ("array");
    arrayName = getAttribute ("arg1");
    setNotificationFlagText (arrayName);
}

void SimpleGraph::notify (const std::string& name, void*)
{
    // The curve is recomputed by the view when it repaints.
    if (name == arrayName && getView() != nullptr)
        getView()->requestRefresh();
}
