#pragma once

#include "views/KestroGraphicsJUCEInterface.h"

/** The surface a view that derives from KestroGraphics directly draws on: the
    given one when set (tests draw on a recording fake), else its host's. */
inline KestroGraphicsInterface* directSurface (const KestroGraphics* view, KestroGraphicsInterface* drawing)
{
    if (drawing != nullptr)
        return drawing;

    auto* h = KestroGraphicsJUCEInterface::of (view);
    return h != nullptr ? &h->surface : nullptr;
}
