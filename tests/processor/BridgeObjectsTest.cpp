/*
 * Builds processors from a few lines of patch text, drives an object by hand and checks what
 * reaches the program around it: the log, the patch manager, the open editor or the undo manager.
 * Recorders take the place of the patch manager and the editor, so that a request can be counted
 * without its side effects. The "+" and "{" lines make objects that the tests fetch by position,
 * and a ">" line joins two of them so that the print object shows the result in the log.
 */
#include "ProcessorTestSupport.h"
#include "engine/SimpleObject.h"
#include "objects/control/PatchBrowser.h"
#include "objects/control/SimpleBasic.h"
#include "presets/Identifiers.h"
#include "presets/PatchManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kelvane::zbr::Identifiers;

/** Records the preset loads it is asked for instead of loading. */
class LoadRecorder final : public kelvane::zbr::PatchManager
{
public:
    using PatchManager::PatchManager;
    // Noting the path without calling the base keeps currentPatch and currentPatchPath as the test
    // set them.
    bool handlePatchLoad (juce::String path) override { loads.add (path); return false; }
    juce::StringArray loads;
};

// The empty callbacks let a test attach an editor without any window; clearing the browser is the
// one call that leaves a trace.
struct EditorRecorder final : SimpleEditorLink
{
    void storeVariable (const std::string&, const std::string&) override {}
    void openPatchBrowser() override {}
    void closePatchBrowser() override {}
    void savePatchBrowser (const std::string&) override {}
    void clearBrowserForNewBatch() override { ++clears; }
    int clears = 0;
};

// The processor gets the manager through a factory, so the caller learns its address through
// store. That pointer does not own: it is good only while the processor lives, and it stays null
// if the factory is not called, which is why callers assert on it.
std::unique_ptr<KestroTestAudioProcessor> makeWithRecorder (std::vector<std::string> lines, LoadRecorder*& store)
{
    return test::makeProcessor (std::move (lines), false,
                                [&store] (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
                                {
                                    auto made = std::make_unique<LoadRecorder> (tree, file);
                                    // The address is taken before the move below, which leaves
                                    // made null.
                                    store = made.get();
                                    return std::unique_ptr<kelvane::zbr::PatchManager> (std::move (made));
                                });
}

// The search goes on one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t occurrences (const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST (BridgeObjects, PluginFormatFollowsTheStandaloneOption)
{
    for (const bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone);
        auto processor = test::makeProcessor ({ "+ name=\"pluginformat\",", "+ name=\"print\",", "> 0 0 1 0" }, standalone);
        auto& c = processor->getController();
        c.getObjects()[0]->bang (0);
        const auto& log = c.getLogText();
        // Asking for exactly one line also catches a bang that sends its answer twice.
        EXPECT_EQ (occurrences (log, standalone ? "print: 1.000000" : "print: 0.000000"), 1u) << log;
    }
}

TEST (BridgeObjects, PatchHandlerLoadsOnlyWhenTheBaseRecordsMapAllowsIt)
{
    LoadRecorder* store = nullptr;
    auto processor = makeWithRecorder ({ "+ name=\"patchhandler\",", "+ name=\"print\",", "> 0 1 1 0" }, store);
    ASSERT_NE (store, nullptr);
    auto& c = processor->getController();
    auto* handler = c.getObjects()[0];

    // the map is empty in this program: nothing loads, the path is still reported
    handler->stringvalue (0, "/presets/Bells.xml");
    EXPECT_TRUE (store->loads.isEmpty());
    // The log grows over the test, so this count of one holds before the further calls below.
    EXPECT_EQ (occurrences (c.getLogText(), "print: /presets/Bells.xml"), 1u) << c.getLogText();

    // a map that holds other keys lets the path through; one holding the path stops it
    auto* base = &processor->getPluginBase();
    // The map now holds Other.xml alone. Bells.xml is not in it and is loaded; Other.xml is found
    // and stopped, so loads ends with a single path.
    base->properties["/presets/Other.xml"] = "1";
    handler->stringvalue (0, "/presets/Bells.xml");
    handler->stringvalue (0, "/presets/Other.xml");
    EXPECT_EQ (store->loads, juce::StringArray { "/presets/Bells.xml" });
    base->properties.clear();
}

TEST (BridgeObjects, BatchStartWithAnEditorResetsTheCurrentPreset)
{
    LoadRecorder* store = nullptr;
    auto processor = makeWithRecorder ({ "+ name=\"batchstart\"," }, store);
    ASSERT_NE (store, nullptr);
    auto& c = processor->getController();

    auto patch = kelvane::zbr::PatchManager::createPatchTemplate();
    patch.getChildWithName (Identifiers::metaDataID).setProperty (Identifiers::nameID, "Bells", nullptr);
    // This second property shows that the reset covers the whole metadata: an author left behind
    // would fail the comparison with the template.
    patch.getChildWithName (Identifiers::metaDataID).setProperty ("author", "me", nullptr);
    store->setCurrentPatch (patch);
    store->currentPatchPath = "/presets/Bells.xml";
    // A ValueTree is a handle on a shared node, so this one sees changes made in place. If the
    // reset put a new child in the patch, metadata would still say "Bells" and the last checks
    // would fail.
    auto metadata = store->currentPatch.getChildWithName (Identifiers::metaDataID);
    ASSERT_EQ (metadata[Identifiers::nameID].toString(), "Bells");

    // without an editor the preset stays as it is
    const float one = 1.0f;
    c.getObjects()[0]->floatvalue (0, &one);
    EXPECT_EQ (metadata[Identifiers::nameID].toString(), "Bells");
    EXPECT_EQ (store->currentPatchPath, "/presets/Bells.xml");

    EditorRecorder editor;
    c.setEditor (&editor);
    c.getObjects()[0]->floatvalue (0, &one);
    // The editor is declared after the processor and so destroyed before it; detaching it here
    // leaves the controller no dangling pointer.
    c.setEditor (nullptr);

    EXPECT_TRUE (metadata.isEquivalentTo (kelvane::zbr::PatchManager::createTemplateMetadata()));
    EXPECT_TRUE (store->currentPatchPath.isEmpty());
    EXPECT_EQ (editor.clears, 1);
}

TEST (BridgeObjects, TheProcessorHandsItsUndoManagerToTheLoadedTree)
{
    auto processor = test::makeProcessor ({ "{ name=\"container\",", "+ name=\"batchstart\",", "}", "+ name=\"patchbrowser\"," });
    auto& c = processor->getController();
    // Without this check two null managers would compare equal below and the test would pass for
    // nothing.
    ASSERT_NE (c.getUndoManager(), nullptr);
    ASSERT_FALSE (c.getObjects()[0]->getChildren().empty());

    // The nested object is checked as well as the top-level one, so handing the manager to the
    // outer objects alone is not enough.
    auto* batch = dynamic_cast<PluginBatchStart*> (c.getObjects()[0]->getChildren()[0]);
    auto* browser = dynamic_cast<PatchBrowser*> (c.getObjects()[1]);
    ASSERT_NE (batch, nullptr);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (batch->getUndoManager(), c.getUndoManager());
    EXPECT_EQ (browser->getUndoManager(), c.getUndoManager());
}
