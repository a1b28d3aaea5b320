/*
 * Checks the written form of a patch file and collects whatever breaks it as readable problems, so
 * an empty list means the text keeps the form. One pass looks at raw bytes and line ends, the
 * other at the lines from the objects on. The second keeps a stack of open containers and hands
 * the pairs of an object line to a helper, which stops at its first problem, while the passes
 * themselves go on to the end of the input.
 */
#include "PatchForm.h"

#include <cctype>
#include <regex>

namespace test
{
namespace
{
std::string at (size_t index, const std::string& what)
{
    return "line " + std::to_string (index + 1) + ": " + what;
}

/** Checks the pairs behind "+ " or "{ "; empty when they keep the form. */
std::string objectTextProblem (const std::string& text)
{
    std::string previousKey;
    bool hasName = false;
    size_t pos = 0;

    for (;;)
    {
        const auto equals = text.find ('=', pos);

        // Covers a missing "=" and an empty key alike. The column includes the two characters the
        // caller cut off, so pos 0 is column 3 of the line.
        if (equals == std::string::npos || equals == pos)
            return "expected key=\"value\" at column " + std::to_string (pos + 3);

        const auto key = text.substr (pos, equals - pos);

        for (char c : key)
            // Some attribute names hold a hyphen ("ramp-in-time").
            if (! (std::isalnum ((unsigned char) c) || c == '_' || c == '-'))
                return "bad key \"" + key + "\"";

        if (key == "x" || key == "y")
            return "canvas position \"" + key + "\" kept";

        // Strict byte order: a repeated key fails as well as a descending one, and capitals sort
        // before small letters.
        if (! previousKey.empty() && ! (previousKey < key))
            return "key \"" + key + "\" after \"" + previousKey + "\"";

        if (equals + 1 >= text.size() || text[equals + 1] != '"')
            return "value of \"" + key + "\" not quoted";

        // A value cannot hold a quotation mark followed by a comma: the reader cuts there.
        const auto close = text.find ("\",", equals + 2);

        if (close == std::string::npos)
            return "value of \"" + key + "\" not closed by \",";

        // An empty name does not count: in name="", the "=" is at 4 and the closing mark at 6,
        // which is not above 4 + 2.
        if (key == "name")
            hasName = close > equals + 2;

        previousKey = key;
        pos = close + 2;

        // The text has to end right behind a closing mark and its comma; a blank after them fails
        // the check below.
        if (pos == text.size())
            break;

        if (text[pos] != ' ' || pos + 1 == text.size() || text[pos + 1] == ' ')
            return "pairs must be joined by one blank, the last followed by \",\" and nothing else";

        ++pos;
    }

    return hasName ? std::string() : "no name";
}
} // namespace

std::vector<std::string> textProblems (std::string_view text)
{
    std::vector<std::string> problems;
    size_t line = 0;
    size_t lineStart = 0;

    for (size_t k = 0; k < text.size(); ++k)
    {
        const auto c = (unsigned char) text[k];

        if (c == '\n')
        {
            // No byte came since the last line feed. A line holding just a carriage return is
            // reported for that byte, not as empty.
            if (k == lineStart)
                problems.push_back (at (line, "empty line"));

            ++line;
            lineStart = k + 1;
        }
        else if (c == '\r')
            problems.push_back (at (line, "carriage return"));
        else if (c < 0x20 || c > 0x7e)
            problems.push_back (at (line, "not printable ASCII"));
    }

    if (text.empty() || text.back() != '\n')
        problems.push_back (at (line, "no line feed after the last line"));

    return problems;
}

std::vector<std::string> objectSectionProblems (const std::vector<std::string>& lines, size_t first)
{
    // Numbers take no leading zeros, so "07" fails. Only their form is checked, not which objects
    // they point to.
    static const std::regex connection (R"(> (0|[1-9][0-9]*) (0|[1-9][0-9]*) (0|[1-9][0-9]*) (0|[1-9][0-9]*))");
    // A comment says what its chain does; a pointer elsewhere ("see …", a section
    // number) goes stale when the text it points to moves.
    static const std::regex pointsElsewhere (R"(\b[Ss]ee\b|[0-9]+\.[0-9]{3}\b)");
    std::vector<std::string> problems;

    for (size_t k = 0; k < first && k < lines.size(); ++k)
        if (! lines[k].empty() && lines[k][0] == '#')
            problems.push_back (at (k, "comment before the objects"));

    // Per open container (the top level first): whether its connections have begun.
    std::vector<bool> connecting { false };

    for (size_t k = first; k < lines.size(); ++k)
    {
        const auto& line = lines[k];

        if (line.empty())
        {
            problems.push_back (at (k, "empty line"));
            continue;
        }

        switch (line[0])
        {
            case '#':
                // The length is tested first so that line[1] and line[2] exist.
                if (line.size() < 3 || line[1] != ' ' || line[2] == ' ')
                    problems.push_back (at (k, "a comment is \"# \" and its text"));
                else if (std::regex_search (line, pointsElsewhere))
                    problems.push_back (at (k, "a comment names a role, never points elsewhere"));
                break;

            case '+':
            case '{':
                if (connecting.back())
                    problems.push_back (at (k, "object after the container's connections"));

                // A bare "+" has no pairs to check, but the order rule above still holds for it. A
                // bare "{" goes on and is reported.
                if (line == "+")
                    break;

                if (line.size() < 3 || line[1] != ' ')
                    problems.push_back (at (k, "an object line is the command, a blank and its pairs"));
                else if (const auto problem = objectTextProblem (line.substr (2)); ! problem.empty())
                    problems.push_back (at (k, problem));

                // Pushed even when the line had a problem, so that its "}" still finds a partner
                // and one bad line does not cause a second message.
                if (line[0] == '{')
                    connecting.push_back (false);
                break;

            case '}':
                if (line != "}")
                    problems.push_back (at (k, "\"}\" stands alone"));

                // The top level's entry is never popped, which keeps connecting.back() valid on
                // every line.
                if (connecting.size() == 1)
                    problems.push_back (at (k, "\"}\" without its \"{\""));
                else
                    connecting.pop_back();
                break;

            case '>':
                if (! std::regex_match (line, connection))
                    problems.push_back (at (k, "a connection is \"> source outlet destination inlet\""));

                // Set for a malformed connection too. Only the innermost container is marked:
                // after its "}", the parent's own flag counts again.
                connecting.back() = true;
                break;

            default:
                problems.push_back (at (k, std::string ("no \"") + line[0] + "\" line among the objects"));
                break;
        }
    }

    if (connecting.size() > 1)
        problems.push_back (at (lines.empty() ? 0 : lines.size() - 1, std::to_string (connecting.size() - 1) + " container(s) not closed"));

    return problems;
}
} // namespace test
