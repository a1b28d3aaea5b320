// The object's log lines, its attributes and the parameters its attributes bind.
#include "engine/SimpleObject.h"

#include "engine/KFParameter.h"
#include "engine/NumericHelpers.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

void SimpleObject::print (const char* format, ...) const noexcept
{
    va_list args;
    va_start (args, format);

    if (controller != nullptr)
    {
        controller->getLog().writeList (format, args);
    }
    else if (auto* log = PatchLog::logOfLoadUnderWay())
    {
        // Made by a load: its controller's log takes the line now, so that repeats
        // across the load are counted with the rest.
        log->writeList (format, args);
    }
    else
    {
        char message[PatchLog::maxMessageBytes] = {};
        std::vsnprintf (message, sizeof (message), format, args);
        ::print ("%s", message);
        keepForController (message);
    }

    va_end (args);
}

void SimpleObject::keepForController (const char* message) const noexcept
{
    // Constructors log before any controller exists: the controller's log takes these
    // lines when it adopts the object. Only the message thread builds objects.
    if (! isMessageThread())
        return;

    try
    {
        pendingLog.push_back (formatLogLine (message));
    }
    catch (...)
    {
        // Out of memory: the line already went to standard output.
    }
}

void SimpleObject::reportPortProblem (const char* format, int portIndex)
{
    char message[PatchLog::maxMessageBytes] = {};
    std::snprintf (message, sizeof (message), format, getAttribute ("name").c_str(), portIndex);

    if (controller != nullptr)
    {
        controller->log ("%s", message);
        return;
    }

    std::printf ("%s\n", message);
    keepForController (message);
}

std::string SimpleObject::getAttribute (const char* key)
{
    // Only the message thread records absent keys: a read on the audio thread must not write.
    const auto text = attributes.getAttribute (key, {}, isMessageThread());

    if (controller != nullptr && ! text.empty())
        if (auto variable = controller->findVariable (text))
            return *variable;

    return text;
}

float SimpleObject::getFloatAttribute (const char* key)
{
    return (float) numeric::parseDouble (getAttribute (key).c_str());
}

void SimpleObject::setAttribute (const std::string& key, const std::string& value)
{
    attributes.setAttribute (key, value);
    attributesChanged.exchange (true);

    if (controller == nullptr)
        return;

    if (key == "parameter")
        bindParameter (value, false);
    else if (key == "listener")
        bindParameter (value, true);
}

void SimpleObject::unbindFrom (KFParameter* p)
{
    if (p != nullptr)
        p->removeParent (this);
}

void SimpleObject::bindParameter (const std::string& value, bool asListener)
{
    const auto& byName = asListener ? controller->getListenerByName() : controller->getDeclaredByName();
    auto& field = asListener ? listener : parameter;
    const auto found = byName.find (value);

    if (found == byName.end())
    {
        unbindFrom (field);
        field = nullptr;
        return;
    }

    unbindFrom (field);
    field = found->second.get();

    if (! asListener)
        parameters.push_back (field);

    field->addParent (this, 0);
}

void SimpleObject::initAttribute (const char* key, const char* defaultValue)
{
    // One write whether the key is absent or empty: storing the absent key first, as a
    // plain read would, only to overwrite it, ends with the same attributes.
    const auto current = attributes.find (key);

    if (! current.has_value() || current->empty())
        attributes.setAttribute (key, defaultValue != nullptr ? defaultValue : "");
}

void SimpleObject::attributeChange (const char* text)
{
    if (text == nullptr || text[0] != '@')
        return;

    std::vector<std::string> words;
    std::string word;

    for (const char* c = text + 1; *c != 0; ++c)
    {
        if (*c == ' ')
        {
            if (! word.empty())
                words.push_back (word);
            word.clear();
        }
        else
        {
            word += *c;
        }
    }

    if (! word.empty())
        words.push_back (word);

    if (words.size() != 2)
        return;

    setAttribute (words[0], words[1]);

    if (view != nullptr)
        view->requestRefresh();
}

void SimpleObject::init()
{
    if (attributes.contains ("parameter"))
        setAttribute ("parameter", getAttribute ("parameter"));

    if (attributes.contains ("listener"))
        setAttribute ("listener", getAttribute ("listener"));

    activate();
}
