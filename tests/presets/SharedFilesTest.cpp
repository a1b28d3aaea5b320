// The user's files shared with another instance (two processes setting one damaged
// file aside, two marking factory presets at once) or reached through links.
#include "PresetTestSupport.h"

#include "engine/KV_DurableWriter.h"
#include "presets/CheckedXml.h"
#include "presets/FactoryMarks.h"
#include "presets/KV_DurablePropertiesFile.h"
#include "presets/MDL_Manager.h"
#include "presets/Paths.h"
#include "presets/PatchManager.h"
#include "presets/PresetFile.h"
#include "processor/UserSettings.h"
#include "support/ChildProcesses.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using kelvane::zbr::FactoryMarks;
using kelvane::zbr::PatchManager;

/** Runs the instances of store_files_child given, all let go at the same moment;
    their exit statuses (-1 for one that did not end by itself). */
std::vector<int> runInstancesAtOnce (const std::vector<std::vector<std::string>>& instances)
{
    int go[2];
    if (::pipe2 (go, O_CLOEXEC) != 0)
        return {};

    std::vector<pid_t> children;

    for (const auto& arguments : instances)
    {
        std::vector<char*> argv { const_cast<char*> (STORE_FILES_CHILD) };
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);

        const pid_t parent = ::getpid();
        const pid_t child = ::fork();

        if (child == 0)
        {
            test::endWithParent (parent, SIGKILL);
            ::dup2 (go[0], 0);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }

        children.push_back (child);
    }

    ::close (go[0]);
    ::close (go[1]); // the end of their input: both start

    std::vector<int> statuses;

    for (const auto child : children)
    {
        int status = 0;
        ::waitpid (child, &status, 0);
        statuses.push_back (WIFEXITED (status) ? WEXITSTATUS (status) : -1);
    }

    return statuses;
}

/** The log lines written while it lives. */
class SharedFilesLog final : public juce::Logger
{
public:
    SharedFilesLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~SharedFilesLog() override { juce::Logger::setCurrentLogger (previous); }

    int countContaining (const juce::String& text) const
    {
        const juce::ScopedLock held (lock);
        int n = 0;
        for (const auto& line : lines)
            n += line.contains (text) ? 1 : 0;
        return n;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock held (lock);
        lines.add (message);
    }

    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 0777 : 0;
}

juce::ValueTree presetMetadata (const juce::String& name)
{
    auto metadata = PatchManager::createTemplateMetadata();
    metadata.setProperty ("name", name, nullptr);
    metadata.setProperty ("collection", "Pads", nullptr);
    return metadata;
}
} // namespace

// Two instances find the same damaged file at their start and each sets it aside:
// one moves it to the first free name, the other finds it gone; every earlier copy
// stays, and only when every name is taken does the oldest go, once.
TEST (SharedFiles, TwoInstancesSettingOneDamagedFileAsideKeepEveryEarlierCopy)
{
    struct Case
    {
        const char* what;
        int earlier;          // copies set aside before: "midi.xml.bad", "midi.xml.bad.1", ...
        const char* landsAt;  // where the damaged file goes
        int firstKept;        // the oldest earlier copy still there
    };

    const Case cases[] = {
        { "no earlier copy", 0, "midi.xml.bad", 0 },
        { "one earlier copy", 1, "midi.xml.bad.1", 0 },
        { "one free name left", 4, "midi.xml.bad.4", 0 },
        { "every name taken", 5, "midi.xml.bad.4", 1 },
    };

    const auto setAside = [] (const juce::File& f, int n)
    { return f.getSiblingFile ("midi.xml.bad" + (n == 0 ? juce::String() : "." + juce::String (n))); };

    for (const auto& c : cases)
    {
        for (int round = 0; round < 10; ++round)
        {
            SCOPED_TRACE (juce::String (c.what) + ", round " + juce::String (round));
            test::ScopedPresetHome home;
            const auto file = home.folder().getChildFile ("midi.xml");
            ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name="));

            for (int n = 0; n < c.earlier; ++n)
                ASSERT_TRUE (setAside (file, n).replaceWithText ("earlier " + juce::String (n)));

            const auto statuses = runInstancesAtOnce ({ { "setaside", file.getFullPathName().toStdString() },
                                               { "setaside", file.getFullPathName().toStdString() } });

            EXPECT_EQ (statuses, (std::vector<int> { 0, 0 })) << "both see the file no longer in place";
            EXPECT_FALSE (file.exists());
            EXPECT_EQ (home.folder().getChildFile (c.landsAt).loadFileAsString(), "<PROPERTIES><VALUE name=");

            // The earlier copies, oldest first, each one name down where the oldest went.
            for (int n = c.firstKept; n < c.earlier; ++n)
                EXPECT_EQ (setAside (file, n - c.firstKept).loadFileAsString(), "earlier " + juce::String (n));

            EXPECT_EQ (home.folder().findChildFiles (juce::File::findFiles, false, "midi.xml*").size(),
                       std::min (c.earlier + 1, CheckedXml::maxSetAsides));
        }
    }
}

// Two instances each heart 100 factory presets at the same moment, in a marks
// folder that neither has made yet: every mark of both is in the file. In the
// second case one instance's first read finds no file, yet the file is there by
// the time it looks why: the other instance has just made it.
TEST (SharedFiles, TwoInstancesMarkingFactoryPresetsAtOnceKeepEveryMark)
{
    struct Case
    {
        const char* what;
        const char* second;
        int rounds;
    };

    for (const auto& c : { Case { "both read first", "marks", 3 }, Case { "one reads as the other makes the file", "marks-late", 2 } })
        for (int round = 0; round < c.rounds; ++round)
        {
            SCOPED_TRACE (juce::String (c.what) + ", round " + juce::String (round));
            test::ScopedPresetHome home;
            const auto file = home.folder().getChildFile ("library/factory_marks.kelvane");
            ASSERT_FALSE (file.getParentDirectory().exists());

            const auto statuses = runInstancesAtOnce ({ { "marks", file.getFullPathName().toStdString(), "A", "100" },
                                                        { c.second, file.getFullPathName().toStdString(), "B", "100" } });

            EXPECT_EQ (statuses, (std::vector<int> { 0, 0 })) << "every mark reported kept";
            FactoryMarks marks;
            marks.setFile (file);
            ASSERT_TRUE (marks.load());
            EXPECT_EQ (marks.toTree().getNumChildren(), 200);

            for (const auto* prefix : { "A", "B" })
                for (int i = 0; i < 100; ++i)
                {
                    const auto* mark = marks.find (juce::String (prefix) + "-" + juce::String (i) + ".xml");
                    ASSERT_NE (mark, nullptr) << prefix << "-" << i;
                    EXPECT_EQ (mark->favourite, "1");
                }
        }
}

// A damaged marks file that cannot be moved aside (no room for ".bad" in its name)
// is left as it is: no mark is written over it in this run, and that is said once.
TEST (SharedFiles, ADamagedMarksFileThatCannotBeSetAsideIsLeftAlone)
{
    test::ScopedPresetHome home;
    const auto file = home.folder().getChildFile (juce::String::repeatedString ("m", 244) + ".kelvane"); // 252 bytes
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && out.writeText ("not a tree", false, false, nullptr));
    }
    const SharedFilesLog log;

    FactoryMarks marks;
    marks.setFile (file);
    const juce::ValueTree asShipped ("metadata"), hearted = juce::ValueTree ("metadata").setProperty ("favourite", "1", nullptr);
    EXPECT_FALSE (marks.load());
    EXPECT_FALSE (marks.set ("Alpha.xml", asShipped, hearted));
    EXPECT_FALSE (marks.set ("Beta.xml", asShipped, hearted));

    EXPECT_EQ (file.loadFileAsString(), "not a tree");
    EXPECT_EQ (log.countContaining (file.getFileName()), 1);
    EXPECT_EQ (log.countContaining ("could not be moved aside"), 1);
}

// The user's files kept elsewhere and linked in (a dotfiles folder, a preset
// linked in): each write replaces the file the link names, keeping it private,
// and the link stays. A preset saved over keeps its old version in the trash.
TEST (SharedFiles, FilesBehindTheUsersLinksAreWrittenWhereTheyLie)
{
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    PatchManager store (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    const auto user = store.getUserPatchDirectory();
    const auto preset = user.getChildFile ("Private.xml");
    const auto dotfiles = home.folder().getChildFile ("dotfiles");
    ASSERT_EQ (KV_DurableWriter::makeFolder (dotfiles), 0);

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    const auto settingsFile = Paths::getSettingsFolder().getChildFile ("Lumetra FM.xml");
    std::unique_ptr<UserSettings> settings;

    struct Case
    {
        const char* what;
        juce::File file;
        std::function<void()> makeFirst, writeAgain;
    };

    const Case cases[] = {
        { "a preset, saved over", preset, [&] { ASSERT_TRUE (store.savePatch (presetMetadata ("Private"), user.getFullPathName(), false)); },
          [&] { ASSERT_TRUE (store.savePatch (presetMetadata ("Private"), user.getFullPathName(), true)) << store.lastSaveError; } },
        { "a preset, quick saved", preset, [] {},
          [&] { ASSERT_TRUE (store.savePatchInPlace (presetMetadata ("Private"), preset.getFullPathName())) << store.lastSaveError; } },
        { "the user settings", UserSettings::getFileOnDisk(), [&] { settings = std::make_unique<UserSettings>(); ASSERT_TRUE (settings->writeToFile()); },
          [&] { settings->getTree().setProperty ("darkMode", false, nullptr); ASSERT_TRUE (settings->writeToFile()); } },
        { "a settings file", settingsFile,
          [&] { KV_DurablePropertiesFile file (settingsFile, options); file.setValue ("colour", "red"); ASSERT_TRUE (file.save()); },
          [&] { KV_DurablePropertiesFile file (settingsFile, options); file.setValue ("colour", "blue"); ASSERT_TRUE (file.save()); } },
        { "the library cache", Paths::getMetadataLibraryFile(), [] {}, [&] { ASSERT_TRUE (store.metadataLibrary->writeToFile()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.makeFirst();
        ASSERT_TRUE (c.file.existsAsFile());

        // Kept in the dotfiles folder, linked in where the program looks.
        const auto real = dotfiles.getChildFile (c.file.getFileName());
        if (! c.file.isSymbolicLink())
        {
            ASSERT_TRUE (c.file.moveFileTo (real));
            ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), c.file.getFullPathName().toRawUTF8()), 0);
        }
        ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
        juce::MemoryBlock before;
        ASSERT_TRUE (real.loadFileAsData (before));
        const auto identity = FileIdentity::ofPath (real);

        c.writeAgain();

        EXPECT_TRUE (c.file.isSymbolicLink()) << "the link stays";
        EXPECT_EQ (c.file.getLinkedTarget(), real);
        EXPECT_EQ (permissionsOf (real), (mode_t) 0600);
        EXPECT_NE (FileIdentity::ofPath (real).inode, identity.inode) << "a new file took its place";
        EXPECT_EQ (c.file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary";
        EXPECT_EQ (dotfiles.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary";

        if (c.file == preset)
        {
            const auto trashed = home.folder().getChildFile (".local/share/Trash/files")
                                     .findChildFiles (juce::File::findFiles, false, "Private*.xml");
            bool kept = false;
            for (const auto& old : trashed)
            {
                juce::MemoryBlock bytes;
                kept = kept || (old.loadFileAsData (bytes) && bytes == before && ! old.isSymbolicLink());
            }
            EXPECT_TRUE (kept) << "the old version is kept in the trash";
        }
    }
}
