// One click on a collection row of the library panel over 2,000 presets: the
// column cascade down to the patch list, as the user waits for it.
#include "browser/GUIProperties.h"
#include "browser/library/PatchLibrary.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "processor/KestroTestAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
using kelvane::zbr::Identifiers;

/** 2,000 library nodes in 10 collections and 20 categories, each with three
    of 30 type tags and two of 20 timbre tags. */
void fillLibrary (juce::ValueTree& library)
{
    library.removeAllChildren (nullptr);
    for (int i = 0; i < 2000; ++i)
    {
        juce::ValueTree node (Identifiers::MdlChildID);
        node.setProperty (Identifiers::nameID, "Preset " + juce::String (i), nullptr);
        node.setProperty (Identifiers::pathID, "/presets/Preset " + juce::String (i) + ".xml", nullptr);
        node.setProperty (Identifiers::authorID, "Ann", nullptr);
        node.setProperty (Identifiers::collectionID, "Collection " + juce::String (i % 10), nullptr);
        node.setProperty (Identifiers::categoryID, "Category " + juce::String (i % 20), nullptr);
        node.setProperty (Identifiers::favID, i % 7 == 0 ? "1" : "0", nullptr);
        for (int t = 0; t < 3; ++t)
            node.setProperty ("types" + juce::String (t), "Type " + juce::String ((i + 7 * t) % 30), nullptr);
        for (int t = 0; t < 2; ++t)
            node.setProperty ("timbres" + juce::String (t), "Timbre " + juce::String ((i + 3 * t) % 20), nullptr);
        library.appendChild (node, nullptr);
    }
}

/** The panel over a processor's store whose library holds the 2,000 nodes. */
struct Panel
{
    Panel()
    {
        // The store writes its settings and cache under HOME.
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        factory.createDirectory();

        KestroTestAudioProcessor::Options options;
        options.makePatchManager = lumetra::makePatchManager (factory);
        processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
        auto& store = *processor->getPatchManager();
        fillLibrary (store.metadataLibrary->library);
        gui = kelvane::zbr::getGUIProperties (store.guiState);
        panel = std::make_unique<kelvane::zbr::PatchLibrary> (store.directories, store, gui, alerts);
        panel->setSize (2000, 1000);
    }

    ~Panel()
    {
        panel = nullptr;
        processor = nullptr;
        home.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home { juce::File::createTempFile ("librarybench") };
    juce::File factory { home.getChildFile ("factory") };
    std::unique_ptr<KestroTestAudioProcessor> processor;
    std::shared_ptr<juce::ValueTree> gui;
    juce::Component alertOwner;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts {
        std::make_shared<kelvane::gui::AlertManager> (&alertOwner)
    };
    std::unique_ptr<kelvane::zbr::PatchLibrary> panel;
};

/** Clicks alternate between "ALL" (2,000 presets pass) and one collection (200). */
void BM_LibraryPanelCollectionClick (benchmark::State& state)
{
    Panel p;
    auto& list = p.panel->collectionList;
    const int rows[] { 0, 1 };
    int next = 1;

    for (auto _ : state)
    {
        list.selectRow (rows[next], false, true);
        next = 1 - next;
    }

    state.counters["patchRows"] = p.panel->patchList.getNumRows();
}
BENCHMARK (BM_LibraryPanelCollectionClick)->Unit (benchmark::kMillisecond);

/** One click on "ALL" after a collection: all 2,000 presets through every column. */
void BM_LibraryPanelClickAll (benchmark::State& state)
{
    Panel p;
    auto& list = p.panel->collectionList;

    for (auto _ : state)
    {
        state.PauseTiming();
        list.selectRow (1, false, true);
        state.ResumeTiming();
        list.selectRow (0, false, true);
    }

    state.counters["patchRows"] = p.panel->patchList.getNumRows();
}
BENCHMARK (BM_LibraryPanelClickAll)->Unit (benchmark::kMillisecond);
} // namespace
