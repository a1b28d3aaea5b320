#pragma once

#include <ctime>
#include <string>
#include <vector>

/** The words of one line of patch text, as stringToList fills them.
    Owns its array; a list starts empty (no data, count 0). */
struct KestroStringArray
{
    KestroStringArray() = default;
    ~KestroStringArray() { delete[] data; }

    KestroStringArray (const KestroStringArray&) = delete;
    KestroStringArray& operator= (const KestroStringArray&) = delete;

    std::string* data = nullptr;
    int count = 0;
};

/** Writes one log line to standard output: "<date> <time>: \t<message>\n".
    The message is cut after 255 characters. For lines that belong to no
    controller: objects and the controller write to the controller's log
    (SimpleObject::print, SimpleObjectController::log) instead.
    Any thread; allocates, so never call it from render. */
void print (const char* format, ...)
#if defined(__GNUC__)
    __attribute__ ((format (printf, 1, 2)))
#endif
    ;

class PatchLog;

/** Formats a message exactly as print does and returns the line (with newline),
    stamped with the given time (now when 0). */
std::string formatLogLine (const std::string& message, std::time_t when = 0);

/** Cuts text into words at white space. An empty or blank text logs
    "could not split list: empty string?" (to log, or to standard output when
    there is none) and leaves the list unchanged.
    A list that already holds words is emptied first, so nothing leaks. */
void stringToList (KestroStringArray* list, const std::string& text, PatchLog* log = nullptr);

/** Cuts text at every occurrence of delimiter. An empty text gives no pieces,
    a trailing delimiter gives no empty last piece. An empty delimiter gives
    the whole text as one piece. */
std::vector<std::string> split (const std::string& text, const std::string& delimiter);
