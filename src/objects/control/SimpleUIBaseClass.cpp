#include "objects/control/SimpleUIBaseClass.h"

#include "engine/KFParameter.h"
#include "objects/control/SimpleArithmetic.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

//==============================================================================
SimpleUIBaseClass::SimpleUIBaseClass (int argc, const std::string* argv)
    : SimpleObject (argc, argv),
      // Deleted first by the destructor, so a pending refresh never reaches a dead model.
      updater (std::make_unique<SimpleAsyncRequest> ([this] { handleAsyncUpdate(); }))
{
}

SimpleUIBaseClass::~SimpleUIBaseClass()
{
    updater.reset();
    life.retire();
}

void SimpleUIBaseClass::stringvalue (int inlet, const char* text)
{
    if (text != nullptr && (std::strcmp (text, "hide") == 0 || std::strcmp (text, "show") == 0))
    {
        hidden.exchange (text[0] == 'h');
        refresh();
        return;
    }

    SimpleObject::stringvalue (inlet, text);
}

void SimpleUIBaseClass::refresh()
{
    if (isMessageThread())
        handleAsyncUpdate();
    else
        updater->request();
}

void SimpleUIBaseClass::requestViewRepaint()
{
    if (getView() != nullptr)
        getView()->requestRefresh();
}

bool SimpleUIBaseClass::valuesDiffer (float a, float b) noexcept
{
    return a != b || std::isnan (a) || std::isnan (b);
}

float SimpleUIBaseClass::roundToSixDecimals (float x) noexcept
{
    // "%f" of the largest float needs 47 characters.
    char text[64];
    std::snprintf (text, sizeof (text), "%f", (double) x);
    return (float) std::strtod (text, nullptr);
}

float SimpleUIBaseClass::truncateValue (float x) noexcept
{
    return (float) numeric::truncateToInt32 (x);
}

std::string SimpleUIBaseClass::valueText (float x)
{
    return std::to_string (x);
}

void SimpleUIBaseClass::commitValue (std::atomic<float>& stored, float candidate, float compared)
{
    if (valuesDiffer (compared, stored.load()))
    {
        stored.store (candidate);
        publishChange (stored);
    }

    bang (0);
}

void SimpleUIBaseClass::publishChange (const std::atomic<float>& stored)
{
    if (! isMessageThread())
    {
        updater->request();
        return;
    }

    // A parameter that is feeding this model is not set back: the value came from it.
    // Setting one passes this model by, as it holds the value already.
    if (getListener() != nullptr && ! getListener()->isFeedingOnThisThread())
        getListener()->setValue (stored.load(), { this, 0 });

    if (getParameter() != nullptr && ! getParameter()->isFeedingOnThisThread() && getParameter()->getValue() != stored.load())
        getParameter()->setValueNotifyingHost (stored.load(), { this, 0 });

    handleAsyncUpdate();
}

void SimpleUIBaseClass::emitValue (const std::atomic<float>& stored)
{
    if (isRealtime() && isMessageThread())
    {
        // The value is read when the audio thread runs the closure, not now.
        queueForAudioThread ([this, &stored] { sendFloat (0, stored.load()); });
        return;
    }

    sendFloat (0, stored.load());
}

void SimpleUIBaseClass::refreshValueAndVisibility (float currentValue)
{
    setAttribute ("number", valueText (currentValue));
    const bool hide = hidden.load();

    if (getView() != nullptr)
        getView()->setHostVisible (! hide);

    setAttribute ("hide", hide ? "1" : "0");
    requestViewRepaint();
}
