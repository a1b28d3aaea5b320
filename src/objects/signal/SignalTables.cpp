/*
 * Reads and writes named float arrays from render. A block that needs the array looks it up
 * through findSignalTable, and a missing or unsuitable one means a fallback instead of array
 * access. The reader either follows an index signal or plays a stretch after a trigger; the writer
 * copies its input into the array up to the end and then notifies the array's name. Messages set
 * positions, countdowns and modes, which the next render picks up.
 */
#include "objects/signal/SignalTables.h"

#include "engine/ArrayStorage.h"
#include "engine/KestroData.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"
#include "engine/NumericHelpers.h"

#include <cstdlib>
#include <limits>

namespace
{
constexpr const char* kReadHelp = "read values from an array as a signal - either using a signal or trigger playback of whole array eg(\"tabread~ array-name\")";
constexpr const char* kWriteHelp = "write values to an array as a signal eg(\"tabwrite~ array-name\")";
constexpr const char* kTriggerHelp = "trigger table playback - bang/integer = samples to count until playback for sample accurate midi";
constexpr const char* kIndexHelp = "index signal - if this is used the other inlets do not work";

/** Index arithmetic runs on 32-bit ints; far larger arrays are read as their first 2^31 - 2 entries. */
int32_t usableSize (const KestroData& table) noexcept
{
    // Stops one below the int32_t maximum so that size + 1, the writer's idle position, and k + 2
    // in the cubic reader still fit in 32 bits.
    constexpr int64_t largest = std::numeric_limits<int32_t>::max() - 1;
    return (int32_t) (table.size < largest ? table.size : largest);
}

// Logs when the name belongs to a delay line, which findSignalTable turns down. Called from
// activate, so the logging stays out of render; a name with no record is passed over silently.
void reportForeignRecord (SimpleObjectController* c, const std::string& name, const char* object)
{
    if (c == nullptr || name.empty())
        return;

    if (const auto* record = c->findNamedData (name))
        if (findSignalTable (c, name) == nullptr && record->kind == KestroData::delayLine)
            c->log ("%s: \"%s\" is a delay line, not an array - ignored", object, name.c_str());
}
} // namespace

KestroData* findSignalTable (const SimpleObjectController* controller, const std::string& name) noexcept
{
    if (controller == nullptr || name.empty())
        return nullptr;

    auto* found = controller->findNamedData (name);

    // A delay line's storage is the writer's ring record, not floats we may touch.
    if (found == nullptr || (found->kind != KestroData::plainArray && found->kind != KestroData::signalTable))
        return nullptr;

    // A plain array resized from the message thread reaches render from the next block.
    auto* record = ArrayStorage::audioViewOf (found);

    if (record->data == nullptr || record->size <= 0)
        return nullptr;

    return record;
}

//==============================================================================
TabReadSignal::TabReadSignal (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("tabread~");
    setDescription (kReadHelp);
    setCategories ("array");
    arrayName = getAttribute ("arg1");
    addInlet (kIndexHelp, CONTYPE_SIGNAL);
    addInlet (kTriggerHelp, CONTYPE_FLOAT);
    addInlet ("start sample - (either integer 1-n or float 0-1)", CONTYPE_FLOAT);
    addInlet ("end sample - (either integer (>1/start) or float (0-1 but >start)", CONTYPE_FLOAT);
    addInlet ("interpolation (0=none, 1=linear, 2=polynomial)", CONTYPE_FLOAT);
    addOutlet ("", CONTYPE_SIGNAL);
}

void TabReadSignal::activate()
{
    reportForeignRecord (getController(), arrayName, "tabread~");
}

void TabReadSignal::bang (int inlet)
{
    if (inlet == 1)
        countdown = 0;
}

void TabReadSignal::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const int32_t v = numeric::truncateWithinFloatRange (*value);

    switch (inlet)
    {
        // Samples to wait, counted from the next rendered one: 5 lets five samples pass and starts
        // playback on the sixth. Negative values become 0, an immediate start, because -1 is
        // reserved for nothing pending.
        case 1: countdown = v < 0 ? 0 : v; break;
        case 2: startIndex = v; break;
        case 3: endIndex = v; break;
        case 4: interpolation = v; break;
        default: break;
    }
}

void TabReadSignal::render (int n)
{
    if (n <= 0)
        return;

    float* out = outlets[0]->buffer;
    const KestroData* table = findSignalTable (getController(), arrayName);
    const auto* in = inlets[0];

    if (in->connectedType == CONTYPE_SIGNAL && in->buffer != nullptr)
    {
        if (table != nullptr)
            renderIndexed (*table, in->buffer, out, n);

        return;
    }

    // Returning here leaves the countdown and playback position untouched, so a pending trigger
    // waits until the array is usable.
    if (table == nullptr || table->size < 2)
    {
        for (int i = 0; i < n; ++i)
            out[i] = 0.0f;

        return;
    }

    renderTriggered (*table, out, n);
}

void TabReadSignal::renderIndexed (const KestroData& table, const float* positions, float* out, int n) const noexcept
{
    const float* d = table.data;
    const int32_t size = usableSize (table);
    const float sizeF = (float) size;

    switch (interpolation)
    {
        case 0:
            for (int i = 0; i < n; ++i)
            {
                // Truncation toward zero: anything above -1 reads entry 0.
                const float x = positions[i];
                // The range test comes before the cast because converting an out-of-range float to
                // int is undefined; NaN fails the comparisons and ends as -1, which outputs 0.
                const int32_t k = (x > -1.0f && x < sizeF) ? (int32_t) x : -1;
                out[i] = (k >= 0 && k < size) ? d[k] : 0.0f;
            }
            break;

        case 1:
            for (int i = 0; i < n; ++i)
            {
                const float x = positions[i];
                const int32_t k = (x >= 0.0f && x < sizeF) ? (int32_t) x : -1;

                if (k < 0 || k >= size)
                {
                    out[i] = 0.0f;
                    continue;
                }

                const float f = x - (float) k;
                // The last entry interpolates towards the first: with 4 entries, position 3.5
                // gives the midpoint of d[3] and d[0].
                const int32_t k1 = k + 1 == size ? 0 : k + 1;
                out[i] = (d[k1] - d[k]) * f + d[k];
            }
            break;

        case 2:
            for (int i = 0; i < n; ++i)
            {
                const float x = positions[i];
                const int32_t k = (x >= 0.0f && x < sizeF) ? (int32_t) x : -1;

                if (k < 0 || k >= size)
                {
                    out[i] = 0.0f;
                    continue;
                }

                // Neighbours wrap around the array.
                const float f = x - (float) k;
                const int32_t km = k == 0 ? size - 1 : k - 1;
                const int32_t k1 = (k + 1) % size;
                const int32_t k2 = (k + 2) % size;
                const float am = d[km], a0 = d[k], a1 = d[k1], a2 = d[k2];
                // The cubic passes through a0 at f = 0 and a1 at f = 1, with slopes (a1 - am) / 2
                // and (a2 - a0) / 2 there, so neighbouring segments meet without a kink.
                const float c3 = ((a0 - a1) * 3.0f - am + a2) * 0.5f;
                const float c2 = (a1 + a1 + am) - (a0 * 5.0f + a2) * 0.5f;
                const float c1 = (a1 - am) * 0.5f;
                out[i] = ((c3 * f + c2) * f + c1) * f + a0;
            }
            break;

        default:
            break;
    }
}

void TabReadSignal::renderTriggered (const KestroData& table, float* out, int n) noexcept
{
    // A pending trigger waits while interpolation is on; switching back resumes it.
    if (interpolation != 0)
        return;

    const float* d = table.data;
    const int32_t size = usableSize (table);
    int32_t count = countdown, pos = position, remaining = left;

    for (int i = 0; i < n; ++i)
    {
        if (count == 0)
        {
            // Cleared first so that one trigger starts one playback. A trigger that comes due
            // during playback restarts it from startIndex.
            count = -1;
            pos = startIndex;
            // Widened to 64 bits because the difference of two int32_t values can overflow.
            int64_t length = (int64_t) endIndex - (int64_t) startIndex;

            // An end at or before the start wraps past the array's end. With 1000 entries, start
            // 900 and end 100 give -800 + 1000 = 200 samples: 900 to 999, then 0 to 99. Both at 0
            // play the whole array.
            if (length <= 0)
                length += size;

            remaining = (int32_t) (length < 0 ? 0 : (length > 2147483520 ? 2147483520 : length));
        }
        else if (count > 0)
        {
            --count;
        }

        if (remaining > 0)
        {
            // Folded per sample since startIndex may lie outside the array, and the array may have
            // shrunk since the last block. The remainder keeps the sign of pos, so -1 in 1000
            // entries needs + size to become 999.
            pos %= size;

            if (pos < 0)
                pos += size;

            out[i] = d[pos];
            ++pos;
            --remaining;
        }
        else
        {
            out[i] = 0.0f;
        }
    }

    countdown = count;
    position = pos;
    left = remaining;
}

//==============================================================================
TabWriteSignal::TabWriteSignal (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("tabwrite~");
    setDescription (kWriteHelp);
    setCategories ("array");
    arrayName = getAttribute ("arg1");
    addInlet (kIndexHelp, CONTYPE_SIGNAL);
    addInlet (kTriggerHelp, CONTYPE_FLOAT);
    addOutlet ("", CONTYPE_SIGNAL);
}

void TabWriteSignal::activate()
{
    reportForeignRecord (getController(), arrayName, "tabwrite~");
}

void TabWriteSignal::bang (int inlet)
{
    if (inlet == 1)
        position = 0;
}

void TabWriteSignal::floatvalue (int inlet, const float* value)
{
    if (inlet == 1 && value != nullptr)
        position = numeric::truncateWithinFloatRange (*value);
}

void TabWriteSignal::render (int n)
{
    if (n <= 0)
        return;

    const float* in = inlets[0]->buffer;
    float* out = outlets[0]->buffer;

    if (in == nullptr)
    {
        for (int i = 0; i < n; ++i)
            out[i] = 0.0f;

        return;
    }

    KestroData* table = findSignalTable (getController(), arrayName);

    if (table == nullptr || table->size <= 1)
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i];

        return;
    }

    float* d = table->data;
    const int32_t size = usableSize (*table);
    // size + 1 is the idle position: it fails the write test and cannot equal size below, so
    // neither a write nor a notification happens.
    int32_t pos = position == -1 ? size + 1 : position;

    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];

        if (pos >= 0 && pos < size)
            d[pos++] = x;

        out[i] = x;
    }

    // The end may be reached mid-block: from 900 in a 1000-entry array with blocks of 64, the
    // second block writes 36 samples and passes the other 28 through unrecorded.
    if (pos == size)
    {
        pos = size + 1;
        // Stored before notify, and the function returns without storing it again, so a receiver
        // that restarts the recording from the notification keeps its new position.
        position = pos;

        // Receivers run here, on the audio thread; the record is not touched afterwards.
        const int32_t payload = size;
        getController()->notify (arrayName, &payload);
        return;
    }

    position = pos;
}
