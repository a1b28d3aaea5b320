#include "views/KestroGraphics.h"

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
    if (host != nullptr)
        host->setVisible (shouldBeVisible);
}

void KestroGraphics::requestRefresh()
{
    if (auto* updater = dynamic_cast<juce::AsyncUpdater*> (host))
        updater->triggerAsyncUpdate();
}
