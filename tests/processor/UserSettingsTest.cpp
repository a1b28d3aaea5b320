/*
 * Checks what the settings files hold after a run against what they held before it. The usual path
 * is to seed a file, construct an object that reads it, change something, let the object be
 * destroyed, and read the file afresh. Scopes therefore matter: destruction is one of the points
 * at which settings are written, so a check moved inside the scope would see the older file. A
 * live processor covers the other direction, from a setting to the patch. A damaged or incomplete
 * file is replaced with full settings, while one that ran out of memory as it was read stays byte
 * for byte.
 */
#include "ProcessorTestSupport.h"

#include "presets/KV_GzipHandler.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "processor/BrowserProperties.h"
#include "processor/UserSettings.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace
{
class Settings : public ::testing::Test
{
protected:
    // A fixture member, so it is in place before a test body constructs its first UserSettings and
    // goes only after the last one is destroyed.
    test::ScopedSettingsHome home;

    // Decodes the file again at each call, so the checks see what was written and not the live
    // tree.
    static juce::ValueTree onDisk() { return KV_GzipHandler::getValueTreeFromFile (UserSettings::getFileOnDisk()); }
};
} // namespace

TEST_F (Settings, FirstStartHasTheEightDefaults)
{
    UserSettings settings;
    const auto& tree = settings.getTree();
    ASSERT_TRUE (tree.hasType ("user"));

    // The order counts as well as the values: the loop below compares the property at index i with
    // entry i.
    const std::vector<std::pair<const char*, juce::var>> expected {
        { "zbrFontSize", 1 },       { "activeMidiChannel", 0 },  { "pitchBendAmount", 3 }, { "darkMode", true },
        { "velocitySensitivity", 1 }, { "allowTailOffOnTransportStop", true }, { "midiLean", false }, { "midiClear", false },
    };

    // Stops the test on a missing or extra property, so the index in the loop stays within both
    // lists.
    ASSERT_EQ (tree.getNumProperties(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].first);
        EXPECT_EQ (tree.getPropertyName ((int) i).toString(), expected[i].first);
        EXPECT_EQ (tree[expected[i].first], expected[i].second);
        // juce::var compares a bool with a number by value, so 1 would pass for true above. The
        // type is compared on its own to keep a toggle from turning into a number.
        EXPECT_EQ (tree[expected[i].first].isBool(), expected[i].second.isBool());
    }

    EXPECT_FALSE (UserSettings::getFileOnDisk().exists()); // written at the first change or save
}

// Starts from a file with one known and one unknown key. The known one replaces its default, the
// unknown one goes, and the seven keys the file lacks come from the defaults, which makes eight
// again.
TEST_F (Settings, StoredValuesMergeAndUnknownKeysDrop)
{
    juce::ValueTree stored ("user");
    stored.setProperty ("activeMidiChannel", 5, nullptr);
    stored.setProperty ("somethingElse", 9, nullptr);
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (stored, UserSettings::getFileOnDisk()));

    UserSettings settings;
    EXPECT_EQ ((int) settings.getTree()["activeMidiChannel"], 5);
    EXPECT_FALSE (settings.getTree().hasProperty ("somethingElse"));
    EXPECT_EQ (settings.getTree().getNumProperties(), 8);
}

TEST_F (Settings, DamagedFileLeavesDefaultsAndDestructionWrites)
{
    // replaceWithText creates no folders. Without this the damaged text might never reach the
    // disk, and the test would quietly become the case of a missing file.
    UserSettings::getFileOnDisk().getParentDirectory().createDirectory();
    UserSettings::getFileOnDisk().replaceWithText ("not a compressed tree");

    {
        UserSettings settings;
        EXPECT_EQ ((int) settings.getTree()["pitchBendAmount"], 3);
        // Nothing here asks for a write: the end of this scope has to bring the 12 to the disk,
        // over the damaged file.
        settings.getTree().setProperty ("pitchBendAmount", 12, nullptr);
    }

    EXPECT_EQ ((int) onDisk()["pitchBendAmount"], 12);
}

// Every write replaces the file (written aside, renamed over it), so a file that
// keeps its inode was not written. A file that holds exactly the settings is left
// alone; anything else is rewritten.
TEST_F (Settings, FileIsRewrittenOnlyWhenItDoesNotHoldTheSettings)
{
    const auto file = UserSettings::getFileOnDisk();
    // The new file is made while the old one still exists, so it cannot be given the old one's
    // inode: a different number means a write. A file that cannot be examined gives -1, which
    // equals no real inode.
    const auto inode = [&file]
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (long long) info.st_ino : -1LL;
    };
    // Seeds the file through the class itself, so that it holds the full set of settings as a run
    // would leave them. The ASSERT returns from this lambda only, not from the test that calls it.
    const auto writeSettings = [] (std::function<void (juce::ValueTree&)> edit)
    {
        UserSettings settings;
        edit (settings.getTree());
        ASSERT_TRUE (settings.writeToFile());
    };

    const struct
    {
        const char* what;
        std::function<void()> before;                 // the file as this run finds it
        std::function<void (UserSettings&)> during;   // what this run does
        // Whether the file must have another inode once the settings are destroyed.
        bool written;
        int pitchBendAfter;
    } cases[] = {
        { "the file holds the defaults", [&] { writeSettings ([] (auto&) {}); }, [] (UserSettings&) {}, false, 3 },
        { "the file holds changed values", [&] { writeSettings ([] (auto& t) { t.setProperty ("pitchBendAmount", 7, nullptr); }); },
          [] (UserSettings&) {}, false, 7 },
        { "a host save with nothing changed", [&] { writeSettings ([] (auto&) {}); },
          [] (UserSettings& s) { s.pluginStateSaved (nullptr); }, false, 3 },
        { "a value set back to what the file holds", [&] { writeSettings ([] (auto&) {}); },
          [] (UserSettings& s) { s.getTree().setProperty ("pitchBendAmount", 9, nullptr).setProperty ("pitchBendAmount", 3, nullptr); }, false, 3 },
        { "a changed value", [&] { writeSettings ([] (auto&) {}); },
          [] (UserSettings& s) { s.getTree().setProperty ("pitchBendAmount", 12, nullptr); }, true, 12 },
        { "an unknown key in the file", [&] { juce::ValueTree t ("user"); t.setProperty ("x", 1, nullptr); ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (t, UserSettings::getFileOnDisk())); },
          [] (UserSettings&) {}, true, 3 },
        { "keys missing from the file", [&] { juce::ValueTree t ("user"); t.setProperty ("pitchBendAmount", 5, nullptr); ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (t, UserSettings::getFileOnDisk())); },
          [] (UserSettings&) {}, true, 5 },
        { "no file", [] {}, [] (UserSettings&) {}, true, 3 },
        { "a damaged file", [&] { ASSERT_TRUE (file.replaceWithText ("not a compressed tree")); }, [] (UserSettings&) {}, true, 3 },
        { "the file removed while running", [&] { writeSettings ([] (auto&) {}); }, [&] (UserSettings&) { file.deleteFile(); }, true, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts without the file the previous one left, or "no file" would find one.
        file.deleteFile();
        file.getSiblingFile ("props.kelvane.bad").deleteFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        c.before();
        long long inodeBefore = 0;

        {
            UserSettings settings;
            c.during (settings);
            // Read after the run's changes and before the destructor, so the comparison below is
            // about the write at destruction. For "a changed value" the inode must still change
            // after this point.
            inodeBefore = inode(); // -1 without a file: then any file after was written
        }

        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (inode() != inodeBefore, c.written);
        EXPECT_EQ ((int) onDisk()["pitchBendAmount"], c.pitchBendAfter);
        // Checked for each case, since a rewrite must also complete the file: one that held only a
        // pitch bend of 5 ends with that 5 and the seven other defaults.
        EXPECT_EQ (onDisk().getNumProperties(), 8);
    }
}

TEST_F (Settings, EachSettingReachesThePatchAndRewritesTheFile)
{
    auto processor = test::makeProcessor();
    auto& controller = processor->getController();
    auto& tree = processor->getUserSettings().getTree();
    const auto variable = [&controller] (const char* name)
    {
        return controller.findVariable (name).value_or ("<none>");
    };

    EXPECT_EQ (variable ("pitchbendamt"), "3"); // replayed at start
    EXPECT_EQ (variable ("darkmode"), "<none>");

    const struct
    {
        const char* setting;
        juce::var value;
        // nullptr for a setting that is not expected to show in a patch variable.
        const char* variableName;
        const char* variableText;
    } cases[] = {
        { "darkMode", false, "darkmode", "0" },
        { "velocitySensitivity", 2, "velocitycurve", "2" },
        { "pitchBendAmount", 12, "pitchbendamt", "12" },
        { "activeMidiChannel", 4, nullptr, nullptr },
        { "zbrFontSize", 5, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        const auto before = controller.getVariables().data();
        tree.setProperty (c.setting, c.value, nullptr);

        if (c.variableName != nullptr)
            EXPECT_EQ (variable (c.variableName), c.variableText);
        else
            EXPECT_EQ (controller.getVariables().data(), before);

        // The processor is still alive here, so the file must have been written at the change
        // itself, not at destruction.
        EXPECT_EQ (onDisk()[c.setting], c.value);
    }

    // Drops what the patch received during the start and the loop above, so that the list below
    // holds just the messages of the next three changes.
    test::clearReceived (controller);
    tree.setProperty ("midiLean", true, nullptr);
    tree.setProperty ("midiClear", true, nullptr);
    // Going back to false is a change too and sends its own message, a 0 after the 1. Setting the
    // same value twice would not do: a ValueTree tells its listeners only of a value that differs.
    tree.setProperty ("midiClear", false, nullptr);

    const auto got = test::received (controller);
    ASSERT_EQ (got.size(), 3u);
    EXPECT_STREQ (got[0].name, "togglemidicc");
    EXPECT_EQ (got[0].number, 1.0f);
    EXPECT_STREQ (got[1].name, "midiccclear");
    EXPECT_EQ (got[1].number, 1.0f);
    EXPECT_STREQ (got[2].name, "midiccclear");
    EXPECT_EQ (got[2].number, 0.0f);
    EXPECT_EQ ((bool) onDisk()["midiLean"], true);
}

// The patch variables that carry the user's choices ("darkmode", "freeze-macros",
// "standalone_tempo") live in the processor's settings file. A processor that no
// editor ever opened still holds the patch's own values when it goes: those must
// not replace what the file holds, while a change made in this run is kept.
TEST_F (Settings, StoredVariablesOutliveAProcessorThatNeverReadThem)
{
    struct Case
    {
        const char* what;
        const char* name;
        const char* stored;     // nullptr: no entry in the file
        const char* changeTo;   // nullptr: the run leaves the variable alone
        const char* expected;   // what the file holds afterwards; nullptr: the patch's value
    };

    const Case cases[] = {
        { "dark mode kept", "darkmode", "0", nullptr, "0" },
        { "Freeze kept", "freeze-macros", "1", nullptr, "1" },
        { "tempo kept", "standalone_tempo", "140", nullptr, "140" },
        { "a change in this run is written", "standalone_tempo", "140", "97", "97" },
        { "a missing entry gets the patch's value", "standalone_tempo", nullptr, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A home for each case, inside the fixture's own, so a value stored for one case cannot
        // satisfy the next.
        test::ScopedSettingsHome caseHome;
        const auto file = Paths::getSettingsFolder().getChildFile ("Lumetra FM.xml");
        file.getParentDirectory().createDirectory();

        {
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            juce::PropertiesFile seed (file, options);
            // An entry that is no patch variable. It must still be there at the end, which shows
            // that the run updates the file's entries and does not replace them all with its own.
            seed.setValue ("unrelated", "x");
            if (c.stored != nullptr)
                seed.setValue (c.name, c.stored);
            ASSERT_TRUE (seed.save());
        }

        std::string patchValue;
        {
            KestroTestAudioProcessor processor; // the built-in patch, no editor
            const auto found = processor.getController().findVariable (c.name);
            ASSERT_TRUE (found.has_value());
            // Copied while the processor exists and before any change, as the expected value for
            // an entry the file did not have.
            patchValue = *found;

            if (c.changeTo != nullptr)
                processor.getController().setVariableValue (c.name, c.changeTo);
        }

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile after (file, options);
        // With 140 stored and the variable untouched, the file must still say 140, whatever value
        // the patch holds. Changed to 97 in the run, it must say 97. With no entry stored, it gets
        // the patch's value.
        EXPECT_EQ (after.getValue (c.name).toStdString(), c.expected != nullptr ? std::string (c.expected) : patchValue);
        EXPECT_EQ (after.getValue ("unrelated"), "x");
    }
}

// A file that is whole but met a memory limit as it was read is the user's still:
// the run goes on with defaults, and the file is neither set aside nor written over.
TEST_F (Settings, AWholeFileThatMetAMemoryLimitIsKeptAsItIs)
{
    if (! test::ScopedAllocationLimit::isAvailable())
        GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";

    // Each holds a setting of the user's and one text of 8 MB (far inside the reader's
    // caps), which a limit of 4 MB an allocation stops.
    const auto big = juce::String::repeatedString ("x", 8 << 20);
    juce::ValueTree user ("user");
    // The opposite of the default, which is true, so a read that failed can be told from one that
    // worked. The browser's font size of 4 against a default of 1 serves the same end.
    user.setProperty ("darkMode", false, nullptr).setProperty ("notes", big, nullptr);
    juce::ValueTree props ("ZBR_Props");
    props.appendChild (juce::ValueTree ("SearchBarState").setProperty ("id", 3, nullptr), nullptr);
    juce::ValueTree browser ("BrowserProperties");
    browser.setProperty ("zbrFontSize", 4, nullptr).setProperty ("notes", big, nullptr);
    browser.appendChild (props, nullptr);

    const auto userFile = UserSettings::getFileOnDisk();
    const auto browserFile = Paths::getBrowserPropertiesFile();
    // 4 << 20 is 4,194,304 bytes, half of what the 8,388,608 one-byte characters of the long text
    // need, so no single allocation under the limit can hold it.
    constexpr size_t limit = 4 << 20;

    struct Case
    {
        const char* what;
        juce::File file;
        std::function<void()> run; // reads under the limit, then writes as the run would
    };

    const Case cases[] = {
        { "the settings dialogue's file", userFile, [&]
          {
              // Held by pointer so that it can be constructed under the limit and outlive it: the
              // changes and the attempts to write then run with memory to spare, and a refusal to
              // write is not just another failed allocation.
              std::unique_ptr<UserSettings> settings;
              {
                  const test::ScopedAllocationLimit tight (limit);
                  settings = std::make_unique<UserSettings>();
              }
              EXPECT_TRUE ((bool) settings->getTree()["darkMode"]) << "the defaults stand";
              settings->getTree().setProperty ("pitchBendAmount", 12, nullptr);
              // Both ways of writing must refuse although a value has changed. The object is
              // destroyed as this lambda returns, before the file is compared, so the write at
              // destruction is covered too.
              EXPECT_FALSE (settings->writeToFile());
              EXPECT_FALSE (settings->writeIfChanged());
          } },
        { "the browser's file, as the processor reads it", browserFile, [&]
          {
              // Starts false, so the true expected below can only have been set by the read.
              bool unread = false;
              juce::ValueTree read;
              {
                  const test::ScopedAllocationLimit tight (limit);
                  read = BrowserProperties::read (browserFile, unread);
              }
              EXPECT_TRUE (unread);
              EXPECT_EQ ((int) read["zbrFontSize"], 1) << "the defaults stand";
          } },
        { "the browser's file, read by the processor and its store, at exit", browserFile, [&]
          {
              std::unique_ptr<KestroTestAudioProcessor> processor;
              const auto factory = Paths::getSettingsFolder().getChildFile ("no factory");
              {
                  const test::ScopedAllocationLimit tight (limit);
                  processor = test::makeProcessor ({}, false, lumetra::makePatchManager (factory));
              }
              ASSERT_NE (processor->getPatchManager(), nullptr);
              // The store reads the browser's file for itself, so it has to remember its own
              // failed read. Otherwise it could write defaults over the file at exit.
              EXPECT_TRUE (processor->getPatchManager()->browserStateUnread);
              processor->getBrowserProperties().setProperty ("zbrFontSize", 2, nullptr);
              // The write asked for here and the end of the processor below both come after a
              // changed value, and the file has to survive the two.
              processor->writeBrowserPropertiesToFile();
              processor.reset();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (user, userFile));
        ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (browser, browserFile));
        // Taken after seeding and before the run, to compare the file byte for byte and not merely
        // setting by setting.
        juce::MemoryBlock before;
        ASSERT_TRUE (c.file.loadFileAsData (before));

        c.run();

        juce::MemoryBlock after;
        ASSERT_TRUE (c.file.loadFileAsData (after));
        EXPECT_EQ (after, before) << "the file is as the user left it";
        EXPECT_FALSE (c.file.getSiblingFile (c.file.getFileName() + ".bad").exists()) << "no damage to set aside";
    }

    // Read with memory enough, every setting is there.
    UserSettings settings;
    // Only the file can give false here. That the same file reads well without the limit shows
    // that the limit, not damage, stopped the earlier reads.
    EXPECT_FALSE ((bool) settings.getTree()["darkMode"]);
}

