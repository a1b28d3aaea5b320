/*
 * Tests delay~ through the patch harness, and the delwrite~ and delread~ pair through DelayLines,
 * which renders objects by hand in a chosen order. The delay~ tests send times in seconds and
 * check the delay in samples, either from the object or from where an impulse comes out. The pair
 * shares a ring through a named record in the controller, so those tests vary which object is
 * created first, which one is deleted and what already holds the name. DelayLines feeds a rising
 * sample count, so a reader's lag can be read directly from its output.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/signal/delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
// n must be at least 1, since the first sample is written without a check.
std::vector<float> impulse (int n)
{
    std::vector<float> v ((size_t) n, 0.0f);
    v[0] = 1.0f;
    return v;
}

/** Renders blocks of n after an impulse in the first one; returns every output sample. */
std::vector<float> impulseResponse (test::Patch& p, int total, int n = 4096)
{
    std::vector<float> all;
    p->setSignal (0, impulse (n));

    // Whole blocks are appended, so the result can be longer than total: 30000 with blocks of 4096
    // gives 8 blocks, 32768 samples.
    while ((int) all.size() < total)
    {
        p->render (n);
        // Replaces the impulse after its block; otherwise it would sound again in the next one.
        p->setSignal (0, { 0.0f });
        const auto& block = p->output (0);
        all.insert (all.end(), block.begin(), block.end());
    }

    return all;
}

// Gives the index of the first sample that isn't exactly zero, or -1 when all are zero or the
// vector is empty.
int firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}

//==============================================================================
TEST (EffectRegistry, EveryNameCreatesItsClass)
{
    struct Case { const char* name; int inlets, outlets; };

    for (const auto& c : { Case { "vexchorus", 6, 2 }, Case { "mxreverb", 10, 2 }, Case { "delwrite~", 1, 1 },
                           Case { "delread~", 1, 1 }, Case { "delay~", 3, 1 }, Case { "stereodelay~", 13, 2 } })
    {
        SCOPED_TRACE (c.name);
        auto p = test::patchWithObject (c.name);
        ASSERT_TRUE (p.ok()) << p.error();
        EXPECT_EQ (p->target()->getTypeName(), c.name);
        EXPECT_EQ (p->target()->getNumInlets(), c.inlets);
        EXPECT_EQ (p->target()->getNumOutlets(), c.outlets);
    }
}

TEST (DelayTilde, HalfASecondIs22050Samples)
{
    auto p = test::patchWithObject ("delay~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (1, 0.5f);

    // 0.5 s at 44100 Hz is 22050 samples, so 30000 samples are enough to hold the echo.
    const auto out = impulseResponse (p, 30000);
    EXPECT_EQ (firstNonZero (out), 22050);
    EXPECT_FLOAT_EQ (out[22050], 1.0f);
}

TEST (DelayTilde, TimesAreClampedToTheRing)
{
    // 2 s would be 88200 samples and stops at 65535, the longest delay; a negative or NaN time
    // gives 0.
    struct Case { float seconds; double samples; };

    for (const auto& c : { Case { 2.0f, 65535.0 }, Case { -1.0f, 0.0 }, Case { std::nanf (""), 0.0 } })
    {
        SCOPED_TRACE (c.seconds);
        auto p = test::patchWithObject ("delay~");
        p->sendFloat (1, c.seconds);
        auto* d = dynamic_cast<SimpleDelay*> (p->target());
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->getTargetDelay(), c.samples);
        // The current delay has to match before any block is rendered, so the move from 0 to 65535
        // is a jump, not a glide.
        EXPECT_EQ (d->getCurrentDelay(), c.samples);
    }
}

TEST (DelayTilde, LoadingAppliesTheStoredDelay)
{
    // The loader sets the sample rate, which applies the stored delay of 0 samples.
    auto p = test::patchWithObject ("delay~");
    auto* d = dynamic_cast<SimpleDelay*> (p->target());
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getCurrentDelay(), 0.0);

    p->setSignal (0, { 0.25f, -0.5f, 1.0f });
    p->render (64);
    // The three input values repeat over the block, so sample 4 holds value 4 % 3 = 1, which is
    // -0.5, and a delay of 0 passes it on in place.
    EXPECT_EQ (p->output (0)[4], -0.5f);

    // A new rate keeps the delay in samples.
    p->sendFloat (1, 0.5f);
    d->setSampleRate (48000.0f);
    // The time isn't converted again: 0.5 s at 48000 Hz would be 24000 samples.
    EXPECT_EQ (d->getCurrentDelay(), 22050.0);
}

TEST (DelayTilde, GlideLandsOnTheNewTimeWithoutAJump)
{
    auto p = test::patchWithObject ("delay~");
    auto* d = dynamic_cast<SimpleDelay*> (p->target());
    ASSERT_NE (d, nullptr);
    p->setSignal (0, { 0.1f, 0.2f, 0.3f });
    p->sendFloat (2, 1.0f);
    // The extra half sample keeps float rounding from dropping the time below 1000 samples; the
    // fraction is then truncated.
    p->sendFloat (1, 1000.5f / 44100.0f);
    // 8192 samples leave time for the delay to settle, so the glide measured below starts from
    // exactly 1000.
    p->render (4096);
    p->render (4096);
    ASSERT_DOUBLE_EQ (d->getCurrentDelay(), 1000.0);

    p->sendFloat (1, 1100.5f / 44100.0f);
    double previous = d->getCurrentDelay();
    double largestStep = 0.0;

    // Blocks of one sample expose the delay after each step; 6100 of them outlast the 6000 samples
    // that the bound below assumes.
    for (int i = 0; i < 6100; ++i)
    {
        p->render (1);
        largestStep = std::max (largestStep, std::abs (d->getCurrentDelay() - previous));
        previous = d->getCurrentDelay();
    }

    EXPECT_DOUBLE_EQ (d->getCurrentDelay(), 1100.0);
    // A change of 100 samples spread over 6000 moves the head by about 0.0167 per sample, with a
    // small margin for rounding.
    EXPECT_LE (largestStep, 100.0 / 6000.0 + 1e-6); // the head never snaps
}

TEST (DelayTilde, LargeChangesJumpAtOnce)
{
    auto p = test::patchWithObject ("delay~");
    auto* d = dynamic_cast<SimpleDelay*> (p->target());
    p->setSignal (0, { 0.0f });
    p->sendFloat (2, 1.0f);
    p->sendFloat (1, 1000.5f / 44100.0f);
    p->render (4096);
    p->render (4096);
    // A change of 7000 samples must land before any render, where the change of 100 in the glide
    // test is spread out.
    p->sendFloat (1, 8000.5f / 44100.0f);
    EXPECT_DOUBLE_EQ (d->getCurrentDelay(), 8000.0);
}

TEST (DelayTilde, ANewLineIsSilentWhereEarlierOnesRang)
{
    // Each object at its longest delay, its delayed path open: (inlet, number) pairs.
    struct Case { const char* name; std::vector<std::pair<int, float>> settings; };

    for (const auto& c : { Case { "delay~", { { 1, 2.0f } } },
                           Case { "fbcomb~", { { 1, 2000.0f }, { 2, 0.5f }, { 3, 0.0f } } },
                           Case { "ffcomb~", { { 1, 2000.0f } } },
                           Case { "allpass", { { 1, 100.0f }, { 2, 0.5f }, { 3, 0.001f } } } })
    {
        SCOPED_TRACE (c.name);
        // Lives outside the loop over the three objects, so the second one's noise carries on from
        // the first one's instead of repeating it.
        uint32_t seed = 99u;
        std::vector<float> noise (4096);

        // Two ring noise through their whole line of 65,536 samples and are freed;
        // the third hears silence and must give exactly that.
        for (const bool fresh : { false, false, true })
        {
            SCOPED_TRACE (fresh);
            auto p = test::patchWithObject (c.name);
            ASSERT_TRUE (p.ok()) << p.error();

            for (const auto& [inlet, value] : c.settings)
                p->sendFloat (inlet, value);

            // 18 blocks are 73,728 samples, which goes past the longest delay of 65535, so the
            // delayed path is heard as well.
            for (int block = 0; block < 18; ++block)
            {
                // The shift keeps the upper 24 bits; dividing by 2^24 gives 0 up to 1, and the
                // subtraction centres that on zero. The unsigned seed may wrap.
                for (auto& v : noise)
                    v = fresh ? 0.0f : (float) ((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;

                p->setSignal (0, noise);
                p->render (4096);

                if (! fresh)
                    continue;

                for (float y : p->output (0))
                    ASSERT_EQ (y, 0.0f) << "block " << block;
            }

            if (! fresh)
            {
                // Looks at the last block, which starts at sample 69,632. By then even a delay of
                // 65535 has let the noise through, so silence would mean that the line was never
                // exercised.
                bool rang = false;

                for (float y : p->output (0))
                    rang = rang || y != 0.0f;

                EXPECT_TRUE (rang);
            }
        }
    }
}

TEST (DelayTilde, RendersWithoutAllocating)
{
    auto p = test::patchWithObject ("delay~");
    p->setSignal (0, { 0.5f, -0.5f });
    p->sendFloat (2, 1.0f);
    p->sendFloat (1, 0.01f);
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
}

//==============================================================================
/** A writer and readers in one controller, rendered by hand in a chosen order. */
struct DelayLines
{
    explicit DelayLines (const std::vector<std::string>& specs)
    {
        std::vector<std::string> lines;
        for (const auto& s : specs)
            lines.push_back (test::objectLine (s));
        controller = test::loadPatch (lines);
        // Sets the largest block: render writes n values here without a check, so n must not
        // exceed 4096.
        input.assign (4096, 0.0f);
    }

    // k is the place in the list given to the constructor; objects from add are reached through
    // the pointer it returns.
    SimpleObject* object (int k) { return controller->getObjects()[(size_t) k]; }

    SimpleObject* add (const std::string& spec)
    {
        const auto line = test::objectLine (spec);
        // createObject takes the text after the first '+' of the line and returns the new object's
        // index, or a negative number on failure, which add turns into null.
        const int at = controller->createObject (nullptr, line.substr (line.find ('+') + 1), true);
        return at >= 0 ? controller->getObjects()[(size_t) at] : nullptr;
    }

    /** Writer input is the sample count so far; each object renders n samples in order. */
    void render (const std::vector<SimpleObject*>& order, int n)
    {
        // Values start at 1, so a 0 in a reader's output means silence and not an early sample.
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = (float) (counter + i + 1);
        // Moved on before the objects run, so after the call counter equals the last input value,
        // and a lag of 10 reads as counter - 10 in the last sample.
        counter += n;

        for (auto* o : order)
        {
            // Objects whose first inlet takes no signal, such as a reader with its delay inlet,
            // get no input buffer.
            if (o->getNumInlets() > 0 && o->getInlets()[0]->type == CONTYPE_SIGNAL)
                o->getInlets()[0]->buffer = input.data();
            for (auto* outlet : o->getOutlets())
                outlet->buffer = outlet->ownBuffer;
            o->render (n);
        }
    }

    static const float* out (SimpleObject* o) { return o->getOutlets()[0]->buffer; }

    std::unique_ptr<SimpleObjectController> controller;
    std::vector<float> input;
    int counter = 0;
};

TEST (DelayLine, ReaderFollowsTheWriterByItsDelay)
{
    struct Case { const char* first; const char* second; float expectedLag; };

    // Writer first: the reader's delay applies at activation. Reader first: it
    // starts level with the writer until it gets a delay message.
    for (const auto& c : { Case { "delwrite~ x 100", "delread~ x 10", 10.0f },
                           Case { "delread~ x 10", "delwrite~ x 100", 0.0f } })
    {
        SCOPED_TRACE (c.first);
        DelayLines d ({ c.first, c.second });
        // The fourth letter tells the two apart: "delwrite~" has 'w' there and "delread~" has 'r'.
        // The creation order varies, but the writer still renders first.
        auto* writer = d.object (c.first[3] == 'w' ? 0 : 1);
        auto* reader = d.object (c.first[3] == 'w' ? 1 : 0);

        // 160 samples go through a ring of 100, so the lag is also checked after the ring has
        // wrapped.
        for (int k = 0; k < 5; ++k)
            d.render ({ writer, reader }, 32);

        EXPECT_EQ (DelayLines::out (writer)[31], (float) d.counter);
        EXPECT_EQ (DelayLines::out (reader)[31], (float) d.counter - c.expectedLag);

        const float eight = 8.0f;
        reader->floatvalue (0, &eight);
        d.render ({ writer, reader }, 32);
        EXPECT_EQ (DelayLines::out (reader)[31], (float) d.counter - 8.0f);
    }
}

TEST (DelayLine, ReadersKeepTheirOwnPositions)
{
    // After 200 samples the readers must be at 190 and 170: neither may move the other's position
    // in the shared ring.
    DelayLines d ({ "delwrite~ x 100", "delread~ x 10", "delread~ x 30" });
    for (int k = 0; k < 4; ++k)
        d.render ({ d.object (0), d.object (1), d.object (2) }, 50);

    EXPECT_EQ (DelayLines::out (d.object (1))[49], (float) d.counter - 10.0f);
    EXPECT_EQ (DelayLines::out (d.object (2))[49], (float) d.counter - 30.0f);
}

TEST (DelayLine, DelayLongerThanTheRingReadsInsideIt)
{
    DelayLines longer ({ "delwrite~ x 100", "delread~ x 100000" });
    // Serves as the reference: a delay of 100000 on a ring of 100 must sound the same as a delay
    // of 100, sample by sample.
    DelayLines full ({ "delwrite~ x 100", "delread~ x 100" });

    for (int k = 0; k < 6; ++k)
    {
        longer.render ({ longer.object (0), longer.object (1) }, 64);
        full.render ({ full.object (0), full.object (1) }, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (DelayLines::out (longer.object (1))[i], DelayLines::out (full.object (1))[i]);
    }
}

TEST (DelayLine, RingLengthDefaultsTo44100)
{
    // A missing size, a zero and a text that isn't a number all fall back to the default; a
    // negative size doesn't, as WriterWithoutRingOnlyPassesItsInput shows.
    for (const char* spec : { "delwrite~ x", "delwrite~ x 0", "delwrite~ x abc" })
    {
        SCOPED_TRACE (spec);
        DelayLines d ({ spec });
        auto* w = dynamic_cast<DelayWrite*> (d.object (0));
        ASSERT_NE (w, nullptr);
        EXPECT_EQ (w->getLength(), 44100);
        auto* record = d.controller->findNamedData ("x");
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->kind, KestroData::delayLine);
        EXPECT_EQ (record->size, 44100);
    }
}

TEST (DelayLine, ANewRingReadsSilenceUntilItsWriterFillsIt)
{
    // Each writer fills its whole ring and goes, so the second's ring may be made
    // where the first one's samples were. A reader 40,000 samples behind hears
    // nothing but zeros until the writer's samples reach it.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        DelayLines d ({ "delwrite~ x 44100", "delread~ x 40000" });
        const std::vector<SimpleObject*> order { d.object (0), d.object (1) };

        for (int block = 0; block < 11; ++block) // 45,056 samples, past the ring
        {
            d.render (order, 4096);
            const float* out = DelayLines::out (d.object (1));

            for (int i = 0; i < 4096; ++i)
            {
                const int at = block * 4096 + i;
                // Input sample number at holds at + 1, so the reader first hears the value 1 at
                // sample 40000.
                ASSERT_EQ (out[i], at < 40000 ? 0.0f : (float) (at + 1 - 40000)) << at;
            }
        }
    }
}

TEST (DelayLine, WriterWithoutRingOnlyPassesItsInput)
{
    // A size of -5 gives no ring: the writer still copies its input through, and the reader that
    // names it stays at 0.
    DelayLines d ({ "delwrite~ x -5", "delread~ x 1" });
    d.render ({ d.object (0), d.object (1) }, 16);
    EXPECT_EQ (DelayLines::out (d.object (0))[15], 16.0f);
    EXPECT_EQ (DelayLines::out (d.object (1))[15], 0.0f);
}

TEST (DelayLine, ReaderWithoutWriterOrOfAnotherKindStaysSilent)
{
    DelayLines d ({ "delread~ nobody 5" });
    d.render ({ d.object (0) }, 16);
    EXPECT_EQ (DelayLines::out (d.object (0))[15], 0.0f);

    // A plain array under the name is not a delay line: the reader refuses it.
    std::vector<float> samples (64, 3.0f);
    KestroData array;
    array.name = "arr";
    array.data = samples.data();
    array.size = 64;
    array.flag = 1;
    d.controller->registerNamedData (&array);

    // Begins before the reader is created, because the refusal is printed while it is being set
    // up.
    test::CaptureStdout capture;
    auto* reader = dynamic_cast<DelayRead*> (d.add ("delread~ arr 5"));
    ASSERT_NE (reader, nullptr);
    EXPECT_FALSE (reader->isLinked());
    d.render ({ reader }, 16);
    EXPECT_EQ (DelayLines::out (reader)[15], 0.0f);
    EXPECT_NE (capture.text().find ("not a delay line"), std::string::npos);
    EXPECT_EQ (d.controller->findNamedData ("arr"), &array);
    // The record and its samples are locals declared after d and are destroyed before it, so the
    // controller must let go of them here.
    d.controller->unregisterNamedData (&array);
}

TEST (DelayLine, ReaderOutlivesItsWriterAndFollowsTheNextOne)
{
    DelayLines d ({ "delwrite~ x 100", "delread~ x 4" });
    auto* reader = d.object (1);
    d.render ({ d.object (0), reader }, 32);
    // The last input is 32 and the delay is 4, which gives 28; the same value must still be there
    // after the writer has gone.
    ASSERT_EQ (DelayLines::out (reader)[31], 28.0f);

    delete d.object (0);
    d.controller->forgetObject (0);

    // The ring has no writer now: the reader keeps its last block.
    d.render ({ reader }, 32);
    EXPECT_EQ (DelayLines::out (reader)[31], 28.0f);
    EXPECT_TRUE (dynamic_cast<DelayRead*> (reader)->isLinked());

    // A new writer adopts the record, so the waiting reader hears it.
    auto* writer = d.add ("delwrite~ x 50");
    ASSERT_NE (writer, nullptr);
    const float four = 4.0f;
    // The reader is older than this writer, so its delay has to be sent again; without the message
    // it would run level with the writer.
    reader->floatvalue (0, &four);
    d.render ({ writer, reader }, 32);
    EXPECT_EQ (DelayLines::out (reader)[31], (float) d.counter - 4.0f);
    // The adopted record takes the new writer's ring length in place of the old 100.
    EXPECT_EQ (d.controller->findNamedData ("x")->size, 50);
}

TEST (DelayLine, RecordLeavesTheMapWithItsLastHolder)
{
    DelayLines d ({ "delwrite~ x 100", "delread~ x 4" });
    // The writer goes first. The check at the top of the second round shows that the reader alone
    // keeps the record alive, and slot 1 must still hold the reader after slot 0 was forgotten.
    for (int k : { 0, 1 })
    {
        ASSERT_NE (d.controller->findNamedData ("x"), nullptr);
        delete d.object (k);
        d.controller->forgetObject ((size_t) k);
    }
    EXPECT_EQ (d.controller->findNamedData ("x"), nullptr);
}

TEST (DelayLine, RendersWithoutAllocating)
{
    DelayLines d ({ "delwrite~ x 1000", "delread~ x 100" });
    // Built ahead of the guarded call, since filling a vector allocates and would be counted
    // against the render.
    const std::vector<SimpleObject*> order { d.object (0), d.object (1) };
    d.render (order, 64);
    EXPECT_NO_ALLOCATION (d.render (order, 64));
}
} // namespace
