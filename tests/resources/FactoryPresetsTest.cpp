// The embedded factory presets: files in the preset format whose parameter blocks
// fit the built-in patch, loaded through the preset store from a factory folder
// filled with the embedded copies (as the install step fills the real one).

#include "guikit/EmbeddedResources.h"

#include "BinaryData.h"
#include "engine/SimpleObjectController.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/MDL_Manager.h"
#include "presets/ParameterBlock.h"
#include "presets/PresetFile.h"
#include "processor/KestroTestAudioProcessor.h"
#include "support/MessagePump.h"

#include "PresetWriter.h"
#include "../patch/InstrumentTable.h"

#include "objects/voice/qm7voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace Block = lumetra::ParameterBlock;

// Tests the embedded XML presets at two levels: as parsed documents, and as sounds loaded into a
// real processor. embeddedPresets() parses the resources from memory, while the fixture writes the
// same bytes into a temporary folder and builds a processor whose patch store reads that folder. A
// test can therefore load a preset by path and compare the controller's parameters with the block
// decoded from memory. The audio tests call prepareToPlay first, then alternate processBlock with
// message-thread work, so that work left by a block or a load is done before the next block.
struct EmbeddedPreset
{
    // Original file name with its extension; it is also the name of the copy in the fixture's
    // factory folder.
    std::string file;
    // Owning pointer, which makes the struct move-only: loops over the presets must bind by
    // reference.
    std::unique_ptr<juce::XmlElement> xml;
};

// Parses the resources afresh on each call and keeps the order of the resource list, which the
// check on front() depends on.
std::vector<EmbeddedPreset> embeddedPresets()
{
    std::vector<EmbeddedPreset> out;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::string file = BinaryData::originalFilenames[i];
        // The length test must come first: for a three-letter name, size() - 4 would wrap to a
        // huge position and compare would throw. "Growler.xml" has 11 characters, so the
        // comparison starts at 7.
        if (file.size() < 4 || file.compare (file.size() - 4, 4, ".xml") != 0)
            continue;
        int n = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], n);
        out.push_back ({ file, lumetra::PresetFile::parseXml (data, (size_t) n) });
    }
    return out;
}

/** A throwaway home whose factory folder holds the embedded presets. */
class FactoryFolder : public ::testing::Test
{
protected:
    // The order matters: the environment is saved, then redirected, and the folder filled, all
    // before the processor is constructed, because the library is expected to hold the presets
    // straight after construction. A failed assertion here skips the test body, but TearDown still
    // runs.
    void SetUp() override
    {
        for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" })
        {
            const char* value = std::getenv (name);
            // Copied into a string because the pointer from getenv may not survive the setenv
            // calls below. An empty optional records "was not set", which differs from set but
            // empty.
            saved.emplace_back (name, value != nullptr ? std::optional<std::string> (value) : std::nullopt);
        }
        // The random part gives each test its own folder, so runs in parallel do not touch each
        // other's files.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("factory-presets-" + juce::Uuid().toString());
        factory = home.getChildFile ("factory");
        ASSERT_TRUE (factory.createDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // With the XDG variables unset, the standard fallbacks are folders below HOME, which now
        // points at the throwaway home.
        unsetenv ("XDG_DATA_HOME");
        unsetenv ("XDG_CONFIG_HOME");

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const juce::String file = BinaryData::originalFilenames[i];
            if (! file.endsWith (".xml"))
                continue;
            int n = 0;
            const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], n);
            ASSERT_TRUE (factory.getChildFile (file).replaceWithData (data, (size_t) n));
        }

        KestroTestAudioProcessor::Options options;
        options.makePatchManager = lumetra::makePatchManager (factory);
        processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
        store = processor->getPatchManager();
        ASSERT_NE (store, nullptr);
    }

    void TearDown() override
    {
        // The processor goes first, while its folder and the redirected environment still exist;
        // only then are the files deleted and the variables put back.
        processor.reset();
        home.deleteRecursively();
        for (const auto& [name, value] : saved)
        {
            if (value)
                setenv (name, value->c_str(), 1);
            else
                unsetenv (name);
        }
    }

    SimpleObjectController& controller() { return processor->getController(); }

    /** What a host's message thread would run between blocks. */
    void deliverMessageThreadWork()
    {
        test::pumpMessages();
        processor->runMessageThreadWork();
    }

    /** Every declared parameter at the value the patch text stores for it (the
        instrument's own table), limited to its range and truncated where it steps. */
    void expectStoredValues()
    {
        // The sizes are compared first because the loop indexes both lists with the same k. A
        // failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ (controller().getDeclaredParameters().size(), test::instrument::declared.size());
        for (size_t k = 0; k < test::instrument::declared.size(); ++k)
        {
            const auto& d = test::instrument::declared[k];
            const auto& p = *controller().getDeclaredParameters()[k];
            ASSERT_EQ (p.getName(), d.name);
            // Limits first, truncates second. With a range of 0 to 5, a stored 7.5 becomes 5; a
            // stored 2.7 becomes 2 if the parameter steps and stays 2.7 if it does not. Truncation
            // goes towards zero, so -1.5 gives -1.
            const float limited = juce::jlimit (d.minimum, d.maximum, d.stored);
            const bool steps = d.type == 1 || d.type == 2 || d.type == 6;
            EXPECT_EQ (p.getValue(), steps ? std::trunc (limited) : limited) << d.name;
        }
    }

    // factory lies inside home, so deleting home removes both.
    juce::File home, factory;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    // Borrowed from the processor and not to be used after processor.reset().
    kelvane::zbr::PatchManager* store = nullptr;
};

TEST (FactoryPresets, AreFilesOfThePresetFormatNamedAfterTheirPresets)
{
    const auto presets = embeddedPresets();
    ASSERT_EQ (presets.size(), 114u);
    EXPECT_EQ (presets.front().file, "Init.xml");

    std::set<int> alphas;
    int defaults = 0;
    for (const auto& p : presets)
    {
        SCOPED_TRACE (p.file);
        ASSERT_NE (p.xml, nullptr);
        EXPECT_TRUE (p.xml->hasTagName ("patch"));
        ASSERT_EQ (p.xml->getNumChildElements(), 2);
        const auto* metadata = p.xml->getChildElement (0);
        const auto* parameters = p.xml->getChildElement (1);
        EXPECT_TRUE (metadata->hasTagName ("metadata"));
        EXPECT_TRUE (parameters->hasTagName ("parameter_data"));

        for (const char* key : { "name", "author", "collection", "notes", "category", "types", "timbres", "favourite", "instrument" })
            EXPECT_TRUE (metadata->hasAttribute (key)) << key;
        // Ties the two names together: a preset named "Growler" must be stored as "Growler.xml".
        EXPECT_EQ (metadata->getStringAttribute ("name") + ".xml", juce::String (p.file));
        EXPECT_EQ (metadata->getStringAttribute ("instrument"), "Lumetra FM");
        EXPECT_FALSE (metadata->getStringAttribute ("collection").isEmpty());
        EXPECT_FALSE (metadata->getStringAttribute ("category").isEmpty());
        EXPECT_EQ (metadata->getStringAttribute ("favourite"), "0");

        if (p.file != "Init.xml")
        {
            // Tags as the writer folds them: each followed by a comma.
            EXPECT_TRUE (metadata->getStringAttribute ("types").endsWith (","));
            EXPECT_TRUE (metadata->getStringAttribute ("timbres").endsWith (","));
        }

        // A missing attribute reads as -1, which then shows up as the smallest number in the set.
        const int alpha = metadata->getIntAttribute ("alpha", -1);
        alphas.insert (alpha);
        defaults += alpha == 1 ? 1 : 0;
    }

    // "alpha" numbers the presets 1 to 114 in the table's order; one default preset.
    EXPECT_EQ (defaults, 1);
    // 114 distinct whole numbers with smallest 1 and largest 114 leave no room for a gap or a
    // repeat. Had two presets shared a number, the set would hold 113.
    EXPECT_EQ (alphas.size(), 114u);
    EXPECT_EQ (*alphas.begin(), 1);
    EXPECT_EQ (*alphas.rbegin(), 114);
    EXPECT_EQ (presets.front().xml->getChildElement (0)->getStringAttribute ("alpha"), "1");
}

TEST_F (FactoryFolder, EveryBlockFitsTheBuiltInPatch)
{
    for (const auto& p : embeddedPresets())
    {
        SCOPED_TRACE (p.file);
        ASSERT_NE (p.xml, nullptr);
        juce::MemoryBlock block;
        ASSERT_TRUE (Block::fromText (p.xml->getChildElement (1)->getStringAttribute ("data"), block));
        EXPECT_EQ (Block::readDeclaredCount (block), (uint32_t) controller().getDeclaredParameters().size());
        EXPECT_EQ (Block::readPatchName (block), p.xml->getChildElement (0)->getStringAttribute ("name").toStdString());

        // Records are matched to declared parameters by position, so their order in the block is
        // checked along with their names and ranges.
        size_t index = 0;
        Block::visitDeclared (block, [&] (const Block::Record& r)
                              {
                                  // Guards the indexing below. It returns from the lambda only, so
                                  // surplus records are each reported while index stays at the
                                  // declared count.
                                  ASSERT_LT (index, controller().getDeclaredParameters().size());
                                  const auto& declared = *controller().getDeclaredParameters()[index++];
                                  EXPECT_EQ (r.name, declared.getName());
                                  EXPECT_GE (r.value, declared.getMinimum()) << r.name;
                                  EXPECT_LE (r.value, declared.getMaximum()) << r.name;
                              });
        // Catches a block that is too short: two records against three parameters would leave
        // index at 2.
        EXPECT_EQ (index, controller().getDeclaredParameters().size());
    }
}

TEST_F (FactoryFolder, TheLibraryTakesEveryPresetAndStartsWithInit)
{
    auto& library = *store->metadataLibrary;
    EXPECT_EQ (library.library.getNumChildren(), 114);
    EXPECT_TRUE (library.invalidPatches.empty());
    EXPECT_TRUE (library.duplicatePatches.empty());

    // The default preset ("alpha" 1) is loaded at start: the sound the instrument was
    // designed with, not the default column (monophonic, "op1modindex" 1).
    EXPECT_EQ (controller().getPatchName(), "Init");
    expectStoredValues();
    EXPECT_EQ (controller().getDeclaredByName().at ("monopoly")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (controller().getDeclaredByName().at ("op1modindex")->getValue(), 0.791498f);
}

TEST_F (FactoryFolder, AFreshStartPlaysEightHeldNotesOnEightVoices)
{
    constexpr int block = 512;
    processor->prepareToPlay (44100.0, block);
    juce::AudioBuffer<float> buffer (2, block);

    juce::MidiBuffer chord;
    // Notes 48, 51 and so on up to 69, one sample apart at offsets 0 to 7, so all eight start
    // within the first block.
    for (int k = 0; k < 8; ++k)
        chord.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * k, (juce::uint8) 100), k);

    float peak = 0.0f;
    for (int b = 0; b < 8; ++b)
    {
        auto midi = b == 0 ? chord : juce::MidiBuffer();
        buffer.clear();
        processor->processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, block));
        deliverMessageThreadWork();
    }
    EXPECT_GT (peak, 0.01f);

    // The eight copies that "multitimbre~" made of the voice, each still holding its note.
    std::vector<qm7voice*> copies;
    // A std::function rather than auto, because the lambda calls itself through the captured name
    // to walk the object tree.
    std::function<void (const std::vector<SimpleObject*>&)> collect = [&] (const std::vector<SimpleObject*>& list)
    {
        for (auto* o : list)
        {
            if (o == nullptr)
                continue;
            // Counts a voice only if its grandparent is the "multitimbre~" object. The parent
            // links are tested for null before they are followed.
            if (auto* v = dynamic_cast<qm7voice*> (o); v != nullptr && v->getParent() != nullptr && v->getParent()->getParent() != nullptr
                                                        && v->getParent()->getParent()->getTypeName() == "multitimbre~")
                copies.push_back (v);
            collect (o->getChildren());
        }
    };
    collect (controller().getObjects());
    ASSERT_EQ (copies.size(), 8u);

    for (auto* v : copies)
        EXPECT_FALSE (v->getState().idle);
}

TEST_F (FactoryFolder, EveryPresetLoadsItsBlockThroughTheStore)
{
    for (const auto& p : embeddedPresets())
    {
        SCOPED_TRACE (p.file);
        ASSERT_TRUE (store->handlePatchLoad (factory.getChildFile (p.file).getFullPathName()));
        EXPECT_EQ (controller().getPatchName(), p.xml->getChildElement (0)->getStringAttribute ("name").toStdString());

        juce::MemoryBlock block;
        ASSERT_TRUE (Block::fromText (p.xml->getChildElement (1)->getStringAttribute ("data"), block));
        int differing = 0;
        Block::visitDeclared (block, [&] (const Block::Record& r)
                              {
                                  // Looked up by name here; at() throws for an unknown name, which
                                  // fails the test.
                                  const auto& parameter = *controller().getDeclaredByName().at (r.name);
                                  EXPECT_EQ (parameter.getValue(), r.value) << r.name;
                                  // Counts the values that differ from the parameter's default, so
                                  // a preset that merely repeats the defaults is caught below.
                                  differing += r.value != parameter.getDefaultValue() ? 1 : 0;
                              });

        // Every preset is a sound of its own, Init included (the designed one).
        EXPECT_GE (differing, 3);
    }
}

TEST_F (FactoryFolder, InitPutsEveryParameterBackToItsStoredValue)
{
    ASSERT_TRUE (store->handlePatchLoad (factory.getChildFile ("Growler.xml").getFullPathName()));
    // Proves that the first load moved a parameter away from Init's value of 1; without it, the
    // final check could pass on a state that never changed.
    ASSERT_EQ (controller().getDeclaredByName().at ("monopoly")->getValue(), 0.0f);

    ASSERT_TRUE (store->handlePatchLoad (factory.getChildFile ("Init.xml").getFullPathName()));
    expectStoredValues();
}

TEST_F (FactoryFolder, PresetsDifferFromEachOther)
{
    // No two factory presets carry the same parameter values.
    std::set<std::vector<float>> sounds;
    for (const auto& p : embeddedPresets())
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (Block::fromText (p.xml->getChildElement (1)->getStringAttribute ("data"), block));
        std::vector<float> values;
        Block::visitDeclared (block, [&] (const Block::Record& r) { values.push_back (r.value); });
        // Only values are compared, so two presets with different names but equal values fail: the
        // second insert reports false.
        EXPECT_TRUE (sounds.insert (values).second) << p.file;
    }
}
TEST_F (FactoryFolder, TheWriterReproducesTheCommittedPresets)
{
    const auto out = home.getChildFile ("written-again");
    std::string error;
    ASSERT_TRUE (lumetra::factory::writePresets (out, home.getChildFile ("scratch"), error)) << error;

    const auto files = out.findChildFiles (juce::File::findFiles, false, "*.xml");
    // Together with the lookup below this shows the two sets of files match: 114 distinct names,
    // each found among the embedded resources.
    EXPECT_EQ (files.size(), 114);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        int n = 0;
        const char* data = findEmbeddedResource (file.getFileName().toRawUTF8(), n);
        ASSERT_NE (data, nullptr);
        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written));
        // Compares byte for byte, so even a change in attribute order or white space in the
        // writer's output fails.
        EXPECT_TRUE (written == juce::MemoryBlock (data, (size_t) n));
    }
}
TEST_F (FactoryFolder, EveryPresetSoundsWhenANoteIsPlayed)
{
    // A slip in the table (a volume of 0, an envelope that never opens) would give a
    // silent preset: each one plays middle C for over a second. A load resets every
    // parameter before it applies the preset's, which switches the keyboard mode
    // and releases the voices, so the note comes a few blocks after the load.
    constexpr int block = 512;
    processor->prepareToPlay (44100.0, block);
    juce::AudioBuffer<float> buffer (2, block);

    // Renders the given number of blocks and returns the highest peak of both channels. The events
    // go into the first block only, as a copy, so noteOn and noteOff can be reused for each
    // preset.
    auto run = [&] (int blocks, const juce::MidiBuffer& first)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            auto midi = b == 0 ? first : juce::MidiBuffer();
            buffer.clear();
            processor->processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 0, block), buffer.getMagnitude (1, 0, block));
            deliverMessageThreadWork();
        }
        return peak;
    };
    juce::MidiBuffer noteOn, noteOff;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

    for (const auto& p : embeddedPresets())
    {
        SCOPED_TRACE (p.file);
        ASSERT_TRUE (store->handlePatchLoad (factory.getChildFile (p.file).getFullPathName()));
        deliverMessageThreadWork();
        // Lets the load settle: 20 blocks of 512 samples at 44.1 kHz are about 0.23 s.
        run (20, {});

        // 100 blocks last about 1.16 s, which gives slow attacks time to open. The peak must be
        // audible yet stay below full scale.
        const float peak = run (100, noteOn);
        EXPECT_GT (peak, 0.01f);
        EXPECT_LT (peak, 1.0f);

        run (200, noteOff); // the sound ends before the next preset
    }
}
} // namespace
