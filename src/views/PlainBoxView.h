#pragma once

#include "views/KestroGraphics.h"
#include "views/KestroGraphicsInterface.h"

/** Base of the plain box views of "simplebutton" and "testuislider": three
    colours from "colour_fore", "colour_back" and "colour_frame", the size from
    "size_width" and "size_height", drawn straight onto the host's surface or
    onto a test's. Message thread. */
class PlainBoxView : public KestroGraphics
{
public:
    explicit PlainBoxView (SimpleObject* object);

    /** Reads the three colours and takes the size. */
    void refreshAttributes() override;

    CColor foreColour, backColour, frameColour;
    /** When set, drawing goes here instead of to the host's surface (tests). */
    KestroGraphicsInterface* drawing = nullptr;

protected:
    /** The surface to draw on, or null when there is none. */
    KestroGraphicsInterface* surface();
    /** Fills r with the back colour and frames it in the frame colour. */
    void drawBox (KestroGraphicsInterface& g, CRect r) const;
};
