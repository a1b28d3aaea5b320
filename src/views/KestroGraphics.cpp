#include "views/KestroGraphics.h"

#include "engine/SimpleObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

KestroGraphics::KestroGraphics (SimpleObject* m)
    : model (m),
      repaintRequest (std::make_unique<SimpleAsyncRequest> ([this]
                                                            {
                                                                if (host != nullptr)
                                                                    host->repaint();
                                                            })),
      visibilityRequest (std::make_unique<SimpleAsyncRequest> ([this]
                                                               {
                                                                   if (host != nullptr)
                                                                       host->setVisible (hostShouldBeVisible.load());
                                                               }))
{
}

KestroGraphics::~KestroGraphics()
{
    // Waits out a run in progress; nothing pending may reach the host once it is gone.
    repaintRequest.reset();
    visibilityRequest.reset();
    delete host;
    host = nullptr;
}

void KestroGraphics::setSize (CPoint size)
{
    if (host == nullptr || ((double) host->getWidth() == size.x && (double) host->getHeight() == size.y))
        return;

    if (model != nullptr)
    {
        model->setAttribute ("size_width", std::to_string (size.x));
        model->setAttribute ("size_height", std::to_string (size.y));
    }

    sizeChanged = true;

    // The host's resized places it again and keeps its surface's flip height in step.
    host->setSize ((int) size.x, (int) size.y);
}

float KestroGraphics::getFloatAttribute (const char* name) const
{
    return model != nullptr ? (float) std::atof (model->getAttribute (name).c_str()) : 0.0f;
}

void KestroGraphics::setHostVisible (bool shouldBeVisible)
{
    // The latest wish wins when several arrive before the message thread runs.
    hostShouldBeVisible.store (shouldBeVisible);
    visibilityRequest->request();
}

void KestroGraphics::requestRefresh()
{
    repaintRequest->request();
}
