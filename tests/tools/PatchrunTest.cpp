// patchrun's processor path: its command line, setting parameters as a host would,
// the timing of timed options and what it prints.

#include "CommandLine.h"
#include "MidiPlayer.h"
#include "PatchRunner.h"
#include "ProcessorSession.h"
#include "Reports.h"
#include "TimedActions.h"

#include "../processor/ProcessorTestSupport.h"
#include "engine/KV_DurableWriter.h"
#include "engine/SimpleObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace
{
// One command line and its verdict. what also becomes the test's name with blanks and signs turned
// into underscores, so two rows must not differ in those alone.
struct ParseCase
{
    const char* what;
    std::vector<std::string> arguments;
    const char* error; // part of the message, or nullptr when the arguments are good
};

void PrintTo (const ParseCase& c, std::ostream* os)
{
    *os << c.what;
}

class CommandLine : public ::testing::TestWithParam<ParseCase>
{
};

/** Everything written to a temporary file by print. */
template <typename Print>
std::string captured (Print&& print)
{
    // The reports write to a C stream, so a temporary file stands in for standard output. tmpfile
    // deletes it on fclose. The rewind is needed both to read from the start and because C
    // requires a repositioning between writing and reading one stream.
    std::FILE* file = std::tmpfile();
    print (file);
    std::rewind (file);
    std::string text;

    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc (file)) != EOF;)
        text += (char) c;

    std::fclose (file);
    return text;
}

// Parses the argument as the command line would. A bad one records a failure and still returns an
// action, so the calling test goes on.
lumetra::TimedAction setAction (const std::string& argument)
{
    lumetra::TimedAction action;
    std::string error;
    EXPECT_TRUE (lumetra::parseSetOption (argument, action, error)) << error;
    return action;
}

/** A declared parameter drives a constant signal into both channels of the sink. */
std::vector<std::string> gainPatch()
{
    // Objects are numbered in the order of their lines: sig~ is 0, split~ 1, dac~ 2, and the ">"
    // lines use those numbers. Tests insert lines at fixed positions (4, 7 and 8), so adding or
    // moving a line here shifts their objects and cables.
    return {
        "- gain 0 0 1 0 Gain",
        "- spare 0 0 1 7 unused",
        "l l_knob 0 -2 2 3",
        "& colour blue",
        "+ name=\"sig~\", parameter=\"gain\",",
        "+ name=\"split~\",",
        "+ name=\"dac~\",",
        "> 0 0 1 0",
        "> 1 0 2 0",
        "> 1 1 2 1",
    };
}

class Session : public ::testing::Test
{
protected:
    // As a member of the fixture it is made before the sessions of a test body and destroyed after
    // them, so it is in place for their whole life.
    test::ScopedSettingsHome home;

    // Without lines the session plays the built-in patch. The defaults, no blocks of 8 samples,
    // suit tests that just inspect a loaded patch; those that play give their own number of
    // blocks.
    std::unique_ptr<lumetra::ProcessorSession> make (std::optional<std::vector<std::string>> lines, int blocks = 0, int blockSize = 8)
    {
        KestroTestAudioProcessor::Options options;
        options.patchLines = std::move (lines);
        options.standalone = false;
        lumetra::ProcessorSession::Options sessionOptions;
        sessionOptions.blocks = blocks;
        sessionOptions.blockSize = blockSize;
        return std::make_unique<lumetra::ProcessorSession> (std::move (options), sessionOptions);
    }
};
} // namespace

TEST_P (CommandLine, AcceptsOrNamesTheFault)
{
    lumetra::RunSettings settings;
    std::string error;
    const bool ok = lumetra::parseCommandLine (GetParam().arguments, settings, error);

    // A row without an error asks for success alone; what was parsed is checked in
    // CommandLineSettings. For the others a part of the message is enough, so its surrounding
    // words can change.
    if (GetParam().error == nullptr)
    {
        EXPECT_TRUE (ok) << error;
        return;
    }

    EXPECT_FALSE (ok);
    EXPECT_NE (error.find (GetParam().error), std::string::npos) << error;
}

// The block bound is inclusive: with --blocks 3 an action at block 3 is accepted and runs after
// the last block, while block 1 is refused when --blocks stays at 0. An empty text is a valid
// value for --var, whereas --set insists on a number and rejects even "nan".
INSTANTIATE_TEST_SUITE_P (
    Table, CommandLine,
    ::testing::Values (
        ParseCase { "patch file", { "a.patch" }, nullptr },
        ParseCase { "builtin", { "--builtin" }, nullptr },
        ParseCase { "dump text", { "--dump-text" }, nullptr },
        ParseCase { "no preset", { "--no-preset", "--builtin" }, nullptr },
        ParseCase { "standalone", { "--standalone", "--builtin" }, nullptr },
        ParseCase { "set at the last block", { "--builtin", "--blocks", "3", "--set", "gain=0.5@3" }, nullptr },
        ParseCase { "set a negative value", { "--set", "gain=-1e-2", "--builtin" }, nullptr },
        ParseCase { "nothing", {}, "no patch file given" },
        ParseCase { "builtin and a patch file", { "--builtin", "a.patch" }, "--builtin takes no patch file" },
        ParseCase { "two patch files", { "a.patch", "b.patch" }, "only one patch file" },
        ParseCase { "unknown option", { "--bogus", "a.patch" }, "unknown or incomplete option --bogus" },
        ParseCase { "option without its value", { "a.patch", "--set" }, "unknown or incomplete option --set" },
        ParseCase { "set without value", { "--builtin", "--set", "gain" }, "expected NAME=VALUE[@BLOCK]" },
        ParseCase { "set without name", { "--builtin", "--set", "=1" }, "expected NAME=VALUE[@BLOCK]" },
        ParseCase { "set a word", { "--builtin", "--set", "gain=loud" }, "VALUE is a number" },
        ParseCase { "set nan", { "--builtin", "--set", "gain=nan" }, "VALUE is a number" },
        ParseCase { "set empty block", { "--builtin", "--set", "gain=1@" }, "BLOCK is a whole number" },
        ParseCase { "set negative block", { "--builtin", "--set", "gain=1@-1" }, "BLOCK is a whole number" },
        ParseCase { "set after the run", { "--builtin", "--set", "gain=1@1" }, "block 1 lies after the end of the run (--blocks 0)" },
        ParseCase { "blocks a word", { "--blocks", "x", "a.patch" }, "--blocks takes a whole number" },
        ParseCase { "var with an empty text", { "--builtin", "--var", "font=" }, nullptr },
        ParseCase { "var with blanks and signs", { "--builtin", "--blocks", "2", "--var", "font=a b=c@2" }, nullptr },
        ParseCase { "var without value", { "--builtin", "--var", "darkmode" }, "--var darkmode: expected NAME=VALUE[@BLOCK]" },
        ParseCase { "var without name", { "--builtin", "--var", "=1" }, "expected NAME=VALUE[@BLOCK]" },
        ParseCase { "var with a word for block", { "--builtin", "--var", "darkmode=1@x" }, "--var darkmode=1@x: BLOCK is a whole number" },
        ParseCase { "var after the run", { "--builtin", "--var", "darkmode=1@1" }, "block 1 lies after the end of the run" },
        ParseCase { "attrs with an empty key", { "--builtin", "--attrs", "image,,hide" }, "--attrs takes KEY[,KEY...]" },
        ParseCase { "attrs empty", { "--builtin", "--attrs", "" }, "--attrs takes KEY[,KEY...]" },
        ParseCase { "remove preset without its path", { "a.patch", "--remove-preset" }, "unknown or incomplete option --remove-preset" }),
    [] (const ::testing::TestParamInfo<ParseCase>& testCase)
    {
        // googletest allows just letters, digits and underscores in these names. The cast keeps
        // isalnum within the range it is defined for when char is signed.
        std::string name;

        for (char c : std::string (testCase.param.what))
            name += std::isalnum ((unsigned char) c) ? c : '_';

        return name;
    });

TEST (CommandLineSettings, OptionsOfTheProcessorChooseIt)
{
    // The plain patch and --wav are the rows that do without the processor; each of the other
    // options is enough on its own to choose it.
    const struct
    {
        std::vector<std::string> arguments;
        bool processor;
    } cases[] = {
        { { "a.patch" }, false },         { { "--wav", "o.wav", "a.patch" }, false }, { { "--builtin" }, true },
        { { "--midi", "e", "a.patch" }, true }, { { "--params", "a.patch" }, true },  { { "--vars", "a.patch" }, true },
        { { "--wiring", "a.patch" }, true },    { { "--no-preset", "a.patch" }, true }, { { "--set", "g=1", "a.patch" }, true },
        { { "--standalone", "a.patch" }, true },
        { { "--rescan", "a.patch" }, true },    { { "--list-presets", "a.patch" }, true },
        { { "--factory", "f", "a.patch" }, true }, { { "--remove-preset", "p.xml", "a.patch" }, true },
        { { "--delete-collection", "Pads", "a.patch" }, true },
        { { "--save-preset", "N", "a.patch" }, true }, { { "--meta", "k=v", "a.patch" }, true },
        { { "--overwrite", "a.patch" }, true },        { { "--load-preset", "p.xml", "a.patch" }, true },
        { { "--assign-slot", "1=p.xml", "a.patch" }, true }, { { "--var", "v=1", "a.patch" }, true },
        { { "--attrs", "image", "a.patch" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.front());
        lumetra::RunSettings settings;
        std::string error;
        ASSERT_TRUE (lumetra::parseCommandLine (c.arguments, settings, error)) << error;
        EXPECT_EQ (settings.needsProcessor, c.processor);
        // Works because each row puts the option under test first.
        EXPECT_EQ (settings.standalone, c.arguments.front() == "--standalone");
    }

    lumetra::RunSettings settings;
    std::string error;
    ASSERT_TRUE (lumetra::parseCommandLine ({ "--blocks", "4", "--set", "a=1", "--set", "b=2.5@4", "--builtin" }, settings, error));
    // A --set without @BLOCK runs among the preset steps, in command-line order.
    ASSERT_EQ (settings.timed.size(), 1u);
    ASSERT_EQ (settings.presetSteps.actions().size(), 1u);
    // Without @BLOCK the action gets block 0 and goes to presetSteps, while "b=2.5@4" goes to
    // timed. With --blocks 4 that block is the end of the run, the last one allowed.
    EXPECT_EQ (settings.presetSteps.actions()[0].block, 0);
    EXPECT_EQ (settings.timed[0].block, 4);
    // The text keeps the option as it was typed, block included, since checkActions puts it in
    // front of its messages.
    EXPECT_EQ (settings.timed[0].text, "--set b=2.5@4");

    // --var is timed the same way; --attrs keeps its keys in order.
    lumetra::RunSettings vars;
    ASSERT_TRUE (lumetra::parseCommandLine ({ "--blocks", "2", "--var", "a=x", "--var", "b=y@2", "--attrs", "image,hide",
                                              "--attrs", "text", "--builtin" },
                                            vars, error))
        << error;
    ASSERT_EQ (vars.timed.size(), 1u);
    ASSERT_EQ (vars.presetSteps.actions().size(), 1u);
    EXPECT_EQ (vars.presetSteps.actions()[0].text, "--var a=x");
    EXPECT_EQ (vars.timed[0].block, 2);
    // The second --attrs adds to the first instead of replacing it.
    EXPECT_EQ (vars.attributeKeys, (std::vector<std::string> { "image", "hide", "text" }));
}

TEST_F (Session, SetsParametersAsAHostWould)
{
    auto session = make (std::nullopt); // the built-in patch
    auto& processor = session->getProcessor();
    auto& c = processor.getController();

    // Pairs of the value sent and the one the parameter must hold. Values outside the range end at
    // its edge (7 gives 1, 300 gives 127, -5 gives -2), and 2.7 gives 2, not the nearest whole
    // number 3.
    const struct
    {
        const char* name;
        float value, expected;
    } cases[] = {
        { "op1modindex", 0.25f, 0.25f }, { "op1modindex", 7.0f, 1.0f }, { "op1modfreq", 2.7f, 2.0f },
        { "lfosyncrate", 20.0f, 16.0f }, { "tune", -0.5f, -0.5f },     { "chorusmix", 0.5f, 0.5f },
        { "keyscaleend", 300.0f, 127.0f }, { "l_velcurve", -5.0f, -2.0f }, { "l_velcurve", 1.5f, 1.5f },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (std::string (k.name) + " " + std::to_string (k.value));
        ASSERT_TRUE (lumetra::setParameterAsHost (processor, k.name, k.value));
        // A name lives in one of two maps, declared parameters or listeners. at throws when it is
        // in neither, which ends the test as a failure instead of reading through a bad pointer.
        const auto declared = c.getDeclaredByName().find (k.name);
        const auto& p = declared != c.getDeclaredByName().end() ? *declared->second : *c.getListenerByName().at (k.name);
        EXPECT_EQ (p.getValue(), k.expected);
    }

    // A continuous host parameter holds the value the host sent.
    auto* host = processor.getValueTreeState().getParameter ("op1modindex");
    ASSERT_TRUE (lumetra::setParameterAsHost (processor, "op1modindex", 0.4f));
    // The host's side stores a value between 0 and 1, so it has to be converted back before the
    // comparison. That trip through another scale may cost the last bits, hence the comparison
    // with tolerance.
    EXPECT_FLOAT_EQ (host->convertFrom0to1 (host->getValue()), 0.4f);

    EXPECT_FALSE (lumetra::setParameterAsHost (processor, "nosuch", 1.0f));
    // checkActions answers with the message for the action that cannot work, or an empty string.
    // The good action in front of the bad one shows that it looks past the first.
    EXPECT_EQ (session->checkActions ({ setAction ("op1volume=1"), setAction ("nosuch=1@0") }), "--set nosuch=1@0: no parameter nosuch");
    EXPECT_EQ (session->checkActions ({ setAction ("l_fxlfo=1"), setAction ("chorusmix=1") }), "");
}

TEST_F (Session, TimedOptionsRunBeforeTheirBlockInCommandLineOrder)
{
    // Four blocks of the default 8 samples, which gives the 32 samples checked below.
    auto session = make (gainPatch(), 4);
    std::vector<lumetra::TimedAction> actions {
        setAction ("gain=0.5@1"), setAction ("gain=0.25@1"), // same block: the later one wins
        setAction ("gain=0.75@3"),
        setAction ("gain=1@4"), // after the last block
    };

    // Work posted to the message thread by an option is delivered before the block renders.
    lumetra::TimedAction posting;
    posting.block = 2;
    posting.run = [] (KestroTestAudioProcessor& processor)
    {
        // The lambda holds a reference to the processor, so it has to be delivered while the
        // session lives; play does that before block 2 renders.
        juce::MessageManager::callAsync ([&processor] { lumetra::setParameterAsHost (processor, "gain", 0.125f); });
    };
    // Goes in behind the two actions of block 1, which keeps the list in the order of its blocks.
    actions.insert (actions.begin() + 2, posting);

    session->play (actions, {});

    const auto& left = session->left();
    ASSERT_EQ (left.size(), 32u);
    // Block 0 plays the initial 0, block 1 the later of its two values, block 2 the posted 0.125,
    // block 3 0.75. All of these are exact in binary, so they can be compared without tolerance.
    const float expected[] = { 0.0f, 0.25f, 0.125f, 0.75f };

    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ (left[(size_t) b * 8], expected[b]) << "block " << b;
        // The last sample of the block equals the first, so a change takes hold at the block's
        // start and does not ramp within it.
        EXPECT_EQ (left[(size_t) b * 8 + 7], expected[b]) << "block " << b;
        EXPECT_EQ (session->right()[(size_t) b * 8], expected[b]) << "block " << b;
    }

    // The action at block 4 comes after the last sample. It cannot be heard, but the parameter
    // must still hold its value at the end.
    EXPECT_EQ (session->getProcessor().getController().getDeclaredByName().at ("gain")->getValue(), 1.0f);
}

TEST_F (Session, PrintsParametersVariablesAndWiring)
{
    auto session = make (gainPatch());
    auto& processor = session->getProcessor();
    lumetra::setParameterAsHost (processor, "l_knob", 1.25f);

    // The last column holds the bits of the float in hexadecimal, which shows differences that six
    // decimals would hide: 1.25 is 3FA00000. "spare" is listed as a parameter but has no host
    // line, and the one host parameter is what the Global group counts.
    EXPECT_EQ (captured ([&] (std::FILE* f) { lumetra::Reports::printParameters (processor, f); }),
               "param 0 gain 0.000000 00000000\n"
               "param 1 spare 0.000000 00000000\n"
               "listener l_knob 1.250000 3FA00000\n"
               "host Global gain Gain\n"
               "group OPR1 0\n"
               "group OPR2 0\n"
               "group LFO 0\n"
               "group Macros 0\n"
               "group Reverb 0\n"
               "group Global 1\n");

    // "pitchbendamt" is not in the patch, yet it is listed with the value 3, so a loaded patch
    // holds more variables than its own "&" lines.
    EXPECT_EQ (captured ([&] (std::FILE* f) { lumetra::Reports::printVariables (processor.getController(), f); }),
               "var colour blue\n"
               "var pitchbendamt 3\n");

    // Each line reads container path, object number and name, outlet, then the same for the
    // receiving inlet.
    EXPECT_EQ (captured ([&] (std::FILE* f) { lumetra::Reports::printWiring (processor.getController(), f); }),
               "/ 0:sig~ 0 -> 1:split~ 0\n"
               "/ 1:split~ 0 -> 2:dac~ 0\n"
               "/ 1:split~ 1 -> 2:dac~ 1\n");
}

TEST_F (Session, WiringNamesTheContainerPath)
{
    // Numbers start again at 0 inside each container, and the bare "+" takes up slot 1. So at the
    // top the container is 2 and the last float 3, and the container inside it is 1, which gives
    // the path /2/1.
    auto session = make (std::vector<std::string> {
        "+ name=\"bang\",",
        "+",
        "{ name=\"container\",",
        "+ name=\"bang\",",
        "{ name=\"container\",",
        "+ name=\"float\",",
        "+ name=\"float\",",
        "> 0 0 1 1",
        "}",
        "+ name=\"float\",",
        "> 0 0 2 0",
        "}",
        "+ name=\"float\",",
        "> 0 0 3 0",
    });

    // Outer cables are printed before inner ones, although the text closes the inner containers,
    // with their cables, first.
    EXPECT_EQ (captured ([&] (std::FILE* f) { lumetra::Reports::printWiring (session->getProcessor().getController(), f); }),
               "/ 0:bang 0 -> 3:float 0\n"
               "/2 0:bang 0 -> 2:float 0\n"
               "/2/1 0:float 0 -> 1:float 1\n");
}

TEST_F (Session, VarSetsAVariableThatGetvariablesHearAtItsBlock)
{
    // "getvariable colour" hands what it hears to "setvariable echo".
    auto lines = gainPatch();
    // This line moves the ones after it down by one, so dac~ is then at index 7 and the next
    // insertion, at 8, lands just behind it. The new objects therefore become 3 and 4, as the
    // added cable expects, and 0 to 2 keep their numbers.
    lines.insert (lines.begin() + 4, "& echo none");
    lines.insert (lines.begin() + 8, { "+ arg1=\"colour\", name=\"getvariable\",", "+ arg1=\"echo\", name=\"setvariable\"," });
    lines.insert (lines.end(), "> 3 0 4 0");
    auto session = make (lines, 2);
    auto& c = session->getProcessor().getController();

    auto varAction = [] (const std::string& argument)
    {
        lumetra::TimedAction action;
        std::string error;
        EXPECT_TRUE (lumetra::parseVarOption (argument, action, error)) << error;
        return action;
    };

    // Shared because the action is copied into the list given to play: each copy of the closure
    // has to add to the same vector.
    auto capturedAt = std::make_shared<std::vector<std::string>>();
    lumetra::TimedAction probe;
    probe.block = 1;
    probe.run = [capturedAt] (KestroTestAudioProcessor& processor)
    {
        capturedAt->push_back (processor.getController().findVariable ("colour").value_or ("?"));
    };

    // Red is set before block 0 and read at block 1; green, at block 2 of a run of two blocks,
    // comes after the last one. So the probe must see red and the checks afterwards green.
    session->play ({ varAction ("colour=red@0"), probe, varAction ("colour=green@2") }, {});
    EXPECT_EQ (*capturedAt, (std::vector<std::string> { "red" }));
    EXPECT_EQ (c.findVariable ("colour"), "green");
    // "echo" is never set directly. It can be green just because the change travelled through
    // getvariable and the cable into setvariable.
    EXPECT_EQ (c.findVariable ("echo"), "green");

    EXPECT_EQ (session->checkActions ({ varAction ("colour=x"), varAction ("nosuch=1@0") }), "--var nosuch=1@0: no variable nosuch");
    EXPECT_EQ (session->checkActions ({ varAction ("colour=x"), varAction ("pitchbendamt=2") }), "");
}

TEST_F (Session, AttributesArePrintedByHolderAndSlotPath)
{
    // The paths follow from the slots: message 0, empty object 1, container 2, and in it bang 0
    // and container 1, whose float is 0. That float is 2/1/0.
    auto session = make (std::vector<std::string> {
        "+ name=\"message\", text=\"top level\",",
        "+",
        "{ hide=\"1\", image=\"a b.png\", name=\"container\",",
        "+ name=\"bang\",",
        "{ name=\"container\",",
        "+ hide=\"0\", name=\"float\",",
        "}",
        "}",
    });
    auto& c = session->getProcessor().getController();

    // Keys come out in the order asked for, not that of the patch line, which has hide before
    // image. The inner container reports hide=0 although its own line gives no such attribute, and
    // objects that hold none of the keys print nothing.
    EXPECT_EQ (captured ([&] (std::FILE* f) { lumetra::Reports::printAttributes (c, { "image", "hide", "text" }, f); }),
               "attr 0 message text=top level\n"
               "attr 2 container image=a b.png\n"
               "attr 2 container hide=1\n"
               "attr 2/1 container hide=0\n"
               "attr 2/1/0 float hide=0\n");

    // Printing asks without adding: a key nobody holds stays absent.
    EXPECT_EQ (captured ([&] (std::FILE* f) { lumetra::Reports::printAttributes (c, { "nosuchkey" }, f); }), "");
    // A lookup that inserts missing keys would pass the empty output above and still change the
    // patch; this catches it.
    EXPECT_FALSE (c.getObjects()[0]->getAttributes().contains ("nosuchkey"));
}

TEST_F (Session, BuiltInInstrumentPlaysFourFortyInBothModesThenFallsSilent)
{
    constexpr int blockSize = 64;
    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;
    // Note 69 for about 0.14 s, then about 0.7 s of release time.
    ASSERT_TRUE (lumetra::MidiPlayer::parseEvents ({ "2 0 90 45 64", "100 0 80 45 00" }, blockSize, events, error)) << error;

    for (const char* mode : { "monopoly=1", "monopoly=0" })
    {
        SCOPED_TRACE (mode);
        auto session = make (std::nullopt, 600, blockSize);
        // Without modulation the wave crosses zero upwards once per cycle, which the counting
        // below depends on. A release of 0 lets the tail become exactly silent.
        session->play ({ setAction ("op1modindex=0"), setAction ("op1volrelease=0"), setAction (mode) }, events);

        const auto& left = session->left();
        std::vector<size_t> rising;

        // Blocks 30 to 95 lie inside the note, which is held from block 2 to block 100, so neither
        // its onset nor its end disturbs the count.
        for (size_t k = 30 * blockSize; k < 95 * blockSize; ++k)
            if (left[k - 1] < 0.0f && left[k] >= 0.0f)
                rising.push_back (k);

        ASSERT_GT (rising.size(), 10u);
        // n crossings span n - 1 periods. The window is 4160 samples, about 41 periods of 100.2
        // samples, so being one sample off at either end shifts the result by roughly 0.1 Hz, well
        // within the 0.5 allowed.
        EXPECT_NEAR ((double) (rising.size() - 1) * 44100.0 / (double) (rising.back() - rising.front()), 440.0, 0.5);

        float tail = 0.0f;

        // The last 200 of 600 blocks begin 300 blocks after the note-off. Exactly 0 is asked for,
        // so a voice that fades without ever stopping would fail.
        for (size_t k = left.size() - 200 * blockSize; k < left.size(); ++k)
            tail = std::max (tail, std::abs (left[k]));

        EXPECT_EQ (tail, 0.0f);
    }
}

TEST_F (Session, HandsEachBlockOverInsteadOfKeepingIt)
{
    constexpr int blocks = 9, blockSize = 48;
    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;
    // The events fall in the middle of blocks, at samples 5 and 0 of blocks 1 and 6, so the
    // streamed render is compared over silence, onset and release.
    ASSERT_TRUE (lumetra::MidiPlayer::parseEvents ({ "1 5 90 45 64", "6 0 80 45 00" }, blockSize, events, error)) << error;

    auto kept = make (std::nullopt, blocks, blockSize);
    kept->play ({}, events);

    std::vector<float> left, right;
    int calls = 0;
    // Built by hand because make has no way to pass onBlock. patchLines stays unset, as it does
    // for kept, so both sessions play the built-in patch.
    KestroTestAudioProcessor::Options options;
    options.standalone = false;
    lumetra::ProcessorSession::Options sessionOptions;
    sessionOptions.blocks = blocks;
    sessionOptions.blockSize = blockSize;
    // The closure refers to left, right and calls, which are declared before the session and so
    // outlive it.
    sessionOptions.onBlock = [&] (const float* l, const float* r, int n)
    {
        ++calls;
        left.insert (left.end(), l, l + n);
        right.insert (right.end(), r, r + n);
    };
    lumetra::ProcessorSession streamed (std::move (options), sessionOptions);
    streamed.play ({}, events);

    EXPECT_EQ (calls, blocks);
    EXPECT_TRUE (streamed.left().empty() && streamed.right().empty()); // nothing kept
    // Compared sample for sample, which holds as long as two fresh sessions render the same events
    // identically.
    EXPECT_EQ (left, kept->left());
    EXPECT_EQ (right, kept->right());
    // Two silent renders would agree as well, so the comparison counts for something just when
    // there was sound.
    EXPECT_NE (*std::max_element (left.begin(), left.end()), 0.0f); // the note sounded
}

namespace
{
/** Rising zero crossings per second over samples[from, to); 0 with fewer than three. */
double risingFrequency (const std::vector<float>& samples, size_t from, size_t to)
{
    // Collects the places where the signal goes from below zero to zero or above, then divides the
    // periods between the first and the last by their time at 44100 samples a second. Counting
    // whole periods makes the result independent of where the window cuts the wave.
    std::vector<size_t> rising;

    // Each step looks at the sample before, so the first index must be at least 1. A to beyond the
    // end is cut to the samples there are.
    for (size_t k = std::max<size_t> (from, 1); k < to && k < samples.size(); ++k)
        if (samples[k - 1] < 0.0f && samples[k] >= 0.0f)
            rising.push_back (k);

    // Also keeps the division below from having no span. A caller that checks a lower bound sees
    // the 0 as a failure, as it should for silence.
    if (rising.size() < 3)
        return 0.0;

    return (double) (rising.size() - 1) * 44100.0 / (double) (rising.back() - rising.front());
}

// Largest absolute value over samples[from, to), cut at the end of the samples; an empty range
// gives 0, the same as silence.
float peakOf (const std::vector<float>& samples, size_t from, size_t to)
{
    float peak = 0.0f;

    for (size_t k = from; k < to && k < samples.size(); ++k)
        peak = std::max (peak, std::abs (samples[k]));

    return peak;
}
} // namespace

TEST_F (Session, KeyboardModeSetBeforeTheFirstBlockPlaysTheNotesThatBlockStarts)
{
    // A chord whose note-ons fall in block 0: each mode must already be in force when
    // they arrive, or the mode change that follows them releases them at once.
    constexpr int blockSize = 64;
    // Notes 60, 64 and 67 start at samples 0, 3 and 9 of block 0, and all are released at block
    // 60.
    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;
    ASSERT_TRUE (lumetra::MidiPlayer::parseEvents ({ "0 0 90 3c 64", "0 3 90 40 64", "0 9 90 43 64", "60 0 80 3c 00",
                                                     "60 0 80 40 00", "60 0 80 43 00" },
                                                   blockSize, events, error))
        << error;

    std::map<std::string, std::vector<float>> renders;

    for (const char* mode : { "monopoly=0", "monopoly=1" })
    {
        SCOPED_TRACE (mode);
        auto session = make (std::nullopt, 80, blockSize);
        // The action carries block 0, so it runs before that block's events are handed to the
        // processor.
        session->play ({ setAction (mode) }, events);
        // Checks the held part alone: notes cut off at once would leave almost nothing here.
        EXPECT_GT (peakOf (session->left(), 0, 60 * blockSize), 0.01f);
        renders[mode] = session->left();
    }

    // One voice against three: the renders cannot agree.
    EXPECT_NE (renders["monopoly=0"], renders["monopoly=1"]);
}

TEST_F (Session, OscillatorBalanceMovesTheDefaultSoundBetweenItsOscillators)
{
    // The default sound is operator 1 alone ("op2volume" 0), heard at half gain with the
    // balance centred: -1 gives operator 1 at full gain, 1 operator 2 alone, which is silent.
    constexpr int blockSize = 64;
    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;
    ASSERT_TRUE (lumetra::MidiPlayer::parseEvents ({ "2 0 90 45 64" }, blockSize, events, error)) << error;

    // Each balance gets a session of its own, so no voice or parameter carries over. The note
    // starts at block 2 and is never released, and measuring from block 40 leaves its onset out.
    const auto heldPeak = [&] (const char* balance)
    {
        auto session = make (std::nullopt, 120, blockSize);
        session->play ({ setAction (balance) }, events);
        return peakOf (session->left(), 40 * blockSize, 120 * blockSize);
    };

    const float centred = heldPeak ("oscbalance=0");
    // Also keeps the ratio below meaningful: dividing by a nearly silent peak could give anything.
    ASSERT_GT (centred, 0.01f);
    EXPECT_NEAR (heldPeak ("oscbalance=-1") / centred, 2.0f, 0.05f);
    EXPECT_EQ (heldPeak ("oscbalance=1"), 0.0f);
}

TEST_F (Session, PitchEnvelopeStartsLowUnlessTheModulationMacroTakesItAway)
{
    // Note 69 as a plain sine; the pitch envelope takes one second from its start ratio to 1.
    constexpr int blockSize = 64;
    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;
    ASSERT_TRUE (lumetra::MidiPlayer::parseEvents ({ "2 0 90 45 64" }, blockSize, events, error)) << error;

    // Note 69 is 440 Hz, so an octave low is 220. A tenth of the way from the ratio 0.5 to 1 is
    // 0.55, or 242 Hz, which the upper limit of 245 leaves room for.
    const struct
    {
        const char* modulation;
        double low, high; // frequency over the first 0.1 s of the note
    } cases[] = {
        { "modulation=0", 220.0, 245.0 }, // an octave low, rising by at most a tenth of the way
        { "modulation=-1", 439.0, 441.0 }, // the macro's low end sets start and end to 0: at pitch
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.modulation);
        // Two blocks before the note and 70 of it: 4480 samples, just enough for the 4410 that are
        // measured.
        auto session = make (std::nullopt, 2 + 70, blockSize);
        session->play ({ setAction ("op1modindex=0"), setAction ("op2volume=0"), setAction ("pitchenvattack=1"),
                         setAction ("pitchenvstart=-1"), setAction (c.modulation) },
                       events);

        const size_t start = 2 * blockSize;
        const double f = risingFrequency (session->left(), start, start + 4410);
        EXPECT_GT (f, c.low);
        EXPECT_LT (f, c.high);
    }
}

TEST (PatchRunnerBlocks, WavWrittenBlockByBlockHoldsTheKeptRender)
{
    // The message sends 331 to osc~ at load time, so the patch sounds without MIDI, and split~
    // feeds the tone to both sides of dac~.
    const std::vector<std::string> tone { "+ loadbang=\"1\", name=\"message\", text=\"331\",", "+ name=\"osc~\",",
                                          "+ name=\"split~\",", "+ name=\"dac~\",", "> 0 0 1 0", "> 1 0 2 0",
                                          "> 2 0 3 0", "> 2 1 3 1" };
    lumetra::PatchRunner::Options options;
    options.blocks = 7;
    options.blockSize = 48; // blocks that do not divide the file's buffer sizes
    options.sampleRate = 48000.0;

    // This render, kept in memory, is the reference that the file written by the second runner has
    // to match.
    lumetra::PatchRunner kept (options);
    kept.load (tone);
    kept.render();

    const auto file = juce::File::createTempFile (".wav");
    lumetra::StereoWavFile wav;
    ASSERT_TRUE (wav.open (file.getFullPathName().toStdString(), options.sampleRate));
    lumetra::PatchRunner streamed (options);
    streamed.load (tone);
    int blocks = 0;
    // The receiver's result decides whether the render goes on, so a failed write would stop it
    // and make renderEach return false.
    EXPECT_TRUE (streamed.renderEach ([&] (const float* l, const float* r, int n) { return ++blocks > 0 && wav.write (l, r, n); }));
    // Has to come before the file is read: the finished WAV is put in place by close, not by
    // write.
    ASSERT_TRUE (wav.close());
    EXPECT_EQ (blocks, 7);
    EXPECT_TRUE (streamed.left().empty()); // nothing kept

    juce::WavAudioFormat format;
    // The reader takes over the stream, hence the release; the true makes the format delete it if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) kept.left().size());
    juce::AudioBuffer<float> read (2, (int) reader->lengthInSamples);
    reader->read (&read, 0, read.getNumSamples(), 0, true, true);

    for (int i = 0; i < read.getNumSamples(); ++i)
    {
        // No tolerance is needed because the samples are stored as 32-bit floats, without rounding
        // to integers.
        ASSERT_EQ (read.getSample (0, i), kept.left()[(size_t) i]) << i;
        ASSERT_EQ (read.getSample (1, i), kept.right()[(size_t) i]) << i;
    }

    EXPECT_NE (kept.left().back(), 0.0f);
    // a receiver that refuses ends the run
    lumetra::PatchRunner stopped (options);
    stopped.load (tone);
    blocks = 0;
    // The third call returns false, so three of the seven blocks are rendered and the result tells
    // the caller that the run was cut short.
    EXPECT_FALSE (stopped.renderEach ([&] (const float*, const float*, int) { return ++blocks < 3; }));
    EXPECT_EQ (blocks, 3);
    file.deleteFile();
    EXPECT_FALSE (wav.write (kept.left().data(), kept.right().data(), 1)); // closed
}

TEST (PatchRunnerBlocks, AWavThatCannotBeWrittenWholeLeavesTheOldFile)
{
    const std::vector<std::string> tone { "+ loadbang=\"1\", name=\"message\", text=\"331\",", "+ name=\"osc~\",",
                                          "+ name=\"split~\",", "+ name=\"dac~\",", "> 0 0 1 0", "> 1 0 2 0",
                                          "> 2 0 3 0", "> 2 1 3 1" };
    lumetra::PatchRunner::Options options;
    options.blocks = 40;
    // The whole render is 40 blocks, or 20480 bytes of samples. That is what the room given to
    // FillingDisk below has to be compared with.
    options.blockSize = 64; // 512 bytes of samples a block
    lumetra::PatchRunner kept (options);
    kept.load (tone);
    kept.render();

    const auto folder = juce::File::createTempFile ("wav-folder");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("out.wav");
    const juce::String oldText = "the last complete render";
    const auto path = target.getFullPathName().toStdString();

    /** A disk with room for so many bytes of the WAV file's temporary, then full. */
    struct FillingDisk final : KV_DurableWriter::FileSystem
    {
        explicit FillingDisk (size_t room) : left (room) {}
        ssize_t write (int fd, const void* data, size_t size) override
        {
            if (left == 0)
                return errno = ENOSPC, -1;
            // Writes what still fits and reports the smaller count, as write may on a real disk;
            // the call after that fails with ENOSPC. With room for 10 bytes the header itself is
            // cut this way.
            const auto n = std::min (size, left);
            left -= n;
            return FileSystem::write (fd, data, n);
        }
        size_t left;
    };

    /** Refuses one step of the write, as a folder that will not take the file. */
    struct Refusing final : KV_DurableWriter::FileSystem
    {
        // The flag picks the step that fails: true refuses to create the temporary, false lets
        // everything through up to the final rename.
        explicit Refusing (bool c) : create (c) {}
        int createExclusive (const char* p, mode_t mode) override { return create ? (errno = EACCES, -1) : FileSystem::createExclusive (p, mode); }
        int rename (const char* from, const char* to) override { return create ? FileSystem::rename (from, to) : (errno = EACCES, -1); }
        bool create;
    };

    struct Case
    {
        const char* what;
        // A factory and not an object, because each case writes twice and the first attempt uses
        // up the disk's room.
        std::function<std::unique_ptr<KV_DurableWriter::FileSystem>()> make;
        // Whether open still succeeds: a failure at the header or in creating the file shows
        // there, the others not until write or close.
        bool opens;
    };

    const Case cases[] = {
        { "the disk fills half way through the render", [] { return std::make_unique<FillingDisk> (8000); }, true },
        { "the disk is full at the header", [] { return std::make_unique<FillingDisk> (10); }, false },
        { "no file can be made in the folder", [] { return std::make_unique<Refusing> (true); }, false },
        { "the finished file cannot be put in place", [] { return std::make_unique<Refusing> (false); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Put back for each case, so the comparisons never rest on what the case before left.
        ASSERT_TRUE (target.replaceWithText (oldText));
        const auto fs = c.make();
        bool written = false;

        {
            // Declared before wav, so it is destroyed after it: whatever wav still does in its
            // destructor goes through the same replaced file system, and fs outlives both.
            const KV_DurableWriter::ScopedFileSystem scoped (*fs);
            lumetra::StereoWavFile wav;
            written = wav.open (path, options.sampleRate);
            EXPECT_EQ (written, c.opens);

            // Steps by the block size, which divides the 2560 samples evenly, so the last write
            // does not read past the end. The first failure ends the loop.
            for (size_t i = 0; written && i < kept.left().size(); i += 64)
                written = wav.write (kept.left().data() + i, kept.right().data() + i, 64);

            EXPECT_EQ (target.loadFileAsString(), oldText) << "nothing changes before the file is whole";
            // close stands on the left so that it is called even when a write has failed; the
            // other way round the && would skip it.
            written = wav.close() && written;
        }

        EXPECT_FALSE (written);
        EXPECT_EQ (target.loadFileAsString(), oldText);
        // The one entry is out.wav itself, so a temporary left behind would make it two.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1) << "no temporary is left";

        // The whole render at once, as --snapshot writes it.
        const auto again = c.make();
        // A fresh file system, since the first attempt has spent the room of the other. It stays
        // in force until the end of this turn of the loop.
        const KV_DurableWriter::ScopedFileSystem scoped (*again);
        EXPECT_FALSE (lumetra::PatchRunner::writeStereoWav (path, options.sampleRate, kept.left(), kept.right()));
        EXPECT_EQ (target.loadFileAsString(), oldText);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
    }

    // A run that ends before close (a failed step, memory) leaves the old file too.
    {
        // No close here: leaving the scope destroys wav with one block written, and its destructor
        // must discard the temporary and not put it in place.
        lumetra::StereoWavFile wav;
        ASSERT_TRUE (wav.open (path, options.sampleRate));
        ASSERT_TRUE (wav.write (kept.left().data(), kept.right().data(), 64));
    }
    EXPECT_EQ (target.loadFileAsString(), oldText);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);

    // With room the file replaces the old one whole.
    ASSERT_TRUE (lumetra::PatchRunner::writeStereoWav (path, options.sampleRate, kept.left(), kept.right()));
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // The length shows that the new render is there, since the old content was plain text and no
    // WAV at all.
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) kept.left().size());
    folder.deleteRecursively();
}

TEST_F (Session, NotifyPublishesANumberTextOrBangOnTheBus)
{
    // "num" writes what arrives; "any" draws into "spare" on any message that reaches outlet 0.
    auto lines = gainPatch();
    // Inserted behind dac~, so the new objects are 3 to 7 and the cables added below connect num
    // to gain, and any through random to spare.
    lines.insert (lines.begin() + 7, { "+ arg1=\"num\", name=\"receive\",", "+ arg1=\"gain\", name=\"parametersetter\",",
                                       "+ arg1=\"any\", name=\"receive\",", "+ name=\"random\",", "+ arg1=\"spare\", name=\"parametersetter\"," });
    lines.insert (lines.end(), { "> 3 0 4 0", "> 5 0 6 0", "> 6 0 7 0" });
    auto session = make (lines);
    auto& c = session->getProcessor().getController();

    // The rows share one session, so each is judged against the value the row before left. An
    // expected -1 stands for "any other value", because what random draws cannot be named.
    const struct
    {
        const char* argument;
        const char* parameter;
        bool changes;
        float expected; // when it changes exactly
    } cases[] = {
        { "num=0.25", "gain", true, 0.25f },
        { "num=0.5@0", "gain", true, 0.5f },
        { "any", "spare", true, -1.0f },      // a bang draws
        { "any=3", "spare", true, -1.0f },    // a number draws as a bang does
        { "any=hello", "spare", true, -1.0f }, // and so does a text
        { "nobody=1", "gain", false, 0.0f },
    };

    for (const auto& k : cases)
    {
        lumetra::TimedAction action;
        std::string error;
        ASSERT_TRUE (lumetra::parseNotifyOption (k.argument, action, error)) << error;
        const float before = c.getDeclaredByName().at (k.parameter)->getValue();
        // Called directly and not through play, so the block in "num=0.5@0" is parsed but has no
        // part in when it runs.
        action.run (session->getProcessor());
        const float after = c.getDeclaredByName().at (k.parameter)->getValue();

        // A key that nobody receives must change nothing: gain keeps the 0.5 of the earlier row.
        if (! k.changes)
            EXPECT_EQ (after, before) << k.argument;
        else if (k.expected >= 0.0f)
            EXPECT_EQ (after, k.expected) << k.argument;
        else
            EXPECT_NE (after, before) << k.argument;
    }

    lumetra::TimedAction action;
    std::string error;
    // A key is required, but a value is not, as the plain "any" above shows. A block that is no
    // number is refused even then.
    EXPECT_FALSE (lumetra::parseNotifyOption ("=1", action, error));
    EXPECT_FALSE (lumetra::parseNotifyOption ("key@x", action, error));
    EXPECT_NE (error.find ("--notify"), std::string::npos);
}

//==============================================================================
TEST (MidiEvents, OrderedByBlockOnceAndFoundPerBlock)
{
    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;
    // The lines are out of order on purpose, and one is a comment that must not become an event.
    // Each of the others gives block, sample offset and the message bytes in hexadecimal.
    ASSERT_TRUE (lumetra::MidiPlayer::parseEvents ({ "3 5 90 40 7f", "1 9 90 41 7f", "# note", "3 0 80 40 00", "1 9 80 41 00", "3 5 b0 01 10" },
                                                   64, events, error))
        << error;

    std::vector<std::pair<int, int>> order;
    for (const auto& e : events)
        order.emplace_back (e.block, e.offset);
    EXPECT_EQ (order, (std::vector<std::pair<int, int>> { { 1, 9 }, { 1, 9 }, { 3, 0 }, { 3, 5 }, { 3, 5 } }));
    // The note-on and note-off at block 1, sample 9 are in file order. Swapped, the note-off would
    // come too early and the note would hang.
    EXPECT_EQ (events[0].bytes[0], 0x90); // equal times keep the file's order
    EXPECT_EQ (events[4].bytes[0], 0xb0);

    // The range is half open: events 2, 3 and 4 belong to block 3, so the end is 5.
    const auto [from, to] = lumetra::MidiPlayer::eventsOfBlock (events, 3);
    EXPECT_EQ (from - events.begin(), 2);
    EXPECT_EQ (to - events.begin(), 5);
    // A block without events gives an empty range, so a caller's loop simply does nothing.
    const auto [none, noneEnd] = lumetra::MidiPlayer::eventsOfBlock (events, 2);
    EXPECT_EQ (none, noneEnd);
}

TEST (MidiEvents, ABlockBeyondTheBoundIsRefusedNamingTheLine)
{
    // One event in another block comes first, which shows that the bound counts per block and not
    // over the file.
    std::vector<std::string> lines { "0 0 90 40 7f" };
    // Fills block 7 exactly to its bound of 65536. With the line before and the one after, the
    // file has 65538 lines, and the last is the one the message must name.
    lines.insert (lines.end(), (size_t) lumetra::MidiPlayer::maxEventsPerBlock, "7 3 90 40 7f");
    lines.push_back ("7 4 80 40 00"); // the one too many, on line 65,538

    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;
    EXPECT_FALSE (lumetra::MidiPlayer::parseEvents (lines, 64, events, error));
    EXPECT_EQ (error, "line 65538: block 7 holds more than 65536 events");

    lines.pop_back();
    // Drops whatever the refused parse may have added, so the size below belongs to the second
    // parse alone.
    events.clear();
    EXPECT_TRUE (lumetra::MidiPlayer::parseEvents (lines, 64, events, error)) << error;
    // Exactly at the bound the block is accepted; the extra one is the event in block 0.
    EXPECT_EQ (events.size(), (size_t) lumetra::MidiPlayer::maxEventsPerBlock + 1);
}
