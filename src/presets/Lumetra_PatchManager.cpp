#include "presets/Lumetra_PatchManager.h"

namespace lumetra
{
std::function<std::unique_ptr<kelvane::zbr::PatchManager> (juce::AudioProcessorValueTreeState&, const juce::File&)>
    makePatchManager (juce::File factoryFolder)
{
    return [factoryFolder] (juce::AudioProcessorValueTreeState& treeState, const juce::File& browserStateFile)
    {
        return std::unique_ptr<kelvane::zbr::PatchManager> (std::make_unique<Lumetra_PatchManager> (treeState, browserStateFile, factoryFolder));
    };
}
} // namespace lumetra
