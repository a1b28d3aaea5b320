#pragma once

#include "guikit/AlertManager.h"
#include "guikit/PlatformServices.h"
#include "guikit/SharedPointerHandle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::zbr
{

/** "No program could show the file. It is at: " (or "the folder") and the path. */
juce::String describeNotShown (const juce::File& file, bool isFolder);

/** Hands the file to the desktop's file manager. When no program could show it,
    an alert of the browser says where it is, unless the owner is gone by then:
    the answer comes later, from the message loop. */
void showInFileManager (kelvane::gui::PlatformServices& services, const juce::File& file, bool isFolder,
                        juce::Component& owner, kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts);

} // namespace kelvane::zbr
