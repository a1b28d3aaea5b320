#include "engine/SimpleParameterRegistry.h"

#include "engine/SimpleObject.h"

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

    parameterSlots.clear();
    parameterSlots.reserve ((size_t) numParameterSlots);

    for (int i = 0; i < numParameterSlots; ++i)
    {
        const auto& name = names[(size_t) i];

        // A slot of the last load that nothing else holds and nothing was bound to (never
        // declared: no object, map, host link or learned controller has it) is as good as
        // a new one once reset. Making all 500 afresh costs more than loading most patches.
        if (previous != nullptr && (size_t) i < previous->size())
        {
            auto& old = (*previous)[(size_t) i];

            if (old != nullptr && old.use_count() == 1 && old->getAttachment() == nullptr && old->getParents().empty()
                && old->getParentInlets().empty() && old->getMidiController() == -1 && old.get() != learnSelection)
            {
                old->reuseAsSlot (name, i);
                parameterSlots.push_back (std::move (old));
                continue;
            }
        }

        auto p = KFParameter::create (name.c_str(), 0.0f, 0.0f, 1.0f, KFParameterType_Float);
        p->setIndex (i);
        parameterSlots.push_back (std::move (p));
    }
}

std::shared_ptr<KFParameter> SimpleParameterRegistry::nextFreeSlot() const
{
    const auto slot = declaredParameters.size();
    return slot < parameterSlots.size() ? parameterSlots[slot] : nullptr;
}

void SimpleParameterRegistry::addDeclared (const std::shared_ptr<KFParameter>& p)
{
    declaredParameters.push_back (p);
    declaredByName[p->getName()] = p;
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
    previous.slots = std::move (parameterSlots);
    previous.listeners = std::move (listenerParameters);
    return previous;
}

void SimpleParameterRegistry::clearForLoad (Previous& previous, const KFParameter* learnSelection)
{
    declaredParameters.clear();
    declaredByName.clear();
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
