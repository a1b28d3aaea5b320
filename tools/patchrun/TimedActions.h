#pragma once

#include <functional>
#include <string>
#include <vector>

class KestroTestAudioProcessor;

namespace lumetra
{

/** A timed option (--set NAME=VALUE@BLOCK): runs on the message thread before block
    BLOCK, or after the last block when BLOCK equals the number of blocks. Options due
    before the same block run in command-line order. */
struct TimedAction
{
    int block = 0;
    /** The option as given, for messages. */
    std::string text;
    /** Empty when the action can run on this processor, else why not (a name the
        patch does not declare). Called once the processor is built. */
    std::function<std::string (KestroTestAudioProcessor&)> check;
    std::function<void (KestroTestAudioProcessor&)> run;
};

/** Reads the "NAME=VALUE[@BLOCK]" of --set. False with a message when it does not parse. */
bool parseSetOption (const std::string& argument, TimedAction& action, std::string& error);

/** Reads the "NAME=VALUE[@BLOCK]" of --var: at its block the patch variable NAME is
    set to the text VALUE through the controller, as the editor or a user setting sets
    it (its getvariable objects hear it). The last "@" starts BLOCK. False with a
    message when it does not parse; the check refuses a name the patch does not declare. */
bool parseVarOption (const std::string& argument, TimedAction& action, std::string& error);

/** Reads the "KEY[=TEXT][@BLOCK]" of --notify: at its block KEY is published on the
    patch's bus as a click on the message thread publishes it (a number when TEXT reads
    as one, a text otherwise, a bang without TEXT). False with a message when it does not parse. */
bool parseNotifyOption (const std::string& argument, TimedAction& action, std::string& error);

/** Sets a parameter of the processor's patch the way the outside world would: a
    declared parameter with a host parameter through that host parameter (the value's
    position on the range, as a host sends it), one without (type 7 and the other
    internal types) with setValueNotifyingHost, a listener parameter as a learned MIDI
    controller does. VALUE is in the parameter's own range; it is clamped (and
    truncated for whole-number types) like any other value. False for an unknown name. */
bool setParameterAsHost (KestroTestAudioProcessor& processor, const std::string& name, float value);

/** Runs the actions due before block b, in the order given. */
void runDueActions (const std::vector<TimedAction>& actions, int block, KestroTestAudioProcessor& processor);

} // namespace lumetra
