/*
 * Checks the console print helper and the two string splitters against fixed expectations. Printed
 * text is caught from stdout and matched as a whole, so a wrong stamp, tab or line break fails.
 * White-space splitting fills a caller's word list and is compared with a standard stream's words;
 * delimiter splitting returns its pieces directly.
 */
#include "engine/SimpleUtility.h"

#include "PatchHarness.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

TEST (Print, LineFormatAndCut)
{
    test::CaptureStdout capture;
    print ("could not split list: empty string?");
    // 300 characters go in and the pattern accepts exactly 255, so a long message is cut while its
    // line break survives.
    print ("%s", std::string (300, 'a').c_str());
    const auto text = capture.text();

    const std::regex line ("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}: \tcould not split list: empty string\\?\n"
                           "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}: \ta{255}\n");
    EXPECT_TRUE (std::regex_match (text, line)) << text;
}

TEST (StringToList, WordsAndEmptyText)
{
    KestroStringArray words;
    stringToList (&words, "- volume 0.8 0 1 5 0.8 Volume \t Out\r\n");
    ASSERT_EQ (words.count, 9);
    EXPECT_EQ (words.data[1], "volume");
    EXPECT_EQ (words.data[8], "Out");

    // Refilling a list replaces its words.
    stringToList (&words, "a b");
    EXPECT_EQ (words.count, 2);

    KestroStringArray empty;
    test::CaptureStdout capture;
    stringToList (&empty, "   ");
    EXPECT_EQ (empty.count, 0);
    EXPECT_EQ (empty.data, nullptr);
    EXPECT_NE (capture.text().find ("could not split list: empty string?"), std::string::npos);
}

TEST (StringToList, SameWordsAsAStream)
{
    using namespace std::string_literals;

    // The s suffix keeps the zero byte inside the fifth text, where a plain literal would end at
    // it.
    for (const auto& text : { "+ name=\"osc~\", arg1=\"440\","s, "\v\fa\tb\r\nc  "s, "x"s, " caf\xc3\xa9 \xa0 y"s, "a\0b c"s,
                              "\x1f\x7f !"s, "trailing\t"s })
    {
        SCOPED_TRACE (text);
        std::istringstream stream (text);
        std::vector<std::string> expected;

        for (std::string word; stream >> word;)
            expected.push_back (word);

        KestroStringArray words;
        stringToList (&words, text);
        EXPECT_EQ (std::vector<std::string> (words.data, words.data + words.count), expected);
    }
}

TEST (Split, Pieces)
{
    struct Case { std::string text, delimiter; std::vector<std::string> expected; };

    // The delimiter counts as a whole string. A leading or doubled one leaves an empty piece, a
    // trailing one adds none: "a,,b," gives a, empty, b.
    for (const auto& c : { Case { "", ",", {} },
                           Case { "abc", ",", { "abc" } },
                           Case { ",a", ",", { "", "a" } },
                           Case { "a,,b,", ",", { "a", "", "b" } },
                           Case { " arg1=\"\", name=\"dac~\",", "\",", { " arg1=\"", " name=\"dac~" } },
                           Case { "abc", "", { "abc" } } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (split (c.text, c.delimiter), c.expected);
    }
}
