#include "engine/SimpleUtility.h"

#include "engine/PatchLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>

std::string formatLogLine (const std::string& message, std::time_t when)
{
    char timeText[80] = {};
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
    char message[256] = {};
    va_list args;
    va_start (args, format);
    std::vsnprintf (message, sizeof (message), format, args);
    va_end (args);

    std::cout << formatLogLine (message);
}

void stringToList (KestroStringArray* list, const std::string& text, PatchLog* log)
{
    std::istringstream stream (text);
    std::vector<std::string> words;

    for (std::string word; stream >> word;)
        words.push_back (word);

    if (words.empty())
    {
        if (log != nullptr)
            log->write ("could not split list: empty string?");
        else
            print ("could not split list: empty string?");
        return;
    }

    delete[] list->data;
    list->data = new std::string[words.size()];
    list->count = (int) words.size();

    for (size_t i = 0; i < words.size(); ++i)
        list->data[i] = std::move (words[i]);
}

std::vector<std::string> split (const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;

    if (delimiter.empty())
    {
        if (! text.empty())
            pieces.push_back (text);
        return pieces;
    }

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
