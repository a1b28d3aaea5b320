// Saves from outside this process: two writers (two plug-in instances in one
// session) saving at once, and a writer killed with SIGKILL anywhere in a save.
// The writers are the suite's own program, preset_writer_child, in this HOME.
#include "PresetTestSupport.h"

#include "presets/KV_GzipHandler.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** One run of the writer program, its standard output read line by line. */
class Writer final
{
public:
    Writer (const juce::String& prefix, int rounds, const juce::String& mode, long dieAtCall = 0)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;

        pid = ::fork();

        if (pid == 0)
        {
            ::dup2 (fds[1], STDOUT_FILENO);
            ::close (fds[0]);
            ::close (fds[1]);
            const auto count = juce::String (rounds);
            const auto calls = juce::String (dieAtCall);
            if (dieAtCall > 0)
                ::execl (PRESET_WRITER_CHILD, PRESET_WRITER_CHILD, prefix.toRawUTF8(), count.toRawUTF8(), mode.toRawUTF8(),
                         calls.toRawUTF8(), (char*) nullptr);
            else
                ::execl (PRESET_WRITER_CHILD, PRESET_WRITER_CHILD, prefix.toRawUTF8(), count.toRawUTF8(), mode.toRawUTF8(),
                         (char*) nullptr);
            ::_exit (127);
        }

        ::close (fds[1]);
        out = fds[0];
    }

    ~Writer()
    {
        if (pid > 0 && ! reaped)
        {
            ::kill (pid, SIGKILL);
            wait();
        }
        if (out >= 0)
            ::close (out);
    }

    /** The next "saved" path, or an empty text once the program's output ends. */
    juce::String nextSaved()
    {
        for (;;)
        {
            if (const auto newline = pending.indexOfChar ('\n'); newline >= 0)
            {
                const auto line = pending.substring (0, newline);
                pending = pending.substring (newline + 1);
                if (line.startsWith ("saved\t"))
                    return line.fromFirstOccurrenceOf ("\t", false, false);
                continue;
            }

            char buffer[4096];
            const auto got = ::read (out, buffer, sizeof (buffer));
            if (got <= 0)
                return {};
            pending += juce::String::fromUTF8 (buffer, (int) got);
        }
    }

    /** True once the program printed this line; false if its output ended first. */
    bool waitFor (const juce::String& wanted)
    {
        for (;;)
        {
            if (const auto newline = pending.indexOfChar ('\n'); newline >= 0)
            {
                const auto line = pending.substring (0, newline);
                pending = pending.substring (newline + 1);
                if (line == wanted)
                    return true;
                continue;
            }

            char buffer[4096];
            const auto got = ::read (out, buffer, sizeof (buffer));
            if (got <= 0)
                return false;
            pending += juce::String::fromUTF8 (buffer, (int) got);
        }
    }

    /** Every path the program reports until its output ends. */
    juce::StringArray allSaved()
    {
        juce::StringArray paths;
        for (auto path = nextSaved(); path.isNotEmpty(); path = nextSaved())
            paths.add (path);
        return paths;
    }

    void kill() { ::kill (pid, SIGKILL); }

    /** The exit status, or -signal. */
    int wait()
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        reaped = true;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
    }

    bool started() const { return pid > 0 && out >= 0; }

private:
    pid_t pid = -1;
    int out = -1;
    bool reaped = false;
    juce::String pending;
};

/** True for a preset file that reads whole, as the library would take it. */
bool isWholePreset (const juce::File& file)
{
    const auto xml = lumetra::PresetFile::readXml (file);
    if (xml == nullptr)
        return false;
    auto tree = juce::ValueTree::fromXml (*xml);
    return ! kelvane::zbr::MDL_Manager::testForInvalidPatch (tree, file);
}

/** The paths a store starting now in this HOME lists, and with rescan, what it
    lists after the browser's refresh, each with its preset's name. */
std::map<juce::String, juce::String> listedAtStart (test::ScopedPresetHome& home, bool rescan = false)
{
    test::TreeStateHost host;
    Lumetra_PatchManager store (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    if (rescan)
        store.metadataLibrary->rescanFromPatchFiles (nullptr, store.scanWorkList, store.legacyPatchTest);
    std::map<juce::String, juce::String> paths;
    for (const auto& node : store.libraryTree)
        paths[node["path"].toString()] = node["name"].toString();
    return paths;
}

juce::Array<juce::File> presetFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.xml");
}
} // namespace

TEST (TwoWriters, SavingAtOnceLosesNothing)
{
    struct Case
    {
        const char* mode;
        int files; // preset files in the user folder at the end
    };

    constexpr int rounds = 30;
    const Case cases[] = {
        { "new", 2 * rounds },    // different names
        { "saveas", 2 * rounds }, // one name in one collection: each save a free file and name of its own
        { "same", 1 },            // one file, overwritten by both
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        test::ScopedPresetHome home;
        Writer first ("A", rounds, c.mode), second ("B", rounds, c.mode);
        ASSERT_TRUE (first.started() && second.started());

        const auto savedByFirst = first.allSaved();
        const auto savedBySecond = second.allSaved();
        EXPECT_EQ (first.wait(), 0);
        EXPECT_EQ (second.wait(), 0);
        EXPECT_EQ (savedByFirst.size(), rounds);
        EXPECT_EQ (savedBySecond.size(), rounds);

        const auto folder = Paths::getUserPresetsFolder();
        const auto files = presetFilesIn (folder);
        EXPECT_EQ (files.size(), c.files);

        const auto listed = listedAtStart (home);
        const auto rescanned = listedAtStart (home, true);
        for (const auto& file : files)
        {
            EXPECT_TRUE (isWholePreset (file)) << file.getFileName();
            EXPECT_EQ (listed.count (file.getFullPathName()), 1u) << file.getFileName() << " is listed";
            EXPECT_EQ (rescanned.count (file.getFullPathName()), 1u) << file.getFileName() << " is listed after a rescan";
        }

        // Each new file's preset carries the file's name.
        if (juce::String (c.mode) != "same")
        {
            for (const auto& [path, name] : rescanned)
                EXPECT_EQ (name, juce::File (path).getFileNameWithoutExtension());
        }

        // What each overwrite replaced went to the trash whole, never cut short.
        for (const auto& copy : home.folder().getChildFile (".local/share/Trash/files").findChildFiles (juce::File::findFiles, false))
            EXPECT_TRUE (isWholePreset (copy)) << copy.getFileName();

        // The cache the two left behind decodes.
        EXPECT_TRUE (KV_GzipHandler::getValueTreeFromFile (Paths::getMetadataLibraryFile()).hasType ("MD_LIB"));
    }
}

TEST (KilledWriter, EveryEarlierPresetStaysWholeAndListed)
{
    const auto seed = std::random_device {}();
    SCOPED_TRACE ("seed " + std::to_string (seed));
    std::mt19937 random (seed);
    test::ScopedPresetHome home;
    std::set<juce::String> saved;

    // Runs 0 to 89 die at the run's number of calls of the file system, so every
    // step of the first saves is hit: the preset's temporary and rename, the copy
    // of an overwritten preset's old version, the cache's write. The runs after
    // them are killed from here after a random number of saves, wherever the next
    // one has got to.
    constexpr int exactRuns = 90, looseRuns = 8;

    for (int run = 0; run < exactRuns + looseRuns; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        const bool fromInside = run < exactRuns;
        Writer writer ("K" + juce::String (run), 0, "churn", fromInside ? run + 1 : 0);
        ASSERT_TRUE (writer.started());

        if (fromInside)
        {
            for (const auto& path : writer.allSaved())
                saved.insert (path);
        }
        else
        {
            const int reports = std::uniform_int_distribution<int> (1, 12) (random);
            for (int i = 0; i < reports; ++i)
            {
                const auto path = writer.nextSaved();
                ASSERT_TRUE (path.isNotEmpty()) << "the writer ended early";
                saved.insert (path);
            }
            writer.kill();
        }

        EXPECT_EQ (writer.wait(), -SIGKILL);

        // Whatever the kill interrupted, every preset file is whole: the last
        // complete version or the new one, never a cut one, never none; and each
        // is listed, the one whose cache write the kill cut off as well.
        const auto listed = listedAtStart (home);
        for (const auto& file : presetFilesIn (Paths::getUserPresetsFolder()))
        {
            EXPECT_TRUE (isWholePreset (file)) << file.getFileName();
            EXPECT_EQ (listed.count (file.getFullPathName()), 1u) << file.getFileName() << " is listed";
        }

        for (const auto& path : saved)
        {
            EXPECT_TRUE (isWholePreset (juce::File (path))) << path;
            EXPECT_EQ (listed.count (path), 1u) << path << " is listed";
        }

        const auto cache = Paths::getMetadataLibraryFile();
        EXPECT_TRUE (! cache.exists() || KV_GzipHandler::getValueTreeFromFile (cache).hasType ("MD_LIB"));
    }
}

// A writer killed in the middle of a save leaves its temporary beside the preset;
// the next start removes it, while the temporary of a writer that is still at work
// in another process stays until that one ends. No temporary is ever listed.
TEST (KilledWriter, ItsTemporaryGoesAtTheNextStartWhileALiveWritersStays)
{
    test::ScopedPresetHome home;
    const auto folder = Paths::getUserPresetsFolder();
    const auto temporaries = [&] (const juce::String& prefix)
    {
        return folder.findChildFiles (juce::File::findFiles, false, "." + prefix + "*.saving").size();
    };

    Writer live ("Hold", 0, "hold");
    ASSERT_TRUE (live.started());
    ASSERT_TRUE (live.waitFor ("holding"));

    // Dies at its third call of the file system in its first save: the temporary is
    // made and written, not yet synced.
    Writer killed ("K", 0, "new", 3);
    ASSERT_TRUE (killed.started());
    EXPECT_EQ (killed.wait(), -SIGKILL);
    ASSERT_EQ (temporaries ("K-0.xml"), 1) << "the killed writer left its temporary";
    ASSERT_EQ (temporaries ("Hold.xml"), 1);

    const auto listed = listedAtStart (home);

    EXPECT_EQ (temporaries ("K-0.xml"), 0) << "gone at the next start";
    EXPECT_EQ (temporaries ("Hold.xml"), 1) << "a live writer's stays";
    for (const auto& entry : listed)
        EXPECT_FALSE (entry.first.endsWith (".saving")) << entry.first;

    live.kill();
    EXPECT_EQ (live.wait(), -SIGKILL);
    listedAtStart (home);
    EXPECT_EQ (temporaries ("Hold.xml"), 0) << "gone once its writer is";
}
