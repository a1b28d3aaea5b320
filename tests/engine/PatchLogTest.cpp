#include "EngineTestObjects.h"

#include "PatchHarness.h"
#include "engine/PatchLog.h"
#include "engine/SimpleObjectController.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

namespace
{
int countInLog (const std::string& text, const std::string& what)
{
    int n = 0;

    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + what.size()))
        ++n;

    return n;
}
} // namespace

TEST (PatchLog, TwoThreadsLoggingAtOnceLoseNothingUncounted)
{
    // Neither thread is the message thread: both write into the ring while this
    // thread drains it.
    SimpleObjectController c;
    test::CaptureStdout capture;
    constexpr int linesPerThread = 3000;
    std::atomic<int> running { 2 };

    const auto writer = [&] (int id)
    {
        for (int k = 0; k < linesPerThread; ++k)
            c.log ("thread %d line %d", id, k);

        --running;
    };

    std::thread a (writer, 0), b (writer, 1);

    while (running.load() > 0)
        c.getLog().drain();

    a.join();
    b.join();
    const auto text = c.getLogText();

    const int kept = countInLog (text, ": \tthread ");
    EXPECT_EQ (kept + (int) c.getLog().getNumDropped(), 2 * linesPerThread);
    EXPECT_GT (kept, 0);

    // Every line is whole, and each thread's lines keep their order.
    std::istringstream lines (text);
    const std::regex form ("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}: \tthread ([01]) line (\\d+)");
    int last[2] = { -1, -1 };

    for (std::string line; std::getline (lines, line);)
    {
        std::smatch m;
        ASSERT_TRUE (std::regex_match (line, m, form)) << line;
        const int id = std::stoi (m[1]), k = std::stoi (m[2]);
        EXPECT_GT (k, last[id]);
        last[id] = k;
    }

    EXPECT_EQ (capture.text(), text); // the drained lines reach standard output too
}

TEST (PatchLog, OffTheMessageThreadAWriteNeitherAllocatesNorWaits)
{
    SimpleObjectController c;
    test::CaptureStdout capture;

    std::thread audio ([&c]
    {
        c.log ("warm-up");
        EXPECT_NO_ALLOCATION (c.log ("value %f from %s", 0.5, "the audio thread"));

        // A full ring drops the line and counts it.
        for (int k = 0; k < PatchLog::numSlots + 10; ++k)
            EXPECT_NO_ALLOCATION (c.log ("flood %d", k));
    });
    audio.join();

    EXPECT_EQ (c.getLog().getNumDropped(), 12u);
    const auto& text = c.getLogText();
    EXPECT_NE (text.find ("value 0.500000 from the audio thread\n"), std::string::npos);
    EXPECT_EQ (countInLog (text, "flood "), PatchLog::numSlots - 2);
}

TEST (PatchLog, AStatusFromAnotherThreadDuringALoadGoesThroughTheRing)
{
    // The repeat watch is the message thread's alone: a status line from another
    // thread goes to the ring without looking at it (under ThreadSanitizer a look
    // while the message thread starts and ends loads is a race).
    PatchLog log;
    test::CaptureStdout capture;
    constexpr int lines = 500;
    std::atomic<bool> done { false };

    std::thread other ([&]
    {
        for (int k = 0; k < lines; ++k)
            log.writeStatus ("status %d", k);

        done = true;
    });

    while (! done.load())
    {
        log.beginRepeatWatch();
        log.endRepeatWatch();
        log.drain();
    }

    other.join();
    log.drain();
    EXPECT_EQ (countInLog (log.getText(), ": \tstatus "), lines - (int) log.getNumDropped());
    EXPECT_GT (countInLog (log.getText(), ": \tstatus "), 0);
}

TEST (PatchLog, TextKeepsTheMostRecentWholeLines)
{
    PatchLog log;
    test::CaptureStdout capture;
    const std::string word (200, 'w');
    const int lines = (int) (PatchLog::maxTextBytes / 200) + 100;

    for (int k = 0; k < lines; ++k)
        log.write ("%d %s", k, word.c_str());

    const auto& text = log.getText();
    EXPECT_LE (text.size(), PatchLog::maxTextBytes);
    EXPECT_NE (text.find (std::to_string (lines - 1) + " " + word + "\n"), std::string::npos);
    EXPECT_EQ (text.find ("\t0 " + word), std::string::npos); // the oldest went
    EXPECT_TRUE (std::regex_search (text.substr (0, 30), std::regex ("^\\d{4}-"))); // starts at a line
}

TEST (PatchLog, TextCutLateKeepsWhatCuttingEveryLineWouldKeep)
{
    // The text is cut in large steps; what a read sees is still the most recent whole
    // lines within the limit, as if every line had been cut for, wherever the reads fall.
    PatchLog log;
    test::CaptureStdout capture;
    const auto expectedFrom = [] (const std::string& everything)
    {
        if (everything.size() <= PatchLog::maxTextBytes)
            return everything;

        const auto cut = everything.find ('\n', everything.size() - PatchLog::maxTextBytes);
        return cut == std::string::npos ? std::string() : everything.substr (cut + 1);
    };

    int k = 0;

    // Reads below the limit, just past it, past twice and four times it; lines of uneven lengths.
    for (const double upTo : { 0.5, 1.01, 2.3, 4.1 })
    {
        while ((double) capture.text().size() < upTo * (double) PatchLog::maxTextBytes)
        {
            for (int n = 0; n < 200; ++n, ++k)
                log.write ("%d %s", k, std::string ((size_t) (k * 37 % 500), 'x').c_str());
        }

        SCOPED_TRACE (upTo);
        const auto& text = log.getText();
        EXPECT_LE (text.size(), PatchLog::maxTextBytes);
        EXPECT_EQ (text, expectedFrom (capture.text()));
    }
}

TEST (PatchLog, EachControllerKeepsItsOwnLines)
{
    test::CaptureStdout capture;
    auto first = test::loadPatch ({ "+ name=\"nosuchobject\",", "+ arg1=\"one\", name=\"print\"," });
    auto second = test::loadPatch ({ "+ arg1=\"two\", name=\"print\"," });

    const float v = 3.0f;
    second->getObjects()[0]->floatvalue (0, &v);
    first->getObjects()[0]->floatvalue (0, &v); // an unknown name takes no place

    EXPECT_NE (first->getLogText().find ("could not create object: nosuchobject"), std::string::npos);
    EXPECT_NE (first->getLogText().find ("one: 3"), std::string::npos);
    EXPECT_EQ (first->getLogText().find ("two:"), std::string::npos);
    EXPECT_NE (second->getLogText().find ("two: 3"), std::string::npos);
    EXPECT_EQ (second->getLogText().find ("nosuchobject"), std::string::npos);
    EXPECT_EQ (second->getLogText().find ("one:"), std::string::npos);
}

TEST (PatchLog, LinesAnObjectWroteBeforeItHadAControllerJoinItsLog)
{
    test::CaptureStdout capture;
    const std::string name = " name=\"relay";
    test::Relay relay (1, &name);
    relay.setupInlet (CONTYPE_FLOAT, 7, "late"); // written to standard output at once
    EXPECT_EQ (capture.text(), "relay: invalid inlet index 7\n");

    SimpleObjectController c;
    c.adopt (&relay);
    EXPECT_NE (c.getLogText().find (": \trelay: invalid inlet index 7\n"), std::string::npos);
    EXPECT_EQ (capture.text(), "relay: invalid inlet index 7\n"); // not written twice

    relay.setupInlet (CONTYPE_FLOAT, 8, "later");
    EXPECT_NE (c.getLogText().find (": \trelay: invalid inlet index 8\n"), std::string::npos);
    relay.setController (nullptr); // the relay lives on this stack, not in the controller
}

namespace
{
/** The messages of a log's lines, without their times. */
std::vector<std::string> messagesOf (const std::string& text)
{
    std::vector<std::string> messages;
    std::istringstream lines (text);

    for (std::string line; std::getline (lines, line);)
    {
        const auto tab = line.find (": \t");
        messages.push_back (tab == std::string::npos ? line : line.substr (tab + 3));
    }

    return messages;
}

std::vector<std::string> numbered (const std::string& prefix, int from, int to)
{
    std::vector<std::string> lines;

    for (int k = from; k < to; ++k)
        lines.push_back (prefix + std::to_string (k));

    return lines;
}

std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> copies (const std::string& line, int n)
{
    return std::vector<std::string> ((size_t) n, line);
}
} // namespace

TEST (PatchLog, ALoadKeepsItsLinesInOrderFoldsOnlyRunsAndSaysWhatItLeftOut)
{
    const auto repeats = [] (const std::string& line, int n)
    {
        return line + " (repeated " + std::to_string (n) + " more times in this load)";
    };
    const auto leftOut = [] (int n)
    {
        return "patch load: " + std::to_string (n) + " more log lines left out (a load writes at most 1000)";
    };
    const std::string status = "@status: load stopped there";

    struct Case
    {
        const char* name;
        std::vector<std::string> written; // a line "@status: ..." is written with writeStatus
        std::vector<std::string> expected;
    };

    const Case cases[] = {
        // A fourth copy is written as itself: a count of one says no less.
        { "0 0 0 0 1", { "0", "0", "0", "0", "1" }, { "0", "0", "0", "0", "1" } },
        { "a run ended by another line", copies ("a", 10) + std::vector<std::string> { "b", "a" },
          { "a", "a", "a", repeats ("a", 7), "b", "a" } },
        { "a run ended by the load's end", std::vector<std::string> { "b" } + copies ("a", 6),
          { "b", "a", "a", "a", repeats ("a", 3) } },
        { "lines apart are no run", { "a", "b", "a", "b", "a", "b", "a", "b" }, { "a", "b", "a", "b", "a", "b", "a", "b" } },
        { "a 100,000-line flood", numbered ("flood ", 0, 100000), numbered ("flood ", 0, 1000) + std::vector<std::string> { leftOut (99000) } },
        { "100,000 copies of one line", copies ("same", 100000), { "same", "same", "same", repeats ("same", 99997) } },
        { "a run that meets the bound", numbered ("n", 0, 999) + copies ("z", 10),
          numbered ("n", 0, 999) + std::vector<std::string> { "z", leftOut (9) } },
        { "a status line past the bound", numbered ("n", 0, 1005) + std::vector<std::string> { status, "m" },
          numbered ("n", 0, 1000) + std::vector<std::string> { status.substr (9), leftOut (6) } },
        { "a status line in a run", std::vector<std::string> { "a", "a", "a", "a", "a", status, "a" },
          { "a", "a", "a", repeats ("a", 2), status.substr (9), "a" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PatchLog log;
        test::CaptureStdout capture;

        // The same load twice: the second counts afresh.
        for (int load = 0; load < 2; ++load)
        {
            log.beginRepeatWatch();

            for (const auto& line : c.written)
            {
                if (line.rfind ("@status: ", 0) == 0)
                    log.writeStatus ("%s", line.substr (9).c_str());
                else
                    log.write ("%s", line.c_str());
            }

            log.endRepeatWatch();
        }

        const auto expected = c.expected + c.expected;
        const auto got = messagesOf (capture.text());
        ASSERT_EQ (got.size(), expected.size());

        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_EQ (got[k], expected[k]) << "line " << k;

        EXPECT_EQ (messagesOf (log.getText()), expected); // the text keeps what was written
    }
}

TEST (PatchLog, WhatAPatchPrintsDuringItsLoadKeepsItsOrder)
{
    std::vector<std::string> lines;

    for (const char* word : { "0", "0", "0", "0", "1" })
        lines.push_back (std::string ("+ arg1=\"") + word + "\", loadbang=\"1\", name=\"print\",");

    test::CaptureStdout capture;
    auto c = test::loadPatch (lines);
    EXPECT_EQ (messagesOf (capture.text()), (std::vector<std::string> { "0: bang", "0: bang", "0: bang", "0: bang", "1: bang" }));
}
