/*
 * Runs a command loop across two threads: a reader thread takes lines from standard input, and the
 * message thread executes them. The reader posts one line with callAsync and then blocks on done,
 * so a command starts after the one before it has been reported through commandDone. On success
 * control goes from execute through finishCommand, which lets the GUI settle, to commandDone; fail
 * takes the short way and stops the dispatch loop at once. commandFinished and stopReading are
 * shared by both threads and guarded by lock, while exitStatus stays on the message thread.
 */
#include "CommandSession.h"

#include <cstdio>
#include <iostream>

namespace lumetra
{

/** Polls on the message thread: first until the window shows, later until a
    command has settled. */
class CommandSession::Settler final : private juce::Timer
{
public:
    // Holds a single wait: a second call replaces the pending condition and action and restarts
    // the 10 ms timer.
    void waitFor (std::function<bool()> ready, std::function<void()> then)
    {
        condition = std::move (ready);
        action = std::move (then);
        startTimer (10);
    }

private:
    void timerCallback() override
    {
        if (condition && ! condition())
            return;

        stopTimer();
        // The action is moved out and both members are cleared before it runs, so it may call
        // waitFor itself without its new wait being wiped.
        auto next = std::move (action);
        action = nullptr;
        condition = nullptr;
        if (next)
            next();
    }

    std::function<bool()> condition;
    std::function<void()> action;
};

CommandSession::CommandSession (std::map<juce::String, Verb> verbsToServe, juce::Component& shownWindow)
    : verbs (std::move (verbsToServe)), window (shownWindow), settler (std::make_unique<Settler>())
{
}

CommandSession::~CommandSession()
{
    if (reader.joinable())
        reader.join();
}

int CommandSession::run()
{
    settler->waitFor ([this] { return window.isShowing() && window.getPeer() != nullptr; },
                      [this]
                      {
                          std::printf ("ready\n");
                          std::fflush (stdout);
                          reader = std::thread ([this] { readInput(); });
                      });

    juce::MessageManager::getInstance()->runDispatchLoop();
    // Ends any pending wait, so no action fires once the loop has returned.
    settler.reset();

    {
        // Both flags are needed: commandFinished releases a reader blocked in done.wait, and
        // stopReading makes it return instead of reading on.
        const std::lock_guard<std::mutex> guard (lock);
        stopReading = true;
        commandFinished = true;
    }
    done.notify_all();

    if (reader.joinable())
        reader.join();

    return exitStatus;
}

void CommandSession::readInput()
{
    std::string line;

    for (;;)
    {
        const auto gotLine = static_cast<bool> (std::getline (std::cin, line));
        if (! gotLine)
            line = "quit";

        {
            const std::lock_guard<std::mutex> guard (lock);
            if (stopReading)
                return;
            // Reset before the line is posted; afterwards, a fast command's completion could be
            // overwritten and the wait below would not end.
            commandFinished = false;
        }

        juce::MessageManager::callAsync ([this, line] { execute (line); });

        std::unique_lock<std::mutex> guard (lock);
        done.wait (guard, [this] { return commandFinished; });
        if (stopReading || ! gotLine)
            return;
    }
}

void CommandSession::execute (const std::string& rawLine)
{
    const auto line = juce::String (rawLine).trim();
    // "row 3 show" gives the verb "row" and the arguments "3 show". A blank line gives an empty
    // verb.
    const auto verb = line.upToFirstOccurrenceOf (" ", false, false);
    const auto arguments = line.fromFirstOccurrenceOf (" ", false, false).trim();

    if (verb == "quit")
    {
        finishCommand (verb, true);
        return;
    }

    const auto found = verbs.find (verb);
    if (found == verbs.end())
    {
        fail ("unknown command: " + line);
        return;
    }

    if (const auto error = found->second (arguments); error.isNotEmpty())
    {
        fail (error);
        return;
    }

    finishCommand (verb, false);
}

void CommandSession::finishCommand (const juce::String& verb, bool quit)
{
    // Settled: no busy work left, then 300 ms more of messages.
    settler->waitFor ([this] { return ! (isBusy && isBusy()); },
                      [this, verb, quit]
                      {
                          juce::Timer::callAfterDelay (300, [this, verb, quit]
                          {
                              std::printf ("ok %s\n", verb.toRawUTF8());
                              std::fflush (stdout);
                              if (quit)
                                  juce::MessageManager::getInstance()->stopDispatchLoop();
                              commandDone (quit);
                          });
                      });
}

void CommandSession::fail (const juce::String& message)
{
    std::fprintf (stderr, "browserrun: %s\n", message.toRawUTF8());
    std::fflush (stderr);
    exitStatus = 2;
    juce::MessageManager::getInstance()->stopDispatchLoop();
    commandDone (true);
}

void CommandSession::commandDone (bool stop)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        commandFinished = true;
        // Once set, stopReading stays set, whatever later calls pass.
        stopReading = stopReading || stop;
    }
    done.notify_all();
}

} // namespace lumetra
