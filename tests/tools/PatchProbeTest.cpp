// Hostile patch text run through patchrun as a program: each probe must end without a
// crash, within its memory, with its exit status and the line that says what happened.

#include "support/Sanitizers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


namespace
{
// What one run leaves for the checks: runPatchrun fills it from the ended child and its two output
// files, and the test compares it with the expectations of a Probe.
struct Run
{
    int exitStatus = -1;     // -1: ended by a signal
    // Resident memory, not address space, so it can stay well below limitMegabytes even when the
    // run used that limit up.
    long peakMegabytes = 0;
    std::string output, errors;
};

// Reads the file byte for byte. A file that cannot be opened gives an empty string, so a child
// that never got as far as making its output files looks like one that printed nothing; the exit
// status tells the two apart.
std::string readAll (const std::string& file)
{
    std::ifstream in (file);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** What a run finds in its folder (its HOME) before it starts, or checks there after it. */
using FolderStep = std::function<void (const std::string& dir)>;

/** Runs patchrun on the lines with the arguments (a leading "@DIR@" stands for a
    folder of the run's own, which is also its HOME), its address space limited to
    limitMegabytes when not 0; before and after (when given) run on that folder. */
Run runPatchrun (const std::vector<std::string>& lines, const std::vector<std::string>& arguments, long limitMegabytes,
                 const FolderStep& before = {}, const FolderStep& after = {})
{
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char folder[] = "/tmp/patchprobe-XXXXXX";
    const std::string dir = mkdtemp (folder);
    // Output goes to files and not through pipes: the parent can simply wait, and a child that
    // prints a great deal cannot block on a full pipe.
    const auto patch = dir + "/probe.patch", out = dir + "/out.txt", err = dir + "/err.txt";

    // Runs in the parent before the fork, so the files it makes are complete when patchrun starts.
    if (before)
        before (dir);

    {
        // The block around this stream closes the file before the fork. Without it the child could
        // read a patch whose end still sits in the parent's buffer.
        std::ofstream file (patch);

        for (const auto& line : lines)
            file << line << "\n";
    }

    const pid_t child = fork();

    // The child's branch has to end in execv or _exit. Falling through would leave a second copy
    // of the test program running the remaining tests.
    if (child == 0)
    {
        if (limitMegabytes > 0)
        {
            // The shift by 20 turns megabytes into bytes: 400 becomes 419430400. Soft and hard
            // limit are set alike, and both carry over through execv, so they bound patchrun from
            // its first allocation.
            const rlimit limit { (rlim_t) limitMegabytes << 20, (rlim_t) limitMegabytes << 20 };
            setrlimit (RLIMIT_AS, &limit);
        }

        // The descriptors put in place of 1 and 2 stay open across execv, so patchrun writes into
        // these files without knowing of them.
        const int o = open (out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open (err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2 (o, 1);
        dup2 (e, 2);
        setenv ("HOME", dir.c_str(), 1);
        // By the XDG convention these variables override the default folders under HOME. A value
        // inherited from the developer's session would lead the run away from the folders that
        // settingsFolder and userPresetFolder name, and into real user data.
        unsetenv ("XDG_DATA_HOME");
        unsetenv ("XDG_CONFIG_HOME");

        std::vector<std::string> words { PATCHRUN_PATH };

        // rfind with position 0 can match at the start alone, and substr (5) drops the five
        // characters of the marker: "@DIR@/c.png" becomes the run's folder followed by "/c.png".
        // Other words pass unchanged.
        for (auto word : arguments)
            words.push_back (word.rfind ("@DIR@", 0) == 0 ? dir + word.substr (5) : word);

        words.push_back (patch);
        std::vector<char*> argv;

        // argv points into the strings of words, so words must be complete before this loop; a
        // later push_back could move the strings and leave the pointers dangling.
        for (auto& w : words)
            argv.push_back (w.data());

        // execv finds the end of the arguments by this null pointer.
        argv.push_back (nullptr);
        execv (argv[0], argv.data());
        // Reached when execv fails. _exit skips the exit handlers and buffered output copied from
        // the test program, and 127 is a status that no probe expects, so a missing program shows
        // as a failure.
        _exit (127);
    }

    Run run;
    int status = 0;
    rusage usage {};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest of all children waited for so far, and one big probe would spoil the figures of
    // those after it.
    wait4 (child, &status, 0, &usage);
    // A real exit status lies between 0 and 255, so -1 cannot be mistaken for one.
    run.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    // Linux gives ru_maxrss in kilobytes: 409600 becomes 400.
    run.peakMegabytes = usage.ru_maxrss / 1024;
    run.output = readAll (out);
    run.errors = readAll (err);

    // Has to come before the folder is removed, since it looks at the files the run left there.
    if (after)
        after (dir);

    std::system (("rm -rf '" + dir + "'").c_str());
    return run;
}

// Counts by moving on one character after each match, so overlapping matches count too: "aa"
// occurs twice in "aaa". Counting "\n" gives the number of finished lines; a last line without its
// newline is not counted. part must not be empty.
size_t occurrences (const std::string& text, const std::string& part)
{
    size_t n = 0;

    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;

    return n;
}

/** Templates L0 .. Ldepth-1 each holding two copies of the next, one copy of L0 at the top. */
std::vector<std::string> fanOut (int depth, bool innermostFirst)
{
    // Small text, huge result: with depth 20 the patch has 84 lines, but each level doubles the
    // copies, so the innermost template would be made 2^20 = 1048576 times, far beyond the bound
    // of 50000 objects.
    std::vector<std::vector<std::string>> templates;

    for (int k = 0; k <= depth; ++k)
    {
        const auto id = "L" + std::to_string (k), next = "L" + std::to_string (k + 1);
        std::vector<std::string> t { "{ identifier=\"" + id + "\", name=\"container\"," };

        if (k < depth)
            t.insert (t.end(), 2, "+ arg1=\"" + next + "\", name=\"container\",");
        else
            t.push_back ("+ arg1=\"leaf\", name=\"print\",");

        t.push_back ("}");
        templates.push_back (t);
    }

    // Reversed, each template comes after the one it names; otherwise it names one that is defined
    // further down. Both orders are probed because the loader meets the names in a different
    // state.
    if (innermostFirst)
        std::reverse (templates.begin(), templates.end());

    std::vector<std::string> lines;

    for (const auto& t : templates)
        lines.insert (lines.end(), t.begin(), t.end());

    lines.push_back ("+ arg1=\"L0\", name=\"container\",");
    return lines;
}

/** depth containers, one inside the other, around a printing object. */
std::vector<std::string> nestedContainers (int depth)
{
    // The result is depth opening lines, one object and depth closing lines, so 100000 levels make
    // 200001 lines.
    std::vector<std::string> lines ((size_t) depth, "{ name=\"container\",");
    // The loadbang makes the innermost object print "deep: bang", which shows that the load went
    // all the way in.
    lines.push_back ("+ arg1=\"deep\", loadbang=\"1\", name=\"print\",");
    lines.insert (lines.end(), (size_t) depth, "}");
    return lines;
}

/** "array" objects of the largest size, more of them than the address space holds. */
std::vector<std::string> manyArrayObjects (int count)
{
    std::vector<std::string> lines;

    // Each array gets its own name and 1048576 floats of 4 bytes. A thousand of them ask for about
    // 4000 MB, ten times the 400 MB the probe allows.
    for (int k = 0; k < count; ++k)
        lines.push_back ("+ arg1=\"a" + std::to_string (k) + "\", arg2=\"1048576\", name=\"array\",");

    return lines;
}

/** A header asking for a canvas of width by height pixels, and one view on it. */
std::vector<std::string> canvasOf (const std::string& width, const std::string& height)
{
    // The sizes are passed as text so that a probe can ask for numbers no int can hold, such as
    // 99999999999999.
    return { "! canvas_ui_width=\"" + width + "\", canvas_ui_height=\"" + height + "\",",
             "+ name=\"knobui\", ui=\"1\", ui_x=\"1e30\", ui_y=\"-1e30\"," };
}

// These two paths have to agree with where patchrun looks under HOME. If they drift apart, the
// settings probes plant files that are never read.
std::string settingsFolder (const std::string& home) { return home + "/.config/Kelvane/Lumetra FM"; }
std::string userPresetFolder (const std::string& home) { return home + "/.local/share/Kelvane/Lumetra FM/Presets"; }

juce::File fileAt (const std::string& path) { return juce::File (juce::String (path)); }

// Returns void because the ASSERT macros need it. A failed one leaves just this function; the
// calling step and the run still go on, with the failure recorded.
void writeFile (const std::string& path, const juce::MemoryBlock& bytes)
{
    const auto file = fileAt (path);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << path;
}

// Hands write a compressing stream and returns what came out of it. Data goes through piece by
// piece, so the inflated size never has to fit in memory.
juce::MemoryBlock zlibOf (const std::function<void (juce::OutputStream&)>& write)
{
    juce::MemoryOutputStream out;
    {
        // Level 9 packs hardest. The inner scope matters: destroying the compressor flushes its
        // last bytes into out, and a block taken earlier would be cut short.
        juce::GZIPCompressorOutputStream zipper (out, 9, 0);
        write (zipper);
    }
    return out.getMemoryBlock();
}

/** About 200 kB that inflate to 200 MB (of zeros): made once. */
const juce::MemoryBlock& inflatesTo200MB()
{
    // Made on the first call and shared afterwards, so that the step planting the file and the one
    // checking the ".bad" copy compare the very same bytes. 200 pieces of 1048576 bytes inflate to
    // 209715200, above the bound of 67108864.
    static const auto bomb = zlibOf ([] (juce::OutputStream& out)
    {
        const std::vector<char> zeros (1 << 20, 0);

        for (int k = 0; k < 200; ++k)
            out.write (zeros.data(), zeros.size());
    });

    return bomb;
}

/** Past the library cache's own cap, which a library of half a million presets needs. */
const juce::MemoryBlock& inflatesTo300MB()
{
    // 300 pieces give 314572800 bytes, above this cache's cap of 268435456. The 200 MB block, at
    // 209715200, would stay below that cap and prove nothing here.
    static const auto bomb = zlibOf ([] (juce::OutputStream& out)
    {
        const std::vector<char> zeros (1 << 20, 0);

        for (int k = 0; k < 300; ++k)
            out.write (zeros.data(), zeros.size());
    });

    return bomb;
}

/** A collection of count presets, all named name, each in a collection of its own. */
juce::MemoryBlock collectionOfOneName (const juce::String& name, int count)
{
    return zlibOf ([&] (juce::OutputStream& out)
    {
        // The root as ValueTree::writeToStream lays it out, its children one by one.
        out.writeString ("KELVANE_COLLECTION");
        // The number of name and value pairs that follow. A reader relies on it to find where the
        // children begin, so it must change together with the properties written below.
        out.writeCompressedInt (2);
        out.writeString ("name");
        juce::var ("Same").writeToStream (out);
        out.writeString ("instrument");
        juce::var ("Lumetra FM").writeToStream (out);
        // Must equal the number of trees the loop writes, for the same reason. Writing them one at
        // a time avoids holding all the presets as one tree.
        out.writeCompressedInt (count);

        for (int k = 0; k < count; ++k)
        {
            juce::ValueTree metadata ("metadata");
            metadata.setProperty ("name", name, nullptr).setProperty ("author", "a", nullptr);
            // The collection differs for each preset, so it is the shared name alone that makes
            // their files collide.
            metadata.setProperty ("collection", "C" + juce::String (k), nullptr).setProperty ("notes", "", nullptr);
            metadata.setProperty ("category", "Bass", nullptr).setProperty ("favourite", "0", nullptr);
            metadata.setProperty ("instrument", "Lumetra FM", nullptr).setProperty ("types", "", nullptr).setProperty ("timbres", "", nullptr);

            juce::ValueTree patch ("patch");
            patch.appendChild (metadata, nullptr);
            patch.appendChild (juce::ValueTree ("parameter_data").setProperty ("data", "x", nullptr), nullptr);
            patch.writeToStream (out);
        }
    });
}

/** A settings file of JUCE's XML form with count entries. */
juce::MemoryBlock settingsWithEntries (int count)
{
    // Every entry has a name of its own, so none can replace another and the file really holds
    // count of them.
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

    for (int k = 0; k < count; ++k)
        out << "  <VALUE name=\"extra" << k << "\" val=\"" << k << "\"/>\n";

    out << "</PROPERTIES>\n";
    return out.getMemoryBlock();
}

/** The folders of the preset store of storeArguments: its factory folder and the user's. */
void storeFolders (const std::string& home)
{
    // Both folders start empty, so presets found in the user's folder afterwards were put there by
    // the run.
    ASSERT_TRUE (fileAt (home + "/factory").createDirectory());
    ASSERT_TRUE (fileAt (userPresetFolder (home)).createDirectory());
}

/** A settings file the run finds, and after it, the same bytes kept as "<name>.bad". */
FolderStep settingsFile (const std::string& name, const juce::MemoryBlock& (*content)())
{
    // Captured by value, because name is a reference that ends with this call while the step runs
    // much later. content is called when the step runs, so the large blocks are not built just by
    // setting up the table.
    return [=] (const std::string& home)
    {
        storeFolders (home);
        writeFile (settingsFolder (home) + "/" + name, content());
    };
}

FolderStep keptAsBad (const std::string& name, const juce::MemoryBlock& (*content)())
{
    return [=] (const std::string& home)
    {
        // Compares the whole file and not just its presence: a copy cut at the size bound would
        // lose the user's data.
        juce::MemoryBlock kept;
        EXPECT_TRUE (fileAt (settingsFolder (home) + "/" + name + ".bad").loadFileAsData (kept)) << name;
        EXPECT_TRUE (kept == content()) << name << ": not kept whole";
    };
}

const juce::MemoryBlock& settings50000()
{
    // Static because the steps take a function returning a reference, so the block has to outlive
    // the call.
    static const auto bytes = settingsWithEntries (50000);
    return bytes;
}

/** A settings file whose one element has 100,000 attributes of distinct names. */
const juce::MemoryBlock& settingsOf100000Names()
{
    // All the names sit on the root element and there are no entries, so the bound on entries
    // cannot catch this file; the one on names has to.
    static const auto bytes = []
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES";

        for (int k = 0; k < 100000; ++k)
            out << " a" << k << "=\"\"";

        out << "/>\n";
        return out.getMemoryBlock();
    }();

    return bytes;
}

/** Four-megabyte arrays, more of them than the address space holds. */
std::vector<std::string> manyArrays (int count)
{
    // The same size as in manyArrayObjects, asked for by "x" lines instead of objects. A hundred
    // of them need about 400 MB where the probe allows 300.
    std::vector<std::string> lines;

    for (int k = 0; k < count; ++k)
        lines.push_back ("x a" + std::to_string (k) + " 0 1048576");

    return lines;
}

// One row of the table: what to run, then what must come of it. The members are filled by
// position, so their order matters, and those with defaults come last so that simple rows can
// leave them out.
struct Probe
{
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> arguments;
    long limitMegabytes;  // of address space; 0 for none
    int exitStatus;
    const char* logged;   // once in the output, or nullptr: nothing asked
    const char* error;    // standard error's one line holds it, or nullptr for none
    long maxPeakMegabytes;
    // An upper bound, so a run that floods its output with messages fails even when its status is
    // right.
    size_t maxOutputLines;
    FolderStep before = {};  // the files the run finds
    FolderStep after = {};   // what it must leave
    size_t errorLines = 1;   // standard error's lines when error is given
};

// Without this googletest would print the raw bytes of the row when a probe fails.
void PrintTo (const Probe& p, std::ostream* os) { *os << p.name; }

class PatchProbe : public ::testing::TestWithParam<Probe> {};

TEST_P (PatchProbe, EndsWithItsStatusAndMessage)
{
    const auto& p = GetParam();

#if LUMETRA_TEST_SANITIZED
    if (p.limitMegabytes > 0)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#endif

    const auto run = runPatchrun (p.lines, p.arguments, p.limitMegabytes, p.before, p.after);
    // Keeps a failure message readable when the output is huge.
    const auto head = run.output.substr (0, 3000);

    EXPECT_EQ (run.exitStatus, p.exitStatus) << head << run.errors;
    EXPECT_LE (occurrences (run.output, "\n"), p.maxOutputLines) << head;

    if (p.logged != nullptr)
    {
        // Exactly once: a message repeated for each object would be a fault as well.
        EXPECT_EQ (occurrences (run.output, p.logged), 1u) << head;
    }

    if (p.error != nullptr)
    {
        EXPECT_NE (run.errors.find (p.error), std::string::npos) << run.errors;
        // The exact count makes an unexpected extra line fail, even when the expected one is
        // there.
        EXPECT_EQ (occurrences (run.errors, "\n"), p.errorLines) << run.errors;
    }
    else
    {
        // Unlike logged, a null error does demand something: standard error has to be empty.
        EXPECT_EQ (run.errors, "");
    }

#if ! LUMETRA_TEST_SANITIZED
    // Left out under a sanitizer, whose own bookkeeping adds to the peak.
    EXPECT_LE (run.peakMegabytes, p.maxPeakMegabytes);
#endif
}

/** patchrun with the preset store on an empty factory folder of the run's own, and
    these steps. */
std::vector<std::string> storeArguments (std::vector<std::string> steps = {})
{
    // The factory folder named here exists because the before steps call storeFolders. The list
    // option goes last, after the steps whose result it is to show.
    std::vector<std::string> arguments { "--no-preset", "--factory", "@DIR@/factory", "--blocks", "1" };
    arguments.insert (arguments.end(), steps.begin(), steps.end());
    arguments.push_back ("--list-presets");
    return arguments;
}

const char* const incomplete = "patchrun: the patch did not load completely";
const char* const nestedTooDeep = "patch load: objects nested in more than 100 containers; load stopped there";
// Starts in the middle of the message because the canvas size before it differs from row to row.
const char* const canvasTooLarge = "pixels is too large for a snapshot (at most 16384 a side and 33554432 pixels)";
const char* const tooManyObjects = "patch load: more than 50000 objects (template copies included); load stopped there";

// Status 0 covers input that is cut to a bound or replaced by defaults, 1 an incomplete load or
// import, 2 a refused snapshot. Several rows sit right at a bound: 100 nested containers load, and
// 16384 by 2048 is exactly the 33554432 pixels allowed.
INSTANTIATE_TEST_SUITE_P (Table, PatchProbe, ::testing::Values (
    Probe { "DelayLineOfHalfABillionSamples", { "+ arg1=\"d1\", arg2=\"5e8\", name=\"delwrite~\"," }, { "--blocks", "4" }, 0, 0,
            "delwrite~ \"d1\": length 500000000 is too large (at most 1048576), using 1048576", nullptr, 150, 3 },
    Probe { "DelayLineOfATrillionSamples", { "+ arg1=\"d1\", arg2=\"1e12\", name=\"delwrite~\"," }, { "--blocks", "4" }, 0, 0,
            "is too large (at most 1048576), using 1048576", nullptr, 150, 3 },
    Probe { "ArrayOfHalfABillionFloats", { "+ arg1=\"t\", arg2=\"5e8\", name=\"array\"," }, { "--blocks", "4" }, 0, 0,
            "array \"t\": size 500000000 is too large (at most 1048576), using 0", nullptr, 150, 3 },
    Probe { "TemplatesFanningOutOutermostFirst", fanOut (20, false), { "--blocks", "1" }, 0, 1, tooManyObjects, incomplete, 1200, 4 },
    Probe { "TemplatesFanningOutInnermostFirst", fanOut (20, true), { "--blocks", "1" }, 0, 1, tooManyObjects, incomplete, 1200, 4 },
    Probe { "MemoryRunsOutDuringTheLoad", manyArrays (100), { "--blocks", "1" }, 300, 1, "more lines not built - not enough memory",
            incomplete, 300, 8 },
    Probe { "ContainersNested700Deep", nestedContainers (700), { "--blocks", "1" }, 0, 1, nestedTooDeep, incomplete, 150, 3 },
    Probe { "ContainersNested100000Deep", nestedContainers (100000), { "--blocks", "1" }, 0, 1, nestedTooDeep, incomplete, 200, 3 },
    Probe { "ContainersNestedToTheBound", nestedContainers (100), { "--blocks", "1" }, 0, 0, "deep: bang", nullptr, 150, 2 },
    Probe { "ArrayObjectsTakeAllMemory", manyArrayObjects (1000), { "--blocks", "1" }, 400, 1,
            "more lines not built - not enough memory", incomplete, 400, 8 },
    Probe { "CanvasOf100000By100000", canvasOf ("100000", "100000"), { "--blocks", "1", "--snapshot", "@DIR@/c.png" }, 400, 2,
            nullptr, canvasTooLarge, 400, 0 },
    Probe { "CanvasOfABillionBy1", canvasOf ("1000000000", "1"), { "--blocks", "1", "--snapshot", "@DIR@/c.png" }, 400, 2,
            nullptr, canvasTooLarge, 400, 0 },
    Probe { "CanvasOfIntMaxBy1", canvasOf ("2147483647", "1"), { "--blocks", "1", "--snapshot", "@DIR@/c.png" }, 400, 2,
            nullptr, canvasTooLarge, 400, 0 },
    Probe { "CanvasBeyondInt", canvasOf ("1", "99999999999999"), { "--blocks", "1", "--snapshot", "@DIR@/c.png" }, 400, 2,
            nullptr, "the canvas of 1 by 99999999999999 pixels is too large", 400, 0 },
    Probe { "CanvasAtTheBoundWithAViewFarOff", canvasOf ("16384", "2048"), { "--blocks", "1", "--snapshot", "@DIR@/c.png" }, 400, 0,
            "patchrun: peak left", nullptr, 400, 2 },
    Probe { "SettingsFileInflatingTo200MB_props", { "+ name=\"dac~\"," }, storeArguments(), 400, 0, nullptr,
            "props.kelvane is too large (more than 67108864 bytes, compressed or inflated); defaults are used, "
            "the file is kept as props.kelvane.bad", 400, 10,
            settingsFile ("props.kelvane", inflatesTo200MB), keptAsBad ("props.kelvane", inflatesTo200MB) },
    Probe { "SettingsFileInflatingTo200MB_browser_props", { "+ name=\"dac~\"," }, storeArguments(), 400, 0, nullptr,
            "browser_props.kelvane is too large (more than 67108864 bytes, compressed or inflated); defaults are used, "
            "the file is kept as browser_props.kelvane.bad", 400, 10,
            settingsFile ("browser_props.kelvane", inflatesTo200MB), keptAsBad ("browser_props.kelvane", inflatesTo200MB) },
    Probe { "SettingsFileInflatingTo300MB_ZBR_md_lib", { "+ name=\"dac~\"," }, storeArguments(), 400, 0, nullptr,
            "ZBR_md_lib.kelvane is too large (more than 268435456 bytes, compressed or inflated); defaults are used, "
            "the file is kept as ZBR_md_lib.kelvane.bad", 400, 10,
            settingsFile ("ZBR_md_lib.kelvane", inflatesTo300MB), keptAsBad ("ZBR_md_lib.kelvane", inflatesTo300MB) },
    Probe { "SettingsFileOf50000Entries_midi", { "+ name=\"dac~\"," }, storeArguments(), 0, 0, nullptr,
            "midi.xml holds more than 1024 entries; defaults are used, the file is kept as midi.xml.bad", 400, 10,
            settingsFile ("midi.xml", settings50000), keptAsBad ("midi.xml", settings50000) },
    Probe { "SettingsFileOf50000Entries_processor", { "+ name=\"dac~\"," }, storeArguments(), 0, 0, nullptr,
            "Lumetra FM.xml holds more than 1024 entries; defaults are used, the file is kept as Lumetra FM.xml.bad", 400, 10,
            settingsFile ("Lumetra FM.xml", settings50000), keptAsBad ("Lumetra FM.xml", settings50000) },
    Probe { "SettingsFileOf100000Names_midi", { "+ name=\"dac~\"," }, storeArguments(), 0, 0, nullptr,
            "midi.xml holds more than 4096 names; defaults are used, the file is kept as midi.xml.bad", 400, 10,
            settingsFile ("midi.xml", settingsOf100000Names), keptAsBad ("midi.xml", settingsOf100000Names) },
    Probe { "CollectionInflatingTo200MB", { "+ name=\"dac~\"," }, storeArguments ({ "--import-collection", "@DIR@/bomb.lmfmCol" }), 400, 1,
            "The imported file is corrupted and cannot be read.", "bomb.lmfmCol is not imported: it is too large", 400, 10,
            [] (const std::string& home)
            {
                storeFolders (home);
                writeFile (home + "/bomb.lmfmCol", inflatesTo200MB());
            },
            [] (const std::string& home) { EXPECT_EQ (fileAt (userPresetFolder (home)).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0); },
            2 },
    // The presets left out fail the run; the report and the line that says why stay.
    Probe { "CollectionOf12000PresetsOfOneName", { "+ name=\"dac~\"," }, storeArguments ({ "--import-collection", "@DIR@/same.lmfmCol" }), 0, 1,
            "import\t0\t9999\t2001\t0\n", "same.lmfmCol: 2001 presets not imported: every file name up to \"Same (9999).xml\" is taken",
            400, 10,
            [] (const std::string& home)
            {
                storeFolders (home);
                writeFile (home + "/same.lmfmCol", collectionOfOneName ("Same", 12000));
            },
            [] (const std::string& home)
            {
                const auto folder = fileAt (userPresetFolder (home));
                // 9999 files are "Same.xml" and "Same (2).xml" to "Same (9999).xml". The other
                // 2001 of the 12000 are the ones the report line counts as not imported.
                EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.xml"), 9999);
                EXPECT_TRUE (folder.getChildFile ("Same.xml").existsAsFile());
                EXPECT_TRUE (folder.getChildFile ("Same (9999).xml").existsAsFile());
            } },
    Probe { "GraphOfAnEmptyRange",
            { "! canvas_ui_width=\"40\", canvas_ui_height=\"40\",", "x arr 0 3 -1 0 1",
              "+ arg1=\"arr\", name=\"graph\", range_min=\"0\", range_max=\"0\", ui=\"1\", size_width=\"40\", size_height=\"40\"," },
            { "--blocks", "1", "--snapshot", "@DIR@/graph.png" }, 0, 0, "patchrun: peak left", nullptr, 400, 2 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
