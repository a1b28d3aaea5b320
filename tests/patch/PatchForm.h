#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test
{
/** Byte rules of a patch file: ASCII, LF line ends, a line feed after the last
    line and no empty line. Each problem names its line ("line 12: ..."). */
std::vector<std::string> textProblems (std::string_view text);

/** The rules of the lines from index first (0-based) on, the objects, containers
    and connections of a patch: object lines with ascending keys, no "x" or "y",
    joined by ", ", the last pair followed by "," and nothing else; bare "+" slots;
    "}" alone; "> s o d i" connections; "#" comment lines that name a role; in every
    container its object lines before its connections; balanced "{" and "}". Lines
    before first must not be comments. */
std::vector<std::string> objectSectionProblems (const std::vector<std::string>& lines, size_t first);
} // namespace test
