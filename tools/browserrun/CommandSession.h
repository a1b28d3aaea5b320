#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace lumetra
{

/** browserrun's command loop. Standard input is read on a thread of its own,
    one line at a time; each line runs on the message thread, which then
    settles (no busy work left, then 300 ms of messages) before "ok VERB" is
    printed and the next line is read. The end of input counts as "quit".

    An unknown verb, or a verb that reports a failure, prints one line on
    standard error and ends the loop with exit status 2. */
class CommandSession final
{
public:
    /** Runs on the message thread with the rest of the line; returns an
        error text, empty on success. */
    using Verb = std::function<juce::String (const juce::String& arguments)>;

    /** verbs: the commands besides "quit". window: what is shown, watched
        until it is on screen. */
    CommandSession (std::map<juce::String, Verb> verbs, juce::Component& window);
    ~CommandSession();

    /** Whether work is still running that a command must wait for (a
        progress alert's worker); none by default. */
    std::function<bool()> isBusy;

    /** Prints "ready" once the window shows, then serves commands until
        "quit", an error or the end of input. Returns the exit status. */
    int run();

private:
    class Settler;

    void readInput();
    void execute (const std::string& line);
    void finishCommand (const juce::String& verb, bool quit);
    void fail (const juce::String& message);
    void commandDone (bool stop);

    std::map<juce::String, Verb> verbs;
    juce::Component& window;
    std::unique_ptr<Settler> settler;
    std::thread reader;
    std::mutex lock;
    std::condition_variable done;
    bool commandFinished = false;
    bool stopReading = false;
    int exitStatus = 0;
};

} // namespace lumetra
