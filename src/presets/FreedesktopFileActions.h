#pragma once

#include "guikit/LinuxPlatformServices.h"
#include "presets/DesktopFileActions.h"

namespace kelvane::zbr
{

/** The freedesktop.org trash and the file manager: the kit's Linux services. */
using FreedesktopFileActions = kelvane::gui::LinuxPlatformServices;

} // namespace kelvane::zbr
