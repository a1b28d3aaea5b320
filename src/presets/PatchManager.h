#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>

class SimpleObjectController;
namespace juce { class AudioProcessor; }

namespace kelvane::zbr
{

/** What the audio processor needs of the preset store: the calls it makes while
    building, saving and restoring state, and the program-change slots it reads
    on the audio thread. The product store derives from this.

    Everything runs on the message thread except the two audio-thread calls,
    which say so. */
class PatchManager
{
public:
    /** Told about preset changes; every call on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void prePatchChange (PatchManager&) {}
        virtual void patchChanged (PatchManager&) {}
        virtual void patchOverwritten (PatchManager&) {}
        virtual void patchSaved (PatchManager&) {}
    };

    PatchManager()
    {
        for (auto& word : assignedSlots)
            word.store (0);
    }

    virtual ~PatchManager() = default;

    /** Selects and loads the default preset. */
    virtual void loadDefaultPatch() {}

    /** Appends the current preset's metadata (with its path) and its parameter block. */
    virtual void appendStateInformation (juce::ValueTree&) {}

    /** Takes back a tree written by appendStateInformation. */
    virtual void restoreStateInformation (juce::ValueTree&) {}

    /** The per-user state tree ("ZBR_Props"), refreshed; invalid when there is none. */
    virtual juce::ValueTree getPerUserState() { return {}; }

    /** Loads the preset assigned to a program-change slot, unless it is free or already current. */
    virtual void loadProgramChangeSlot (int /*program*/) {}

    /** Audio thread: adds the notes the audition queued since the last block.
        Must neither lock nor allocate. */
    virtual void injectAuditionNotes (juce::MidiBuffer&, int /*numSamples*/) noexcept {}

    /** Publishes which of the 128 program-change slots hold a preset, from the
        "ProgChangeSlots" tree. A missing slot counts as assigned: its program change
        still asks for a load, which then finds nothing to load. */
    void publishProgramChangeSlots (const juce::ValueTree& slots)
    {
        uint64_t words[2] = { 0, 0 };

        for (int p = 0; p < 128; ++p)
            if (slots.getChild (p).getProperty ("assigned_patch").toString() != "Empty")
                words[p >> 6] |= uint64_t (1) << (p & 63);

        assignedSlots[0].store (words[0]);
        assignedSlots[1].store (words[1]);
    }

    /** Audio thread: true when a program change to this slot should load a preset. */
    bool isProgramSlotAssigned (int program) const noexcept
    {
        if (program < 0 || program >= 128)
            return true;

        return ((assignedSlots[(size_t) (program >> 6)].load() >> (program & 63)) & 1) != 0;
    }

    juce::Array<Listener*> listeners;
    juce::AudioProcessor* processor = nullptr;
    SimpleObjectController* controller = nullptr;

private:
    // Every slot starts free until the store publishes its table.
    std::atomic<uint64_t> assignedSlots[2];

    JUCE_DECLARE_NON_COPYABLE (PatchManager)
};

} // namespace kelvane::zbr
