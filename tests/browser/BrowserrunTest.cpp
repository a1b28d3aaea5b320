// browserrun run as a program: its replies, the sheet it shows (read back from
// the snapshot it writes), its exit codes, and a real mouse drag onto a slot.
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include "support/InputSync.h"
#include "support/DesktopInput.h" // after the others: Xlib defines None and Bool

#include <chrono>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <sys/wait.h>

namespace
{
// Drives the browserrun program as a child process and checks its text replies, exit status,
// snapshots and the files it leaves. Most tests hand a whole script of commands to browserrun(),
// get a Run back, and use the line helpers to cut its output into strings that can be compared.
// The drag test holds a Session instead, because real pointer input has to fall between two
// commands. The factory presets, the input file and the one-shot home lie at fixed places under
// the test home and are rewritten again and again, so two of these tests must not run at once over
// the same home.
struct Run
{
    std::string output;
    // Stays -1 when the program could not be started or did not exit normally; real exit codes run
    // from 0 to 255, so the two cannot be confused.
    int status = -1;
};

/** Runs browserrun with the arguments, feeding it the input; standard error joins the output. */
Run browserrun (const std::string& arguments, const std::string& input)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("browserrun");
    folder.createDirectory();
    // The script goes through a file because a pipe opened with popen for reading carries only the
    // output; the shell redirects the file to standard input.
    const auto inputFile = folder.getChildFile ("input.txt");
    EXPECT_TRUE (inputFile.replaceWithText (input));

    // A fresh home of browserrun's own: the shared test home, or an earlier run,
    // holds library caches that would hide a changed fixture.
    const auto home = folder.getChildFile ("home");
    home.deleteRecursively();
    // The home, program and input paths are quoted here, but the arguments are left for the shell
    // to split, so a caller must quote any path with spaces in them itself.
    const auto command = "HOME=\"" + home.getFullPathName().toStdString() + "\" \""
                       + BROWSERRUN_PATH + "\" " + arguments + " < \""
                       + inputFile.getFullPathName().toStdString() + "\" 2>&1";
    Run run;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        // A line longer than the buffer comes in pieces, which the appending joins again. Reading
        // to the end before pclose keeps the child from blocking on a full pipe.
        char buffer[256];
        while (fgets (buffer, sizeof (buffer), pipe) != nullptr)
            run.output += buffer;
        // pclose waits for the shell and returns a wait status, not an exit code: an exit with 2
        // has to be unpacked with WEXITSTATUS before it equals 2.
        const auto status = pclose (pipe);
        run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    return run;
}

TEST (Browserrun, SheetSnapshotShowsHeaderTextBarAndRows)
{
    const auto png = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("browserrun/sheet.png");
    // Without this, a sheet left by an earlier run would be read back and could pass although this
    // run wrote nothing.
    png.deleteFile();

    const auto run = browserrun ("--sheet", "png " + png.getFullPathName().toStdString() + "\nquit\n");
    EXPECT_EQ (run.status, 0);
    // The whole output is compared, and standard error is part of it, so a stray warning fails the
    // test too.
    EXPECT_EQ (run.output, "ready\nok png\nok quit\n");

    const auto image = juce::ImageFileFormat::loadFrom (png);
    // The size and validity checks are fatal because the sample points below only mean something
    // in a 400 by 300 picture.
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 400);
    ASSERT_EQ (image.getHeight(), 300);

    struct Pixel
    {
        int x, y;
        juce::uint32 argb;
        const char* what;
    };
    // The row samples at y 128, 164, 200 and 236 lie 36 pixels apart, one in each row. Those at x
    // 300 read the row's background, while x 386 and 395 read what is drawn near the right edge.
    const Pixel pixels[] {
        { 5, 5, 0xff222222, "header background" },
        { 200, 25, 0xff676767, "search bar background" },
        { 390, 80, 0xff676767, "text bar background" },
        { 300, 128, 0xff383838, "row 0" },
        { 300, 164, 0xff858585, "row 1, selected" },
        { 300, 200, 0xff383838, "row 2" },
        { 386, 215, 0xfffe5000, "row 2's mark" },
        { 300, 236, 0xff2b2b2b, "row 3" },
        { 395, 128, 0xff2b2b2b, "row 0's stripe" },
    };
    // Colours must match exactly, so a new sample point has to lie clear of text and of smoothed
    // edges.
    for (const auto& p : pixels)
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (p.argb)) << p.what;
}

TEST (Browserrun, UnknownOptionsAndCommandsEndWithStatusTwo)
{
    struct Case
    {
        const char* arguments;
        const char* input;
        const char* output;
    };
    // A bad option ends the program before it prints "ready", a bad command after it. The "quit"
    // that follows is not reached in either case, which is why no "ok quit" is expected.
    const Case cases[] {
        { "--sheet --frobnicate", "quit\n",
          "browserrun: unknown option --frobnicate; usage: browserrun [--factory DIR] [--size WxH] [--font-step N] | --sheet\n" },
        { "--size 0x300", "quit\n", "browserrun: bad size 0x300; usage: browserrun [--factory DIR] [--size WxH] [--font-step N] | --sheet\n" },
        { "--font-step 6", "quit\n",
          "browserrun: bad font step 6; usage: browserrun [--factory DIR] [--size WxH] [--font-step N] | --sheet\n" },
        { "--sheet", "frobnicate now\nquit\n", "ready\nbrowserrun: unknown command: frobnicate now\n" },
        // The writer's own line (every failed write says why), then browserrun's.
        { "--sheet", "png /nonexistent-folder/sheet.png\n",
          "ready\nLumetra FM: /nonexistent-folder/sheet.png could not be written (create: No such file or directory); the file "
          "is as it was\nbrowserrun: cannot write /nonexistent-folder/sheet.png\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments + std::string (" / ") + c.input);
        const auto run = browserrun (c.arguments, c.input);
        EXPECT_EQ (run.status, 2);
        EXPECT_EQ (run.output, c.output);
    }
}

TEST (Browserrun, HelpPrintsTheUsageAndEndsWithStatusZero)
{
    // The second entry shows that help wins over a bad size standing before it; the same size
    // without --help ends with status two.
    for (const auto* arguments : { "--help", "--size 0x300 --help", "--sheet --help" })
    {
        SCOPED_TRACE (arguments);
        const auto run = browserrun (arguments, "");
        EXPECT_EQ (run.status, 0);
        EXPECT_EQ (run.output, "usage: browserrun [--factory DIR] [--size WxH] [--font-step N] | --sheet\n");
    }
}

/** A factory folder of three presets, one with a blank tag entry. */
juce::File fixtureFactory()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("browserrun/factory");
    // Starting from an empty folder also removes what a test added to it, such as the Init.xml of
    // the Init Patch test. The path is the same on each call.
    folder.deleteRecursively();
    folder.createDirectory();
    // The columns are name, collection, category, types and timbres. Expected values across the
    // tests follow from them: "Warm, ,Soft" holds a blank entry between two commas, and Pads
    // occurs twice so that lists must merge it.
    const char* presets[][5] { { "Aria", "Pads", "Pad", "Warm, ,Soft", "Bright" },
                               { "Bolt", "Keys", "Lead", "Soft", "Dark" },
                               { "Calm", "Pads", "Pad", "Warm", "Soft" } };
    for (const auto& p : presets)
    {
        juce::XmlElement patch ("patch");
        auto* meta = patch.createNewChildElement ("metadata");
        // Spelling out the pair type in the first entry lets the compiler work out the element
        // type, so the others can be plain braces.
        for (const auto& [key, value] : { std::pair<const char*, const char*> { "name", p[0] }, { "author", "Ann" },
                                          { "collection", p[1] }, { "notes", "" }, { "category", p[2] },
                                          { "types", p[3] }, { "timbres", p[4] }, { "favourite", "0" },
                                          { "instrument", "Lumetra FM" } })
            meta->setAttribute (key, value);
        patch.createNewChildElement ("parameter_data")->setAttribute ("data", "AAAA");
        // The file is named after the preset, so Aria is found at Aria.xml; tests build their
        // expected paths on this.
        EXPECT_TRUE (patch.writeTo (folder.getChildFile (juce::String (p[0]) + ".xml")));
    }
    return folder;
}

// Gathers matches from the whole output, so a script with two dumps yields each repeated line
// twice. Callers may index the result without a size check: a juce::StringArray gives an empty
// string for an index out of range, which then fails the comparison instead of crashing.
juce::StringArray linesStartingWith (const std::string& output, const juce::String& prefix)
{
    juce::StringArray lines, found;
    lines.addLines (output);
    for (const auto& line : lines)
        if (line.startsWith (prefix))
            found.add (line);
    return found;
}

TEST (Browserrun, DumpsTheLibraryPanelOverAFactoryFolder)
{
    const auto factory = fixtureFactory();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("browserrun/home");
    // This is the same home that browserrun() gives the program. Since it is emptied before the
    // run, the state file found at the end can only come from this run.
    home.deleteRecursively();
    const auto stateFile = home.getChildFile (".config/Kelvane/Lumetra FM/browser_props.kelvane");

    const auto run = browserrun ("--factory \"" + factory.getFullPathName().toStdString() + "\" --size 1000x700", "dump\nquit\n");
    EXPECT_EQ (run.status, 0) << run.output;

    // The fields after the list's name are row, text and "*" for selected or "-" for not. Three
    // presets in two collections give "ALL" plus Keys and Pads, in alphabetical order.
    EXPECT_EQ (linesStartingWith (run.output, "list\tcollection").joinIntoString ("|"),
               "list\tcollection\t0\tALL\t*|list\tcollection\t1\tKeys\t-|list\tcollection\t2\tPads\t-");
    // The types of the presets are Warm and Soft, Soft, and Warm; merged and sorted they leave two
    // rows, and the blank entry of Aria makes none.
    EXPECT_EQ (linesStartingWith (run.output, "list\ttype").joinIntoString ("|"),
               "list\ttype\t0\tALL\t*|list\ttype\t1\tSoft\t-|list\ttype\t2\tWarm\t-");
    EXPECT_EQ (linesStartingWith (run.output, "list\tpatch").size(), 3);
    EXPECT_EQ (linesStartingWith (run.output, "list\tprogchange").size(), 128);
    // The tab at the end of the prefix closes the row number, so that only row 127, the last of
    // the 128, can match.
    EXPECT_EQ (linesStartingWith (run.output, "list\tprogchange\t127\t")[0], "list\tprogchange\t127\tEmpty\t-");
    EXPECT_EQ (linesStartingWith (run.output, "gui\tcolLBState")[0], "gui\tcolLBState\t[0]");
    EXPECT_EQ (linesStartingWith (run.output, "gui\tshowProgChange")[0], "gui\tshowProgChange\t0");
    EXPECT_EQ (linesStartingWith (run.output, "state\tAndOrStates").joinIntoString ("|"),
               "state\tAndOrStates\ttypeAndFilterState\tor|state\tAndOrStates\ttimbreAndFilterState\tor");
    // With a fresh home no slot is assigned, so neither the stored state nor the dump may have a
    // line for one.
    EXPECT_TRUE (linesStartingWith (run.output, "state\tProgChangeSlots").isEmpty());
    EXPECT_TRUE (linesStartingWith (run.output, "slot\t").isEmpty());
    EXPECT_TRUE (linesStartingWith (run.output, "alert\t").isEmpty());
    EXPECT_EQ (linesStartingWith (run.output, "current\t").size(), 1);
    EXPECT_TRUE (juce::String (run.output).endsWith ("ok dump\nok quit\n"));

    // Quitting destroys the processor, which writes the browser state.
    EXPECT_TRUE (stateFile.existsAsFile());
}

TEST (Browserrun, AnswersWithoutAQuestionFail)
{
    const auto factory = fixtureFactory();
    // The scripts have no "quit" because the first command already ends the program. Each one
    // answers a question that was not asked, and that counts as an error instead of being ignored.
    const std::pair<const char*, const char*> cases[] {
        { "alert Clear\n", "ready\nbrowserrun: no alert with buttons\n" },
        { "choose cancel\n", "ready\nbrowserrun: no chooser waiting\n" },
        { "choose\n", "ready\nbrowserrun: choose needs a path or cancel\n" },
    };
    for (const auto& [input, output] : cases)
    {
        SCOPED_TRACE (input);
        const auto run = browserrun ("--factory \"" + factory.getFullPathName().toStdString() + "\" --size 800x600", input);
        EXPECT_EQ (run.status, 2);
        EXPECT_EQ (run.output, output);
    }
}

/** The frame's lines of each dump in the output (visible, bar, info and
    macro), one string per dump, lines joined with "|". */
std::vector<std::string> frameDumps (const std::string& output)
{
    juce::StringArray lines;
    lines.addLines (output);
    std::vector<std::string> dumps;
    juce::StringArray current;
    for (const auto& line : lines)
    {
        // "ok dump" closes a dump. Matching lines printed by commands since the previous dump
        // would be counted to this one, and lines after the last "ok dump" are dropped.
        if (line == "ok dump")
        {
            dumps.push_back (current.joinIntoString ("|").toStdString());
            current.clear();
        }
        else if (line.startsWith ("visible\t") || line.startsWith ("bar\t") || line.startsWith ("info\t")
                 || line.startsWith ("macro\t"))
            current.add (line.replace ("\t", " "));
    }
    return dumps;
}

// Not just a string: each call rebuilds the factory folder. Call it before changing the presets,
// since a later call undoes the change.
std::string factoryArgument()
{
    return "--factory \"" + fixtureFactory().getFullPathName().toStdString() + "\" --size 1000x700";
}

TEST (Browserrun, DumpsTheFrameItsPanelsBarInformationAndMacros)
{
    // Takes three dumps: before a selection, after one Next (Aria), and after a second Next (Bolt)
    // with the Prog Change panel opened.
    const auto run = browserrun (factoryArgument(), "dump\npress Next\ndump\npress Next\npress Prog Change\ndump\nquit\n");
    ASSERT_EQ (run.status, 0) << run.output;

    const auto bar = std::string ("bar Prev|bar Next|bar Init Patch|bar Random|bar Prog Change|bar Close|");
    const auto macros = std::string ("macro 1 Macro 1|macro 2 Macro 2|macro 3 Macro 3|macro 4 Macro 4");
    // The category is tag0, and types and timbres count on from tag2. Aria's Warm, Soft and Bright
    // therefore take tags 2 to 4, while Bolt's Soft and Dark take 2 and 3.
    const std::vector<std::string> expected {
        // Shown although the stored state says hidden; nothing selected yet.
        "visible browser|visible library|" + bar + macros,
        // The blank type entry is dropped; the empty tag after the category is the layout's gap.
        "visible browser|visible library|" + bar
            + "info name Aria|info author Ann|info tag0 Pad|info tag2 Warm|info tag3 Soft|info tag4 Bright|" + macros,
        "visible browser|visible library|visible progchange|" + bar
            + "info name Bolt|info author Ann|info tag0 Lead|info tag2 Soft|info tag3 Dark|" + macros,
    };
    EXPECT_EQ (frameDumps (run.output), expected);
}

TEST (Browserrun, TheOverlayActionsAndTheControllerShowAndHideTheBrowser)
{
    struct Case
    {
        const char* input;
        std::vector<bool> visibleAtEachDump;
    };
    // The browser is visible at the start and openPatchBrowser toggles it, so the first call hides
    // it and the second shows it. closePatchBrowser only hides, so calling it twice leaves it
    // hidden.
    const Case cases[] {
        { "controller openPatchBrowser\ndump\ncontroller openPatchBrowser\ndump\n", { false, true } },
        { "controller closePatchBrowser\ndump\ncontroller closePatchBrowser\ndump\n", { false, false } },
        { "press Close\ndump\ncontroller openPatchBrowser\ndump\n", { false, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const auto run = browserrun (factoryArgument(), std::string (c.input) + "quit\n");
        ASSERT_EQ (run.status, 0) << run.output;
        const auto dumps = frameDumps (run.output);
        // Fatal, because the loop below uses the index of a dump for the expected values as well.
        ASSERT_EQ (dumps.size(), c.visibleAtEachDump.size());
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the dump begins with the browser's line. A hidden browser's dump begins with another
        // line instead.
        for (size_t i = 0; i < dumps.size(); ++i)
            EXPECT_EQ (dumps[i].rfind ("visible browser|", 0) == 0, c.visibleAtEachDump[i]) << dumps[i];
    }

    const auto unknown = browserrun (factoryArgument(), "controller frobnicate\n");
    EXPECT_EQ (unknown.status, 2);
    EXPECT_EQ (unknown.output, "ready\nbrowserrun: unknown controller operation: frobnicate\n");
}

TEST (Browserrun, InitPatchLoadsTheInitPresetAndClosesTheBrowser)
{
    const auto factory = fixtureFactory();
    const auto init = factory.getChildFile ("Init.xml");
    // Init.xml is a copy of Calm.xml with only the name changed, which keeps the other fields
    // valid. It has to exist before the program starts and reads the folder.
    ASSERT_TRUE (factory.getChildFile ("Calm.xml").copyFileTo (init));
    auto xml = juce::parseXML (init);
    ASSERT_NE (xml, nullptr);
    xml->getChildByName ("metadata")->setAttribute ("name", "Init");
    ASSERT_TRUE (xml->writeTo (init));

    // The arguments are put together here because factoryArgument() would rebuild the folder and
    // delete Init.xml.
    const auto run = browserrun ("--factory \"" + factory.getFullPathName().toStdString() + "\" --size 1000x700",
                                 "press Init Patch\ndump\nquit\n");
    ASSERT_EQ (run.status, 0) << run.output;
    const auto dumps = frameDumps (run.output);
    ASSERT_EQ (dumps.size(), 1u);
    // The browser's own line would come first, so a dump that begins with the library shows that
    // the browser is hidden.
    EXPECT_EQ (dumps[0].rfind ("visible library|", 0), 0u) << dumps[0];
    EXPECT_NE (dumps[0].find ("info name Init|"), std::string::npos) << dumps[0];
    EXPECT_EQ (linesStartingWith (run.output, "current\t")[0], "current\t" + init.getFullPathName());
}

TEST (Browserrun, ABatchStartEmptiesTheInformationPanel)
{
    const auto run = browserrun (factoryArgument(), "press Next\ndump\nbatchstart\ndump\nquit\n");
    ASSERT_EQ (run.status, 0) << run.output;
    const auto dumps = frameDumps (run.output);
    ASSERT_EQ (dumps.size(), 2u);
    EXPECT_NE (dumps[0].find ("info name Aria|"), std::string::npos) << dumps[0];
    // Looks for the bare prefix, so a single leftover field of Aria, not just the name, fails the
    // test.
    EXPECT_EQ (dumps[1].find ("info "), std::string::npos) << dumps[1];
    // The fresh preset has no file behind it.
    EXPECT_EQ (linesStartingWith (run.output, "current\t")[1], "current\t");
}

/** Per dump, its lines that start with one of the prefixes, tabs shown as
    spaces and lines joined with "|". */
std::vector<std::string> dumpLines (const std::string& output, const juce::StringArray& prefixes)
{
    juce::StringArray lines, current;
    lines.addLines (output);
    std::vector<std::string> dumps;
    for (const auto& line : lines)
    {
        if (line == "ok dump")
        {
            dumps.push_back (current.joinIntoString ("|").toStdString());
            current.clear();
            continue;
        }
        // A line is added once for each prefix it matches, so the prefixes of one call must not be
        // the start of one another.
        for (const auto& prefix : prefixes)
            if (line.startsWith (prefix))
                current.add (line.replace ("\t", " "));
    }
    return dumps;
}

TEST (Browserrun, RowActionsAndAQuickSaveLeaveTheFactoryPresetsAsTheyAre)
{
    const auto factoryArguments = factoryArgument(); // writes the fixture
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("browserrun/factory");
    juce::StringPairArray before;
    // Maps each file's path to its text, subfolders included, for the comparison after the run.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        before.set (file.getFullPathName(), file.loadFileAsString());

    // The heart is pressed between two "show" commands so that its effect can be read from their
    // lines. Each refusal raises an alert that is closed before the next step. The unknown menu
    // entry comes last because it ends the program.
    const auto run = browserrun (factoryArguments, "row 0 show\nrow 0 heart\nrow 0 show\nrow 0 menu Delete Patch\ndump\n"
                                                   "alert Close\nrow 0 menu Rename Patch\nalert Close\npress Next\nquicksave\ndump\n" // Next: Bolt
                                                   "row 0 menu Nothing\nquit\n");
    EXPECT_EQ (run.status, 2) << "an entry the menu lacks fails the run\n" << run.output;

    const auto aria = folder.getChildFile ("Aria.xml").getFullPathName().toStdString();
    juce::StringArray lines;
    lines.addLines (run.output);
    // The field after the path is 0 before the heart is pressed and 1 after it, in the next check.
    EXPECT_TRUE (lines.contains ("row\t0\tAria\t" + aria + "\t0\t-")) << run.output;
    EXPECT_TRUE (lines.contains ("row\t0\tAria\t" + aria + "\t1\t-")) << run.output;
    // The dump writes a line break inside a message as a backslash and an n, hence the doubled
    // backslash here; this keeps an alert on one line of output.
    EXPECT_TRUE (lines.contains ("alert\tWARNING\tThe factory patch 'Aria' cannot be deleted: factory patches are kept as "
                                 "they are.\\n" + aria + "\tClose")) << run.output;
    EXPECT_TRUE (lines.contains ("alert\tWARNING\tThe factory patch 'Bolt' cannot be replaced: factory patches are kept as they "
                                 "are.\\nSave your changes as a new patch of your own instead?\tSave As|Cancel")) << run.output;
    EXPECT_TRUE (run.output.find ("the patch list's menu has no entry Nothing") != std::string::npos) << run.output;

    juce::StringPairArray after;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        after.set (file.getFullPathName(), file.loadFileAsString());
    // Comparing paths and texts together catches a changed, a missing and an added file. It also
    // shows that the heart is not stored in the preset file.
    EXPECT_EQ (after, before);
}

TEST (Browserrun, TheSaveViewItsListsANewNameAndABatchStart)
{
    // The name is typed after the save view opens. The first dump shows the view filled from Aria,
    // the second what the batch start leaves, and the third the effect of asking for the view
    // again.
    const auto run = browserrun (factoryArgument(), "press Next\ncontroller savePatchBrowser\nname Night Pad\ndump\n"
                                                    "batchstart\ndump\ncontroller savePatchBrowser\ndump\nquit\n");
    ASSERT_EQ (run.status, 0) << run.output;

    // The prefixes pick out only the two lists of the save view; the library's own lists have
    // other names and stay out.
    const auto lists = dumpLines (run.output, { "list\tsavecol", "list\tsavetype" });
    const std::vector<std::string> expectedLists {
        // Aria selected: its collection and both its types.
        "list savecol 0 NO TAG -|list savecol 1 Keys -|list savecol 2 Pads *|"
        "list savetype 0 NO TAG -|list savetype 1 Soft *|list savetype 2 Warm *",
        // The batch puts every list back on "NO TAG".
        "list savecol 0 NO TAG *|list savecol 1 Keys -|list savecol 2 Pads -|"
        "list savetype 0 NO TAG *|list savetype 1 Soft -|list savetype 2 Warm -",
    };
    ASSERT_GE (lists.size(), 2u);
    EXPECT_EQ (lists[0], expectedLists[0]);
    EXPECT_EQ (lists[1], expectedLists[1]);

    const auto inputs = dumpLines (run.output, { "ivt\tname", "ivt\tauthor", "ivt\ttypes1", "visible", "bar\tSave" });
    ASSERT_EQ (inputs.size(), 3u);
    EXPECT_EQ (inputs[0], "ivt name Night Pad|ivt author Ann|ivt types1 Warm|visible browser|visible library|visible save|bar Save");
    // The batch start empties the author and the types but leaves the typed name.
    EXPECT_EQ (inputs[1], "ivt name Night Pad|ivt author |ivt types1 |visible browser|visible library|visible save|bar Save");
    // Asked again while the save view shows: the browser hides.
    EXPECT_EQ (inputs[2].find ("visible browser"), std::string::npos) << inputs[2];
}

TEST (Browserrun, AFontStepEnlargesTheBrowsersText)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("browserrun");
    const auto snapshot = [&folder] (const std::string& step)
    {
        // The step is part of the file name, so the two pictures do not overwrite each other, and
        // an old one is removed so that it cannot stand in for a failed snapshot.
        const auto png = folder.getChildFile ("font" + step + ".png");
        png.deleteFile();
        const auto run = browserrun (factoryArgument() + " --font-step " + step,
                                     "png " + png.getFullPathName().toStdString() + "\nquit\n");
        EXPECT_EQ (run.status, 0) << run.output;
        return juce::ImageFileFormat::loadFrom (png);
    };

    /** Rows of the collection list's first column holding light text pixels. */
    const auto textRows = [] (const juce::Image& image)
    {
        // Counts pixel rows, not lines of text: a row counts once as soon as one pixel brighter
        // than 0.9 is found. Larger letters cover more rows of the same 200-pixel strip.
        int rows = 0;
        for (int y = 300; y < 500; ++y)
        {
            bool text = false;
            for (int x = 12; x < 200 && ! text; ++x)
                text = image.getPixelAt (x, y).getBrightness() > 0.9f;
            rows += text ? 1 : 0;
        }
        return rows;
    };

    const auto normal = snapshot ("0"), large = snapshot ("5");
    ASSERT_TRUE (normal.isValid() && large.isValid());
    // Asks for more than a quarter on top. With 60 rows at the normal size the bound is 75, so the
    // large text needs at least 76.
    EXPECT_GT (textRows (large), textRows (normal) * 5 / 4);
}

TEST (Browserrun, TheEndOfInputQuits)
{
    const auto run = browserrun ("--sheet", "");
    EXPECT_EQ (run.status, 0);
    // The end of input is answered like a "quit", so closing the pipe is enough to end the
    // program; the destructor of Session relies on it.
    EXPECT_EQ (run.output, "ready\nok quit\n");
}
} // namespace

namespace
{
/** browserrun with a conversation: a command is written, and its output read
    up to its "ok" line, so that real pointer input can go between commands. */
class Session final
{
public:
    Session (const std::string& arguments, const juce::File& home)
    {
        // Index 0 of each pair is the end to read from, index 1 the end to write to.
        int toChild[2], fromChild[2];
        // The members keep their initial values here, so later commands return no lines and the
        // tests fail on that.
        if (pipe (toChild) != 0 || pipe (fromChild) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The actions run in the child in this order: its ends become standard input, output and
        // error, then the parent's ends are closed. If the child kept the writing end of its own
        // input, it would never see the end of that input.
        posix_spawn_file_actions_adddup2 (&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 1);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 2);
        posix_spawn_file_actions_addclose (&actions, toChild[1]);
        posix_spawn_file_actions_addclose (&actions, fromChild[0]);

        // "exec" replaces the shell with browserrun, so pid is the program's own. The drag test
        // needs this to find the window by process.
        const auto command = "HOME=\"" + home.getFullPathName().toStdString() + "\" exec \"" + BROWSERRUN_PATH + "\" "
                             + arguments;
        std::vector<char*> argv { const_cast<char*> ("/bin/sh"), const_cast<char*> ("-c"),
                                  const_cast<char*> (command.c_str()), nullptr };
        // posix_spawn returns an error number and may leave pid undefined, so it is set back to
        // -1, which keeps the later waits from using it.
        if (posix_spawn (&pid, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);

        // The child has its own copies. If the parent kept the writing end of the output open,
        // reading would never reach the end after the child quits.
        close (toChild[0]);
        close (fromChild[1]);
        input = fdopen (toChild[1], "w");
        output = fdopen (fromChild[0], "r");
    }

    // The order matters: closing the input ends a program that is still running, and only then can
    // the wait for it return. After quit() the input is null and pid is -1, so neither step is
    // done twice.
    ~Session()
    {
        if (input != nullptr)
            fclose (input);
        if (output != nullptr)
            fclose (output);
        if (pid > 0)
            waitpid (pid, nullptr, 0);
    }

    /** Lines up to and including the first that starts with the prefix; ends
        early (without it) when browserrun ends. */
    juce::StringArray readUntil (const juce::String& prefix)
    {
        juce::StringArray lines;
        char buffer[512];
        while (output != nullptr && fgets (buffer, sizeof (buffer), output) != nullptr)
        {
            // Trimming removes the line break but also trailing tabs, so a line whose last field
            // is empty loses its final tab here, unlike in the output of browserrun().
            lines.add (juce::String (buffer).trimEnd());
            if (lines.strings.getLast().startsWith (prefix))
                break;
        }
        return lines;
    }

    /** Runs one command; its output lines, the "ok" line last. */
    juce::StringArray command (const juce::String& line)
    {
        if (input == nullptr)
            return {};
        fprintf (input, "%s\n", line.toRawUTF8());
        // Without the flush the command would stay in the buffer, and both sides would wait for
        // each other forever.
        fflush (input);
        // The reply names only the first word of the command: "locate patch 0" is answered up to
        // "ok locate".
        return readUntil ("ok " + line.upToFirstOccurrenceOf (" ", false, false));
    }

    /** "quit", then the exit status. */
    int quit()
    {
        command ("quit");
        // The input is closed and cleared before the wait, so later commands return nothing and
        // the destructor does not close it again.
        fclose (input);
        input = nullptr;
        int status = 0;
        if (pid <= 0 || waitpid (pid, &status, 0) != pid)
            return -1;
        // The process has been collected; with its old number kept, the destructor would wait for
        // it a second time.
        pid = -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    juce::Point<int> locate (const juce::String& list, int row)
    {
        for (const auto& line : command ("locate " + list + " " + juce::String (row)))
            if (line.startsWith ("at "))
            {
                // A reply such as "at 40 128" loses its first three characters and splits into x
                // 40 and y 128.
                const auto values = juce::StringArray::fromTokens (line.substring (3), " ", "");
                return { values[0].getIntValue(), values[1].getIntValue() };
            }
        // Records a failure without stopping the test; the caller goes on with the point 0, 0.
        ADD_FAILURE() << "no row " << row << " of " << list;
        return {};
    }

    pid_t getPid() const { return pid; }

    // Sends a "dump" on each call, so it shows the present state and can serve as the condition of
    // a wait.
    juce::StringArray slots()
    {
        juce::StringArray found;
        for (const auto& line : command ("dump"))
            if (line.startsWith ("slot\t"))
                found.add (line);
        return found;
    }

private:
    pid_t pid = -1;
    FILE* input = nullptr;
    FILE* output = nullptr;
};
} // namespace

TEST (Browserrun, ARealMouseDragAssignsAPresetToSlotOneAndARestartKeepsIt)
{
    using namespace std::chrono_literals;

    // Made before browserrun starts: see test::InputSync.
    test::InputSync sync;
    ASSERT_TRUE (sync.isOpen());
    test::FakeInput pointer;
    ASSERT_TRUE (pointer.ready());

    const auto factory = fixtureFactory();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("browserrun/draghome");
    // A state file from an earlier run would bring its slot along, and the check for empty slots
    // before the drag would fail.
    home.deleteRecursively();
    const auto arguments = "--factory \"" + factory.getFullPathName().toStdString() + "\" --size 1200x700";
    // Slots count from 1 in the dump but rows from 0 in "locate", so a drop on row 0 is expected
    // as slot 1.
    const auto aria = "slot\t1\tAria\t" + factory.getChildFile ("Aria.xml").getFullPathName();

    {
        // The block ends the first session before the second starts, so that the second reads what
        // the first wrote when it quit.
        Session session (arguments, home);
        ASSERT_FALSE (session.readUntil ("ready").isEmpty());
        std::optional<long> window;
        // The "ready" line does not prove that the window is on the screen yet, so its number is
        // polled for, and the condition stores it once found.
        ASSERT_TRUE (test::pollUntil ([&] { return (window = sync.mappedWindowOf (session.getPid())).has_value(); }, 60s));
        // The slot list belongs to the panel this opens, so it must come before the position of a
        // slot is asked for.
        ASSERT_FALSE (session.command ("press Prog Change").isEmpty());
        const auto from = session.locate ("patch", 0);
        const auto to = session.locate ("slot", 0);
        ASSERT_TRUE (session.slots().isEmpty());

        // Before the moves and before the release browserrun catches up: JUCE may ask
        // the X server for the button's state when it handles a move, and a program
        // lagging behind would hear "released" and end the drag at its first step.
        const auto drag = [&]
        {
            pointer.move (from.x, from.y);
            pointer.button (true);
            sync.caughtUp (*window, test::InputSync::catchUpBound);
            // Multiplying before dividing makes the eighth step land exactly on the target: from x
            // 100 to 500 the steps are 150, 200 and so on up to 500.
            for (int step = 1; step <= 8; ++step)
                pointer.move (from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
            sync.caughtUp (*window, test::InputSync::catchUpBound);
            pointer.button (false);
        };

        juce::StringArray slots;
        // The condition stores the slots it saw, so the comparison below checks the very dump that
        // ended the wait.
        EXPECT_TRUE (sync.inputUntil (*window, drag, [&] { return ! (slots = session.slots()).isEmpty(); }))
            << "no slot was assigned";
        EXPECT_EQ (slots, juce::StringArray (aria));
        EXPECT_EQ (session.quit(), 0);
    }

    // Same arguments and home, but no pointer input, so a slot can only come from what was stored.
    Session again (arguments, home);
    ASSERT_FALSE (again.readUntil ("ready").isEmpty());
    EXPECT_EQ (again.slots(), juce::StringArray (aria)) << "from the browser-state file";
    EXPECT_EQ (again.quit(), 0);
}

TEST (Browserrun, OpensAndClosesTheDirectoryMenu)
{
    const auto factory = fixtureFactory().getFullPathName();
    // factoryArgument() rebuilds the folder at the same path, so the path taken above still holds.
    const auto run = browserrun (factoryArgument(), "press Open Collection Menu\ndump\npress CLOSE\ndump\nquit\n");
    ASSERT_EQ (run.status, 0) << run.output;

    const auto dumps = frameDumps (run.output);
    ASSERT_EQ (dumps.size(), 2u);
    EXPECT_NE (dumps[0].find ("visible directory"), std::string::npos) << dumps[0];
    EXPECT_EQ (dumps[1].find ("visible directory"), std::string::npos) << dumps[1];

    // Two dumps, each with the factory and user rows, each collection once (in library order), and the save folder.
    const auto directories = linesStartingWith (run.output, "list\tdirectory\t");
    ASSERT_EQ (directories.size(), 4);
    EXPECT_EQ (directories[0], "list\tdirectory\t0\tFactory Directory|  " + factory + "\t-");
    // The user folder depends on the home, so only the label and the start of an absolute path are
    // checked.
    EXPECT_TRUE (directories[1].startsWith ("list\tdirectory\t1\tUser Directory|  /")) << directories[1];
    EXPECT_EQ (linesStartingWith (run.output, "list\texport\t").joinIntoString ("|"),
               "list\texport\t0\tKeys\t-|list\texport\t1\tPads\t-|list\texport\t0\tKeys\t-|list\texport\t1\tPads\t-");

    // A first run saves into the user folder.
    const auto userFolder = directories[1].fromFirstOccurrenceOf ("|  ", false, false).upToLastOccurrenceOf ("\t", false, false);
    EXPECT_EQ (linesStartingWith (run.output, "label\tlocation\t")[0], "label\tlocation\tSave Location: " + userFolder);
}
