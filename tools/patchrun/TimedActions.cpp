/*
 * Turns the text of timed options into TimedAction objects and runs the ones due at a given block.
 * Each parser cuts its argument into name, value and block, and writes to the action only once all
 * parts are accepted; on failure it sets the error and leaves the action alone. The closures
 * capture copies of the parsed parts, so they stay valid after the parser returns. Names can't be
 * judged while parsing, as they belong to the patch, so check looks them up later on the built
 * processor.
 */
#include "TimedActions.h"

#include "objects/control/SimpleBasic.h"
#include "processor/KestroTestAudioProcessor.h"

#include <cmath>
#include <cstdlib>

namespace lumetra
{

namespace
{
// Accepts the text only if strtod consumes all of it: "0.5x" stops at the "x" and is refused, as
// are "inf" and "nan". On failure out keeps its old value.
bool readFloat (const std::string& text, float& out)
{
    // Without this test an empty text would pass as 0, since strtod would already stand at the
    // terminator.
    if (text.empty())
        return false;

    char* end = nullptr;
    const double v = std::strtod (text.c_str(), &end);

    if (*end != 0 || ! std::isfinite (v))
        return false;

    out = (float) v;
    return true;
}

// Digits only, so signs and blanks are refused. The limit of nine digits keeps the largest value,
// 999999999, within a 32-bit int, as atoi has no defined result on overflow.
bool readBlock (const std::string& text, int& out)
{
    if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos || text.size() > 9)
        return false;

    out = std::atoi (text.c_str());
    return true;
}
} // namespace

bool parseSetOption (const std::string& argument, TimedAction& action, std::string& error)
{
    const auto equals = argument.find ('=');

    if (equals == std::string::npos || equals == 0)
    {
        error = "--set " + argument + ": expected NAME=VALUE[@BLOCK]";
        return false;
    }

    const auto name = argument.substr (0, equals);
    auto valueText = argument.substr (equals + 1);
    int block = 0;

    // Only the part after "=" is searched, so an "@" in the name stays there. "gain=0.5@12" gives
    // value 0.5 and block 12; without "@" the block remains 0.
    if (const auto at = valueText.find ('@'); at != std::string::npos)
    {
        if (! readBlock (valueText.substr (at + 1), block))
        {
            error = "--set " + argument + ": BLOCK is a whole number from 0";
            return false;
        }

        valueText.resize (at);
    }

    float value = 0.0f;

    if (! readFloat (valueText, value))
    {
        error = "--set " + argument + ": VALUE is a number";
        return false;
    }

    action.block = block;
    action.text = "--set " + argument;
    // Looks in the same two maps as setParameterAsHost, so a name that passes is one it can find;
    // the run closure below drops its result.
    action.check = [name] (KestroTestAudioProcessor& processor) -> std::string
    {
        const auto& c = processor.getController();
        const bool known = c.getDeclaredByName().count (name) != 0 || c.getListenerByName().count (name) != 0;
        return known ? std::string() : "no parameter " + name;
    };
    action.run = [name, value] (KestroTestAudioProcessor& processor) { setParameterAsHost (processor, name, value); };
    return true;
}

bool parseVarOption (const std::string& argument, TimedAction& action, std::string& error)
{
    auto rest = argument;
    int block = 0;

    // Values may contain "@", so the last one counts: "title=a@b@3" stores "a@b" at block 3. Such
    // a value needs an explicit block, since "title=a@b" is refused for its block "b".
    if (const auto at = rest.rfind ('@'); at != std::string::npos)
    {
        if (! readBlock (rest.substr (at + 1), block))
        {
            error = "--var " + argument + ": BLOCK is a whole number from 0";
            return false;
        }

        rest.resize (at);
    }

    const auto equals = rest.find ('=');

    if (equals == std::string::npos || equals == 0)
    {
        error = "--var " + argument + ": expected NAME=VALUE[@BLOCK]";
        return false;
    }

    const auto name = rest.substr (0, equals);
    const auto value = rest.substr (equals + 1);

    action.block = block;
    action.text = "--var " + argument;
    action.check = [name] (KestroTestAudioProcessor& processor) -> std::string
    {
        return processor.getController().findVariable (name).has_value() ? std::string() : "no variable " + name;
    };
    action.run = [name, value] (KestroTestAudioProcessor& processor) { processor.getController().setVariableValue (name, value); };
    return true;
}

bool parseNotifyOption (const std::string& argument, TimedAction& action, std::string& error)
{
    auto rest = argument;
    int block = 0;

    if (const auto at = rest.rfind ('@'); at != std::string::npos)
    {
        if (! readBlock (rest.substr (at + 1), block))
        {
            error = "--notify " + argument + ": BLOCK is a whole number from 0";
            return false;
        }

        rest.resize (at);
    }

    // Without "=" the position is npos and substr takes the whole rest as the key: "go@4" yields
    // key "go" at block 4.
    const auto equals = rest.find ('=');
    const auto key = rest.substr (0, equals);

    if (key.empty())
    {
        error = "--notify " + argument + ": expected KEY[=TEXT][@BLOCK]";
        return false;
    }

    // Keeps "go=" apart from "go": the first sends an empty text, the second a bang. readFloat
    // refuses empty text, so "go=" is not taken for a number.
    const bool hasText = equals != std::string::npos;
    const auto text = hasText ? rest.substr (equals + 1) : std::string();
    float number = 0.0f;
    const bool isNumber = hasText && readFloat (text, number);

    action.block = block;
    action.text = "--notify " + argument;
    // No check is assigned here, so action.check stays as the caller passed it.
    action.run = [key, text, hasText, isNumber, number] (KestroTestAudioProcessor& processor)
    {
        // A "send" of the key publishes exactly as one in the patch does.
        const std::string item = " arg1=\"" + key;
        SimpleSend sender (1, &item);
        sender.setController (&processor.getController());

        if (isNumber)
            sender.floatvalue (0, &number);
        else if (hasText)
            sender.stringvalue (0, text.c_str());
        else
            sender.bang (0);

        sender.setController (nullptr);
    };
    return true;
}

bool setParameterAsHost (KestroTestAudioProcessor& processor, const std::string& name, float value)
{
    auto& c = processor.getController();

    // Declared names are tried first, so one that is also a listener name reaches the declared
    // parameter only.
    if (const auto found = c.getDeclaredByName().find (name); found != c.getDeclaredByName().end())
    {
        auto& p = *found->second;

        // A repeated name's host parameter belongs to its first declaration, while the name
        // reaches the last one: only a parameter with an attachment goes through the host.
        if (auto* host = processor.getValueTreeState().getParameter (juce::String (name)); host != nullptr && p.getAttachment() != nullptr)
        {
            // The host parameter takes a position from 0 to 1: on a range of 0 to 20 the value 5
            // becomes 0.25, and 30 becomes 1.5, which is limited to 1. A range of zero width gives
            // 0 instead of a division by zero.
            const float range = p.getMaximum() - p.getMinimum();
            const float position = range != 0.0f ? (value - p.getMinimum()) / range : 0.0f;
            host->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, position));
        }
        else
        {
            // This call gets the value in the parameter's own range, not a position.
            p.setValueNotifyingHost (value);
        }

        return true;
    }

    if (const auto found = c.getListenerByName().find (name); found != c.getListenerByName().end())
    {
        // As a learned controller: the value limited to the range, pushed only on a change.
        auto& p = *found->second;
        const float target = juce::jlimit (p.getMinimum(), p.getMaximum(), value);

        if (target != p.getValue())
            p.setValue (target);

        return true;
    }

    return false;
}

// The block must match exactly, so an action runs only if the caller passes its number. Calling an
// empty std::function would throw, hence the test of run.
void runDueActions (const std::vector<TimedAction>& actions, int block, KestroTestAudioProcessor& processor)
{
    for (const auto& action : actions)
        if (action.block == block && action.run)
            action.run (processor);
}

} // namespace lumetra
