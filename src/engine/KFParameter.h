#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KFParameter;
class SimpleObject;

/** Kinds of framework parameter: 1, 2 and 6 hold whole numbers; 0, 1, 5 and 6
    are exposed to the host. */
enum KFParameterType : int32_t
{
    KFParameterType_Float = 0,
    KFParameterType_Int = 1,
    KFParameterType_IntInternal = 2,
    KFParameterType_Listener = 3,
    KFParameterType_FloatInternal = 4,
    KFParameterType_FloatHost = 5,
    KFParameterType_IntHost = 6,
    KFParameterType_Unused = 7
};

/** The link from a framework parameter to its host parameter. The audio
    processor owns the host side; see KFParameterAttachment in the processor. */
class KFParameterHostLink
{
public:
    virtual ~KFParameterHostLink() = default;
    /** Tells the host parameter the new normalised value (gesture-free). */
    virtual void sendNormalisedValueToHost (float normalised) = 0;

    /** A reload replaced the parameter by one of the same name: the link moves to
        the replacement when this returns true, else it dies with the old one.
        Message thread, while the audio side is kept out. */
    virtual bool follow (KFParameter& /*replacement*/) { return false; }

    /** Applies a host change that arrived while the graph was being changed. Message
        thread, after every change of the graph. */
    virtual void applyWaitingChange() {}
};

/** The bound object (and the inlet it is fed on) a parameter change comes from.
    That object already holds the value it gave, so the push passes it by; it is
    fed only when the parameter stored something else (clamped or truncated), to
    take the correction. None for changes from outside the patch. */
struct KFParameterSender
{
    const SimpleObject* object = nullptr;
    int inlet = 0;
};

/** A named value with a range that patch objects follow. Setting it pushes the
    value into every bound object through floatvalue on the recorded inlet.
    Shared by pointer; the controller's lists and maps own it. No lock: the
    value is written by whichever thread changes it (the message thread, the
    audio thread through MIDI learn, a host thread), so it is atomic, like the
    MIDI controller number that MIDI learn writes on the audio side. The other
    fields change only while the graph is built. */
class KFParameter
{
public:
    /** The listener on a host parameter that carries host changes into this
        parameter; defined by the audio processor, which owns the host side. */
    class JuceParameterAttachment;

    static std::shared_ptr<KFParameter> create (const char* name, float defaultValue, float minimum, float maximum, KFParameterType type);

    KFParameter() = default;
    ~KFParameter();

    KFParameter (const KFParameter&) = delete;
    KFParameter& operator= (const KFParameter&) = delete;

    /** Clamps (and truncates for whole-number types), stores and pushes. The host is not told.
        A value equal to the current one changes nothing and pushes nothing.
        NaN and infinities are ignored: the value stays. */
    void setValue (float x, KFParameterSender sender = {});

    /** setValue, then tells the host parameter once, changed or not; inside a
        parameter batch of the host (SimpleHost) the host parameter takes the value
        and the batch's end announces it, if it changed. */
    void setValueNotifyingHost (float x, KFParameterSender sender = {});

    /** A change from the host, given normalised 0..1: pushed to every bound object
        once, the host not told again. Skipped when approximately equal to the
        current normalised value (nothing changed, so no reader is fed). */
    void setFromHostNormalised (float normalised);

    /** While one lives on a thread, setValueNotifyingHost on its parameter leaves
        the host alone: the holder tells the host itself, once, when the change is
        done (a view gesture feeds the model, then reports to the host). A null
        parameter holds nothing. */
    class HostAnnouncementHold
    {
    public:
        explicit HostAnnouncementHold (const KFParameter* parameter) noexcept;
        ~HostAnnouncementHold();
        HostAnnouncementHold (const HostAnnouncementHold&) = delete;
        HostAnnouncementHold& operator= (const HostAnnouncementHold&) = delete;

    private:
        const KFParameter* outer;
    };

    /** True while a HostAnnouncementHold for this parameter lives on the calling
        thread: what the host parameter announces then is this parameter's own value. */
    bool isHostAnnouncementHeld() const noexcept;
    /** True while a HostAnnouncementHold for any parameter lives on the calling thread. */
    static bool isAnyHostAnnouncementHeld() noexcept;

    /** True while this parameter feeds its bound objects on the calling thread.
        A bound object fed by it must not set it back: the value came from it. */
    bool isFeedingOnThisThread() const noexcept;

    void addParent (SimpleObject* object, int inlet);

    /** (value - minimum) / (maximum - minimum); 0 for an empty range. */
    float getNormalisedValue() const noexcept;

    static bool isWholeNumberType (KFParameterType t) noexcept { return t == 1 || t == 2 || t == 6; }
    static bool isHostType (KFParameterType t) noexcept { return t == 0 || t == 1 || t == 5 || t == 6; }

    //==============================================================================
    // Threads: "load" below means written on the message thread while the controller
    // keeps the audio thread out of the graph; read-only for every thread afterwards.

    /** Makes a parameter that nothing is bound to as good as a fresh
        create (name, 0, 0, 1, KFParameterType_Float), numbered newIndex. Load. */
    void reuseAsSlot (const std::string& newName, int32_t newIndex);

    /** Load: a declared-parameter line gives the slot its name, default, range and
        type; the value stays until set. */
    void declare (const std::string& newName, float newDefault, float newMinimum, float newMaximum, KFParameterType newType);

    int32_t getIndex() const noexcept { return index; }
    /** Load: the controller numbers the slot. */
    void setIndex (int32_t newIndex) noexcept { index = newIndex; }

    /** The stored value. Any thread. */
    float getValue() const noexcept { return value.load(); }

    float getDefaultValue() const noexcept { return defaultValue; }
    /** Load: the declared-parameter line gives a new default. */
    void setDefaultValue (float newDefault) noexcept { defaultValue = newDefault; }

    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }
    KFParameterType getType() const noexcept { return type; }
    const std::string& getName() const noexcept { return name; }

    /** Message thread. */
    const std::string& getLabel() const noexcept { return label; }
    /** Load (the declared-parameter line). */
    void setLabel (const std::string& newLabel) { label = newLabel; }

    /** The bound objects and, entry for entry, the inlet each is fed on. An unbound
        entry is emptied (null), not erased. Message thread, or the pushing thread. */
    const std::vector<SimpleObject*>& getParents() const noexcept { return parents; }
    const std::vector<int32_t>& getParentInlets() const noexcept { return parentInlets; }

    /** Empties every entry of object: it is fed no more. Message thread. */
    void removeParent (const SimpleObject* object) noexcept;
    /** Empties the first entry of object at inlet only, leaving its other bindings. Message thread. */
    void removeParent (const SimpleObject* object, int inlet) noexcept;

    /** The learned MIDI controller number, -1 for none. Any thread (atomic). */
    int32_t getMidiController() const noexcept { return midiController.load(); }
    /** MIDI learn: the audio side, or the message thread while the audio side is kept out. */
    void setMidiController (int32_t number) noexcept { midiController.store (number); }

    /** The link to the host parameter, or null. Used by the thread that notifies the host. */
    KFParameterHostLink* getAttachment() const noexcept { return attachment.get(); }
    /** Replaces the link, the old one destroyed first. Message thread, after a load. */
    void setAttachment (std::unique_ptr<KFParameterHostLink> link);
    /** Hands the link over, leaving none. Message thread. */
    std::unique_ptr<KFParameterHostLink> releaseAttachment() noexcept { return std::move (attachment); }

private:
    /** Load (the controller numbers the slot); read by any thread. */
    int32_t index = -1;
    /** Atomic: written by whichever thread changes the parameter, read by any. */
    std::atomic<float> value { 0.0f };
    /** Load (create, the patch line); read by any thread. */
    float defaultValue = 0.0f;
    /** Load; read by any thread. */
    float minimum = 0.0f;
    /** Load; read by any thread. */
    float maximum = 1.0f;
    /** Load; read by any thread. */
    KFParameterType type = KFParameterType_Float;
    /** Load; read by any thread. */
    std::string name;
    /** Load (the declared-parameter line); read on the message thread. */
    std::string label;
    /** Grown and emptied on the message thread (binding, unbinding); read by the pushing thread. */
    std::vector<SimpleObject*> parents;
    /** As parents, entry for entry. */
    std::vector<int32_t> parentInlets;
    /** Atomic: written by MIDI learn (audio or message thread), read by both. */
    std::atomic<int32_t> midiController { -1 };
    /** Set by the processor on the message thread after a load; used by the thread that notifies the host. */
    std::unique_ptr<KFParameterHostLink> attachment;

    float clamp (float x) const noexcept;
    /** The candidate as stored: truncated toward zero for the whole-number types. */
    float storedForm (float candidate) const noexcept;
    /** Stores the value and feeds every bound object but the sender. */
    void storeAndPush (float stored, KFParameterSender sender);
};
