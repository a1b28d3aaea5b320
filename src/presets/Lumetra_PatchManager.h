#pragma once

#include "presets/PatchManager.h"

#include <functional>
#include <memory>

/** The product's preset store. What concerns the engine (the parameter block, the
    "currentpatch" notification) joins with the preset file format; the processor
    and controller pointers of the base reach it. Message thread. */
class Lumetra_PatchManager : public kelvane::zbr::PatchManager
{
public:
    /** Also told about every save of this store; found among the store's listeners
        by its type. */
    class Listener : public kelvane::zbr::PatchManager::Listener
    {
    public:
        ~Listener() override = default;
        virtual void patchSaved (kelvane::zbr::PatchManager*) {}
    };

    using kelvane::zbr::PatchManager::PatchManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lumetra_PatchManager)
};

namespace lumetra
{
/** How the processor makes its preset store, as the processor's options take it:
    the one function the application and patchrun use. factoryFolder stands in for
    the machine-wide factory folder. */
std::function<std::unique_ptr<kelvane::zbr::PatchManager> (juce::AudioProcessorValueTreeState&, const juce::File&)>
    makePatchManager (juce::File factoryFolder = Paths::getPathToPresetsFolder());
} // namespace lumetra
