/*
 * Drives processBlock with hand-built MIDI, play heads and buffers, and checks what the graph
 * receives and what sound comes out. Tests build a processor through make, which loads the fixture
 * patch, and can then read the notifications kept by that patch's recorder object. The log grows
 * from block to block until a test clears it, so expected counts depend on where that happens.
 * Work that must stay off the audio thread is checked in two steps: a block must leave it pending,
 * and runMessageThreadWork must then finish it.
 */
#include "ProcessorTestSupport.h"

#include "engine/SimpleObject.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Samples per block, shared by prepareToPlay and the test buffers. Event offsets must stay below
// it; the largest used here is 39.
constexpr int kBlock = 64;

// Each pair is one raw MIDI message and its sample offset. Raw bytes let a case state exactly what
// arrives, for example a note-on with velocity 0.
juce::MidiBuffer midiOf (std::initializer_list<std::pair<std::vector<juce::uint8>, int>> events)
{
    juce::MidiBuffer midi;

    for (const auto& [bytes, offset] : events)
        midi.addEvent (bytes.data(), (int) bytes.size(), offset);

    return midi;
}

// Takes the largest absolute sample, so the sign of the wave does not matter.
float peak (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

// Members are destroyed in reverse order, so home, declared first, redirects HOME before a
// processor exists and puts it back only after the processor is gone.
class Block : public ::testing::Test
{
protected:
    // Clears the recorder last, so notifications sent during loading or prepareToPlay do not count
    // in a test. Tests that call this in a loop reset the processor after each case, because the
    // assignment would otherwise build the new one while the old one still lives.
    void make (bool standalone = false, KestroTestAudioProcessor::PatchManagerFactory factory = {})
    {
        processor = test::makeProcessor (test::fixturePatch(), standalone, std::move (factory));
        processor->prepareToPlay (44100.0, kBlock);
        test::clearReceived (controller());
    }

    SimpleObjectController& controller() { return processor->getController(); }

    // Takes the MIDI by value because processBlock wants a buffer it may change, so a caller can
    // pass the same events again. Copying a filled buffer allocates, which is why guarded blocks
    // with events call processBlock directly.
    void process (juce::MidiBuffer midi = {})
    {
        processor->processBlock (buffer, midi);
    }

    std::vector<test::Notification> got() { return test::received (controller()); }

    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, kBlock };
};

/** Records the program-change loads the processor asks for. */
class SlotStore final : public kelvane::zbr::PatchManager
{
public:
    using PatchManager::PatchManager;
    // Notes the program number in place of loading, so a test can count the requests and see their
    // order.
    void loadProgramChangeSlot (int program) override { loads.push_back (program); }
    std::vector<int> loads;
};
} // namespace

TEST_F (Block, MidiBecomesNotifications)
{
    make();

    // The low four bits of a channel message's status byte are the channel minus one, so 0xB4 is
    // expected as channel 5 and 0xDF as 16. A bend carries its low seven bits first: 0x00, 0x40
    // gives 64 * 128 = 8192, and 0x7F, 0x7F gives 127 * 128 + 127 = 16383. The last expected value
    // is the sample offset.
    const struct
    {
        const char* what;
        std::vector<juce::uint8> bytes;
        int offset;
        const char* name; // nullptr: nothing is sent
        std::vector<int> values;
    } cases[] = {
        { "note on", { 0x90, 60, 100 }, 17, "midiin", { 1, 60, 100, 17 } },
        { "note on, velocity 0", { 0x90, 60, 0 }, 17, "midiin", { 1, 60, 0, 17 } },
        { "note off drops release velocity", { 0x81, 61, 40 }, 3, "midiin", { 2, 61, 0, 3 } },
        { "poly pressure", { 0xA2, 64, 33 }, 5, "midipp", { 3, 64, 33, 5 } },
        { "bend centre", { 0xE0, 0x00, 0x40 }, 0, "midipb", { 1, 8192, 0, 0 } },
        { "bend top", { 0xE0, 0x7F, 0x7F }, 9, "midipb", { 1, 16383, 0, 9 } },
        { "control change", { 0xB4, 7, 99 }, 2, "midicc", { 5, 7, 99, 2 } },
        { "channel pressure", { 0xDF, 90 }, 8, "midicp", { 16, 90, 8 } },
        { "program change", { 0xC0, 5 }, 0, nullptr, {} },
        { "clock", { 0xF8 }, 0, nullptr, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::clearReceived (controller());
        process (midiOf ({ { c.bytes, c.offset } }));
        const auto sent = got();

        if (c.name == nullptr)
        {
            EXPECT_TRUE (sent.empty());
            continue;
        }

        ASSERT_EQ (sent.size(), 1u);
        EXPECT_STREQ (sent[0].name, c.name);
        // Compares just as many integers as the case lists, since channel pressure has three
        // values and the others have four.
        EXPECT_EQ (std::vector<int> (sent[0].values, sent[0].values + c.values.size()), c.values);
    }
}

TEST_F (Block, EventsArriveInBufferOrderAndANoteSounds)
{
    make();
    process();
    EXPECT_TRUE (got().empty()); // no MIDI, no play head: nothing sent
    EXPECT_EQ (peak (buffer, 0), 0.0f);

    process (midiOf ({ { { 0x90, 69, 127 }, 0 }, { { 0xB0, 1, 2 }, 10 } }));
    const auto sent = got();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_STREQ (sent[0].name, "midiin");
    EXPECT_STREQ (sent[1].name, "midicc");

    process();
    // The fixture divides the velocity by 127, so 127 gives a gain of 1. Note 69 is 440 Hz, about
    // 100 samples a cycle at 44100 Hz, so 64 samples span more than half a cycle and must contain
    // a crest or a trough.
    EXPECT_GT (peak (buffer, 0), 0.5f);
    EXPECT_EQ (peak (buffer, 1), 0.0f); // the right inlet of "dac~" is not connected
}

TEST_F (Block, MonoOutputWritesTheLeftChannelOnly)
{
    make();
    // Channel 0 is the only one here, so a write to a right channel would be out of range.
    juce::AudioBuffer<float> mono (1, kBlock);
    juce::MidiBuffer midi = midiOf ({ { { 0x90, 69, 127 }, 0 } });
    processor->processBlock (mono, midi);
    juce::MidiBuffer none;
    processor->processBlock (mono, none);
    EXPECT_GT (peak (mono, 0), 0.5f);
}

TEST_F (Block, TempoIsSentOnlyWhenItChanges)
{
    make();
    test::FakePlayHead head;
    // The play head is a local that dies before the fixture's processor, so it has to be detached
    // with nullptr before the test ends.
    processor->setPlayHead (&head);

    // Each tempo is given for two blocks: the first is a change and sends a notification, the
    // second repeats the value and sends none. Four blocks therefore leave two entries.
    for (double bpm : { 120.0, 120.0, 121.0, 121.0 })
    {
        head.info.setBpm (bpm);
        process();
    }

    const auto sent = got();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].number, 120.0f);
    EXPECT_EQ (sent[1].number, 121.0f);
    EXPECT_EQ (controller().getHostTempo(), 121.0f);
    processor->setPlayHead (nullptr);
}

TEST_F (Block, TransportStopSilencesUnlessTailOffIsAllowed)
{
    for (bool tailOff : { false, true })
    {
        SCOPED_TRACE (tailOff ? "tail-off allowed" : "tail-off not allowed");
        make();
        processor->getUserSettings().getTree().setProperty ("allowTailOffOnTransportStop", tailOff, nullptr);
        test::FakePlayHead head;
        processor->setPlayHead (&head);

        // Only the third block goes from playing to stopped. The fourth is stopped as well and
        // must not send a second "allnotesoff".
        for (bool playing : { true, true, false, false })
        {
            head.info.setIsPlaying (playing);
            process();
        }

        int stops = 0;

        for (const auto& n : got())
            stops += std::string (n.name) == "allnotesoff" ? 1 : 0;

        EXPECT_EQ (stops, tailOff ? 0 : 1);
        processor->setPlayHead (nullptr);
        processor.reset();
    }
}

TEST_F (Block, StandaloneListensToTheChosenChannel)
{
    // Two events are on channel 2 and one on channel 1; the system exclusive message has no
    // channel and sends no notification. Filtering for channel 2 leaves two, and no filtering
    // leaves three.
    const auto block = midiOf ({ { { 0x91, 60, 100 }, 0 }, { { 0x90, 61, 100 }, 1 }, { { 0xF0, 0x7E, 0xF7 }, 2 }, { { 0xB1, 7, 1 }, 3 } });

    const struct
    {
        const char* what;
        bool standalone;
        int channel;
        size_t expected;
    } cases[] = {
        { "standalone, channel 2", true, 2, 2 },
        { "standalone, all channels", true, 0, 3 },
        { "plug-in ignores the setting", false, 2, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        make (c.standalone);
        processor->getUserSettings().getTree().setProperty ("activeMidiChannel", c.channel, nullptr);
        test::clearReceived (controller());
        process (block);
        const auto sent = got();
        ASSERT_EQ (sent.size(), c.expected);

        // The count alone is not enough: a filter that kept one event of each channel would also
        // send two.
        if (c.channel == 2 && c.standalone)
        {
            for (const auto& n : sent)
                EXPECT_EQ (n.values[0], 2) << n.name;
        }

        processor.reset();
    }
}

TEST_F (Block, ProgramChangesAskTheMessageThreadForOneLoad)
{
    // Points to the store that the factory hands to the processor; it is set by the time make
    // returns.
    SlotStore* store = nullptr;
    make (false, [&store] (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
          {
              auto made = std::make_unique<SlotStore> (tree, file);
              store = made.get();
              return made;
          });

    juce::ValueTree slots ("ProgChangeSlots");

    // One entry for each program from 0 to 127, so the program number is also the child index.
    for (int p = 0; p < 128; ++p)
        slots.appendChild (juce::ValueTree ("slot").setProperty ("assigned_patch", p == 5 || p == 9 ? "Bells" : "Empty", nullptr), nullptr);

    store->publishProgramChangeSlots (slots);

    const struct
    {
        const char* what;
        std::vector<int> programs;
        std::vector<int> loads;
    } cases[] = {
        { "assigned slot", { 5 }, { 5 } },
        { "free slot", { 6 }, {} },
        { "two in a block: the last decides", { 5, 9 }, { 9 } },
        { "assigned, then free: nothing loads", { 5, 6 }, { 6 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        store->loads.clear();
        juce::MidiBuffer midi;

        // The index serves as the sample offset, which keeps the changes in the listed order: 5 at
        // sample 0, then 9 at sample 1.
        for (size_t k = 0; k < c.programs.size(); ++k)
            midi.addEvent (juce::MidiMessage::programChange (1, c.programs[k]), (int) k);

        process (midi);
        EXPECT_TRUE (store->loads.empty()); // never on the audio thread
        processor->runMessageThreadWork();
        // The second call must find the request already taken and not load again.
        processor->runMessageThreadWork();
        EXPECT_EQ (store->loads, c.loads);
    }
}

TEST_F (Block, NothingReachesTheGraphWhileLoading)
{
    make();
    test::FakePlayHead head;
    head.info.setBpm (100.0);
    processor->setPlayHead (&head);

    // A block that arrives while the message thread changes the graph.
    controller().changeGraph ([&]
    {
        process (midiOf ({ { { 0x90, 69, 127 }, 0 } }));
        EXPECT_TRUE (got().empty());
        EXPECT_EQ (peak (buffer, 0), 0.0f);
    });

    // The tempo was not marked as sent during the blocked call, so it goes out now. The note from
    // that block is dropped, not kept for later, hence the single entry.
    process();
    ASSERT_EQ (got().size(), 1u); // the tempo follows once the patch is there
    EXPECT_STREQ (got()[0].name, "tempo");
    processor->setPlayHead (nullptr);
}

TEST_F (Block, ParkedReloadRunsOnTheMessageThread)
{
    make();
    const auto objectsBefore = controller().getObjects().size();
    // Belongs to the patch that the load below replaces, so it is used only before that.
    auto* learned = controller().getDeclaredParameters()[0].get();
    controller().getMidiLearn().assign (*learned, 3);

    // A load requested while a block renders is parked by the controller.
    controller().process (kBlock, nullptr, 0, [this] { controller().loadBlueprint ({}); });
    ASSERT_TRUE (controller().hasParkedLoad());

    process();
    EXPECT_TRUE (controller().hasParkedLoad()); // not on the audio thread
    EXPECT_EQ (controller().getObjects().size(), objectsBefore);
    // A recorder in the list shows that the fixture patch is still the one in place.
    EXPECT_FALSE (test::recordersIn (controller()).empty());

    processor->runMessageThreadWork();
    EXPECT_FALSE (controller().hasParkedLoad());
    EXPECT_TRUE (test::recordersIn (controller()).empty()); // the built-in patch replaced the fixture

    // The learn table holds no parameter of the old patch; a controller move must not reach one.
    for (const auto& list : controller().getMidiLearnLists())
        for (auto* p : list)
            EXPECT_TRUE (p == nullptr || controller().getDeclaredByName().count (p->getName()) == 1);

    // Controller 3 was assigned before the load, so this is the move that would reach the old
    // parameter if the table had kept it.
    process ([] { juce::MidiBuffer m; m.addEvent (juce::MidiMessage::controllerEvent (1, 3, 100), 0); return m; }());
    EXPECT_FALSE (controller().isLoading());
}

TEST_F (Block, RetiredOutletsAreFreedOnTheMessageThreadAfterTheBlock)
{
    make();
    // Index 2 is the "osc~" object of the fixture patch; adding an object line before it there
    // would shift this index.
    auto* osc = controller().getObjects()[2];
    auto* old = osc->getOutlets()[0];
    // Taken before the swap, because the block clears the old outlet's link.
    auto* target = old->targetInlet;
    osc->replaceOutlet (0, new SimpleOutlet (osc, CONTYPE_SIGNAL, 0, "signal"));
    ASSERT_EQ (controller().getNumRetiredOutlets(), 1u);

    EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD (process());
    // The old outlet can still be read because the block only unlinks it. Once
    // runMessageThreadWork has freed it, the pointer must not be used.
    EXPECT_EQ (old->targetInlet, nullptr);
    EXPECT_NE (target->sourceOutlet, old);
    EXPECT_EQ (controller().getNumRetiredOutlets(), 1u); // still listed: freed on the message thread

    processor->runMessageThreadWork();
    EXPECT_EQ (controller().getNumRetiredOutlets(), 0u);
    EXPECT_FALSE (controller().isLoading());
}

TEST_F (Block, QueuedEventsRunBeforeThePull)
{
    make();
    // A counter, not a flag, so an event that ran twice would show.
    int ran = 0;
    controller().getEventQueue().push ([&ran] { ++ran; });
    process();
    EXPECT_EQ (ran, 1);
}

TEST_F (Block, AudioThreadDoesNotAllocate)
{
    make (true);
    processor->getUserSettings().getTree().setProperty ("activeMidiChannel", 1, nullptr);
    auto& learnTarget = *controller().getDeclaredParameters()[4];
    controller().setMidiLearnActive (true);
    controller().setMidiLearnSelection (&learnTarget);

    test::FakePlayHead head;
    head.info.setBpm (120.0);
    head.info.setIsPlaying (true);
    processor->setPlayHead (&head);

    // Six of the seven events are on channel 1 and pass the filter; the one with status 0x91 is on
    // channel 2.
    auto block = midiOf ({ { { 0x90, 60, 100 }, 1 }, { { 0xB0, 1, 64 }, 2 }, { { 0xE0, 0, 64 }, 3 }, { { 0xD0, 5 }, 4 },
                           { { 0xA0, 60, 5 }, 5 }, { { 0x91, 60, 100 }, 6 }, { { 0x80, 60, 0 }, 7 } });
    // The first block lets storage that grows on first use do so outside the guard. It gets a
    // copy, so the guarded block still has the untouched events.
    auto warmUp = block;
    processor->processBlock (buffer, warmUp);

    // Learning a controller, following it, tempo change and transport stop all happen under the guard.
    controller().setMidiLearnSelection (controller().getDeclaredParameters()[1].get());
    head.info.setBpm (90.0);
    head.info.setIsPlaying (false);
    EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD (processor->processBlock (buffer, block));
    // Controller 1 occurs in both blocks, and the selection moved to this parameter between them,
    // so it must have been learned under the guard.
    EXPECT_EQ (controller().getDeclaredParameters()[1]->getMidiController(), 1);
    // Counts both blocks, as the log is not cleared between them.
    EXPECT_GT (got().size(), 10u);
    processor->setPlayHead (nullptr);
}

TEST_F (Block, ChannelFilterKeepsItsRoomWhenTheHostBufferIsSmaller)
{
    make (true);
    processor->getUserSettings().getTree().setProperty ("activeMidiChannel", 2, nullptr);

    // Each block brings a buffer of the host's own, with just the room its events
    // need; the second holds more events for the filter than the first could.
    std::vector<juce::MidiBuffer> hostBuffers (4);
    hostBuffers[0].addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0);

    for (size_t k = 1; k < hostBuffers.size(); ++k)
        for (int e = 0; e < 40; ++e)
            hostBuffers[k].addEvent (juce::MidiMessage::controllerEvent (2, 20, e), e);

    // A single event, so the warm-up itself does not ask the filter for room for 40.
    auto warmUp = midiOf ({ { { 0x91, 60, 100 }, 0 } });
    process (warmUp);
    test::clearReceived (controller());

    // A filter that swapped its storage with the host's would take over the one-event buffer in
    // the first block and have to grow in the second, which the guard would report.
    EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD ({
        for (auto& host : hostBuffers)
            processor->processBlock (buffer, host);
    });

    // All events are on channel 2 and pass the filter: 1 + 3 * 40 = 121 entries, within the
    // recorder's 256.
    EXPECT_EQ (got().size(), 1u + 3u * 40u);
    EXPECT_EQ (hostBuffers[0].getNumEvents(), 1); // the host's buffer is left as it came
}
