// The form of the instrument's patch text. Every change to the text keeps these green.

#include "../processor/ProcessorTestSupport.h"
#include "InstrumentTable.h"
#include "PatchForm.h"

#include "engine/SimpleObject.h"
#include "patch/InstrumentPatch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <cstdio>

namespace
{
// One header line, 130 declared parameters, 21 listeners and 25 variables make 1 + 130 + 21 + 25 =
// 177. As an index the number names the first line behind the declarations, so a declaration added
// to the patch moves both meanings together.
constexpr size_t kDeclarationLines = 177;

// Writes six decimals whatever the value, so 1 becomes "1.000000". The byte comparison depends on
// this one format for every number except the type, which is written as an integer.
std::string fixedDecimal (double v)
{
    // 48 characters hold the longest float in this format: a sign, 39 digits, the point, six
    // decimals and the terminating zero. snprintf would cut a longer double instead of writing
    // past the end.
    char text[48];
    std::snprintf (text, sizeof (text), "%.6f", v);
    return text;
}

// Splits at blanks and puts one blank behind each word, the last one included: "O1 Freq" gives "O1
// Freq ", and an empty label gives an empty string.
std::string wordsEachFollowedByBlank (const std::string& words)
{
    std::string out, word;

    // The loop runs one step past the last character so that the end of the text closes the last
    // word just as a blank does. The size test comes first, so the character is not looked at in
    // that step.
    for (size_t k = 0; k <= words.size(); ++k)
    {
        if (k == words.size() || words[k] == ' ')
        {
            // Leading, trailing and doubled blanks leave an empty word here, which adds nothing to
            // the result.
            if (! word.empty())
                out += word + " ";

            word.clear();
        }
        else
        {
            word += words[k];
        }
    }

    return out;
}

/** Lines 1 to 177 as the writer produces them from the declarations. */
std::vector<std::string> expectedDeclarationLines()
{
    using namespace test::instrument;
    // The order of the four loops is the order of the text: header, declared parameters,
    // listeners, variables. Changing it shifts the indexes that the byte comparison and the spot
    // checks use.
    std::vector<std::string> lines;

    std::string headerLine = "! ";

    // Each pair brings its own comma and blank, the last one too, which is why the header line
    // ends in a blank.
    for (const auto& item : header)
        headerLine += std::string (item.key) + "=\"" + item.value + "\", ";

    lines.push_back (headerLine);

    // The blank behind the stored value is written even when no label follows. A parameter without
    // a label therefore still ends in exactly one blank, while a labelled one ends in the blank
    // behind its last word.
    for (const auto& d : declared)
        lines.push_back ("- " + std::string (d.name) + " " + fixedDecimal (d.defaultValue) + " " + fixedDecimal (d.minimum) + " "
                         + fixedDecimal (d.maximum) + " " + std::to_string (d.type) + " " + fixedDecimal (d.stored) + " "
                         + wordsEachFollowedByBlank (d.label));

    // Listeners have no columns of their own in the table for default and type: the default is
    // written as 0.000000 and the type as 3 for each of them.
    for (const auto& l : listeners)
        lines.push_back ("l " + std::string (l.name) + " " + fixedDecimal (0) + " " + fixedDecimal (l.minimum) + " " + fixedDecimal (l.maximum) + " 3");

    // A variable's value is copied as text and not formatted, so the table must spell it exactly
    // as the patch does.
    for (const auto& v : variables)
        lines.push_back ("& " + std::string (v.name) + " " + v.value);

    return lines;
}
} // namespace

TEST (InstrumentPatchForm, TextIsAsciiLinesEndedByLineFeeds)
{
    const auto text = lumetra::builtInPatchText();
    ASSERT_FALSE (text.empty());

    // Every finding becomes a failure of its own, so one run shows all the lines that need
    // attention and not just the first.
    for (const auto& problem : test::textProblems (text))
        ADD_FAILURE() << problem;

    // The array holds the text's lines, without their line feeds.
    std::string joined;

    // The line feed is added behind the last line as well, so the comparison also requires the
    // text to end in one.
    for (const auto& line : proj_blueprint)
        joined += line + "\n";

    EXPECT_EQ (joined, std::string (text));
}

TEST (InstrumentPatchForm, DeclarationLinesByteForByte)
{
    const auto expected = expectedDeclarationLines();
    // Both sizes are asserted because the loop below indexes the two lists up to this count
    // without looking at their ends.
    ASSERT_EQ (expected.size(), kDeclarationLines);
    ASSERT_GE (proj_blueprint.size(), kDeclarationLines);

    // The message counts from 1, as an editor does, while the index counts from 0.
    for (size_t k = 0; k < kDeclarationLines; ++k)
        EXPECT_EQ (proj_blueprint[k], expected[k]) << "line " << k + 1;

    // The header and every declared parameter line end in a blank; the others do not.
    EXPECT_EQ (proj_blueprint[0].back(), ' ');
    EXPECT_EQ (proj_blueprint[1].back(), ' ');
    // The header takes index 0, so the parameter in slot n stands at index n + 1: slot 102 is
    // found at 103.
    EXPECT_EQ (proj_blueprint[103], "- chorusmix 0.000000 0.000000 1.000000 7 0.000000 "); // slot 102: no label
    // Index 176 is the last of the 177 declaration lines, so this also pins where the variables
    // end.
    EXPECT_EQ (proj_blueprint[176], "& velocitycurve 4.000000");
}

TEST (InstrumentPatchForm, ObjectSectionKeepsTheForm)
{
    // The checker receives the whole text with the number of head lines, so it can tell the
    // declarations from the objects.
    for (const auto& problem : test::objectSectionProblems (proj_blueprint, kDeclarationLines))
        ADD_FAILURE() << problem;

    // Declarations belong to the head of the text only.
    for (size_t k = kDeclarationLines; k < proj_blueprint.size(); ++k)
        EXPECT_EQ (std::string ("!-l&x").find (proj_blueprint[k].substr (0, 1)), std::string::npos) << "line " << k + 1;
}

TEST (InstrumentPatchForm, LoadsWithoutObjectOrConnectionErrors)
{
    // Declared before the processor so that it is in place while the processor is built and is
    // destroyed after it.
    test::ScopedSettingsHome home;
    KestroTestAudioProcessor processor;
    const auto& log = processor.getController().getLogText();

    // The messages are looked for in the log that constructing the processor leaves behind, as the
    // default constructor already loads the built-in patch. The log is printed with a failure to
    // show the command concerned.
    for (const char* message : { "could not create object", "connectObject:", "malformed blueprint command", "could not split list" })
        EXPECT_EQ (log.find (message), std::string::npos) << message << " in:\n" << log;
}

//==============================================================================
// The checker itself: each rule catches what it is there for.
namespace
{
// One row of the checker's table. The first entry of lines takes the place of the declarations,
// since the test passes 1 as their count; the object section starts at the second entry.
struct FormCase
{
    const char* what;
    std::vector<std::string> lines;
    const char* problem; // a part of the first problem, or nullptr when the lines keep the form
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// FormCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo (const FormCase& c, std::ostream* os)
{
    *os << c.what;
}

class FormChecker : public ::testing::TestWithParam<FormCase>
{
};
} // namespace

TEST_P (FormChecker, FindsTheFault)
{
    const auto& c = GetParam();
    // The 1 makes the first entry of each row the whole head. That is why the rows open with an
    // empty string that is not reported as an empty line.
    const auto problems = test::objectSectionProblems (c.lines, 1);

    if (c.problem == nullptr)
    {
        // The streamed message is evaluated only when the expectation fails, so front() is reached
        // only with at least one problem in the list.
        EXPECT_TRUE (problems.empty()) << problems.front();
        return;
    }

    // Must stop the test here, because front() below needs an element.
    ASSERT_FALSE (problems.empty());
    // Only the first problem is compared. A new row therefore has to break its own rule before any
    // other, for example by giving its object a name unless the missing name is the point.
    EXPECT_NE (problems.front().find (c.problem), std::string::npos) << problems.front();
}

// Rows that expect nullptr guard against a checker that is too strict, the others against one that
// is too lax. A repeated key expects the same finding as a key out of order: the second name does
// not come after the first.
INSTANTIATE_TEST_SUITE_P (
    Rules, FormChecker,
    ::testing::Values (
        FormCase { "well formed",
                   { "& v 1", "# note path", "+ arg1=\"1\", name=\"f\",", "+", "{ identifier=\"c\", name=\"container\",",
                     "+ name=\"inlet\",", "> 0 0 0 0", "}", "> 0 0 2 0" },
                   nullptr },
        FormCase { "comment among the declarations", { "# early", "+ name=\"f\"," }, "comment before" },
        FormCase { "keys out of order", { "", "+ name=\"f\", arg1=\"1\"," }, "after \"name\"" },
        FormCase { "repeated key", { "", "+ name=\"f\", name=\"g\"," }, "after \"name\"" },
        FormCase { "canvas position", { "", "+ name=\"f\", x=\"12\"," }, "\"x\" kept" },
        FormCase { "no comma after the last pair", { "", "+ name=\"f\"" }, "not closed" },
        FormCase { "text after the last pair", { "", "+ name=\"f\", " }, "one blank" },
        FormCase { "two blanks between pairs", { "", "+ arg1=\"1\",  name=\"f\"," }, "one blank" },
        FormCase { "no name", { "", "+ arg1=\"1\"," }, "no name" },
        FormCase { "object after a connection", { "", "+ name=\"f\",", "> 0 0 0 0", "+ name=\"g\"," }, "after the container's" },
        FormCase { "container after a connection", { "", "+ name=\"f\",", "> 0 0 0 0", "{ name=\"container\",", "}" },
                   "after the container's" },
        FormCase { "inner connections do not end the outer objects",
                   { "", "{ name=\"container\",", "+ name=\"f\",", "> 0 0 0 0", "}", "+ name=\"g\"," }, nullptr },
        FormCase { "unclosed container", { "", "{ name=\"container\"," }, "not closed" },
        FormCase { "stray closing", { "", "}" }, "without its" },
        FormCase { "empty line", { "", "+ name=\"f\",", "" }, "empty line" },
        FormCase { "named data line", { "", "x table 0 4" }, "no \"x\" line" },
        FormCase { "declaration among the objects", { "", "- p 0 0 1 0 0 P " }, "no \"-\" line" },
        FormCase { "connection with decimals", { "", "+ name=\"f\",", "> 0 0 0.0 0" }, "a connection is" },
        FormCase { "connection with a trailing blank", { "", "+ name=\"f\",", "> 0 0 0 0 " }, "a connection is" },
        FormCase { "blank after a closing", { "", "{ name=\"container\",", "} " }, "stands alone" },
        FormCase { "comment pointing elsewhere", { "", "# voice, see 4.120" }, "names a role" },
        FormCase { "comment without text", { "", "#" }, "\"# \" and its text" }),
    [] (const ::testing::TestParamInfo<FormCase>& testCase)
    {
        // GoogleTest test names may hold only letters, digits and underscores and must differ
        // within the suite. "well formed" becomes "well_formed", so two descriptions must not
        // differ in punctuation alone.
        std::string name;

        // The cast to unsigned char is needed because isalnum is undefined for negative values,
        // which a plain char can hold.
        for (char c : std::string (testCase.param.what))
            name += std::isalnum ((unsigned char) c) ? c : '_';

        return name;
    });

// Shares the name FormChecker with the fixture without mixing the two: the parameterised suite is
// registered as Rules/FormChecker, this one as a plain test.
TEST (FormChecker, TextRules)
{
    EXPECT_TRUE (test::textProblems ("a\nb\n").empty());

    // The expected texts carry line numbers to pin the counting: in "a\nb" the unfinished second
    // line is reported, not the first. Tabs and bytes outside ASCII both count as not printable.
    const struct
    {
        const char* text;
        const char* problem;
    } cases[] = {
        { "a\r\nb\n", "line 1: carriage return" },
        { "a\n\nb\n", "line 2: empty line" },
        { "a\nb", "line 2: no line feed" },
        { "a\n\xc3\xa9\n", "line 2: not printable" },
        { "a\tb\n", "line 1: not printable" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto problems = test::textProblems (c.text);
        ASSERT_FALSE (problems.empty());
        EXPECT_NE (problems.front().find (c.problem), std::string::npos) << problems.front();
    }
}

//==============================================================================
// The performance face at the top level: its frame and the five panels in their order.
namespace
{
// Searches the top level only and returns nullptr when no container has a view, which the caller
// has to check. A second match is recorded as a failure, but the search goes on and the last one
// is returned.
SimpleObject* theFace (SimpleObjectController& controller)
{
    SimpleObject* face = nullptr;

    for (auto* o : controller.getObjects())
        if (o != nullptr && o->getAttribute ("name") == "container" && o->getAttribute ("ui") == "1")
        {
            EXPECT_EQ (face, nullptr) << "a second container with a view at the top level";
            face = o;
        }

    return face;
}

// Counts direct children only, so the inlets of a panel are not added to those of the face around
// it.
size_t innerCount (SimpleObject& container, const char* name)
{
    size_t n = 0;

    for (auto* child : container.getChildren())
        n += child != nullptr && child->getAttribute ("name") == name ? 1 : 0;

    return n;
}
} // namespace

TEST (InstrumentPatchForm, FaceFrameHoldsTheFivePanelsInOrder)
{
    test::ScopedSettingsHome home;
    KestroTestAudioProcessor processor;
    auto* face = theFace (processor.getController());
    ASSERT_NE (face, nullptr);

    // Attributes are compared as text, so "0" and "0.0" would differ, and the empty identifier is
    // checked like any other value.
    const std::pair<const char*, const char*> faceAttributes[] = {
        { "ui_x", "0" },        { "ui_y", "0" },       { "window_width", "2700" }, { "window_height", "1800" },
        { "image", "DarkModeFrame-Simple.png" },       { "loadbang", "0" },        { "hide", "0" },
        { "template", "0" },    { "draw_background", "0" }, { "draw_frame", "0" }, { "identifier", "" },
    };

    for (const auto& [key, value] : faceAttributes)
        EXPECT_EQ (face->getAttribute (key), value) << key;

    // The inner inlet and outlet objects and the ports that the container shows outside are
    // checked separately, as a loader could create the objects without the ports.
    EXPECT_EQ (innerCount (*face, "inlet"), 1u);
    EXPECT_EQ (innerCount (*face, "outlet"), 1u);
    EXPECT_EQ (face->getNumInlets(), 1);
    EXPECT_EQ (face->getNumOutlets(), 1);

    const struct
    {
        const char* what;
        const char *x, *y, *width, *height, *hide, *loadbang;
        // Compared twice below: with the inlet objects inside the panel and with the ports on its
        // outside.
        size_t inlets;
    } panels[] = {
        { "top strip", "870", "1692", "1128", "72", "0", "1", 1 },
        { "OPR2 panel", "1979", "0", "800", "1800", "0", "1", 1 },
        { "OPR1 panel", "0", "2", "800", "1800", "0", "1", 1 },
        { "LFO panel", "861", "1366", "984", "120", "1", "0", 2 },
        { "reverb panel", "854", "578", "984", "120", "1", "0", 1 },
    };

    // Keeps the children's own order, because the table is matched by position: two swapped panels
    // fail even when both have the right attributes.
    std::vector<SimpleObject*> containers;

    for (auto* child : face->getChildren())
        if (child != nullptr && child->getAttribute ("name") == "container")
            containers.push_back (child);

    // The loop indexes the table with the container's position, so the counts have to agree before
    // it starts.
    ASSERT_EQ (containers.size(), std::size (panels));

    for (size_t k = 0; k < containers.size(); ++k)
    {
        const auto& p = panels[k];
        auto& panel = *containers[k];
        SCOPED_TRACE (p.what);

        EXPECT_EQ (panel.getAttribute ("ui"), "1");
        EXPECT_EQ (panel.getAttribute ("ui_x"), p.x);
        EXPECT_EQ (panel.getAttribute ("ui_y"), p.y);
        EXPECT_EQ (panel.getAttribute ("window_width"), p.width);
        EXPECT_EQ (panel.getAttribute ("window_height"), p.height);
        EXPECT_EQ (panel.getAttribute ("hide"), p.hide);
        EXPECT_EQ (panel.getAttribute ("loadbang"), p.loadbang);
        EXPECT_EQ (panel.getAttribute ("template"), "0");
        EXPECT_EQ (panel.getAttribute ("image"), ""); // a panel draws nothing itself
        EXPECT_EQ (panel.getAttribute ("draw_background"), "0");
        EXPECT_EQ (panel.getAttribute ("draw_frame"), "0");
        EXPECT_EQ (innerCount (panel, "inlet"), p.inlets);
        EXPECT_EQ (panel.getNumInlets(), (int) p.inlets);
        EXPECT_EQ (panel.getNumOutlets(), 0);
    }
}

//==============================================================================
// The complete text: its containers, the objects with a view, and the face's bindings.
namespace
{
// One container as read straight from the text, without building a processor. Containers refer to
// each other by index and not by pointer, so the list may grow while it is being read.
struct TextContainer
{
    std::map<std::string, std::string> attributes;
    int parent = -1; // index into the list; -1 for the top level
    // Counts the containers directly inside; those further down count for their own parent.
    size_t containers = 0;
};

// Reads the key="value", pairs behind the two-character mark. A part that does not fit the pattern
// ends the reading, and the pairs found so far are returned.
std::map<std::string, std::string> attributesOf (const std::string& line)
{
    std::map<std::string, std::string> attributes;

    for (size_t pos = 2; pos < line.size();)
    {
        const auto equals = line.find ("=\"", pos);
        const auto close = line.find ("\",", equals);

        if (equals == std::string::npos || close == std::string::npos)
            break;

        // For + arg1="1", name="f", the equals sign is at 6 and the closing quote at 9: the key is
        // the 4 characters from 2, the value the 9 - 6 - 2 = 1 character from 8.
        attributes[line.substr (pos, equals - pos)] = line.substr (equals + 2, close - equals - 2);
        // Skips the quote, the comma and the blank, so the next key starts at 12 in that example.
        // Behind the last pair the position lies past the end and the loop stops.
        pos = close + 3;
    }

    return attributes;
}

/** Every object line of the text with the chain of containers around it. */
struct TextObject
{
    std::map<std::string, std::string> attributes;
    // Indexes into the container list, innermost last, and empty for an object at the top level.
    std::vector<int> enclosing; // outermost first
};

// Appends containers and objects in text order in a single pass. A container appears in both
// lists: as a node of the nesting and as an object that may have a view.
void readText (std::vector<TextContainer>& containers, std::vector<TextObject>& objects)
{
    // The containers open at the current line, used as a stack. It relies on balanced braces,
    // which the object section test checks on the same text.
    std::vector<int> open;

    for (size_t k = 177; k < proj_blueprint.size(); ++k)
    {
        const auto& line = proj_blueprint[k];

        // Has to come before the length test below: a closing line has one character and would
        // otherwise be skipped, leaving its container open.
        if (line == "}")
        {
            open.pop_back();
            continue;
        }

        // Passes over comments, connections and the bare "+" line, which has no attributes to
        // read.
        if (line.size() < 2 || (line[0] != '+' && line[0] != '{'))
            continue;

        const auto attributes = attributesOf (line);
        // Recorded before the container's own index goes onto the stack, so a container is not
        // listed as enclosing itself.
        objects.push_back ({ attributes, open });

        if (line[0] == '{')
        {
            if (! open.empty())
                ++containers[(size_t) open.back()].containers;

            containers.push_back ({ attributes, open.empty() ? -1 : open.back(), 0 });
            // The index is taken after the push, so size minus one is the container just added and
            // the following lines belong to it.
            open.push_back ((int) containers.size() - 1);
        }
    }
}

// A missing, empty or zero ui means no view. atof also gives 0 for text that is not a number.
bool hasView (const std::map<std::string, std::string>& attributes)
{
    const auto ui = attributes.find ("ui");
    return ui != attributes.end() && ! ui->second.empty() && std::atof (ui->second.c_str()) != 0.0;
}

// Identifies a container by one attribute value, which must occur once. Both a missing and a
// repeated value are recorded as failures; -1 is returned when none fits, so callers have to check
// before they use the result as an index.
int findContainer (const std::vector<TextContainer>& containers, const char* key, const char* value)
{
    int found = -1;

    for (size_t k = 0; k < containers.size(); ++k)
    {
        const auto at = containers[k].attributes.find (key);

        if (at != containers[k].attributes.end() && at->second == value)
        {
            EXPECT_EQ (found, -1) << "two containers with " << key << " " << value;
            found = (int) k;
        }
    }

    EXPECT_NE (found, -1) << key << " " << value;
    return found;
}
} // namespace

TEST (InstrumentPatchForm, LfoReverbAndSettingsPanelsHoldTheirControls)
{
    std::vector<TextContainer> containers;
    std::vector<TextObject> objects;
    readText (containers, objects);
    const int lfo = findContainer (containers, "ui_y", "1366");
    const int reverb = findContainer (containers, "ui_y", "578");
    const int settings = findContainer (containers, "window_width", "360");
    ASSERT_TRUE (lfo >= 0 && reverb >= 0 && settings >= 0);

    // The settings panel is the last container of the top level, and never has a view.
    EXPECT_EQ (containers[(size_t) settings].parent, -1);
    EXPECT_EQ (containers[(size_t) settings].attributes.at ("ui"), "0");
    EXPECT_EQ (containers[(size_t) settings].attributes.at ("loadbang"), "1");

    // The list is in text order, so a higher index means a container that opens later; all of
    // those must lie inside another one.
    for (size_t k = (size_t) settings + 1; k < containers.size(); ++k)
        EXPECT_NE (containers[k].parent, -1) << "a top-level container after the settings panel";

    // Groups by the innermost enclosing container, so each entry holds direct contents only, still
    // in text order.
    std::map<int, std::vector<std::map<std::string, std::string>>> inside;

    for (const auto& o : objects)
        if (! o.enclosing.empty())
            inside[o.enclosing.back()].push_back (o.attributes);

    const auto withViews = [&] (int container)
    {
        std::vector<std::string> names;

        for (const auto& a : inside[container])
            if (hasView (a))
                names.push_back (a.at ("name"));

        return names;
    };

    using Names = std::vector<std::string>;
    // The parentheses around the expected list keep its commas from being read as further macro
    // arguments.
    EXPECT_EQ (withViews (lfo), (Names { "optionmenu", "knobui", "sliderui", "knobui", "buttonui", "numberbox", "buttonui",
                                         "knobui", "knobui", "knobui" }));
    EXPECT_EQ (withViews (reverb), Names (6, "knobui"));
    EXPECT_EQ (withViews (settings), (Names { "label", "textbuttonui", "textbuttonui", "bangui", "label", "label",
                                              "optionmenu", "label", "optionmenu", "buttonui", "buttonui", "label",
                                              "label", "label" }));

    // The settings panel's load bangs run in this text order: the audio button, the pitch-bend
    // menu, the learn-off button, the dark-mode switch, the format check.
    std::vector<std::string> loadBangs;

    // Takes objects with and without a view. The horizontal position is appended where there is
    // one, to tell controls of the same kind apart, as with "buttonui 6" and "buttonui 182".
    for (const auto& a : inside[settings])
        if (a.count ("loadbang") != 0 && a.at ("loadbang") == "1")
            loadBangs.push_back (a.at ("name") + (a.count ("ui_x") != 0 ? " " + a.at ("ui_x") : std::string()));

    EXPECT_EQ (loadBangs, (Names { "bangui 332", "optionmenu 181", "buttonui 6", "buttonui 182", "bangui" }));
}

TEST (InstrumentPatchForm, TwelveContainersNestThreeDeep)
{
    std::vector<TextContainer> containers;
    std::vector<TextObject> objects;
    readText (containers, objects);
    // Three containers at the top level, five panels in the face and two boxes in each OPR panel:
    // 3 + 5 + 4 = 12.
    ASSERT_EQ (containers.size(), 12u);

    const int voice = findContainer (containers, "identifier", "dvoice");
    const int face = findContainer (containers, "image", "DarkModeFrame-Simple.png");
    const int settings = findContainer (containers, "window_width", "360");
    ASSERT_TRUE (voice >= 0 && face >= 0 && settings >= 0);

    // Each row gives the expected parent and the number of containers directly inside. OPR1 is
    // looked up by colour because its ui_x of "0" is also the face's, and findContainer reports a
    // value that occurs twice.
    const struct
    {
        const char* what;
        int container;
        int parent;
        size_t containers;
    } table[] = {
        { "voice template", voice, -1, 0 },
        { "face", face, -1, 5 },
        { "settings panel", settings, -1, 0 },
        { "top strip", findContainer (containers, "ui_y", "1692"), face, 0 },
        { "OPR2 panel", findContainer (containers, "ui_x", "1979"), face, 2 },
        { "OPR1 panel", findContainer (containers, "colour_back", "001704"), face, 2 },
        { "LFO panel", findContainer (containers, "ui_y", "1366"), face, 0 },
        { "reverb panel", findContainer (containers, "ui_y", "578"), face, 0 },
    };

    size_t envelopeBoxes = 0;

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        ASSERT_GE (row.container, 0);
        const auto& c = containers[(size_t) row.container];
        EXPECT_EQ (c.parent, row.parent);
        EXPECT_EQ (c.containers, row.containers);

        // Only the two OPR rows match: the face holds five containers and the other rows none.
        // Each contributes its two inner boxes, which gives the four expected below.
        if (row.containers == 2 && row.parent == face)
            for (const auto& inner : containers)
                if (inner.parent == row.container)
                {
                    EXPECT_EQ (inner.containers, 0u); // three deep, no further
                    ++envelopeBoxes;
                }
    }

    EXPECT_EQ (envelopeBoxes, 4u);
}

TEST (InstrumentPatchForm, ObjectsWithAViewAndTheFaceBindings)
{
    std::vector<TextContainer> containers;
    std::vector<TextObject> objects;
    readText (containers, objects);
    const int face = findContainer (containers, "image", "DarkModeFrame-Simple.png");
    const int settings = findContainer (containers, "window_width", "360");

    size_t withView = 0, shown = 0, inSettings = 0;
    std::map<std::string, int> faceBindings;

    for (const auto& o : objects)
    {
        // The face has to be recognised by itself, since its own entry does not list it as
        // enclosing.
        const bool isFace = o.attributes.count ("image") != 0 && o.attributes.at ("image") == "DarkModeFrame-Simple.png"
                            && o.enclosing.empty();
        // The front of the chain is the outermost container, so objects at any depth inside the
        // face count.
        const bool inFace = isFace || (! o.enclosing.empty() && o.enclosing.front() == face);

        if (hasView (o.attributes))
        {
            ++withView;

            // The visualiser is the one object with a view that may stand at the top level outside
            // the face. Any other view has to be inside the face or the settings panel.
            if (inFace || (o.enclosing.empty() && o.attributes.at ("name") == "2xscope"))
                ++shown;
            else if (! o.enclosing.empty() && o.enclosing.front() == settings)
                ++inSettings;
            else
                ADD_FAILURE() << "a view outside the face: " << o.attributes.at ("name");
        }

        if (! inFace)
            continue;

        // A binding is the key "parameter" or a longer key ending in "_param"; an empty value
        // binds nothing. Objects without a view are counted too, so a hidden second binding shows
        // up.
        for (const auto& [key, value] : o.attributes)
            if (! value.empty() && (key == "parameter" || (key.size() > 6 && key.compare (key.size() - 6, 6, "_param") == 0)))
                ++faceBindings[value];
    }

    // The face and all inside it with the visualiser; the never-shown settings panel.
    EXPECT_EQ (withView, 136u);
    EXPECT_EQ (shown, 122u);
    EXPECT_EQ (inSettings, 14u);

    // Each host parameter is bound by exactly one control of the face, and nothing else is.
    test::ScopedSettingsHome home;
    KestroTestAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    // The 130 declared parameters less the 24 of type 7, which have no host parameter.
    ASSERT_EQ (hostParameters.size(), 106);

    for (auto* p : hostParameters)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID.toStdString();
        // The index operator creates a zero entry for a parameter no control binds, so this fails
        // with 0 instead of 1.
        EXPECT_EQ (faceBindings[id], 1) << id;
        // Names that have a host parameter are taken out, so what remains after the loop is bound
        // by the face without one.
        faceBindings.erase (id);
    }

    for (const auto& [name, count] : faceBindings)
        ADD_FAILURE() << "the face binds " << name << " (no host parameter) " << count << " times";
}
