#pragma once

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

/** One controller's log: the lines its loading, its objects and "print" write.

    On the message thread a line goes straight to standard output and to the
    text. Any other thread (the audio thread) writes it into a fixed ring of
    fixed-size lines, without allocating or locking; the message thread drains
    the ring (into standard output and the text) on its next write or read. A
    line written while the ring is full is dropped and counted. The text keeps
    the most recent lines up to maxTextBytes. */
class PatchLog final
{
public:
    PatchLog();

    PatchLog (const PatchLog&) = delete;
    PatchLog& operator= (const PatchLog&) = delete;

    /** Writes one line, formatted as print does. Any thread. */
    void write (const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;
    void writeList (const char* format, va_list args) noexcept;

    /** Adds a finished line to the text only (it was already written to standard
        output). Message thread. */
    void appendWithoutEcho (const std::string& line);

    /** Message thread: moves the lines other threads wrote into the text. */
    void drain();

    /** Message thread: the lines written so far, oldest first (drains first). */
    const std::string& getText();

    /** Message thread: from here to the matching endRepeatWatch (one load), lines
        are bounded. A line written maxRepeats times in a row is held back from its
        next copy on and counted; the first different line (or the load's end) first
        writes it once more with that count, so lines keep their order. At most
        maxLinesPerLoad lines are written in one load; the rest are counted and
        endRepeatWatch says how many were left out, in one closing line. Meanwhile
        this is the log that objects under construction write to
        (logOfLoadUnderWay). Nests; the outermost pair counts. */
    void beginRepeatWatch();
    void endRepeatWatch();

    /** Writes a line about the load itself (why it stopped, what it could not build):
        never held back nor left out, and placed after the lines written before it. */
    void writeStatus (const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;

    /** The log of the load under way on this thread, or null. */
    static PatchLog* logOfLoadUnderWay() noexcept;

    /** Lines dropped because the ring was full. Any thread. */
    uint32_t getNumDropped() const noexcept { return dropped.load(); }

    static constexpr int numSlots = 256;
    static constexpr size_t maxMessageBytes = 256;
    static constexpr size_t maxTextBytes = size_t (1) << 20;
    /** How often one line is written in a row in one load before its repeats are only counted. */
    static constexpr uint64_t maxRepeats = 3;
    /** The most lines one load writes (lines that count repeats included). */
    static constexpr uint64_t maxLinesPerLoad = 1000;

private:
    struct Slot
    {
        std::atomic<uint32_t> sequence { 0 };
        std::time_t time = 0;
        char message[maxMessageBytes] = {};
    };

    void append (const std::string& line);
    /** Writes a message on the message thread: standard output and the text. */
    void writeNow (const char* message);
    /** In a watch: false when the message is a repeat to hold back. Message thread. */
    bool countRepeat (const char* message);
    /** In a watch: writes the message unless the load has written its most lines. */
    void writeWithinBound (const char* message);
    /** In a watch: writes what the run of repeats held back, if anything. */
    void endRun();
    /** Cuts the text down to the most recent whole lines within maxTextBytes. */
    void trim();

    std::array<Slot, numSlots> slots;
    std::atomic<uint32_t> writePosition { 0 };
    uint32_t readPosition = 0; // message thread only
    std::atomic<uint32_t> dropped { 0 };
    std::string text;          // message thread only; up to twice maxTextBytes between reads

    // The repeat watch: message thread only.
    int watchDepth = 0;
    PatchLog* previouslyWatching = nullptr;
    std::string lastMessage;  // the message of the run under way
    uint64_t runLength = 0;   // its copies in a row so far
    uint64_t linesWritten = 0, linesLeftOut = 0;
};
