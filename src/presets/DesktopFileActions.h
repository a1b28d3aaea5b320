#pragma once

#include "guikit/PlatformServices.h"

namespace kelvane::zbr
{

/** What the preset store asks of the desktop for a file (move it to the trash,
    show it in the file manager): the kit's platform services, so that tests can
    record the calls instead of touching the user's trash. */
using DesktopFileActions = kelvane::gui::PlatformServices;

} // namespace kelvane::zbr
