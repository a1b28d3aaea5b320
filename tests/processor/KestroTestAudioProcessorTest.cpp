/*
 * Builds whole processors and checks what a host and the disk see of them: parameter groups and
 * ranges, settings files, sample rates, preset announcements and logs. A change made in a test
 * goes through the controller or a settings tree. The processor's destructor then writes the
 * files, so tests that look at exit writes call reset() before they open a file or start a second
 * processor in the same settings home. Expected names and numbers come from the fixture patch
 * unless a test passes its own.
 */
#include "ProcessorTestSupport.h"

#include "PatchHarness.h"
#include "engine/SimpleObject.h"
#include "presets/KV_GzipHandler.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/WriteFaults.h"

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace
{
class Processor : public ::testing::Test
{
protected:
    // Declared before the processor, so it is destroyed after it. The processor writes its files
    // while being destroyed and still needs this home then.
    test::ScopedSettingsHome home;
    // Null until a test builds it, because some tests must first look at the settings folder or
    // put files into it. The two helpers below need it to be set.
    std::unique_ptr<KestroTestAudioProcessor> processor;

    /** The first parameter declared under the name: the one the host sees. */
    KFParameter& declared (const std::string& name)
    {
        // The scan stops at the first match, which matters for "op1ratio", a name the patch
        // repeats. An unknown name throws, as there is no parameter to return a reference to;
        // gtest reports that as a failure of the test.
        for (auto& p : processor->getController().getDeclaredParameters())
            if (p->getName() == name)
                return *p;

        throw std::runtime_error ("not declared: " + name);
    }

    juce::RangedAudioParameter& host (const char* id)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};
} // namespace

TEST_F (Processor, BasicsAndBusLayouts)
{
    processor = test::makeProcessor();
    EXPECT_EQ (processor->getName(), "Lumetra FM");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getController().getEventQueue().getCapacity(), 65536);
    // One list for each MIDI controller number, 0 to 127.
    EXPECT_EQ (processor->getController().getMidiLearnLists().size(), 128u);

    const struct
    {
        juce::AudioChannelSet set;
        bool supported;
    } cases[] = {
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set.getDescription());
        // A fresh layout has no input buses, so the output set alone decides each case.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.set);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.supported);
    }
}

TEST_F (Processor, HostParametersAreGroupedByLabel)
{
    processor = test::makeProcessor();

    // Types 2, 3, 4 and 7 stay internal; the repeated "op1ratio" is not exposed twice.
    EXPECT_EQ (processor->getParameters().size(), 6);
    // The repeated declaration must leave a trace in the log, not just vanish from the host's
    // list.
    EXPECT_NE (processor->getController().getLogText().find ("op1ratio"), std::string::npos);

    // Both the order of the groups and the order of the ids inside them are compared. "Reverb"
    // must appear although it holds nothing. The ids add up to 1 + 1 + 1 + 1 + 0 + 2 = 6, the
    // parameter count checked above.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected {
        { "OPR1", { "op1ratio" } },   { "OPR2", { "op2level" } }, { "LFO", { "lfosync" } },
        { "Macros", { "macro1" } }, { "Reverb", {} },            { "Global", { "reverbmix", "kbdmode" } },
    };

    // Without recursion: top-level groups alone, so a nested group would change the count.
    const auto groups = processor->getParameterTree().getSubgroups (false);
    ASSERT_EQ ((size_t) groups.size(), expected.size());

    for (size_t g = 0; g < expected.size(); ++g)
    {
        SCOPED_TRACE (expected[g].first);
        EXPECT_EQ (groups[(int) g]->getID().toStdString(), expected[g].first);
        EXPECT_EQ (groups[(int) g]->getName().toStdString(), expected[g].first);
        EXPECT_EQ (groups[(int) g]->getSeparator(), " ");

        std::vector<std::string> ids;

        // Again without recursion. The id is not part of the basic parameter class, hence the
        // cast.
        for (auto* p : groups[(int) g]->getParameters (false))
            ids.push_back (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID.toStdString());

        EXPECT_EQ (ids, expected[g].second);
    }
}

TEST_F (Processor, HostParameterKindsRangesAndNames)
{
    processor = test::makeProcessor();

    // The look-up returns a base class, so the cast is what proves the kind: whole-number
    // parameters must reach the host as AudioParameterInt, the others as AudioParameterFloat.
    auto* ratio = dynamic_cast<juce::AudioParameterInt*> (&host ("op1ratio"));
    ASSERT_NE (ratio, nullptr);
    EXPECT_EQ (ratio->getRange().getStart(), 1);
    EXPECT_EQ (ratio->getRange().getEnd(), 10);
    // The label keeps the blank the patch text writes behind each word; the host's name does not.
    EXPECT_EQ (juce::String (declared ("op1ratio").getLabel()), "O1 Ratio ");
    // The 100 is the longest name the caller accepts, ample here, so a missing blank comes from
    // trimming and not from a cut.
    EXPECT_EQ (ratio->getName (100), "O1 Ratio");

    auto* level = dynamic_cast<juce::AudioParameterFloat*> (&host ("op2level"));
    ASSERT_NE (level, nullptr);
    EXPECT_EQ (level->range.start, -1.0f);
    EXPECT_EQ (level->range.end, 1.0f);
    EXPECT_FLOAT_EQ (level->range.interval, 0.01f);
    // The cast to the base is needed because AudioParameterFloat makes this method private. The
    // result is a position from 0 to 1, not a plain value: (0 + 1) / 2 = 0.5.
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (level)->getDefaultValue(), 0.5f); // 0 on -1..1

    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&host ("lfosync")), nullptr); // type 5
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (&host ("macro1")), nullptr);    // type 6

    for (const char* internal : { "hidden", "follower", "internalfloat", "spare" })
        EXPECT_EQ (processor->getValueTreeState().getParameter (internal), nullptr) << internal;
}

TEST_F (Processor, IntegerParametersTruncateBothWays)
{
    processor = test::makeProcessor();
    auto& ratio = declared ("op1ratio");
    auto& hostRatio = host ("op1ratio");

    // The host speaks in positions from 0 to 1: 2.7 / 9 = 0.3, which is 3.7 on this range. The
    // declared parameter must end at 3, where rounding would give 4.
    hostRatio.setValueNotifyingHost ((3.7f - 1.0f) / 9.0f); // 3.7 on 1..10
    EXPECT_EQ (ratio.getValue(), 3.0f);

    // The declared parameter takes plain values, not positions. 7.9 is cut to 7, and the host's
    // position must convert back to the same 7, or the two sides would drift apart.
    ratio.setValueNotifyingHost (7.9f);
    EXPECT_EQ (ratio.getValue(), 7.0f);
    EXPECT_EQ (hostRatio.convertFrom0to1 (hostRatio.getValue()), 7.0f);

    auto& level = declared ("op2level");
    // A float parameter is the counter-check: -1 + 2 * 0.75 = 0.5 arrives with its fraction.
    host ("op2level").setValueNotifyingHost (0.75f);
    EXPECT_FLOAT_EQ (level.getValue(), 0.5f);
}

TEST_F (Processor, FirstStartCreatesTheSettingsFile)
{
    // Proves that the file found below was made by this processor and not left by an earlier run.
    ASSERT_FALSE (Paths::getSettingsFolder().exists());
    processor = test::makeProcessor();
    EXPECT_TRUE (Paths::getSettingsFolder().getChildFile ("Lumetra FM.xml").existsAsFile());
    // The MIDI assignments are not written at the start; the next test finds this file after
    // destruction.
    EXPECT_FALSE (Paths::getSettingsFolder().getChildFile ("midi.xml").exists());
}

TEST_F (Processor, DestructionWritesEveryFile)
{
    processor = test::makeProcessor();
    processor->getController().setVariableValue ("colour", "green");
    processor->getBrowserProperties().setProperty ("isBrowserVisible", true, nullptr);
    processor->getBrowserProperties().setProperty ("zbrFontSize", 4, nullptr);
    // Runs the destructor, which does the writing. The files are then opened on their own, so the
    // checks see what is on disk and not what a live object holds.
    processor.reset();

    const auto folder = Paths::getSettingsFolder();
    juce::PropertiesFile settings (folder.getChildFile ("Lumetra FM.xml"), {});
    EXPECT_EQ (settings.getValue ("colour"), "green");
    EXPECT_EQ (settings.getValue ("pitchbendamt"), "3"); // replayed from the user settings at start

    juce::PropertiesFile midi (folder.getChildFile ("midi.xml"), {});
    // Each controller number has its key, even though nothing has been learned.
    EXPECT_EQ (midi.getAllProperties().size(), 128);
    EXPECT_TRUE (midi.containsKey ("cc0"));
    EXPECT_TRUE (midi.containsKey ("cc127"));

    EXPECT_TRUE (folder.getChildFile ("props.kelvane").existsAsFile());
    const auto browser = KV_GzipHandler::getValueTreeFromFile (Paths::getBrowserPropertiesFile());
    ASSERT_TRUE (browser.hasType ("BrowserProperties"));
    // It was set to true above but is stored as false: the browser's visibility does not carry
    // over to the next run, while the font size does.
    EXPECT_FALSE ((bool) browser["isBrowserVisible"]);
    EXPECT_EQ ((int) browser["zbrFontSize"], 4);
}

TEST_F (Processor, AFullDiskAtExitLeavesEveryFileAsItWas)
{
    processor = test::makeProcessor();
    // The first run ends normally, to leave one complete copy of each file to compare with.
    processor.reset();

    const auto folder = Paths::getSettingsFolder();
    const juce::File files[] = { folder.getChildFile ("Lumetra FM.xml"), folder.getChildFile ("midi.xml"),
                                 folder.getChildFile ("props.kelvane"), Paths::getBrowserPropertiesFile() };
    std::vector<juce::MemoryBlock> before;
    for (const auto& file : files)
    {
        ASSERT_TRUE (file.existsAsFile()) << file.getFileName();
        before.emplace_back();
        ASSERT_TRUE (file.loadFileAsData (before.back()));
    }

    // Changes to every file, all to be written at exit, on a disk with no room left.
    processor = test::makeProcessor();
    processor->getController().setVariableValue ("colour", "red");
    // Gives midi.xml a change of its own, so that it too has something to write at exit.
    processor->getMidiSettingsFile().setValue ("cc5", "stale ");
    processor->getBrowserProperties().setProperty ("zbrFontSize", 5, nullptr);
    // The counter is shared by the whole program, so the test compares with its value beforehand
    // instead of expecting a fixed number.
    const auto failuresBefore = KV_DurableWriter::getNumFailures();
    {
        // The faults last as long as this object, so everything that must fail belongs inside
        // these braces.
        const test::WriteFaults full;
        // This change is made here and not with the others above because user settings are written
        // at once, not at exit. Made earlier, it would have reached the disk and changed the file.
        processor->getUserSettings().getTree().setProperty ("velocitySensitivity", 2, nullptr);
        processor.reset();
    }

    // Four files means at least four failures. The bound is open because a file may be tried more
    // than once.
    EXPECT_GE (KV_DurableWriter::getNumFailures(), failuresBefore + 4) << "each failed write is counted (and logged)";

    for (size_t i = 0; i < std::size (files); ++i)
    {
        juce::MemoryBlock after;
        ASSERT_TRUE (files[i].loadFileAsData (after));
        EXPECT_EQ (after, before[i]) << files[i].getFileName() << " is the last complete file";
    }

    // 128 learned controllers are still there to read.
    juce::PropertiesFile midi (files[1], {});
    EXPECT_EQ (midi.getAllProperties().size(), 128);

    // With room again, the next run's changes are written.
    processor = test::makeProcessor();
    // Set again because the failed run's value never reached the disk and went with its processor.
    processor->getController().setVariableValue ("colour", "red");
    processor.reset();
    EXPECT_EQ (juce::PropertiesFile (files[0], {}).getValue ("colour"), "red");
}

TEST_F (Processor, ConstructionLeavesExistingSettingsFilesAlone)
{
    // Files as another version (or a hand edit) left them: a rewrite would change their
    // bytes, though not what they hold.
    const auto folder = Paths::getSettingsFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto settings = folder.getChildFile ("Lumetra FM.xml");
    const auto user = folder.getChildFile ("props.kelvane");
    // The uneven spacing is deliberate: a rewrite would lay the XML out differently, so comparing
    // bytes shows it even when the values stay the same.
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>  <VALUE name=\"colour\" val=\"blue\"/>\n</PROPERTIES>\n"));
    juce::ValueTree stored ("user");
    stored.setProperty ("pitchBendAmount", 7, nullptr); // the other keys are missing
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (stored, user));

    juce::MemoryBlock settingsBefore, userBefore;
    ASSERT_TRUE (settings.loadFileAsData (settingsBefore));
    ASSERT_TRUE (user.loadFileAsData (userBefore));

    processor = test::makeProcessor();
    // A fresh home gives 3 here, so 7 shows that the file was really read. Without this check, a
    // processor that ignored the files would pass the byte comparison too.
    EXPECT_EQ (processor->getController().findVariable ("pitchbendamt").value_or (""), "7");

    juce::MemoryBlock settingsAfter, userAfter;
    ASSERT_TRUE (settings.loadFileAsData (settingsAfter));
    ASSERT_TRUE (user.loadFileAsData (userAfter));
    EXPECT_EQ (settingsAfter, settingsBefore);
    EXPECT_EQ (userAfter, userBefore);

    // Nothing is lost: a change is written at once, and the rest at the end.
    processor->getUserSettings().getTree().setProperty ("velocitySensitivity", 2, nullptr);
    // Read from disk while the processor is still alive, which shows the write came from the
    // change itself and not from the destructor.
    EXPECT_EQ ((int) KV_GzipHandler::getValueTreeFromFile (user)["velocitySensitivity"], 2);
    processor.reset();

    juce::PropertiesFile after (settings, {});
    // The values that were there before must survive the writes.
    EXPECT_EQ (after.getValue ("colour"), "blue");
    EXPECT_EQ ((int) KV_GzipHandler::getValueTreeFromFile (user)["pitchBendAmount"], 7);
}

TEST_F (Processor, BrowserPropertiesAreReadBackOrDefaulted)
{
    processor = test::makeProcessor();
    EXPECT_FALSE ((bool) processor->getBrowserProperties()["isBrowserVisible"]);
    EXPECT_EQ ((int) processor->getBrowserProperties()["zbrFontSize"], 1);
    processor->getBrowserProperties().setProperty ("zbrFontSize", 3, nullptr);
    // Must come before the next makeProcessor(). A plain assignment would build the new processor
    // first and destroy the old one afterwards, so the new one would read the file before the 3
    // was written.
    processor.reset();

    processor = test::makeProcessor();
    EXPECT_EQ ((int) processor->getBrowserProperties()["zbrFontSize"], 3);
}

TEST_F (Processor, PrepareToPlayPassesOnlyNewRates)
{
    processor = test::makeProcessor();
    auto& objects = processor->getController().getObjects();
    processor->prepareToPlay (48000.0, 256);

    for (auto* o : objects)
        EXPECT_EQ (o->getSampleRate(), 48000.0f) << o->getTypeName();

    // The qualified call goes straight to the base class, past any override, and plants 1.0 as a
    // marker. If the second prepareToPlay passed 48000 on again, the marker would be overwritten.
    objects[0]->SimpleObject::setSampleRate (1.0f); // a repeated rate must not reach the objects again
    processor->prepareToPlay (48000.0, 256);
    EXPECT_EQ (objects[0]->getSampleRate(), 1.0f);

    // A different rate must get through and replace the marker.
    processor->prepareToPlay (44100.0, 256);
    EXPECT_EQ (objects[0]->getSampleRate(), 44100.0f);
}

TEST_F (Processor, ControllerAnnouncesSavedPresets)
{
    kelvane::zbr::PatchManager* store = nullptr;
    // A factory folder that does not exist: the store starts with an empty library.
    const auto makeStore = lumetra::makePatchManager (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-factory-" + juce::Uuid().toString()));
    // The wrapper notes the store's raw pointer before handing the store on to the processor. The
    // pointer is used here only while that processor lives.
    processor = test::makeProcessor (test::fixturePatch(), false,
                                     [&store, &makeStore] (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
                                     {
                                         auto made = makeStore (tree, file);
                                         store = made.get();
                                         return made;
                                     });
    ASSERT_NE (store, nullptr);
    auto& controller = processor->getController();
    EXPECT_EQ (store->processor, processor.get());
    EXPECT_EQ (store->controller, &controller);

    // Construction has already connected the two. A second registration would announce each save
    // twice.
    controller.setPatchManager (store); // a second call registers nothing more
    EXPECT_EQ (store->listeners.size(), 1);

    // Drops whatever was sent during construction, so that the count below covers the two calls
    // alone.
    test::clearReceived (controller);
    // Saves reach the listeners of the product's interface, found by their type.
    store->listeners.call ([store] (kelvane::zbr::PatchManager::Listener& l)
                           {
                               if (auto* product = dynamic_cast<Lumetra_PatchManager::Listener*> (&l))
                                   product->patchSaved (store);
                           });
    // This callback belongs to the base interface, so it needs no cast.
    store->listeners.call ([store] (kelvane::zbr::PatchManager::Listener& l) { l.patchOverwritten (store); });
    const auto got = test::received (controller);
    // One message for each call: overwriting a preset is announced under the same name as saving a
    // new one.
    ASSERT_EQ (got.size(), 2u);
    EXPECT_STREQ (got[0].name, "patchsaved");
    EXPECT_STREQ (got[1].name, "patchsaved");
}

TEST_F (Processor, TwoProcessorsKeepTheirLogsApart)
{
    test::CaptureStdout capture;
    // The first line names an object that cannot be created, which logs an error during
    // construction. The second makes a print object, which logs later when it gets a value. Both
    // routes into the log carry the processor's own name.
    const auto patch = [] (const std::string& name)
    { return std::vector<std::string> { "+ name=\"nosuch" + name + "\",", "+ arg1=\"" + name + "\", name=\"print\"," }; };

    auto first = test::makeProcessor (patch ("first"));
    auto second = test::makeProcessor (patch ("second"));

    // A print on another thread (as from the audio thread) reaches its own processor's
    // log once that processor's message-thread work has run.
    std::thread audio ([&]
    {
        const float v = 1.0f;
        // Index 0 is the print object, as the failed one takes no place in the list. The
        // processors print in the reverse of their construction order, so a log tied to the newest
        // or the first instance would show up.
        second->getController().getObjects()[0]->floatvalue (0, &v);
        first->getController().getObjects()[0]->floatvalue (0, &v);
    });
    // Both prints must have been made before the message-thread work below fetches them.
    audio.join();
    first->runMessageThreadWork();
    second->runMessageThreadWork();

    for (auto [mine, theirs, log] : { std::tuple { "first", "second", first->getController().getLogText() },
                                      std::tuple { "second", "first", second->getController().getLogText() } })
    {
        SCOPED_TRACE (mine);
        EXPECT_NE (log.find (std::string ("could not create object: nosuch") + mine), std::string::npos);
        EXPECT_NE (log.find (std::string (mine) + ": 1"), std::string::npos);
        // Neither name contains the other, so a single hit means that a line crossed over.
        EXPECT_EQ (log.find (theirs), std::string::npos);
    }
}
