/*
 * Packs the current sound into one text property, restores it, and tells listeners and the engine
 * which patch is current. Saving runs the base class first, and listeners hear of it only when
 * that succeeded. Capture encodes the patch name and the controller's parameter values; restore
 * sets the declared parameters to their defaults, then lays the block's values over them. Without
 * a controller, capture encodes an empty name and no records, and restore returns early.
 */
#include "presets/Lumetra_PatchManager.h"

#include "engine/SimpleObjectController.h"
#include "presets/ParameterBlock.h"

namespace
{
using ID = kelvane::zbr::Identifiers;
namespace Block = lumetra::ParameterBlock;
} // namespace

bool Lumetra_PatchManager::savePatch (juce::ValueTree metadata, juce::String directory, bool overwrite)
{
    if (! kelvane::zbr::PatchManager::savePatch (metadata, directory, overwrite))
        return false;

    tellSaved();
    return true;
}

bool Lumetra_PatchManager::savePatchInPlace (juce::ValueTree metadata, juce::String path)
{
    if (! kelvane::zbr::PatchManager::savePatchInPlace (metadata, path))
        return false;

    tellSaved();
    return true;
}

void Lumetra_PatchManager::tellSaved()
{
    listeners.call ([this] (kelvane::zbr::PatchManager::Listener& l)
    {
        // The list holds base-class listeners, so the cast picks out those that also take
        // patchSaved and skips the rest.
        if (auto* own = dynamic_cast<Listener*> (&l))
            own->patchSaved (this);
    });
}

juce::ValueTree Lumetra_PatchManager::getParameterDataFromTreeState()
{
    std::vector<Block::Record> declared, locals;
    std::string patchName;

    if (controller != nullptr)
    {
        patchName = controller->getPatchName();

        for (const auto& p : controller->getDeclaredParameters())
            declared.push_back ({ p->getName(), p->getValue() });

        for (const auto& p : controller->getListenerParameters())
            locals.push_back ({ p->getName(), p->getValue() });
    }

    juce::ValueTree data (ID::paramDataID);
    data.setProperty ("data", Block::toText (Block::encode (patchName, declared, locals)), nullptr);
    return data;
}

void Lumetra_PatchManager::restoreParameters (juce::ValueTree parameterData)
{
    // Leaves before the reset below, so an undo or redo in progress keeps the parameter values as
    // they are.
    if (undoManager != nullptr && undoManager->isPerformingUndoRedo())
        return;

    if (controller == nullptr)
        return;

    // A parameter the block lacks must not keep the last patch's value: with A and B declared and
    // only A recorded, B ends at its default.
    for (const auto& p : controller->getDeclaredParameters())
        p->setValue (p->getDefaultValue());

    juce::MemoryBlock block;

    // Text that does not decode leaves the declared parameters at their defaults and the patch
    // name unchanged.
    if (! Block::fromText (parameterData.getProperty ("data").toString(), block))
        return;

    if (const auto name = Block::readPatchName (block))
        notifyCurrentPatch (*name);

    Block::visitDeclared (block, [this] (const Block::Record& record)
    {
        // Records are matched by name, not position, and a name the controller does not declare is
        // ignored.
        const auto found = controller->getDeclaredByName().find (record.name);

        if (found != controller->getDeclaredByName().end())
            found->second->setValueNotifyingHost (record.value);
    });
}

void Lumetra_PatchManager::setDataNodesFromPatchLoad (juce::ValueTree& patch)
{
    const auto metadata = patch.getChildWithName (ID::metaDataID);

    // A state saved before any preset was current has no metadata: the name its
    // parameter block carries stands instead of being blanked.
    if (metadata.isValid())
        notifyCurrentPatch (metadata.getProperty (ID::nameID).toString().toStdString());
}

void Lumetra_PatchManager::notifyCurrentPatch (const std::string& name)
{
    if (controller == nullptr)
        return;

    // The engine reads the payload as a C string: std::string keeps it terminated.
    controller->setPatchName (name);
    controller->notify ("currentpatch", name.c_str());
}

namespace lumetra
{
std::function<std::unique_ptr<kelvane::zbr::PatchManager> (juce::AudioProcessorValueTreeState&, const juce::File&)>
    makePatchManager (juce::File factoryFolder)
{
    // The folder is captured by value, so the returned function can outlive this call.
    return [factoryFolder] (juce::AudioProcessorValueTreeState& treeState, const juce::File& browserStateFile)
    {
        return std::unique_ptr<kelvane::zbr::PatchManager> (std::make_unique<Lumetra_PatchManager> (treeState, browserStateFile, factoryFolder));
    };
}
} // namespace lumetra
