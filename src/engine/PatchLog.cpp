#include "engine/PatchLog.h"

#include "engine/SimpleThread.h"
#include "engine/SimpleUtility.h"

#include <cstdio>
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
            if (watchDepth > 0 && ! countRepeat (message))
                return;

            drain();
            const auto line = formatLogLine (message);
            std::cout << line;
            append (line);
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

//==============================================================================
void PatchLog::beginRepeatWatch()
{
    if (watchDepth++ > 0)
        return;

    timesWritten.clear();
    watchedInOrder.clear();
    previouslyWatching = loadUnderWay;
    loadUnderWay = this;
}

void PatchLog::endRepeatWatch()
{
    if (watchDepth == 0 || --watchDepth > 0)
        return;

    loadUnderWay = previouslyWatching;
    previouslyWatching = nullptr;

    for (const auto& message : watchedInOrder)
    {
        const auto times = timesWritten[message];

        if (times > maxRepeats)
        {
            // A line's own line feed would split the count from it.
            auto shown = message;

            while (! shown.empty() && shown.back() == '\n')
                shown.pop_back();

            write ("%s (repeated %llu more times in this load)", shown.c_str(), (unsigned long long) (times - maxRepeats));
        }
    }

    timesWritten.clear();
    watchedInOrder.clear();
}

bool PatchLog::countRepeat (const char* message)
{
    const auto found = timesWritten.find (message);

    if (found != timesWritten.end())
        return ++found->second <= maxRepeats;

    if (timesWritten.size() < maxWatchedLines)
    {
        timesWritten.emplace (message, 1);
        watchedInOrder.emplace_back (message);
    }

    return true;
}

PatchLog* PatchLog::logOfLoadUnderWay() noexcept
{
    return loadUnderWay;
}
