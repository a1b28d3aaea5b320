// The instrument's parameters as a host sees them: the first instance on a machine
// without settings starts at the default preset like every later one, and after a
// change of many values at once every host parameter whose value changed is
// announced to the host once, on the message thread, without the announcement
// coming back into the patch.

#include "ProcessorTestSupport.h"

#include "engine/SimpleObjectController.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/ParameterBlock.h"
#include "presets/Paths.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace
{
namespace Block = lumetra::ParameterBlock;
using ID = kelvane::zbr::Identifiers;

const juce::File presetSource (LUMETRA_SOURCE_DIR "/resources/presets");

/** The declared parameter values a preset file stores, by name. */
std::map<std::string, float> storedIn (const juce::File& preset)
{
    std::map<std::string, float> values;
    const auto xml = juce::XmlDocument::parse (preset);
    const auto* data = xml != nullptr ? xml->getChildByName ("parameter_data") : nullptr;
    juce::MemoryBlock block;

    if (data != nullptr && Block::fromText (data->getStringAttribute ("data"), block))
        Block::visitDeclared (block, [&] (const Block::Record& r) { values[r.name] = r.value; });

    return values;
}

/** What a parameter holds after it was set to v: limited to its range, whole for the whole-number types. */
float asStored (const KFParameter& p, float v)
{
    const float limited = juce::jlimit (p.getMinimum(), p.getMaximum(), v);
    return KFParameter::isWholeNumberType (p.getType()) ? std::trunc (limited) : limited;
}

/** A machine on which the instrument never ran: a fresh home, and a factory folder
    with the default preset Init and one other. */
struct FreshMachine
{
    FreshMachine()
    {
        factory.createDirectory();

        for (const auto* name : { "Init.xml", "Amber Haze.xml" })
            presetSource.getChildFile (name).copyFileTo (factory.getChildFile (name));
    }

    juce::File preset (const char* name) const { return factory.getChildFile (name); }

    test::ScopedSettingsHome home;
    const juce::File factory = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("factory");
};

std::unique_ptr<KestroTestAudioProcessor> makeInstrument (const juce::File& factory)
{
    KestroTestAudioProcessor::Options options;
    options.standalone = false;
    options.makePatchManager = lumetra::makePatchManager (factory);
    return std::make_unique<KestroTestAudioProcessor> (std::move (options));
}

/** Builds the instrument on a thread of its own, as a plug-in host does, while this
    (the message) thread serves the message-manager lock the processor takes. */
std::unique_ptr<KestroTestAudioProcessor> makeInstrumentOnAHostThread (const juce::File& factory)
{
    std::unique_ptr<KestroTestAudioProcessor> made;
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        made = makeInstrument (factory);
        done.store (true);
    });

    while (! done.load())
        test::pumpMessages (1);

    host.join();
    return made;
}

/** Every declared parameter holds the value the preset stores for it. */
::testing::AssertionResult holdsPreset (KestroTestAudioProcessor& processor, const juce::File& preset)
{
    const auto stored = storedIn (preset);

    if (stored.empty())
        return ::testing::AssertionFailure() << "no parameters in " << preset.getFullPathName();

    juce::String differing;

    for (const auto& [name, value] : stored)
        if (const auto found = processor.getController().getDeclaredByName().find (name); found != processor.getController().getDeclaredByName().end())
            if (found->second->getValue() != asStored (*found->second, value))
                differing << name << " " << found->second->getValue() << " (stored " << value << "); ";

    if (differing.isEmpty())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << differing;
}

/** The host's ear: every value the processor announces to its listeners, as a
    plug-in wrapper hears it. */
struct HostEar final : juce::AudioProcessorListener
{
    explicit HostEar (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostEar() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        heard.push_back ({ index, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    struct Heard
    {
        int index;
        float value;
        bool onMessageThread;
    };

    juce::AudioProcessor& processor;
    std::vector<Heard> heard;
};

std::vector<float> hostValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());

    return values;
}

std::vector<float> declaredDefaults (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* p : processor.getParameters())
        values.push_back (p->getDefaultValue());

    return values;
}

/** After a change of many values: each host parameter holds its framework
    parameter's value (to its step), those that differ from what the host knew
    before were announced exactly once, with that value, on the message thread, and
    no other was announced. */
::testing::AssertionResult announcedOnceEach (KestroTestAudioProcessor& processor, const std::vector<float>& knownBefore,
                                              const HostEar& ear, int& changed)
{
    const auto& parameters = processor.getParameters();
    juce::String problems;
    changed = 0;

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* host = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        const auto& framework = *processor.getController().getDeclaredByName().at (host->getParameterID().toStdString());
        const float interval = host->getNormalisableRange().interval;

        if (std::abs (host->convertFrom0to1 (host->getValue()) - framework.getValue()) > interval * 0.5f + 1.0e-5f)
            problems << host->getParameterID() << " holds " << host->convertFrom0to1 (host->getValue()) << ", the patch "
                     << framework.getValue() << "; ";

        std::vector<float> announced;

        for (const auto& h : ear.heard)
            if (h.index == i)
                announced.push_back (h.value);

        const bool differs = host->getValue() != knownBefore[(size_t) i];
        changed += differs ? 1 : 0;

        if (differs && (announced.size() != 1 || announced.front() != host->getValue()))
            problems << host->getParameterID() << " changed and was announced " << (int) announced.size() << " times; ";
        else if (! differs && ! announced.empty())
            problems << host->getParameterID() << " did not change and was announced " << (int) announced.size() << " times; ";
    }

    for (const auto& h : ear.heard)
        if (! h.onMessageThread)
            problems << "an announcement off the message thread; ";

    if (problems.isEmpty())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << problems;
}
} // namespace

TEST (FirstInstance, OnAFreshMachineStartsAtTheDefaultPresetLikeEveryLaterOne)
{
    // The host's thread holds the message thread while it builds the instrument; the
    // library of a machine without a cache is scanned then and must be in place before
    // the default preset is chosen from it.
    const std::pair<const char*, std::function<std::unique_ptr<KestroTestAudioProcessor> (const juce::File&)>> builders[] = {
        { "built on the message thread", makeInstrument },
        { "built on a host's thread", makeInstrumentOnAHostThread },
    };

    for (const auto& [where, build] : builders)
    {
        SCOPED_TRACE (where);
        const FreshMachine machine;
        ASSERT_FALSE (Paths::getMetadataLibraryFile().exists());

        auto first = build (machine.factory);
        ASSERT_NE (first->getPatchManager(), nullptr);
        EXPECT_EQ (first->getController().getPatchName(), "Init");
        EXPECT_EQ (first->getPatchManager()->currentPatchPath, machine.preset ("Init.xml").getFullPathName());
        EXPECT_TRUE (holdsPreset (*first, machine.preset ("Init.xml")));
        EXPECT_TRUE (Paths::getMetadataLibraryFile().existsAsFile());
        first.reset();
        test::pumpMessages();

        // The later instance reads the library from the cache the first one wrote.
        auto second = build (machine.factory);
        EXPECT_EQ (second->getController().getPatchName(), "Init");
        EXPECT_TRUE (holdsPreset (*second, machine.preset ("Init.xml")));
        second.reset();
        test::pumpMessages();
    }
}

TEST (FirstInstance, PlaysANoteInItsVeryFirstBlock)
{
    // A host may start with a note (an offline render): its MIDI is handled before
    // the block runs the real-time queue, so what loading left queued must have run.
    const std::pair<const char*, std::function<std::unique_ptr<KestroTestAudioProcessor> (const juce::File&)>> builders[] = {
        { "built on the message thread", makeInstrument },
        { "built on a host's thread", makeInstrumentOnAHostThread },
    };

    for (const auto& [where, build] : builders)
    {
        SCOPED_TRACE (where);
        const FreshMachine machine;
        auto processor = build (machine.factory);
        processor->prepareToPlay (44100.0, 441);

        float loudest = 0.0f;
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 441);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            for (int block = 0; block < 20; ++block)
            {
                buffer.clear();
                processor->processBlock (buffer, midi);
                midi.clear();
                loudest = std::max (loudest, buffer.getMagnitude (0, 0, 441));
            }
        });
        audio.join();

        EXPECT_GT (loudest, 0.01f);
    }
}

namespace
{
/** The loudness (RMS of the left channel) of the very first block from now, a
    chord struck at its start; the audio device's thread renders it. */
float firstBlockChord (KestroTestAudioProcessor& processor)
{
    float rms = 0.0f;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 441);
        juce::MidiBuffer midi;

        for (const int note : { 60, 64, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        buffer.clear();
        processor.processBlock (buffer, midi);
        rms = buffer.getRMSLevel (0, 0, 441);
    });
    audio.join();
    return rms;
}
} // namespace

TEST (FirstInstance, AStateOrProgramIsCompleteWhenTheHostsCallReturns)
{
    // A note in the first block after a restore sounds as after a fresh start, whether
    // the host prepares before or after, and however long it waits: what the restore
    // queued for the audio side has run when the call returns.
    const FreshMachine machine;
    juce::MemoryBlock initState;
    float fresh = 0.0f;
    {
        auto first = makeInstrument (machine.factory);
        first->prepareToPlay (44100.0, 441);
        first->getStateInformation (initState);
        fresh = firstBlockChord (*first);
    }

    ASSERT_GT (fresh, 0.01f);

    const auto restore = [&] (KestroTestAudioProcessor& p) { p.setStateInformation (initState.getData(), (int) initState.getSize()); };
    const auto prepare = [] (KestroTestAudioProcessor& p) { p.prepareToPlay (44100.0, 441); };
    const auto program = [] (KestroTestAudioProcessor& p) { p.setCurrentProgram (0); };
    const auto restoreOnAHostThread = [&] (KestroTestAudioProcessor& p)
    {
        std::atomic<bool> done { false };
        std::thread host ([&] { restore (p); done.store (true); });

        while (! done.load())
            test::pumpMessages (1);

        host.join();
    };

    const struct
    {
        const char* order;
        std::vector<std::function<void (KestroTestAudioProcessor&)>> calls;
    } orders[] = {
        { "restore then prepare", { restore, prepare } },
        { "prepare then restore", { prepare, restore } },
        { "prepare then restore on a host's thread", { prepare, restoreOnAHostThread } },
        { "restore twice", { restore, prepare, restore } },
        { "prepare then the program", { prepare, program } },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.order);
        auto processor = makeInstrument (machine.factory);

        for (const auto& call : order.calls)
            call (*processor);

        test::pumpMessages();
        EXPECT_NEAR (firstBlockChord (*processor), fresh, fresh * 0.02f);
    }
}

TEST (FirstInstance, AnnouncesTheDefaultPresetOnceTheHostListens)
{
    const FreshMachine machine;
    auto processor = makeInstrumentOnAHostThread (machine.factory);

    // A wrapper starts listening when the constructor has returned, and prepares the
    // processor after that; until then the host knows only the declared defaults.
    test::pumpMessages();
    HostEar ear (*processor);
    test::pumpMessages();
    EXPECT_TRUE (ear.heard.empty());

    processor->prepareToPlay (48000.0, 512);
    test::pumpMessages();

    int changed = 0;
    EXPECT_TRUE (announcedOnceEach (*processor, declaredDefaults (*processor), ear, changed));
    EXPECT_GT (changed, 50); // Init sets most of the instrument away from its declared defaults
    EXPECT_TRUE (holdsPreset (*processor, machine.preset ("Init.xml")));
}

namespace
{
class BulkChanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeInstrument (machine.factory);
        processor->prepareToPlay (44100.0, 64);
        test::pumpMessages(); // the default preset's announcement
        store = processor->getPatchManager();
        ASSERT_NE (store, nullptr);
        ASSERT_EQ (processor->getController().getPatchName(), "Init");
    }

    /** The state a host saved with the other preset loaded (from another instance). */
    juce::MemoryBlock stateOfAmberHaze()
    {
        auto other = makeInstrument (machine.factory);
        EXPECT_TRUE (other->getPatchManager()->handlePatchLoad (machine.preset ("Amber Haze.xml").getFullPathName()));
        juce::MemoryBlock state;
        other->getStateInformation (state);
        return state;
    }

    /** Runs calls on a host's thread while this thread serves the message thread's work. */
    static void onAHostThread (const std::function<void()>& calls)
    {
        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            calls();
            done.store (true);
        });

        while (! done.load())
            test::pumpMessages (1);

        host.join();
    }

    void programChangeFromMidi (int program)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        processor->processBlock (buffer, midi);
        processor->runMessageThreadWork();
    }

    FreshMachine machine;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    kelvane::zbr::PatchManager* store = nullptr;
};
} // namespace

TEST_F (BulkChanges, AnnounceEveryChangedHostParameterOnceOnTheMessageThread)
{
    const auto amber = machine.preset ("Amber Haze.xml");
    const auto init = machine.preset ("Init.xml");
    const auto amberState = stateOfAmberHaze();

    // Program-change slot 1 holds the other preset.
    auto slot = store->browserState->getChildWithName (ID::programChangeID).getChild (0);
    slot.setProperty (ID::assignedPatchID, "Amber Haze", nullptr);
    slot.setProperty (ID::pathID, amber.getFullPathName(), nullptr);

    // In order, each from where the one before left the instrument; the file each
    // leaves loaded (none for a randomised patch).
    const struct
    {
        const char* what;
        std::function<void()> change;
        const juce::File* leaves;
    } steps[] = {
        { "a preset loaded from the browser's list", [&] { store->handlePatchLoad (amber.getFullPathName()); }, &amber },
        { "the host's program", [&] { processor->setCurrentProgram (0); }, &init },
        { "a state set on the message thread", [&] { processor->setStateInformation (amberState.getData(), (int) amberState.getSize()); }, &amber },
        { "Init Patch (the library selects the default preset)", [&] { store->metadataLibrary->selectPatch (init.getFullPathName(), true); }, &init },
        { "a state set on a host's thread", [&] { onAHostThread ([&] { processor->setStateInformation (amberState.getData(), (int) amberState.getSize()); }); }, &amber },
        { "the host's program from a host's thread", [&] { onAHostThread ([&] { processor->setCurrentProgram (0); }); }, &init },
        { "a MIDI program change to slot 1", [&] { programChangeFromMidi (0); }, &amber },
        { "a randomised patch (the randomise-all buses)", [&]
          {
              for (const auto* bus : { "lforandom", "op1rand", "op2rand", "bigrand", "effectrandom" })
                  processor->getController().notify (bus, nullptr);
          },
          nullptr },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto knownBefore = hostValues (*processor);
        HostEar ear (*processor);

        step.change();
        test::pumpMessages();

        int changed = 0;
        EXPECT_TRUE (announcedOnceEach (*processor, knownBefore, ear, changed));
        EXPECT_GT (changed, 10);

        // The announced (stepped) values did not come back into the patch: it keeps the
        // preset's own.
        if (step.leaves != nullptr)
        {
            EXPECT_TRUE (holdsPreset (*processor, *step.leaves));
        }
    }
}

TEST_F (BulkChanges, TheOneProgramIsNamedAfterTheCurrentPresetAndLoadsTheDefaultOne)
{
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Init");

    ASSERT_TRUE (store->handlePatchLoad (machine.preset ("Amber Haze.xml").getFullPathName()));
    EXPECT_EQ (processor->getProgramName (0), "Amber Haze");
    EXPECT_EQ (processor->getProgramName (1), "");

    // An index beyond the one program changes nothing.
    processor->setCurrentProgram (1);
    EXPECT_EQ (processor->getController().getPatchName(), "Amber Haze");

    processor->setCurrentProgram (0);
    EXPECT_EQ (processor->getController().getPatchName(), "Init");
    EXPECT_TRUE (holdsPreset (*processor, machine.preset ("Init.xml")));

    // Again, with the default preset current: it is loaded afresh, edits and all undone.
    auto& volume = *processor->getController().getDeclaredByName().at ("op1volume");
    volume.setValueNotifyingHost (0.0f);
    processor->setCurrentProgram (0);
    EXPECT_TRUE (holdsPreset (*processor, machine.preset ("Init.xml")));
}
