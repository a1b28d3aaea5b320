#pragma once

#include "engine/Attributes.h"
#include "engine/KFParameter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** The patch's parameters and variables: the 500 slots that declared parameters
    take in order, the declared parameters and listeners by position and by name,
    and the patch variables. Part of SimpleObjectController, which forwards to it.

    The parameter lists are written on the message thread while the audio side is
    kept out of the graph (a load) and read on any thread; the parameters themselves
    carry atomic values. The variables publish copy on write (see Attributes). */
class SimpleParameterRegistry final
{
public:
    static constexpr int numParameterSlots = 500;

    SimpleParameterRegistry();
    SimpleParameterRegistry (const SimpleParameterRegistry&) = delete;
    SimpleParameterRegistry& operator= (const SimpleParameterRegistry&) = delete;

    /** Every slot, declared or not. Any thread. Whoever holds the list may change any
        slot, so the next load checks all of them again. */
    const std::vector<std::shared_ptr<KFParameter>>& getSlots() const noexcept
    {
        slotsReached.store ((size_t) numParameterSlots, std::memory_order_relaxed);
        return parameterSlots;
    }
    const std::vector<std::shared_ptr<KFParameter>>& getDeclared() const noexcept { return declaredParameters; }
    const std::map<std::string, std::shared_ptr<KFParameter>>& getDeclaredByName() const noexcept { return declaredByName; }
    /** Counts the changes of the declared list (a parameter added, a load begun): what
        was found in it by name stands while the count is the same. Message thread. */
    uint64_t declaredChanges() const noexcept { return declaredChangeCount; }
    const std::vector<std::shared_ptr<KFParameter>>& getListeners() const noexcept { return listenerParameters; }
    const std::map<std::string, std::shared_ptr<KFParameter>>& getListenerByName() const noexcept { return listenerByName; }

    /** The slot the next declared parameter takes, or null when all are taken. */
    std::shared_ptr<KFParameter> nextFreeSlot() const;
    /** Adds a parameter (a slot from nextFreeSlot, filled in) as declared. */
    void addDeclared (const std::shared_ptr<KFParameter>& p);
    /** Adds a listener; it takes the next listener index. */
    void addListener (const std::shared_ptr<KFParameter>& p);

    /** What a load takes over from the parameters it replaces. */
    struct Previous
    {
        std::map<std::string, std::shared_ptr<KFParameter>> declaredByName;
        std::vector<std::shared_ptr<KFParameter>> slots;
        std::vector<std::shared_ptr<KFParameter>> listeners;
    };

    /** Starts a load: hands back the old parameters, which live until the new ones
        took over their host links. */
    Previous takePrevious();

    /** Once the old objects are gone: empties the lists and the variables and fills
        the slots afresh, reusing the unused ones of previous. learnSelection is the
        parameter MIDI learn waits on: its slot is not reused. */
    void clearForLoad (Previous& previous, const KFParameter* learnSelection);

    /** After the load pass: every declared parameter takes its default, and the
        objects bound to it hear the value. */
    void applyDefaults();

    /** Host links of the old parameters move to the new ones of the same name that
        have none, where the link agrees to follow. */
    void takeOverHostLinks (const Previous& previous);

    /** A host change turned away while the audio side was out is applied. Message
        thread, after the audio side is let in again. */
    void applyWaitingHostChanges();

    /** The patch variables. Published copy on write: the message thread sets them,
        any thread reads them. */
    kestro::foundation::Attributes& getVariables() noexcept { return variables; }
    const kestro::foundation::Attributes& getVariables() const noexcept { return variables; }

private:
    /** Fills the slots; slots of previous that are still unused are reset and kept. */
    void makeSlots (std::vector<std::shared_ptr<KFParameter>>* previous, const KFParameter* learnSelection);

    /** How many leading slots may have been handed out (nextFreeSlot) or shown (getSlots)
        since the last fill. The slots past it are still as that fill left them: as good as
        new, and held by the list alone. A load then checks only these few, not all 500. */
    mutable std::atomic<size_t> slotsReached { 0 };

    // All five: written on the message thread during a load with the audio side kept
    // out; read on any thread (the parameters' values are atomic).
    std::vector<std::shared_ptr<KFParameter>> declaredParameters;
    std::vector<std::shared_ptr<KFParameter>> parameterSlots;
    std::map<std::string, std::shared_ptr<KFParameter>> declaredByName;
    std::vector<std::shared_ptr<KFParameter>> listenerParameters;
    std::map<std::string, std::shared_ptr<KFParameter>> listenerByName;
    uint64_t declaredChangeCount = 0;

    // Written on the message thread (or any thread through setVariableValue), read on
    // any thread: copy on write with an atomic publish.
    kestro::foundation::Attributes variables;
};
