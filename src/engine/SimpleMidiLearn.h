#pragma once

#include "engine/KFParameter.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RealtimeEventQueue;

/** MIDI learn for one graph: whether learning is on, the parameter waiting for a
    controller, and one list of learned parameters per MIDI controller number
    (entries may be null: a removed assignment leaves a null, lists are never
    compacted). Each parameter's midiController agrees with the lists.

    Threads. The learn flag, the selection and the parameter last learned are
    atomics that either thread may read and write. The table (the lists and every
    midiController) is written on the audio side only: by the audio thread inside
    a block (learning), or on the message thread while the controller keeps the
    audio side out (building, reloading, reading "midi.xml"). Message-thread edits
    of the table (clearing, forgetting one parameter) are queued on the real-time
    event queue and run at the start of the next block, so a clear and an
    assignment made at the same moment always end in the same state: the clear
    runs after the assignment and removes it. */
class SimpleMidiLearn final
{
public:
    static constexpr int numControllers = 128;

    explicit SimpleMidiLearn (RealtimeEventQueue& queue);

    SimpleMidiLearn (const SimpleMidiLearn&) = delete;
    SimpleMidiLearn& operator= (const SimpleMidiLearn&) = delete;

    //==============================================================================
    /** Any thread. */
    bool isActive() const noexcept { return active.load(); }
    void setActive (bool on) noexcept { active.store (on); }

    /** Any thread: the parameter the next control change assigns, or null. */
    KFParameter* getSelection() const noexcept { return selection.load(); }
    void setSelection (KFParameter* p) noexcept { selection.store (p); }

    /** Message thread: the parameter learned since the last call (its views' learn
        highlight goes off), or null. */
    KFParameter* takeLearned() noexcept { return learned.exchange (nullptr); }

    //==============================================================================
    /** Audio thread, inside a block: one control change. Assigns the selected
        parameter when learning is on, then drives every parameter on that number
        (the host parameters are not told). Neither allocates nor locks. */
    void controlChange (int number, int value) noexcept;

    /** Position of a controller value on a parameter's range: exactly 0.5 for 64, else v / 127. */
    static float positionFor (int value) noexcept;

    //==============================================================================
    /** Message thread: forgets every assignment and the selection; the table changes
        at the start of the next block. */
    void clear();

    /** Message thread: forgets one parameter's assignment and the selection; the
        table changes at the start of the next block. */
    void forget (KFParameter& parameter);

    //==============================================================================
    // The table itself: on the audio side only (see the class comment).

    /** Makes the 128 empty lists, each with room for every parameter a patch can
        declare, so that learning never allocates. */
    void makeLists (size_t roomPerList);

    /** Puts a parameter on a controller number (leaving the one it had). */
    void assign (KFParameter& parameter, int number) noexcept;

    const std::vector<std::vector<KFParameter*>>& getLists() const noexcept { return lists; }

    /** The names of the parameters on each controller number, in list order. */
    std::vector<std::vector<std::string>> namesByController() const;

    /** Assigns every parameter found by name; other names are ignored. */
    void assignByName (const std::vector<std::vector<std::string>>& names,
                       const std::map<std::string, std::shared_ptr<KFParameter>>& parameters);

    /** Before the parameters are replaced: drops them all and returns their names by
        controller number (none when nothing was learned), for assignByName on the new ones. */
    std::vector<std::vector<std::string>> releaseParameters();

private:
    void clearNow() noexcept;
    void forgetNow (KFParameter& parameter) noexcept;

    RealtimeEventQueue& eventQueue;
    std::atomic<bool> active { false };
    std::atomic<KFParameter*> selection { nullptr };
    std::atomic<KFParameter*> learned { nullptr };
    std::atomic<bool> clearWaiting { false };  // set by the message thread, taken by the audio side
    std::vector<std::vector<KFParameter*>> lists;
};
