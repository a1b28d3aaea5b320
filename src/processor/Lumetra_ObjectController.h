#pragma once

#include "engine/SimpleObjectController.h"
#include "presets/Lumetra_PatchManager.h"

/** The processor's graph controller: the framework controller joined to the preset
    store, so that a saved preset is announced to the patch ("patchsaved") and the
    name the patch shows becomes the current preset's. */
class Lumetra_ObjectController final : public SimpleObjectController,
                                       public Lumetra_PatchManager::Listener
{
public:
    Lumetra_ObjectController() = default;
    /** Leaves the preset store's listeners, then deletes the patch. */
    ~Lumetra_ObjectController() override;

    /** Stores the manager and listens to it, once. Message thread. */
    void setPatchManager (kelvane::zbr::PatchManager* manager);
    kelvane::zbr::PatchManager* getPatchManager() const noexcept { return patchManager; }

    void patchSaved (kelvane::zbr::PatchManager*) override;
    void patchOverwritten (kelvane::zbr::PatchManager*) override;

protected:
    /** The current preset takes the shown name, so that a saved state carries it. */
    void showPatchName (const std::string& name) override;

private:
    // Set once by the processor before the first preset loads: message thread only.
    kelvane::zbr::PatchManager* patchManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lumetra_ObjectController)
};
