/*
 * Keeps audio in rings for later reading, in two ways. A writer and its readers share a named ring
 * through the controller, in either order of activation: a reader that comes first reserves an
 * empty record, and the writer later moves its samples into it. Shared ownership keeps the record
 * alive, and its atomic writing flag tells readers whether they may read. The last object needs no
 * name: it writes and reads a private ring of doubles and reaches a new delay by a glide or a jump
 * of its read head.
 */
#include "objects/signal/delay.h"

#include "engine/NumericHelpers.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"
#include "objects/signal/CubicDelayRead.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
/** Truncates toward zero; NaN gives 0 and values beyond +-9.2e18 saturate there. */
int64_t truncateToInt64 (double v) noexcept
{
    return numeric::truncateClamped<int64_t> (v, -9.2e18, 9.2e18, 0);
}
} // namespace

//==============================================================================
DelayLineRecord::DelayLineRecord (const std::string& recordName, SimpleObjectController* registryToUse)
    : registry (registryToUse)
{
    name = recordName;
    kind = KestroData::delayLine;
    flag = 1; // the storage belongs to the record, not to the controller
}

// The registry is null for a record that was not registered, such as a writer's own record after
// its samples moved into an adopted one.
DelayLineRecord::~DelayLineRecord()
{
    if (registry != nullptr)
        registry->unregisterNamedData (this);
}

// The kind has to be tested before the cast. lock() gives null once the last owner is gone, so a
// record under destruction is not revived.
std::shared_ptr<DelayLineRecord> DelayLineRecord::fromNamedData (KestroData* record)
{
    if (record == nullptr || record->kind != KestroData::delayLine)
        return nullptr;

    // Records of this kind are only ever made by make_shared below.
    return static_cast<DelayLineRecord*> (record)->weak_from_this().lock();
}

//==============================================================================
DelayWrite::DelayWrite (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("delwrite~");
    setDescription ("write to a delay buffer: 2 args: (delwrite~ tempname delaylength)");
    setCategories ("DSP, Delay");

    bufferName = getAttribute ("arg1");
    length = truncateToInt64 ((float) std::atof (getAttribute ("arg2").c_str()));

    // Text without a number also parses as 0 and gets this default. A negative length goes on
    // unchanged, allocates nothing and makes render a plain pass-through.
    if (length == 0)
        length = 44100;

    if (length > KestroData::maxSize)
    {
        print ("delwrite~ \"%s\": length %lld is too large (at most %lld), using %lld", bufferName.c_str(),
               (long long) length, (long long) KestroData::maxSize, (long long) KestroData::maxSize);
        length = KestroData::maxSize;
    }

    addInlet ("signal input", CONTYPE_SIGNAL);
    addOutlet ("signal", CONTYPE_SIGNAL);

    // The null registry marks the record as not yet published; activate sets it, and with it the
    // duty to unregister.
    ring = std::make_shared<DelayLineRecord> (bufferName, nullptr);

    if (length > 0)
    {
        // An absurd length must not throw out of a constructor: it leaves no ring.
        // calloc'd: a long ring costs nothing until the writer renders into it.
        ring->samples.reset (static_cast<float*> (std::calloc ((size_t) length, sizeof (float))));

        if (ring->samples == nullptr)
        {
            print ("delwrite~ %s: cannot allocate %lld samples\n", bufferName.c_str(), (long long) length);
            length = 0;
        }
    }

    ring->data = ring->samples.get();
    ring->size = ring->samples != nullptr ? length : 0;
    ring->writing.store (true);
}

DelayWrite::~DelayWrite()
{
    // Readers keep the record; they stop reading once no writer fills it.
    ring->writing.store (false, std::memory_order_release);
}

void DelayWrite::activate()
{
    // A registry that is already set means the name was published or adopted before, so activating
    // again does nothing.
    if (bufferName.empty() || getController() == nullptr || ring->registry != nullptr)
        return;

    auto existing = DelayLineRecord::fromNamedData (getController()->findNamedData (bufferName));

    if (existing != nullptr && ! existing->writing.load())
    {
        // A record that readers reserved (or that a removed writer left): readers
        // already holding it follow this writer from now on.
        existing->samples = std::move (ring->samples);
        existing->data = existing->samples.get();
        existing->size = ring->size;
        existing->writePosition.store (0);
        // Stored last and with release order: a reader whose acquire load sees true also sees the
        // new buffer and size.
        existing->writing.store (true, std::memory_order_release);
        // This drops the writer's first record, whose samples have just moved out.
        ring = std::move (existing);
        return;
    }

    // Takes the name over from any record of it, of whatever kind.
    ring->registry = getController();
    getController()->registerNamedData (ring.get());
}

void DelayWrite::render (int n)
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr || n < 1)
        return;

    float* out = outlets[0]->buffer;
    float* buffer = ring->data;
    const int64_t len = ring->size;

    if (buffer == nullptr || len < 1)
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
        return;
    }

    int64_t w = ring->writePosition.load (std::memory_order_relaxed);

    // len itself is a valid stored value, because the loop wraps just before a write and not after
    // the increment.
    if (w < 0 || w > len)
        w = 0;

    for (int i = 0; i < n; ++i)
    {
        if (w >= len)
            w -= len;

        buffer[w] = in[i];
        out[i] = in[i];
        ++w;
    }

    ring->writePosition.store (w, std::memory_order_relaxed);
}

//==============================================================================
DelayRead::DelayRead (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("delread~");
    setDescription ("read from a delay buffer: 2 arg: eg(delread~ tempname delaytime)");
    setCategories ("DSP, Delay");

    bufferName = getAttribute ("arg1");
    delaySamples = truncateToInt64 ((float) std::atof (getAttribute ("arg2").c_str()));

    addInlet ("delay time", CONTYPE_FLOAT);
    addOutlet ("signal output", CONTYPE_SIGNAL);
}

void DelayRead::activate()
{
    if (bufferName.empty() || getController() == nullptr || ring != nullptr)
        return;

    auto* found = getController()->findNamedData (bufferName);

    if (found == nullptr)
    {
        // Reserve the name; the writer that comes later adopts this record.
        ring = std::make_shared<DelayLineRecord> (bufferName, getController());
        getController()->registerNamedData (ring.get());
        return;
    }

    ring = DelayLineRecord::fromNamedData (found);

    if (ring == nullptr)
    {
        print ("delread~ %s: the name holds data that is not a delay line\n", bufferName.c_str());
        return;
    }

    applyDelay();
}

// Turns the delay into a place behind the writer's present position; from then on each head
// advances by itself. With a ring of 100, the writer at 30 and a delay of 50, r is -20 and becomes
// 80.
void DelayRead::applyDelay() noexcept
{
    // A negative delay leaves the read position where it is. A delay that arrives before there is
    // a ring stays in delaySamples, and activate applies it if it finds a filled record.
    if (delaySamples < 0 || ring == nullptr || ring->data == nullptr || ring->size < 1)
        return;

    const int64_t len = ring->size;
    // A ring cannot hold more than its length: longer delays read the oldest sample.
    const int64_t d = delaySamples < len ? delaySamples : len;
    int64_t r = ring->writePosition.load (std::memory_order_relaxed) - d;

    if (r < 0)
        r += len;

    readPosition.store (r, std::memory_order_relaxed);
}

void DelayRead::floatvalue (int, const float* value)
{
    delaySamples = truncateToInt64 (*value);
    applyDelay();
}

void DelayRead::stringvalue (int inlet, const char* text)
{
    if (text == nullptr)
        return;

    const float v = (float) std::atof (text);
    floatvalue (inlet, &v);
}

void DelayRead::render (int n)
{
    // The acquire load pairs with the release store in DelayWrite::activate and has to come before
    // data and size are read.
    if (ring == nullptr || n < 1 || ! ring->writing.load (std::memory_order_acquire))
        return;

    const float* buffer = ring->data;
    const int64_t len = ring->size;

    if (buffer == nullptr || len < 1)
        return;

    float* out = outlets[0]->buffer;
    int64_t r = readPosition.load (std::memory_order_relaxed);

    // An adopting writer may have brought a shorter ring, and applyDelay can leave r equal to len.
    // The second modulo handles negatives: -3 in a ring of 10 becomes 7.
    if (r < 0 || r >= len)
        r = ((r % len) + len) % len;

    for (int i = 0; i < n; ++i)
    {
        if (r >= len)
            r -= len;

        out[i] = buffer[r];
        ++r;
    }

    readPosition.store (r, std::memory_order_relaxed);
}

//==============================================================================
SimpleDelay::SimpleDelay (int argc, const std::string* argv)
    : SimpleObject (argc, argv), ring (makeZeroedDoubles ((size_t) ringSize))
{
    setTypeName ("delay~");
    setDescription ("delay audio");
    setCategories ("DSP, Delay");

    addInlet ("signal in", CONTYPE_SIGNAL);
    addInlet ("time (s - 0-1)", CONTYPE_FLOAT);
    addInlet ("interpolate (bool)", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_SIGNAL);
}

double SimpleDelay::getCurrentDelay() const noexcept
{
    // Negative when the writer has wrapped and the read head has not: in a ring of 1024, 10 - 1000
    // is -990, a delay of 34.
    double c = writeIndex - readPosition;
    return c < 0.0 ? c + ringSize : c;
}

void SimpleDelay::setDelaySamples (int d) noexcept
{
    d = d < 0 ? 0 : (d > ringSize - 1 ? ringSize - 1 : d);

    double target = (double) writeIndex - d;

    while (target < 0.0)
        target += ringSize;

    // e is how far the delay has to shrink. With a glideLength of 1000, going from 500 to 400
    // gives e = 100 and a speed of 1.1, so the head covers 1100 samples while 1000 are written.
    // The limits on e keep the speed between 0 and 2, so the head does not run backwards; larger
    // changes jump.
    const double e = getCurrentDelay() - d;
    const double glide = glideLength;

    if (interpolate && -glide < e && e < glide)
    {
        // Over the glide the head gains e samples on the writer, so it lands on
        // the new delay exactly and the final snap moves it by rounding only.
        speed = 1.0 + e / glide;
    }
    else
    {
        readPosition = target;
        speed = 1.0;
    }

    targetDelay = d;
    // Restarting the count holds off the snap in render for the length of the glide.
    glideCounter = 0.0f;
}

void SimpleDelay::floatvalue (int inlet, const float* value)
{
    if (inlet == 1)
    {
        float samples = *value * sampleRate;
        // Clamped while still a float, since converting an out-of-range float to int is undefined.
        // 0.5 at 44100 gives 22050 samples.
        samples = numeric::clampToRange (samples, 0.0f, (float) ringSize);
        setDelaySamples ((int) samples);
    }
    else if (inlet == 2)
    {
        interpolate = *value != 0.0f;
    }
}

void SimpleDelay::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    setDelaySamples ((int) targetDelay);
}

void SimpleDelay::render (int n)
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr || n < 1)
        return;

    float* out = outlets[0]->buffer;
    double* buf = ring.get();
    // The mask wraps indices correctly only while ringSize is a power of two.
    constexpr int mask = ringSize - 1;
    constexpr double size = ringSize;

    double r = readPosition;
    int32_t w = writeIndex;
    double s = speed;
    float counter = glideCounter;
    const float glide = glideLength;
    const double target = targetDelay;
    const bool cubic = interpolate;

    r = numeric::wrapInto (r, size);

    if (w < 0 || w > ringSize)
        w = 0;

    for (int i = 0; i < n; ++i)
    {
        if (r >= size)
            r -= size;

        if (w >= ringSize)
            w -= ringSize;

        // Writing before reading lets a delay of 0 return the current input sample.
        buf[w] = in[i];
        ++w;

        double sample;

        if (cubic)
        {
            sample = readCubic (buf, mask, r);
            r += s;
        }
        else
        {
            sample = buf[((int) r) & mask];
            r += 1.0;
        }

        if (counter < glide)
            counter += 1.0f;

        // After the glide this runs on each sample and ties the read head to the writer, so
        // rounding cannot build up. w has already moved on, which puts the next read target
        // samples behind the next write.
        if (counter >= glide)
        {
            s = 1.0;
            r = (double) w - target;

            while (r < 0.0)
                r += size;
        }

        out[i] = (float) sample;
    }

    readPosition = r;
    writeIndex = w;
    speed = s;
    glideCounter = counter;
}
