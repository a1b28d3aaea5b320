#pragma once

#include "presets/PatchManager.h"

#include <functional>
#include <string>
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

    /** The base's save, then patchSaved on every listener of this store's kind. */
    bool savePatch (juce::ValueTree metadata, juce::String directory, bool overwrite) override;
    bool savePatchInPlace (juce::ValueTree metadata, juce::String path) override;

    /** "parameter_data" with "data": the parameter block of the controller's patch
        name, its declared and its local parameters. */
    juce::ValueTree getParameterDataFromTreeState() override;

    /** Declared parameters to their defaults, then the block's name notified as
        "currentpatch" and its list 1 applied (engine and host hear it); list 2,
        the local parameters, is not applied. A block not in the memory-block form
        applies nothing beyond the defaults. */
    void restoreParameters (juce::ValueTree parameterData) override;

    /** Notifies "currentpatch" with the metadata's name; nothing without metadata. */
    void setDataNodesFromPatchLoad (juce::ValueTree& patch) override;

private:
    void notifyCurrentPatch (const std::string& name);
    void tellSaved();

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
