// The form of the instrument's patch text. Every change to the text keeps these green.

#include "../processor/ProcessorTestSupport.h"
#include "InstrumentTable.h"
#include "PatchForm.h"

#include "engine/SimpleObject.h"
#include "patch/InstrumentPatch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace
{
constexpr size_t kDeclarationLines = 177;

std::string fixed (double v)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.6f", v);
    return text;
}

std::string wordsEachFollowedByBlank (const std::string& words)
{
    std::string out, word;

    for (size_t k = 0; k <= words.size(); ++k)
    {
        if (k == words.size() || words[k] == ' ')
        {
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
    std::vector<std::string> lines;

    std::string headerLine = "! ";

    for (const auto& item : header)
        headerLine += std::string (item.key) + "=\"" + item.value + "\", ";

    lines.push_back (headerLine);

    for (const auto& d : declared)
        lines.push_back ("- " + std::string (d.name) + " " + fixed (d.defaultValue) + " " + fixed (d.minimum) + " "
                         + fixed (d.maximum) + " " + std::to_string (d.type) + " " + fixed (d.stored) + " "
                         + wordsEachFollowedByBlank (d.label));

    for (const auto& l : listeners)
        lines.push_back ("l " + std::string (l.name) + " " + fixed (0) + " " + fixed (l.minimum) + " " + fixed (l.maximum) + " 3");

    for (const auto& v : variables)
        lines.push_back ("& " + std::string (v.name) + " " + v.value);

    return lines;
}
} // namespace

TEST (InstrumentPatchForm, TextIsAsciiLinesEndedByLineFeeds)
{
    const auto text = lumetra::builtInPatchText();
    ASSERT_FALSE (text.empty());

    for (const auto& problem : test::textProblems (text))
        ADD_FAILURE() << problem;

    // The array holds the text's lines, without their line feeds.
    std::string joined;

    for (const auto& line : proj_blueprint)
        joined += line + "\n";

    EXPECT_EQ (joined, std::string (text));
}

TEST (InstrumentPatchForm, DeclarationLinesByteForByte)
{
    const auto expected = expectedDeclarationLines();
    ASSERT_EQ (expected.size(), kDeclarationLines);
    ASSERT_GE (proj_blueprint.size(), kDeclarationLines);

    for (size_t k = 0; k < kDeclarationLines; ++k)
        EXPECT_EQ (proj_blueprint[k], expected[k]) << "line " << k + 1;

    // The header and every declared parameter line end in a blank; the others do not.
    EXPECT_EQ (proj_blueprint[0].back(), ' ');
    EXPECT_EQ (proj_blueprint[1].back(), ' ');
    EXPECT_EQ (proj_blueprint[103], "- chorusmix 0.000000 0.000000 1.000000 7 0.000000 "); // slot 102: no label
    EXPECT_EQ (proj_blueprint[176], "& velocitycurve 4.000000");
}

TEST (InstrumentPatchForm, ObjectSectionKeepsTheForm)
{
    for (const auto& problem : test::objectSectionProblems (proj_blueprint, kDeclarationLines))
        ADD_FAILURE() << problem;

    // Declarations belong to the head of the text only.
    for (size_t k = kDeclarationLines; k < proj_blueprint.size(); ++k)
        EXPECT_EQ (std::string ("!-l&x").find (proj_blueprint[k].substr (0, 1)), std::string::npos) << "line " << k + 1;
}

TEST (InstrumentPatchForm, LoadsWithoutObjectOrConnectionErrors)
{
    test::ScopedSettingsHome home;
    KestroTestAudioProcessor processor;
    const auto& log = processor.getController().getLogText();

    for (const char* message : { "could not create object", "connectObject:", "malformed blueprint command", "could not split list" })
        EXPECT_EQ (log.find (message), std::string::npos) << message << " in:\n" << log;
}

//==============================================================================
// The checker itself: each rule catches what it is there for.
namespace
{
struct FormCase
{
    const char* what;
    std::vector<std::string> lines;
    const char* problem; // a part of the first problem, or nullptr when the lines keep the form
};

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
    const auto problems = test::objectSectionProblems (c.lines, 1);

    if (c.problem == nullptr)
    {
        EXPECT_TRUE (problems.empty()) << problems.front();
        return;
    }

    ASSERT_FALSE (problems.empty());
    EXPECT_NE (problems.front().find (c.problem), std::string::npos) << problems.front();
}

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
        std::string name;

        for (char c : std::string (testCase.param.what))
            name += std::isalnum ((unsigned char) c) ? c : '_';

        return name;
    });

TEST (FormChecker, TextRules)
{
    EXPECT_TRUE (test::textProblems ("a\nb\n").empty());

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
SimpleObject* theFace (SimpleObjectController& controller)
{
    SimpleObject* face = nullptr;

    for (auto* o : controller.objects)
        if (o != nullptr && o->getAttribute ("name") == "container" && o->getAttribute ("ui") == "1")
        {
            EXPECT_EQ (face, nullptr) << "a second container with a view at the top level";
            face = o;
        }

    return face;
}

size_t innerCount (SimpleObject& container, const char* name)
{
    size_t n = 0;

    for (auto* child : container.children)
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

    const std::pair<const char*, const char*> faceAttributes[] = {
        { "ui_x", "0" },        { "ui_y", "0" },       { "window_width", "2700" }, { "window_height", "1800" },
        { "image", "DarkModeFrame-Simple.png" },       { "loadbang", "0" },        { "hide", "0" },
        { "template", "0" },    { "draw_background", "0" }, { "draw_frame", "0" }, { "identifier", "" },
    };

    for (const auto& [key, value] : faceAttributes)
        EXPECT_EQ (face->getAttribute (key), value) << key;

    EXPECT_EQ (innerCount (*face, "inlet"), 1u);
    EXPECT_EQ (innerCount (*face, "outlet"), 1u);
    EXPECT_EQ (face->numInlets, 1);
    EXPECT_EQ (face->numOutlets, 1);

    const struct
    {
        const char* what;
        const char *x, *y, *width, *height, *hide, *loadbang;
        size_t inlets;
    } panels[] = {
        { "top strip", "870", "1692", "1128", "72", "0", "1", 1 },
        { "OPR2 panel", "1979", "0", "800", "1800", "0", "1", 1 },
        { "OPR1 panel", "0", "2", "800", "1800", "0", "1", 1 },
        { "LFO panel", "861", "1366", "984", "120", "1", "0", 2 },
        { "reverb panel", "854", "578", "984", "120", "1", "0", 1 },
    };

    std::vector<SimpleObject*> containers;

    for (auto* child : face->children)
        if (child != nullptr && child->getAttribute ("name") == "container")
            containers.push_back (child);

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
        EXPECT_EQ (panel.numInlets, (int) p.inlets);
        EXPECT_EQ (panel.numOutlets, 0);
    }
}
