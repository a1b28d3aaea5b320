#include "engine/SimpleMidiLearn.h"

#include "engine/RealtimeEventQueue.h"
#include "engine/SimpleThread.h"

#include <algorithm>

namespace
{
/** Appends within the reserved room; a full list reuses an empty entry instead.
    False when neither is possible (never with distinct declared parameters). */
bool appendWithoutAllocating (std::vector<KFParameter*>& list, KFParameter* p) noexcept
{
    if (list.size() < list.capacity())
    {
        list.push_back (p);
        return true;
    }

    for (auto& entry : list)
    {
        if (entry == nullptr)
        {
            entry = p;
            return true;
        }
    }

    return false;
}
} // namespace

SimpleMidiLearn::SimpleMidiLearn (RealtimeEventQueue& queue) : eventQueue (queue)
{
}

float SimpleMidiLearn::positionFor (int value) noexcept
{
    return value == 64 ? 0.5f : (float) value / 127.0f;
}

void SimpleMidiLearn::makeLists (size_t roomPerList)
{
    lists.assign ((size_t) numControllers, {});

    for (auto& list : lists)
        list.reserve (roomPerList);
}

void SimpleMidiLearn::assign (KFParameter& p, int number) noexcept
{
    if (number < 0 || number >= (int) lists.size())
        return;

    forgetNow (p);

    if (appendWithoutAllocating (lists[(size_t) number], &p))
        p.setMidiController (number);
}

void SimpleMidiLearn::controlChange (int number, int value) noexcept
{
    if (number < 0 || number >= (int) lists.size())
        return;

    if (active.load())
    {
        // Taken, not read: a selection made meanwhile waits for the next control change.
        if (auto* p = selection.exchange (nullptr))
        {
            assign (*p, number);
            learned.store (p);
        }
    }

    const auto& list = lists[(size_t) number];

    if (list.empty())
        return;

    const float position = positionFor (value);

    for (auto* p : list)
    {
        if (p == nullptr)
            continue;

        const float x = p->getMinimum() + (p->getMaximum() - p->getMinimum()) * position;
        const float target = x < p->getMinimum() ? p->getMinimum() : std::min (x, p->getMaximum());

        // setValue truncates whole-number types and pushes to the bound objects only on a change.
        if (target != p->getValue())
            p->setValue (target);
    }
}

void SimpleMidiLearn::clear()
{
    selection.store (nullptr);

    // A patch may route a block's MIDI here: the audio side then edits at once.
    if (! isMessageThread())
    {
        clearNow();
        return;
    }

    // Marked as well as queued: a reload before the next block drops the queue, and
    // then clears here (see releaseParameters) instead.
    clearWaiting.store (true);
    eventQueue.push ([this]
    {
        if (clearWaiting.exchange (false))
            clearNow();
    });
}

void SimpleMidiLearn::forget (KFParameter& p)
{
    selection.store (nullptr);

    if (! isMessageThread())
        forgetNow (p);
    else
        eventQueue.push ([this, &p] { forgetNow (p); });
}

void SimpleMidiLearn::clearNow() noexcept
{
    // Entries are only made null: the lists keep their lengths.
    for (auto& list : lists)
    {
        for (auto& entry : list)
        {
            if (entry != nullptr)
            {
                entry->setMidiController (-1);
                entry = nullptr;
            }
        }
    }

    selection.store (nullptr);
}

void SimpleMidiLearn::forgetNow (KFParameter& p) noexcept
{
    const int previous = p.getMidiController();

    if (previous >= 0 && previous < (int) lists.size())
        for (auto& entry : lists[(size_t) previous])
            if (entry == &p)
                entry = nullptr;

    p.setMidiController (-1);
}

std::vector<std::vector<std::string>> SimpleMidiLearn::namesByController() const
{
    std::vector<std::vector<std::string>> names ((size_t) numControllers);

    for (size_t n = 0; n < names.size() && n < lists.size(); ++n)
        for (auto* p : lists[n])
            if (p != nullptr)
                names[n].push_back (p->getName());

    return names;
}

void SimpleMidiLearn::assignByName (const std::vector<std::vector<std::string>>& names,
                                    const std::map<std::string, std::shared_ptr<KFParameter>>& parameters)
{
    for (size_t n = 0; n < names.size() && n < lists.size(); ++n)
    {
        for (const auto& name : names[n])
        {
            const auto found = parameters.find (name);

            if (found != parameters.end() && found->second != nullptr)
                assign (*found->second, (int) n);
        }
    }
}

std::vector<std::vector<std::string>> SimpleMidiLearn::releaseParameters()
{
    if (clearWaiting.exchange (false))
        clearNow();

    // Most loads follow a patch that learned nothing: then no names to carry over.
    const bool anyLearned = std::any_of (lists.begin(), lists.end(), [] (const std::vector<KFParameter*>& list)
    {
        return std::any_of (list.begin(), list.end(), [] (const KFParameter* p) { return p != nullptr; });
    });

    auto names = anyLearned ? namesByController() : std::vector<std::vector<std::string>>();

    for (auto& list : lists)
    {
        for (auto* p : list)
            if (p != nullptr)
                p->setMidiController (-1);

        list.clear(); // keeps its room
    }

    selection.store (nullptr);
    learned.store (nullptr);
    return names;
}
