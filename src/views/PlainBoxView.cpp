/*
 * Gives simple views their colours, their size and a framed box, painted on a surface that may be
 * absent.
 */
#include "views/PlainBoxView.h"

#include "engine/SimpleObject.h"
#include "views/DirectSurface.h"

PlainBoxView::PlainBoxView (SimpleObject* object) : KestroGraphics (object)
{
    KestroGraphicsJUCEInterface::createFor (*this);
}

void PlainBoxView::refreshAttributes()
{
    // Without a model the colours and size stay as they were.
    if (model == nullptr)
        return;

    foreColour = MakeCColorFromHex (model->getAttribute ("colour_fore"));
    backColour = MakeCColorFromHex (model->getAttribute ("colour_back"));
    frameColour = MakeCColorFromHex (model->getAttribute ("colour_frame"));
    setSize ({ getFloatAttribute ("size_width"), getFloatAttribute ("size_height") });
}

KestroGraphicsInterface* PlainBoxView::surface()
{
    // A test's drawing is handed on with the view; callers must check the result for null.
    return directSurface (this, drawing);
}

void PlainBoxView::drawBox (KestroGraphicsInterface& g, CRect r) const
{
    g.setFillColor (backColour);
    g.setFrameColor (frameColour);
    g.drawRect (r, kDrawFilledAndStroked);
}
