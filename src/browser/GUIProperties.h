#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace kelvane::zbr
{

/** The browser's GUI-state tree "GUIProperties", shared by every browser of
    a preset store: the one in the store's slot (PatchManager::guiState), or,
    while the slot is empty, a new one with the defaults, which is put in the
    slot. Defaults: no overlay open, empty search, every filter list on its
    first row, no preset row, audition off, and the save dialogue's
    "Untitled" in "User" with empty tags. Never written to a file. Message thread. */
std::shared_ptr<juce::ValueTree> getGUIProperties (std::shared_ptr<juce::ValueTree>& storeSlot);

} // namespace kelvane::zbr
