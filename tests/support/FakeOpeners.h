#pragma once

// Programs on PATH that stand in for the desktop's openers (browsers, file
// managers), and the count of this process's children nobody reaped.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace test
{
/** A folder of fake openers that is the whole PATH while this lives. Each
    program exits with its status; one that exits with 0 first writes its
    argument into a file of its own name beside the folder, so that a test can
    tell which one took the target and what it was given. */
class FakeOpeners
{
public:
    /** Programs: name and exit status. */
    explicit FakeOpeners (const std::vector<std::pair<const char*, int>>& programs)
    {
        bin.createDirectory();
        for (const auto& [name, status] : programs)
        {
            const auto program = bin.getChildFile (name);
            program.replaceWithText ("#!/bin/sh\n"
                                         + juce::String (status == 0 ? "printf '%s' \"$1\" > \"" + root.getFullPathName()
                                                                           + "/" + name + "\"\n"
                                                                     : "")
                                         + "exit " + juce::String (status) + "\n",
                                     false, false, "\n");
            program.setExecutePermission (true);
        }

        if (const char* old = std::getenv ("PATH"))
            previousPath = old;
        setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    }

    ~FakeOpeners()
    {
        setenv ("PATH", previousPath.c_str(), 1);
        root.deleteRecursively();
    }

    /** What the program of that name was given, when it took it. */
    juce::String argumentOf (const char* name) const { return root.getChildFile (name).loadFileAsString(); }

    /** Whether the program of that name ran and took its target. */
    bool took (const char* name) const { return root.getChildFile (name).existsAsFile(); }

    const juce::File root = juce::File::createTempFile ("openers");
    const juce::File bin = root.getChildFile ("bin");

private:
    std::string previousPath;
};

/** Children of this process that ended and were never waited for. */
inline int defunctChildren()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // /proc/PID/stat: "PID (NAME) STATE PPID ...", the name in parentheses may hold blanks.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == (int) getpid())
            ++count;
    }
    return count;
}
} // namespace test
