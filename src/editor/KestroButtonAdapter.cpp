/*
 * Hooks onto the view host the model has at construction and passes its presses and releases to
 * whichever callbacks are set.
 */
#include "editor/KestroButtonAdapter.h"

#include "engine/SimpleObject.h"

KestroButtonAdapter::KestroButtonAdapter (SimpleObject* m) : model (m)
{
    if (model != nullptr)
        host = model->getUI();

    // False leaves out events on the host's child components.
    if (host != nullptr)
        host->addMouseListener (this, false);
}

KestroButtonAdapter::~KestroButtonAdapter()
{
    if (host != nullptr)
        host->removeMouseListener (this);
}

void KestroButtonAdapter::mouseDown (const juce::MouseEvent&)
{
    if (onMouseDown)
        onMouseDown();
}

void KestroButtonAdapter::mouseUp (const juce::MouseEvent&)
{
    if (onMouseUp)
        onMouseUp();
}
