#include "engine/PatchLog.h"

#include "engine/SimpleThread.h"
#include "engine/SimpleUtility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace
{
thread_local PatchLog* loadUnderWay = nullptr;
} // namespace

PatchLog::PatchLog()
{
    // A slot is free for the writer whose position equals its sequence.
    for (uint32_t i = 0; i < (uint32_t) numSlots; ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);
}

void PatchLog::write (const char* format, ...) noexcept
{
    va_list args;
    va_start (args, format);
    writeList (format, args);
    va_end (args);
}

void PatchLog::writeList (const char* format, va_list args) noexcept
{
    if (isMessageThread())
    {
        char message[maxMessageBytes] = {};
        std::vsnprintf (message, sizeof (message), format, args);

        try
        {
            if (watchDepth == 0)
                writeNow (message);
            else if (countRepeat (message))
                writeWithinBound (message);
        }
        catch (...)
        {
            // Out of memory: the line is lost, the caller goes on.
        }

        return;
    }

    // Bounded multi-producer ring: claim a position, fill its slot, publish it.
    uint32_t position = writePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& slot = slots[position % (uint32_t) numSlots];
        const uint32_t sequence = slot.sequence.load (std::memory_order_acquire);
        const auto difference = (int32_t) (sequence - position);

        if (difference == 0)
        {
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                std::vsnprintf (slot.message, sizeof (slot.message), format, args);
                slot.time = std::time (nullptr);
                slot.sequence.store (position + 1, std::memory_order_release);
                return;
            }
        }
        else if (difference < 0)
        {
            dropped.fetch_add (1);
            return;
        }
        else
        {
            position = writePosition.load (std::memory_order_relaxed);
        }
    }
}

void PatchLog::drain()
{
    for (;;)
    {
        auto& slot = slots[readPosition % (uint32_t) numSlots];

        if (slot.sequence.load (std::memory_order_acquire) != readPosition + 1)
            return;

        const auto line = formatLogLine (slot.message, slot.time);
        slot.sequence.store (readPosition + (uint32_t) numSlots, std::memory_order_release);
        ++readPosition;

        std::cout << line;
        append (line);
    }
}

void PatchLog::appendWithoutEcho (const std::string& line)
{
    drain();
    append (line);
}

void PatchLog::append (const std::string& line)
{
    text += line;

    // Cut only once the text is twice its limit: cutting on every line past the limit
    // moves the whole megabyte for each line a long session writes. Cutting late keeps
    // the same lines as cutting at once, since both keep whole lines from the end.
    if (text.size() > 2 * maxTextBytes)
        trim();
}

void PatchLog::trim()
{
    if (text.size() <= maxTextBytes)
        return;

    // Keep whole lines: cut after the first line end past the excess.
    const auto excess = text.size() - maxTextBytes;
    const auto cut = text.find ('\n', excess);
    text.erase (0, cut == std::string::npos ? text.size() : cut + 1);
}

const std::string& PatchLog::getText()
{
    drain();
    trim();
    return text;
}

void PatchLog::writeNow (const char* message)
{
    drain();
    const auto line = formatLogLine (message);
    std::cout << line;
    append (line);
}

//==============================================================================
void PatchLog::beginRepeatWatch()
{
    if (watchDepth++ > 0)
        return;

    lastMessage.clear();
    runLength = 0;
    linesWritten = 0;
    linesLeftOut = 0;
    previouslyWatching = loadUnderWay;
    loadUnderWay = this;
}

void PatchLog::endRepeatWatch()
{
    if (watchDepth == 0 || --watchDepth > 0)
        return;

    loadUnderWay = previouslyWatching;
    previouslyWatching = nullptr;

    try
    {
        endRun();

        if (linesLeftOut > 0)
        {
            char message[maxMessageBytes] = {};
            std::snprintf (message, sizeof (message), "patch load: %llu more log lines left out (a load writes at most %llu)",
                           (unsigned long long) linesLeftOut, (unsigned long long) maxLinesPerLoad);
            writeNow (message);
        }
    }
    catch (...)
    {
        // Out of memory: the closing line is lost.
    }

    lastMessage.clear();
    lastMessage.shrink_to_fit();
    runLength = 0;
}

void PatchLog::writeStatus (const char* format, ...) noexcept
{
    va_list args;
    va_start (args, format);

    // The watch is the message thread's: another thread never reads it.
    if (! isMessageThread() || watchDepth == 0)
    {
        writeList (format, args);
        va_end (args);
        return;
    }

    char message[maxMessageBytes] = {};
    std::vsnprintf (message, sizeof (message), format, args);
    va_end (args);

    try
    {
        // After what the run under way held back; a repeat of the line before it
        // starts a run of its own.
        endRun();
        lastMessage.clear();
        runLength = 0;
        writeNow (message);
    }
    catch (...)
    {
        // Out of memory: the line is lost, the caller goes on.
    }
}

bool PatchLog::countRepeat (const char* message)
{
    if (runLength > 0 && lastMessage == message)
        return ++runLength <= maxRepeats;

    // Another line ends the run: what it held back is written first, in its place.
    endRun();
    lastMessage = message;
    runLength = 1;
    return true;
}

void PatchLog::endRun()
{
    if (runLength <= maxRepeats)
        return;

    const auto held = runLength - maxRepeats;
    runLength = maxRepeats;

    // One more copy says as much as a count of one.
    if (held == 1)
    {
        writeWithinBound (lastMessage.c_str());
        return;
    }

    if (linesWritten >= maxLinesPerLoad)
    {
        linesLeftOut += held;
        return;
    }

    // A line's own line feed would split the count from it.
    auto shown = lastMessage;

    while (! shown.empty() && shown.back() == '\n')
        shown.pop_back();

    // The count must not be the part that a long line loses.
    char count[64] = {};
    std::snprintf (count, sizeof (count), " (repeated %llu more times in this load)", (unsigned long long) held);
    shown.resize (std::min (shown.size(), maxMessageBytes - 1 - std::strlen (count)));
    writeWithinBound ((shown + count).c_str());
}

void PatchLog::writeWithinBound (const char* message)
{
    if (linesWritten >= maxLinesPerLoad)
    {
        ++linesLeftOut;
        return;
    }

    ++linesWritten;
    writeNow (message);
}

PatchLog* PatchLog::logOfLoadUnderWay() noexcept
{
    return loadUnderWay;
}
