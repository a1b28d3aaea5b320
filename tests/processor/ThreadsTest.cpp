// The processor driven from two threads at once, as a host and a device drive it:
// an audio thread with blocks and host automation, the message thread with the
// editor, the settings, state, timers and reloads. Run under ThreadSanitizer
// (-DLUMETRA_TSAN=ON) these show the races; in every build they check the end state.

#include "ProcessorTestSupport.h"

#include "engine/SimpleObject.h"
#include "presets/CheckedXml.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/ParameterBlock.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace
{
constexpr int kBlock = 64;

/** Two host parameters followed by getters into the signal path, and the learn
    inlets of "midiin" fed from the settings' notifications, as in the built-in patch. */
std::vector<std::string> threadsPatch()
{
    return {
        "- cutoff 0.5 0 1 0 O1 Cutoff",
        "- ratio 1 1 10 1 O1 Ratio",
        "- volume 0.5 0 1 5 Volume",
        "- kbdmode 0 0 3 6 Kbd Mode",
        "l l_fxlfo 0 0 1 0",
        "+ name=\"midiin\",",
        "+ name=\"mtof\",",
        "+ name=\"osc~\",",
        "+ arg1=\"cutoff\", name=\"parametergetter\",",
        "+ name=\"*~\",",
        "+ name=\"dac~\",",
        "+ arg1=\"togglemidicc\", name=\"receive\",",
        "+ arg1=\"midiccclear\", name=\"receive\",",
        "+ name=\"bang\",",
        "+ arg1=\"ratio\", name=\"parametergetter\",",
        "> 0 0 1 0",
        "> 1 0 2 0",
        "> 2 0 4 0",
        "> 3 0 4 1",
        "> 4 0 5 0",
        "> 6 0 0 0",
        "> 7 0 8 0",
        "> 8 0 0 1",
    };
}

/** Spins until the flag is set; the other side sets it within a few calls. */
void waitFor (const std::atomic<bool>& flag)
{
    while (! flag.load())
        std::this_thread::yield();
}

class Threads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = test::makeProcessor (threadsPatch(), true, [] (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
                                         { return std::make_unique<kelvane::zbr::PatchManager> (tree, file); });
        processor->prepareToPlay (44100.0, kBlock);
    }

    SimpleObjectController& controller() { return processor->getController(); }
    KFParameter& param (const char* name) { return *controller().getDeclaredByName().at (name); }
    SimpleObject& midiin() { return *controller().getObjects()[0]; }

    juce::AudioProcessorParameter& host (const char* name)
    {
        auto* p = processor->getValueTreeState().getParameter (name);
        EXPECT_NE (p, nullptr) << name;
        return *p;
    }

    /** A host that reports automation on a thread of its own. */
    static void automateOnHostThread (juce::AudioProcessorParameter& parameter, float normalised)
    {
        std::thread hostThread ([&] { parameter.setValueNotifyingHost (normalised); });
        hostThread.join();
    }

    /** The learn table agrees with itself and holds only parameters of the current patch. */
    void expectConsistentLearnTable()
    {
        const auto& lists = controller().getMidiLearnLists();

        for (size_t n = 0; n < lists.size(); ++n)
        {
            for (auto* p : lists[n])
            {
                if (p == nullptr)
                    continue;

                ASSERT_EQ (controller().getDeclaredByName().count (p->getName()), 1u) << p->getName();
                EXPECT_EQ (controller().getDeclaredByName().at (p->getName()).get(), p);
                EXPECT_EQ (p->getMidiController(), (int) n) << p->getName();
            }
        }

        for (const auto& p : controller().getDeclaredParameters())
        {
            const int n = p->getMidiController();

            if (n >= 0)
            {
                const auto& list = lists[(size_t) n];
                EXPECT_NE (std::find (list.begin(), list.end(), p.get()), list.end()) << p->getName();
            }
        }
    }

    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
};
} // namespace

TEST_F (Threads, HostChangeDuringAReloadIsAppliedAfterIt)
{
    // The host reports a change while the message thread rebuilds the patch: before
    // the rebuild (the old parameter's link keeps it) or after it (the new one's).
    for (const bool changeFirst : { true, false })
    {
        SCOPED_TRACE (changeFirst ? "change, then reload" : "reload, then change");
        auto& cutoff = host ("cutoff");
        automateOnHostThread (cutoff, 0.1f);
        ASSERT_FLOAT_EQ (param ("cutoff").getValue(), 0.1f);

        ASSERT_TRUE (controller().changeGraph ([&]
        {
            if (changeFirst)
                automateOnHostThread (cutoff, 0.25f);

            controller().loadPatchLines (threadsPatch());

            if (! changeFirst)
                automateOnHostThread (cutoff, 0.25f);

            EXPECT_FLOAT_EQ (param ("cutoff").getValue(), 0.5f); // kept out: the new patch's default
        }));

        EXPECT_FLOAT_EQ (param ("cutoff").getValue(), 0.25f);

        // Later automation reaches the new patch directly.
        automateOnHostThread (cutoff, 0.75f);
        EXPECT_FLOAT_EQ (param ("cutoff").getValue(), 0.75f);
        EXPECT_FALSE (controller().isLoading());
    }
}

TEST_F (Threads, LearnClearRacingAnAssignmentEndsUnassigned)
{
    // An assignment and a clear made at the same moment, in both orders, end in the
    // same state: nothing learned, nothing selected.
    for (const bool clearInsideTheBlock : { true, false })
    {
        SCOPED_TRACE (clearInsideTheBlock ? "clear while the block assigns" : "clear before the block");
        auto& learn = controller().getMidiLearn();
        auto& cutoff = param ("cutoff");
        learn.setActive (true);
        learn.setSelection (&cutoff);

        std::atomic<bool> assigned { false };
        std::atomic<bool> cleared { false };

        if (! clearInsideTheBlock)
        {
            midiin().bang (1);
            cleared.store (true);
        }

        std::thread audio ([&]
        {
            controller().process (kBlock, nullptr, 0, [&]
            {
                learn.controlChange (5, 64);
                assigned.store (true);
                waitFor (cleared);
            });
        });

        if (clearInsideTheBlock)
        {
            waitFor (assigned);
            EXPECT_EQ (cutoff.getMidiController(), 5); // the audio side took the selection
            midiin().bang (1);
            cleared.store (true);
        }

        audio.join();

        EXPECT_EQ (cutoff.getMidiController(), -1);
        EXPECT_EQ (learn.getSelection(), nullptr);

        for (const auto& list : controller().getMidiLearnLists())
            for (auto* p : list)
                EXPECT_EQ (p, nullptr);
    }

    // Without the clear the assignment stays.
    controller().getMidiLearn().setSelection (&param ("ratio"));
    std::thread audio ([&] { controller().process (kBlock, nullptr, 0, [&] { controller().getMidiLearn().controlChange (9, 127); }); });
    audio.join();
    EXPECT_EQ (param ("ratio").getMidiController(), 9);
    EXPECT_EQ (param ("ratio").getValue(), 10.0f);
}

TEST_F (Threads, AudioAndMessageThreadsTogether)
{
    // Fixed amounts of work on each side, so the run ends the same way every time;
    // it lasts a few seconds under ThreadSanitizer.
    constexpr int kAudioBlocks = 100000;
    constexpr int kRounds = 300;

    auto& cutoffHost = host ("cutoff");
    auto& ratioHost = host ("ratio");
    auto& settings = processor->getUserSettings().getTree();
    std::atomic<bool> audioDone { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;

        for (int k = 0; k < kAudioBlocks; ++k)
        {
            // Host automation arrives between blocks, outside processBlock.
            cutoffHost.setValueNotifyingHost ((float) (k % 100) / 100.0f);

            if (k % 7 == 0)
                ratioHost.setValueNotifyingHost ((float) (k % 10) / 10.0f);

            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1 + k % 2, 48 + k % 24, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + k % 2, 1 + k % 3, k % 128), 3);
            midi.addEvent (juce::MidiMessage::noteOff (1 + k % 2, 48 + (k + 12) % 24), 5);

            if (k % 50 == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, k % 4), 7);

            processor->processBlock (buffer, midi);
        }

        audioDone.store (true);
    });

    juce::MemoryBlock state;

    for (int round = 0; round < kRounds || ! audioDone.load(); ++round)
    {
        auto& learn = controller().getMidiLearn();

        switch (round % 6)
        {
            case 0: // MIDI learn from the settings panel, through the patch
                settings.setProperty (UserSettings::MidiLearn, round % 12 == 0, nullptr);
                break;
            case 1: // the editor selects and deselects for learning
            {
                const float on = 1.0f;
                midiin().floatvalue (0, &on);
                midiin().selectMidiLearn (&param (round % 4 == 1 ? "cutoff" : "volume"), true);
                if (round % 5 == 0)
                    midiin().selectMidiLearn (&param ("volume"), false);
                break;
            }
            case 2: // editor knob turns
                param ("cutoff").setValueNotifyingHost ((float) (round % 10) / 10.0f);
                param ("volume").setValueNotifyingHost ((float) (round % 4) / 4.0f);
                break;
            case 3: // settings read on the audio thread, and clearing the learned controllers
                settings.setProperty (UserSettings::ActiveMidiChannel, round % 3, nullptr);
                settings.setProperty (UserSettings::TailOffOnTransportStop, round % 2 == 0, nullptr);
                if (round % 9 == 0)
                    settings.setProperty (UserSettings::MidiClear, (round / 18) % 2 == 0, nullptr);
                break;
            case 4: // state save and restore
                if (round % 24 == 4)
                {
                    processor->getStateInformation (state);
                    processor->setStateInformation (state.getData(), (int) state.getSize());
                }
                break;
            default: // a reload now and then
                if (round % 30 == 5)
                    controller().loadPatchLines (threadsPatch());
                break;
        }

        if (round % 3 == 0)
            learn.setSelection (&param ("ratio"));

        // Timers and whatever the audio thread left for the message thread.
        processor->runMessageThreadWork();
        test::pumpMessages (20);
    }

    audio.join();

    // Whatever was parked or queued is done, and the patch is whole and reachable.
    processor->runMessageThreadWork();
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer none;
    processor->processBlock (buffer, none);

    EXPECT_FALSE (controller().isLoading());
    EXPECT_FALSE (controller().hasParkedLoad());
    expectConsistentLearnTable();

    automateOnHostThread (cutoffHost, 0.3f);
    EXPECT_FLOAT_EQ (param ("cutoff").getValue(), 0.3f);
}

namespace
{
/** The patch name in a saved state's parameter block; "(unreadable)" without one. */
std::string patchNameIn (const juce::MemoryBlock& state)
{
    const auto xml = CheckedXml::fromBinaryState (state.getData(), state.getSize());
    const auto* data = xml != nullptr ? xml->getChildByName ("parameter_data") : nullptr;
    juce::MemoryBlock block;

    if (data == nullptr || ! lumetra::ParameterBlock::fromText (data->getStringAttribute ("data"), block))
        return "(unreadable)";

    return lumetra::ParameterBlock::readPatchName (block).value_or ("(unreadable)");
}
} // namespace

TEST (StateOnAHostThread, HoldsAWholePatchNameWhilePresetsLoad)
{
    test::ScopedSettingsHome home;
    auto processor = test::makeProcessor (threadsPatch(), false,
                                          lumetra::makePatchManager (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("factory")));
    auto* store = processor->getPatchManager();
    ASSERT_NE (store, nullptr);

    // Long names live on the heap, where a torn read would show most.
    const std::set<std::string> names { "Glass Pad", std::string (60, 'x'), std::string (62, 'y') };
    std::vector<juce::ValueTree> presets;

    for (const auto& name : names)
    {
        juce::ValueTree patch ("patch");
        patch.appendChild (juce::ValueTree ("metadata").setProperty ("name", juce::String (name), nullptr), nullptr);
        presets.push_back (patch);
    }

    store->setDataNodesFromPatchLoad (presets.front());

    // The host saves a fixed number of times while the message thread loads one preset after another.
    constexpr int kSaves = 300;
    std::vector<std::string> saved;
    std::atomic<bool> hostDone { false };

    std::thread hostThread ([&]
    {
        for (int k = 0; k < kSaves; ++k)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            saved.push_back (patchNameIn (state));
        }

        hostDone.store (true);
    });

    for (size_t k = 1; ! hostDone.load(); ++k)
        store->setDataNodesFromPatchLoad (presets[k % presets.size()]);

    hostThread.join();

    ASSERT_EQ (saved.size(), (size_t) kSaves);

    for (const auto& name : saved)
        EXPECT_EQ (names.count (name), 1u) << name;
}

TEST (StateOnAHostThread, SavesEachPresetsMetadataWithItsOwnPathWhilePresetsLoad)
{
    test::ScopedSettingsHome home;
    auto processor = test::makeProcessor (threadsPatch(), false,
                                          lumetra::makePatchManager (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("factory")));
    auto* store = processor->getPatchManager();
    ASSERT_NE (store, nullptr);

    // Each preset's name goes with one path; a save that mixes two presets, or
    // reads a tree while the load rewrites it, breaks the pair.
    const std::map<std::string, std::string> pathOf {
        { "Glass Pad", "/presets/Glass Pad.xml" },
        { std::string (60, 'x'), "/presets/" + std::string (60, 'x') + ".xml" },
        { std::string (62, 'y'), "/other/" + std::string (62, 'y') + ".xml" },
    };
    std::vector<std::pair<juce::ValueTree, juce::String>> presets;

    for (const auto& [name, path] : pathOf)
    {
        juce::ValueTree patch ("patch");
        patch.appendChild (juce::ValueTree ("metadata").setProperty ("name", juce::String (name), nullptr), nullptr);
        patch.appendChild (juce::ValueTree ("parameter_data"), nullptr);
        presets.emplace_back (patch, juce::String (path));
    }

    store->restoreState (presets.front().first, presets.front().second);

    constexpr int kSaves = 300;
    std::vector<std::pair<std::string, std::string>> saved;
    std::atomic<bool> hostDone { false };

    std::thread hostThread ([&]
    {
        for (int k = 0; k < kSaves; ++k)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            const auto xml = CheckedXml::fromBinaryState (state.getData(), state.getSize());
            const auto* metadata = xml != nullptr ? xml->getChildByName ("metadata") : nullptr;

            if (metadata == nullptr)
                saved.emplace_back ("(no metadata)", "");
            else
                saved.emplace_back (metadata->getStringAttribute ("name").toStdString(),
                                    metadata->getStringAttribute ("path").toStdString());
        }

        hostDone.store (true);
    });

    for (size_t k = 1; ! hostDone.load(); ++k)
    {
        const auto& [patch, path] = presets[k % presets.size()];
        store->restoreState (patch, path);
    }

    hostThread.join();

    ASSERT_EQ (saved.size(), (size_t) kSaves);

    for (const auto& [name, path] : saved)
    {
        ASSERT_EQ (pathOf.count (name), 1u) << name;
        EXPECT_EQ (path, pathOf.at (name)) << name;
    }

    // A rename on the message thread reaches the next save of a host thread.
    store->setCurrentPatchName ("Renamed");
    juce::MemoryBlock state;
    std::thread ([&] { processor->getStateInformation (state); }).join();
    const auto xml = CheckedXml::fromBinaryState (state.getData(), state.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("metadata"), nullptr);
    EXPECT_EQ (xml->getChildByName ("metadata")->getStringAttribute ("name"), "Renamed");
}
