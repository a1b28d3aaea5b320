/*
 * Captures two signals for display in triggered sweeps, or records and replays a short stretch of
 * the first one. Control calls leave their values in atomics, which render reads at the start of a
 * block. In scope mode render turns each sample of a sweep into a record with its position and a
 * ramp-in factor and pushes it into a ring, from which pop takes it out. In sampler mode it plays
 * or fills the recording instead. While no view shows, the signal inlets are switched off and
 * render does little more than clear its outlet.
 */
#include "objects/signal/DoubleScope.h"

#include "engine/IdleSleep.h"
#include "engine/SimpleObjectController.h"
#include "engine/StaticStorage.h"

#include "engine/SimpleThread.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

// The recording is one float longer than the longest sweep, so index maxSweepLength, the highest
// that renderSampler's clamp lets through, is still inside it.
Kestro_doublescope::Kestro_doublescope (int argc, const std::string* argv)
    : SimpleObject (argc, argv), recording (makeZeroedFloats ((size_t) maxSweepLength + 1))
{
    setTypeName ("2xscope");
    setDescription ("displays signals in time domain but with two input signals");
    setCategories ("Utility");

    addInlet ("audio inlet (signal)", CONTYPE_SIGNAL);
    addInlet ("buffer size (ms)", CONTYPE_FLOAT);
    addInlet ("buffer samples (alt to buff size)(max samples 65536)", CONTYPE_FLOAT);
    addInlet ("retrigger value (if display type is 1, 0=stop, 1=play, 2=write)", CONTYPE_FLOAT);
    addInlet ("refresh rate (ms - default=16.67ms (60fps))", CONTYPE_FLOAT);
    addInlet ("display type (0=scope, 1=sampler)", CONTYPE_FLOAT);
    addInlet ("trigger source", CONTYPE_SIGNAL);
    addInlet ("rampin", CONTYPE_FLOAT);
    addInlet ("radius", CONTYPE_FLOAT);
    addInlet ("scale", CONTYPE_FLOAT);
    addInlet ("audio inlet (second signal)", CONTYPE_SIGNAL);
    addInlet ("rms (ms)", CONTYPE_FLOAT);
    addOutlet ("audio out bypass (signal - unaffected)", CONTYPE_SIGNAL);
    addOutlet ("mousedown clicked", CONTYPE_FLOAT);

    initAttribute ("buffersize", "1");
    initAttribute ("retriggervalue", "0");
    initAttribute ("filter", "0.5");
    initAttribute ("ramp-in-time", "300");
    // View attributes, written here so a saved object carries them.
    initAttribute ("radius_minimum", "0.16");
    initAttribute ("radius_maximum", "1.203");
    initAttribute ("y_offset", "0");
    initAttribute ("back_image_opacity", "0.5");
    initAttribute ("back_image2", "");
    initAttribute ("opacity", "1.0");
    initAttribute ("glow_opacity", "0.4");
    initAttribute ("glow_size", "5.0");
    initAttribute ("back_glow_opacity", "0.2");
    initAttribute ("back_glow_size", "5");
    initAttribute ("back_glow_filter", "0.1");
    initAttribute ("centre_size", "5");
    initAttribute ("centre_colour", "000000");
    initAttribute ("centre_colour2", "00000000");
    initAttribute ("scope_type", "0");

    radius.store (getFloatAttribute ("radius"));
    retriggerValue.store (getFloatAttribute ("retriggervalue"));
    // Here the attribute counts samples, so the default of 1 is raised to the minimum of 8.
    sweepLength.store (std::clamp ((int) getFloatAttribute ("buffersize"), 8, maxSweepLength));

    // The division gives 0.3 s, the same as the default ramp-in-time of 300 ms: 13230 samples at
    // 44100 Hz.
    computeRamp ((int) (sampleRate / 3.3333333333333335));
}

Kestro_doublescope::~Kestro_doublescope() = default;

void Kestro_doublescope::updateSweepLength() noexcept
{
    // 10 ms at 44100 Hz gives 441 samples. The upper limit is tested in double, before the cast,
    // so a huge time cannot overflow the int.
    const double length = (double) sampleRate * (double) bufferTimeMs.load() / 1000.0;
    sweepLength.store (length >= (double) maxSweepLength ? maxSweepLength : std::max (8, (int) length));
}

void Kestro_doublescope::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);

    // Without a positive time the length stays a plain sample count, which does not depend on the
    // rate.
    if (bufferTimeMs.load() > 0.0f)
        updateSweepLength();

    float rampMs = getFloatAttribute ("ramp-in-time");
    if (rampMs < 0.1f)
        rampMs = 0.1f;
    computeRamp ((int) (sampleRate * rampMs / 1000.0f));
    // The old position was counted along the previous curve, so the ramp starts over.
    rampPosition.store (0);

    if (displayType.load() == 1)
        prefaultRecording();
}

void Kestro_doublescope::prefaultRecording() noexcept
{
   #ifdef MADV_POPULATE_WRITE
    // No byte changes, so the sampler may be running meanwhile. A kernel without the
    // advice leaves the faults to the audio thread, as before.
    const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
    // madvise demands a page-aligned start, so the address is rounded down to its page; the length
    // needs no rounding, as the kernel rounds it up.
    const auto begin = reinterpret_cast<uintptr_t> (recording.get()) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t> (recording.get() + maxSweepLength + 1);
    madvise (reinterpret_cast<void*> (begin), end - begin, MADV_POPULATE_WRITE);
   #endif
}

// The ramp restart is only flagged here. The audio thread takes the flag with an exchange, so one
// bang restarts the ramp once.
void Kestro_doublescope::bang (int inlet)
{
    if (inlet == 1)
        sendBang (1);
    else if (inlet == 7)
        rampRestart.store (true);
}

void Kestro_doublescope::floatvalue (int inlet, const float* value)
{
    const float v = *value;

    switch (inlet)
    {
        case 1: bufferTimeMs.store (v); updateSweepLength(); break;
        case 3:
            retriggerValue.store (v);
            // In sampler mode a transport number also rewinds, even when it repeats the current
            // value, so sending 1 during playback starts again from the first slot.
            if (displayType.load() == 1)
                restartTransport.store (true);
            break;
        case 4: refreshMs.store (v); break;
        case 5:
            displayType.store ((int) v);
            // Populating the pages is a system call that can take a while, so it is left out when
            // the number arrives on another thread.
            if ((int) v == 1 && isMessageThread())
                prefaultRecording();
            break;
        case 7: rampPosition.store (0); break;
        case 8: radius.store (v); break;
        case 9: scale.store (v); break;
        default: break; // 2 and 11 are accepted without effect
    }
}

bool Kestro_doublescope::maySwitchOffInlet (int inlet) const noexcept
{
    // These are the inlets that render switches on and off, so the two lists have to agree.
    return inlet == 0 || inlet == 6 || inlet == 10;
}

void Kestro_doublescope::render (int n) noexcept
{
    // Cleared first, so that each early return below leaves silence; only the sampler's playback
    // writes over it.
    std::memset (outlets[0]->buffer, 0, sizeof (float) * (size_t) n);

    // Nobody sees the traces: the signals stop being pulled from the next block on,
    // and what feeds only them (the display voice) rests until a view shows again.
    const auto* owner = getController();
    const bool shown = owner == nullptr || owner->viewsShown() || ! lumetra::idleSleep::allowed();

    // Equality means the inlets are in the wrong state, either shown while off or hidden while on,
    // so they are touched only when something changes.
    if (shown == signalsOff)
    {
        signalsOff = ! shown;

        for (const int k : { 0, 6, 10 })
            inlets[(size_t) k]->setInactive (signalsOff);
    }

    if (signalsOff)
        return;

    const float* a = inlets[0]->buffer;
    const float* b = inlets[10]->buffer;
    const float* trig = inlets[6]->buffer;

    if (a == nullptr)
        return;

    if (displayType.load (std::memory_order_relaxed) == 1)
    {
        renderSampler (a, n);
        return;
    }

    if (displayType.load (std::memory_order_relaxed) != 0)
        return;

    const float threshold = retriggerValue.load (std::memory_order_relaxed);
    const float gain = scale.load (std::memory_order_relaxed);
    const int length = sweepLength.load (std::memory_order_relaxed);
    int ramp = rampPosition.load (std::memory_order_relaxed);
    // The acquire pairs with the release in computeRamp: whoever sees the pointer also sees the
    // finished factors.
    const Ramp* const curve = rampCurve.load (std::memory_order_acquire);

    // A full ring (no view drains it, or not yet) takes no record of this block:
    // only the sweep moves on, run by run. A view that drains during the block
    // sees what it would see had it drained just after.
    {
        const int w = writePosition.load (std::memory_order_relaxed);

        // Slots run from 0 to captureCapacity and one stays empty, so equal positions mean an
        // empty ring and a write position just behind the read position means a full one.
        if ((w == captureCapacity ? 0 : w + 1) == readPosition.load (std::memory_order_acquire))
        {
            advanceSweepUncaptured (trig, threshold, length, ramp, n);
            rampPosition.store (ramp, std::memory_order_relaxed);
            return;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const float t = trig != nullptr ? trig[i] : 0.0f;

        if (! triggered)
        {
            // A sweep starts when the trigger rises to the threshold or through it, and the sample
            // that does so is already captured as the first.
            const bool start = threshold >= previousTrigger && t >= threshold;
            previousTrigger = t;
            triggered = start;
            if (! triggered)
                continue;
        }

        // A plain load first: the exchange is a locked instruction, which every
        // captured sample would pay for although a restart is rare.
        if (rampRestart.load (std::memory_order_relaxed) && rampRestart.exchange (false, std::memory_order_relaxed))
            ramp = 0;

        // The position may have been counted against another length, so the index is clamped to
        // the curve in hand, whose last factor is 1.
        const float factor = curve->factors[(size_t) std::clamp (ramp, 0, curve->length)];
        // If the ring fills up during the block, push drops the record and the sweep moves on all
        // the same, so its timing does not depend on the view.
        push ({ a[i] * gain, (b != nullptr ? b[i] : 0.0f) * gain, (int32_t) writeIndex, factor });

        if (rampLength > ramp)
            ++ramp;

        // Position length itself is captured too: a length of 8 yields nine records, 0 to 8.
        if (writeIndex >= length)
        {
            triggered = false;
            // With threshold 0 and no trigger signal, the next sample fails the test 0 >= 1 and
            // stores 0, and the one after it starts a sweep. The scope then runs freely with a gap
            // of one sample.
            previousTrigger = 1.0f;
            writeIndex = 0;
        }
        else
        {
            ++writeIndex;
        }
    }

    rampPosition.store (ramp, std::memory_order_relaxed);
}

// Moves trigger, sweep and ramp on as the capturing loop does, but in whole runs. The sweep
// positions must come out the same, or the trace would jump once the ring has room again. Each
// pass either returns or uses up at least one sample, so the loop ends.
void Kestro_doublescope::advanceSweepUncaptured (const float* trig, float threshold, int length, int& ramp, int n) noexcept
{
    for (int i = 0; i < n;)
    {
        // Waiting for the trigger: the sample that starts the sweep is its first.
        for (; ! triggered && i < n; ++i)
        {
            const float t = trig != nullptr ? trig[i] : 0.0f;
            triggered = threshold >= previousTrigger && t >= threshold;
            previousTrigger = t;

            if (triggered)
                break;
        }

        if (! triggered)
            return;

        if (rampRestart.load (std::memory_order_relaxed) && rampRestart.exchange (false, std::memory_order_relaxed))
            ramp = 0;

        // The sweep ends on the sample at which writeIndex has reached the length.
        const int64_t toEnd = writeIndex >= length ? 1 : (int64_t) length - writeIndex + 1;
        // With length 8 and writeIndex 5, positions 5 to 8 are left, so toEnd is 4. A block that
        // ends sooner cuts the run short and the next call resumes it.
        const int run = (int) std::min<int64_t> (toEnd, n - i);

        if (rampLength > ramp)
            ramp = (int) std::min<int64_t> (rampLength, (int64_t) ramp + run);

        if (run == toEnd)
        {
            triggered = false;
            previousTrigger = 1.0f;
            writeIndex = 0;
        }
        else
        {
            writeIndex += run;
        }

        i += run;
    }
}

// Expects a single pushing thread, which alone moves writePosition and can read it relaxed. The
// acquire on readPosition ensures that the reader has finished copying a slot before it is reused.
bool Kestro_doublescope::push (const SampleInfo& record) noexcept
{
    const int w = writePosition.load (std::memory_order_relaxed);
    const int next = w == captureCapacity ? 0 : w + 1;

    if (next == readPosition.load (std::memory_order_acquire))
        return false;

    records[(size_t) w] = record;
    // Released only after the record is written, so a reader that sees the new position sees the
    // whole record.
    writePosition.store (next, std::memory_order_release);
    return true;
}

bool Kestro_doublescope::pop (SampleInfo& record) noexcept
{
    const int r = readPosition.load (std::memory_order_relaxed);

    if (r == writePosition.load (std::memory_order_acquire))
        return false;

    record = records[(size_t) r];
    // The slot is given back only after the copy above is complete, since push may overwrite it
    // from then on.
    readPosition.store (r == captureCapacity ? 0 : r + 1, std::memory_order_release);
    return true;
}

// Shares one curve among all scopes with the same ramp length and builds it on first use. Entries
// are not removed, and each curve sits behind its own pointer, so the reference stays good after
// the lock is released and while the map grows.
const Kestro_doublescope::Ramp& Kestro_doublescope::rampOf (int length)
{
    // Never destroyed: a scope renders with one of them while a host's process exits.
    static std::mutex lock;
    static NeverDestroyed<std::map<int, std::unique_ptr<const Ramp>>> made;

    const std::lock_guard<std::mutex> hold (lock);
    auto& slot = (*made)[length];

    if (slot == nullptr)
    {
        auto curve = std::make_unique<Ramp>();
        curve->length = length;
        // The loop below stops one short of the last slot, which keeps this 1: the factor on which
        // a finished ramp rests.
        curve->factors.assign ((size_t) length + 1, 1.0f);
        const float increment = 1.0f / (float) length;
        float x = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            const double xd = x;
            // The curve starts at 0, overshoots and settles towards 1: x = 0.5 gives 1 - 0.25 *
            // cos (0.7 pi), about 1.147.
            curve->factors[(size_t) i] = (float) (1.0 - (xd - 1.0) * (xd - 1.0) * std::cos (1.4 * 3.141592653589793 * xd));
            x += increment;
        }

        slot = std::move (curve);
    }

    return *slot;
}

void Kestro_doublescope::computeRamp (int length)
{
    // Ramps longer than the table are cut to it.
    length = std::clamp (length, 1, rampTableSize - 1);
    // The lower limit of 1 above keeps rampOf from dividing by zero.
    rampLength = length;
    rampCurve.store (&rampOf (length), std::memory_order_release);
}

float Kestro_doublescope::rampAt (int i) const noexcept
{
    const auto* curve = rampCurve.load (std::memory_order_acquire);
    return curve->factors[(size_t) std::clamp (i, 0, curve->length)];
}

// Makes one pass through the recording, playing it in state 1 and filling it in state 2, then
// falls back to state 0. The comparisons are exact, so with other values the position stays put
// and the outlet keeps the silence that render wrote.
void Kestro_doublescope::renderSampler (const float* in, int n) noexcept
{
    float* out = outlets[0]->buffer;
    float state = retriggerValue.load (std::memory_order_relaxed);
    const int length = sweepLength.load (std::memory_order_relaxed);

    if (restartTransport.exchange (false))
        samplerIndex = 0;

    for (int i = 0; i < n; ++i)
    {
        const int at = std::clamp (samplerIndex, 0, maxSweepLength);

        if (state == 1.0f)
        {
            out[i] = recording[(size_t) at];
            // A length that has shrunk below the current index ends the pass at this sample.
            if (++samplerIndex >= length)
            {
                samplerIndex = 0;
                state = 0.0f;
            }
        }
        else if (state == 2.0f)
        {
            recording[(size_t) at] = in[i];
            if (++samplerIndex >= length)
            {
                samplerIndex = 0;
                state = 0.0f;
                // The view is asked to redraw once the whole pass has been recorded, not for each
                // block.
                if (getView() != nullptr)
                    getView()->requestRefresh();
            }
        }
    }

    // Stored back so that a finished pass stays stopped in the next block.
    retriggerValue.store (state, std::memory_order_relaxed);
}
