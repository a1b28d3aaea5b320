#include "engine/SimpleParameterRegistry.h"

#include "engine/SimpleObject.h"

#include <algorithm>

SimpleParameterRegistry::SimpleParameterRegistry()
{
    makeSlots (nullptr, nullptr);
}

void SimpleParameterRegistry::makeSlots (std::vector<std::shared_ptr<KFParameter>>* previous,
                                         const KFParameter* learnSelection)
{
    static const auto names = []
    {
        std::vector<std::string> made;

        for (int i = 0; i < numParameterSlots; ++i)
            made.push_back ("untitled" + std::to_string (i));

        return made;
    }();

    const auto count = (size_t) numParameterSlots;
    const size_t reached = std::min (slotsReached.load(), count);

    // The slots past those reached are already as good as new and stay where they are:
    // checking all 500 cost more than loading most patches.
    const bool keepList = previous != nullptr && previous->size() == count;
    const size_t check = keepList ? reached : count;

    if (keepList)
    {
        parameterSlots.swap (*previous);
        previous->assign (check, nullptr); // the slots not kept live until the load is over
    }
    else
    {
        parameterSlots.assign (count, nullptr);
    }

    for (size_t i = 0; i < check; ++i)
    {
        auto& slot = parameterSlots[i];
        auto* source = keepList ? &slot : previous != nullptr && i < previous->size() ? &(*previous)[i] : nullptr;
        auto old = source != nullptr ? std::move (*source) : nullptr;

        // A slot of the last load that nothing else holds and nothing was bound to (never
        // declared: no object, map, host link or learned controller has it) is as good as
        // a new one once reset.
        if (old != nullptr && old.use_count() == 1 && old->getAttachment() == nullptr && old->getParents().empty()
            && old->getParentInlets().empty() && old->getMidiController() == -1 && old.get() != learnSelection)
        {
            old->reuseAsSlot (names[i], (int32_t) i);
            slot = std::move (old);
            continue;
        }

        if (old != nullptr)
            (*previous)[i] = std::move (old);

        slot = KFParameter::create (names[i].c_str(), 0.0f, 0.0f, 1.0f, KFParameterType_Float);
        slot->setIndex ((int32_t) i);
    }

    // Cleared only now: a fill cut short by a failed allocation leaves them to be checked.
    slotsReached.store (0);
}

std::shared_ptr<KFParameter> SimpleParameterRegistry::nextFreeSlot() const
{
    const auto slot = declaredParameters.size();

    if (slot >= parameterSlots.size())
        return nullptr;

    if (slotsReached.load (std::memory_order_relaxed) <= slot)
        slotsReached.store (slot + 1, std::memory_order_relaxed);

    return parameterSlots[slot];
}

void SimpleParameterRegistry::addDeclared (const std::shared_ptr<KFParameter>& p)
{
    declaredParameters.push_back (p);
    declaredByName[p->getName()] = p;
    ++declaredChangeCount;
}

void SimpleParameterRegistry::addListener (const std::shared_ptr<KFParameter>& p)
{
    p->setIndex ((int32_t) listenerParameters.size());
    listenerParameters.push_back (p);
    listenerByName[p->getName()] = p;
}

SimpleParameterRegistry::Previous SimpleParameterRegistry::takePrevious()
{
    Previous previous;
    previous.declaredByName = std::move (declaredByName);
    ++declaredChangeCount;
    previous.slots = std::move (parameterSlots);
    previous.listeners = std::move (listenerParameters);
    return previous;
}

void SimpleParameterRegistry::clearForLoad (Previous& previous, const KFParameter* learnSelection)
{
    declaredParameters.clear();
    declaredByName.clear();
    ++declaredChangeCount;
    listenerParameters.clear();
    listenerByName.clear();
    variables.clear();
    makeSlots (&previous.slots, learnSelection);
}

void SimpleParameterRegistry::applyDefaults()
{
    for (auto& p : declaredParameters)
    {
        p->setValue (p->getDefaultValue());

        for (size_t k = 0; k < p->getParents().size() && k < p->getParentInlets().size(); ++k)
        {
            if (auto* object = p->getParents()[k])
            {
                const float v = p->getValue();
                object->floatvalue (p->getParentInlets()[k], &v);
            }
        }
    }
}

void SimpleParameterRegistry::takeOverHostLinks (const Previous& previous)
{
    for (const auto& [name, old] : previous.declaredByName)
    {
        const auto found = declaredByName.find (name);

        if (old->getAttachment() == nullptr || found == declaredByName.end() || found->second->getAttachment() != nullptr)
            continue;

        if (old->getAttachment()->follow (*found->second))
            found->second->setAttachment (old->releaseAttachment());
    }
}

void SimpleParameterRegistry::applyWaitingHostChanges()
{
    // Index loop: a push may change the graph.
    for (size_t k = 0; k < declaredParameters.size(); ++k)
        if (auto* link = declaredParameters[k]->getAttachment())
            link->applyWaitingChange();
}
