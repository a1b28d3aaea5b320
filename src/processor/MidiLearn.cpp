#include "processor/MidiLearn.h"

#include "engine/SimpleUtility.h"

#include <juce_data_structures/juce_data_structures.h>

namespace MidiLearn
{
void makeLists (SimpleObjectController& controller)
{
    controller.getMidiLearnLists().assign ((size_t) numControllers, {});

    for (auto& list : controller.getMidiLearnLists())
        list.reserve ((size_t) SimpleObjectController::numParameterSlots);
}

float positionFor (int value) noexcept
{
    return value == 64 ? 0.5f : (float) value / 127.0f;
}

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

void handleControlChange (SimpleObjectController& controller, int number, int value, std::atomic<KFParameter*>& learned) noexcept
{
    if (number < 0 || number >= (int) controller.getMidiLearnLists().size())
        return;

    auto& lists = controller.getMidiLearnLists();

    if (controller.isMidiLearnActive() && controller.getMidiLearnSelection() != nullptr)
    {
        auto* p = controller.getMidiLearnSelection();
        const int previous = p->midiController;

        if (previous >= 0 && previous < (int) lists.size())
            for (auto& entry : lists[(size_t) previous])
                if (entry == p)
                    entry = nullptr;

        p->midiController = -1;

        if (appendWithoutAllocating (lists[(size_t) number], p))
            p->midiController = number;

        learned.store (p);
        controller.setMidiLearnSelection (nullptr);
    }

    const auto& list = lists[(size_t) number];

    if (list.empty())
        return;

    const float position = positionFor (value);

    for (size_t k = 0; k < list.size(); ++k)
    {
        auto* p = list[k];

        if (p == nullptr)
            continue;

        const float target = juce::jlimit (p->minimum, p->maximum, p->minimum + (p->maximum - p->minimum) * position);

        // setValue truncates whole-number types and pushes to the bound objects only on a change.
        if (target != p->value)
            p->setValue (target);
    }
}

std::vector<std::vector<std::string>> namesByController (const SimpleObjectController& controller)
{
    std::vector<std::vector<std::string>> names ((size_t) numControllers);

    for (size_t n = 0; n < names.size() && n < controller.getMidiLearnLists().size(); ++n)
        for (auto* p : controller.getMidiLearnLists()[n])
            if (p != nullptr)
                names[n].push_back (p->name);

    return names;
}

void assignByName (SimpleObjectController& controller, const std::vector<std::vector<std::string>>& names)
{
    for (size_t n = 0; n < names.size() && n < controller.getMidiLearnLists().size(); ++n)
    {
        for (const auto& name : names[n])
        {
            const auto found = controller.declaredByName.find (name);

            if (found == controller.declaredByName.end())
                continue;

            auto* p = found->second.get();

            if (appendWithoutAllocating (controller.getMidiLearnLists()[n], p))
                p->midiController = (int) n;
        }
    }
}

void read (SimpleObjectController& controller, juce::PropertiesFile& file)
{
    std::vector<std::vector<std::string>> names ((size_t) numControllers);

    for (int n = 0; n < numControllers; ++n)
    {
        const auto text = file.getValue ("cc" + juce::String (n)).toStdString();

        if (text.empty())
            continue;

        KestroStringArray words;
        stringToList (&words, text);
        names[(size_t) n].assign (words.data, words.data + words.count);
    }

    assignByName (controller, names);
}

void write (const SimpleObjectController& controller, juce::PropertiesFile& file)
{
    const auto names = namesByController (controller);

    for (int n = 0; n < numControllers; ++n)
    {
        juce::String value;

        for (const auto& name : names[(size_t) n])
            value << juce::String (name) << " ";

        file.setValue ("cc" + juce::String (n), value);
    }

    file.saveIfNeeded();
}
} // namespace MidiLearn
