#include "views/KestroGraphics.h"

#include "engine/SimpleThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

KestroGraphics::KestroGraphics (SimpleObject* m) : model (m)
{
}

KestroGraphics::~KestroGraphics()
{
    delete host;
}

void KestroGraphics::setHostVisible (bool shouldBeVisible)
{
    if (host == nullptr)
        return;

    if (isMessageThread())
    {
        host->setVisible (shouldBeVisible);
        return;
    }

    // Components belong to the message thread; the host may be gone when it gets there.
    juce::Component::SafePointer<juce::Component> target (host);
    juce::MessageManager::callAsync ([target, shouldBeVisible]
    {
        if (auto* component = target.getComponent())
            component->setVisible (shouldBeVisible);
    });
}

void KestroGraphics::requestRefresh()
{
    if (auto* updater = dynamic_cast<juce::AsyncUpdater*> (host))
        updater->triggerAsyncUpdate();
}
