/*
 * Text helpers that keep no state between calls: one pair stamps messages with local time and
 * prints them to standard output, the other cuts strings into words or delimited pieces. The word
 * splitter reports blank input to the given log, or through the printing helper when there is
 * none.
 */
#include "engine/SimpleUtility.h"

#include "engine/PatchLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iostream>

std::string formatLogLine (const std::string& message, std::time_t when)
{
    char timeText[80] = {};
    // Zero stands for the current time, so the epoch itself cannot be stamped.
    const std::time_t now = when != 0 ? when : std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    std::strftime (timeText, sizeof (timeText), "%Y-%m-%d %X", &local);

    std::string line (timeText);
    line += ": \t";
    line += message;
    line += '\n';
    return line;
}

void print (const char* format, ...)
{
    // Holds 255 characters and the terminator; vsnprintf cuts off anything longer.
    char message[256] = {};
    va_list args;
    va_start (args, format);
    std::vsnprintf (message, sizeof (message), format, args);
    va_end (args);

    std::cout << formatLogLine (message);
}

void stringToList (KestroStringArray* list, const std::string& text, PatchLog* log)
{
    // The words a stream's >> gives in the classic locale, without building a stream
    // per line (a quarter of a load went there).
    const auto isSpace = [] (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::vector<std::string> words;
    const char* const end = text.data() + text.size();

    for (const char* p = text.data(); p != end;)
    {
        if (isSpace (*p))
        {
            ++p;
            continue;
        }

        const char* const start = p;

        while (p != end && ! isSpace (*p))
            ++p;

        words.emplace_back (start, p);
    }

    // Empty or all-whitespace text leaves the list as it was.
    if (words.empty())
    {
        if (log != nullptr)
            log->write ("could not split list: empty string?");
        else
            print ("could not split list: empty string?");
        return;
    }

    // The list owns its array, so data must be null or come from new[]. The words are already
    // copies here, so text may even be one of the old elements.
    delete[] list->data;
    list->data = new std::string[words.size()];
    list->count = (int) words.size();

    for (size_t i = 0; i < words.size(); ++i)
        list->data[i] = std::move (words[i]);
}

// Empty pieces are kept except at the end: with "," as delimiter, ",a,,b," gives "", "a", "", "b".
std::vector<std::string> split (const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;

    if (delimiter.empty())
    {
        if (! text.empty())
            pieces.push_back (text);
        return pieces;
    }

    // Counted first, so the list is allocated once.
    size_t count = 1;

    for (auto at = text.find (delimiter); at != std::string::npos; at = text.find (delimiter, at + delimiter.size()))
        ++count;

    // One more than needed when text is empty or ends with the delimiter.
    pieces.reserve (count);
    size_t position = 0;

    for (;;)
    {
        const auto found = text.find (delimiter, position);

        if (found == std::string::npos)
        {
            if (position < text.size())
                pieces.push_back (text.substr (position));
            return pieces;
        }

        pieces.push_back (text.substr (position, found - position));
        position = found + delimiter.size();
    }
}
