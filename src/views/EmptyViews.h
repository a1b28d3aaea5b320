#pragma once

#include "views/KestroGraphics.h"

/** The view of a message box: it has no on-screen form. */
class KestroUIMessage final : public KestroGraphics
{
public:
    using KestroGraphics::KestroGraphics;
    ~KestroUIMessage() override;
};

/** The empty view of "split" and "join": no face, no input, so these objects
    show nothing on the instrument. */
class KestroUISplit final : public KestroGraphics
{
public:
    using KestroGraphics::KestroGraphics;
    ~KestroUISplit() override;
};
