/*
 * Relays the preset store's save and overwrite callbacks to the patch as the same notification,
 * and passes the patch's shown name back to the store.
 */
#include "processor/Lumetra_ObjectController.h"

Lumetra_ObjectController::~Lumetra_ObjectController()
{
    // The manager is called here, so it must outlive this controller; null means none was set.
    if (auto* manager = getPatchManager())
        manager->removeListener (this);
}

void Lumetra_ObjectController::setPatchManager (kelvane::zbr::PatchManager* manager)
{
    patchManager = manager;

    if (manager != nullptr)
        manager->addListener (this);
}

void Lumetra_ObjectController::patchSaved (kelvane::zbr::PatchManager*)
{
    notify ("patchsaved", nullptr);
}

void Lumetra_ObjectController::patchOverwritten (kelvane::zbr::PatchManager*)
{
    notify ("patchsaved", nullptr);
}

void Lumetra_ObjectController::showPatchName (const std::string& name)
{
    if (auto* manager = getPatchManager())
        manager->setCurrentPatchName (juce::String::fromUTF8 (name.c_str()));
}
