#include "presets/PatchManager.h"

#include "presets/BrowserStateTree.h"
#include "processor/KV_GzipHandler.h"

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::zbr
{

namespace
{
using ID = Identifiers;

/** The embedded resource of that original file name, found by an exact match. */
const char* findIcon (const juce::String& fileName, int& size)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (fileName == BinaryData::originalFilenames[i])
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

    size = 0;
    return nullptr;
}
} // namespace

PatchManager::PatchManager (juce::AudioProcessorValueTreeState& state, juce::File stateFile, juce::File factory)
    : browserStateFile (std::move (stateFile)),
      treeState (state),
      factoryFolder (std::move (factory))
{
    for (auto& word : assignedSlots)
        word.store (0);

    // The browser state file gives the folder list; without a readable one, the two defaults.
    const auto saved = KV_GzipHandler::getValueTreeFromFile (browserStateFile);
    const auto savedProps = saved.getChildWithName (ID::ZBRPropsID);

    if (saved.isValid())
    {
        const auto list = savedProps.getChildWithName (ID::GlobalDirectoryListStateID);

        if (list.isValid())
            directories = BrowserStateTree::readDirectoryList (list);
    }
    else
    {
        directories.add (getFactoryPatchDirectory());
        directories.add (getUserPatchDirectory());
    }

    // Saving a preset needs somewhere to go, even on the first run.
    getUserPatchDirectory().createDirectory();

    browserState = std::make_shared<juce::ValueTree> (BrowserStateTree::makeDefaults (getUserPatchDirectory()).createCopy());

    if (savedProps.isValid())
        BrowserStateTree::merge (*browserState, savedProps);

    undoManager = treeState.undoManager;
    metadataLibrary = std::make_unique<MDL_Manager> (undoManager, Paths::getMetadataLibraryFile());
    setMdlWildCard();
    metadataLibrary->directories = &directories;

    if (metadataLibrary->cacheFile.existsAsFile())
        metadataLibrary->populateVTFromFile();
    else
        metadataLibrary->rescanFromPatchFiles (nullptr, scanWorkList, legacyPatchTest);

    metadataLibrary->addListener (this);
    libraryTree = metadataLibrary->library;
    initialiseListboxRowIcons();
}

PatchManager::~PatchManager()
{
    metadataLibrary->removeListener (this);
    cancelPendingUpdate();
}

void PatchManager::handleAsyncUpdate()
{
    cancelPendingUpdate();
    listeners.call ([this] (Listener& l) { l.patchChanged (this); });
}

void PatchManager::handlePatchLoad (juce::String)
{
}

void PatchManager::loadDefaultPatch()
{
    const auto node = libraryTree.getChildWithProperty (ID::alphaID, 1);
    metadataLibrary->selectPatch (node.getProperty (ID::pathID).toString(), true);
}

juce::File PatchManager::getFactoryPatchDirectory()
{
    return factoryFolder;
}

juce::File PatchManager::getUserPatchDirectory()
{
    return Paths::getUserPresetsFolder();
}

juce::String PatchManager::getPathToInitPatch()
{
    return getFactoryPatchDirectory().getFullPathName() + "/Init.xml";
}

std::shared_ptr<juce::ValueTree>& PatchManager::getPerUserState()
{
    auto list = BrowserStateTree::makeDirectoryList (directories);
    browserState->removeChild (browserState->getChildWithName (ID::GlobalDirectoryListStateID), nullptr);
    browserState->appendChild (list, nullptr);
    return browserState;
}

void PatchManager::setMdlWildCard()
{
    metadataLibrary->wildcard = "*.xml";
}

void PatchManager::initialiseListboxRowIcons()
{
    static constexpr struct { const char* file; int side; } icons[] = {
        { "heart-filled.svg", 50 },
        { "heart-outline.svg", 50 },
        { "alpha.svg", 50 },
        { "menu-dots.svg", 50 },
        { "menu-dots.svg", 75 },
    };

    for (size_t i = 0; i < rowIcons.size(); ++i)
    {
        int size = 0;
        const auto* data = findIcon (icons[i].file, size);
        const int side = icons[i].side;
        juce::Image image (juce::Image::ARGB, side, side, true);

        if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
        {
            juce::Graphics g (image);
            const auto area = juce::Rectangle<float> ((float) side / 4.0f, (float) side / 4.0f, (float) side / 2.0f, (float) side / 2.0f);
            drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        }

        rowIcons[i] = image;
    }
}

void PatchManager::nodeSelected (juce::ValueTree& node)
{
    handlePatchLoad (node.getProperty (ID::pathID).toString());
}

//==============================================================================
void PatchManager::setCurrentPatch (juce::ValueTree patch)
{
    if (! currentPatch.isValid())
        currentPatch = createPatchTemplate();

    currentPatch.copyPropertiesAndChildrenFrom (patch, undoManager);

    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

juce::ValueTree PatchManager::createTemplateMetadata()
{
    juce::ValueTree metadata (ID::metaDataID);

    for (const auto& key : { ID::nameID, ID::authorID, ID::collectionID, ID::notesID, ID::categoryID, ID::typesID, ID::timbresID })
        metadata.setProperty (key, juce::String(), nullptr);

    metadata.setProperty (ID::favID, "0", nullptr);
    metadata.setProperty (ID::instrumentID, "Lumetra FM", nullptr);
    return metadata;
}

juce::ValueTree PatchManager::createPatchTemplate()
{
    juce::ValueTree patch ("patch");
    patch.appendChild (createTemplateMetadata(), nullptr);
    patch.appendChild (juce::ValueTree (ID::paramDataID), nullptr);
    return patch;
}

} // namespace kelvane::zbr
