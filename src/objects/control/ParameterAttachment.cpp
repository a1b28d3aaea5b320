#include "objects/control/ParameterAttachment.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleThread.h"

#include <cstdio>
#include <cstdlib>

namespace
{
std::string sixDecimals (float x)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%f", (double) x);
    return text;
}

/** The float brought through its six-decimal text and back; a stack buffer, so
    the audio thread may call it. */
float roundedToSixDecimals (float x) noexcept
{
    char text[64];
    std::snprintf (text, sizeof (text), "%f", (double) x);
    return (float) std::strtod (text, nullptr);
}
} // namespace

ParameterAttachment::AsyncUpdater::AsyncUpdater (ParameterAttachment& o)
    : owner (o), request ([this] { handleAsyncUpdate(); })
{
}

void ParameterAttachment::AsyncUpdater::handleAsyncUpdate()
{
    owner.handleAsyncUpdate();
}

//==============================================================================
ParameterAttachment::ParameterAttachment (SimpleObject* o, KFParameter* p, std::string n, int i)
    : object (o), parameter (p), name (std::move (n)), inlet (i)
{
    if (parameter != nullptr && object != nullptr)
    {
        parameter->addParent (object, inlet);
        object->addBoundParameter (parameter);
    }

    updater = std::make_unique<AsyncUpdater> (*this);
}

ParameterAttachment::~ParameterAttachment()
{
    updater.reset();

    if (parameter == nullptr || object == nullptr)
        return;

    // Only the entry this attachment added: a "parameter" binding of the same
    // object keeps its own. Emptied, not erased, as everywhere else.
    parameter->removeParent (object, inlet);
}

void ParameterAttachment::setValue (float v)
{
    if (value.load() == roundedToSixDecimals (v))
        return;

    value.exchange (v);

    if (isMessageThread())
    {
        // A parameter feeding the object is not set back: the value came from it.
        if (parameter != nullptr && ! parameter->isFeedingOnThisThread() && parameter->getValue() != v)
            parameter->setValue (v, { object, inlet });

        handleAsyncUpdate();
    }
    else
    {
        updater->triggerAsyncUpdate();
    }
}

void ParameterAttachment::handleAsyncUpdate()
{
    if (object == nullptr)
        return;

    object->setAttribute (name, sixDecimals (value.load()));

    if (object->getView() != nullptr)
        object->getView()->requestRefresh();
}

void ParameterAttachment::startFrom (float v)
{
    value.store (v);

    if (object != nullptr)
        object->setAttribute (name, sixDecimals (v));
}
