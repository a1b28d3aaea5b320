/*
 * Loads small patches from text lines and checks how arrays declared under a name are shared by
 * the objects that size, write and read them. ArrayPatch builds the controller and hangs probes on
 * outlets or notification names; the tests then send numbers by object index and inspect the
 * record the controller holds for the name. A resize changes that record at once for the calling
 * thread, while the view from ArrayStorage::audioViewOf follows when the event queue is processed.
 * Object indices follow the order of the specs, and probes are appended behind them, so they shift
 * nothing.
 */
#include "objects/control/SimpleArrays.h"
#include "support/AllocationGuard.h"
#include "support/PatchHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** Counts the notifications sent under one name, with their index payloads. */
class NotifyProbe final : public SimpleObject
{
public:
    explicit NotifyProbe (const std::string& name) : SimpleObject (0, nullptr) { setNotificationFlagText (name); }
    void render (int) override {}
    void floatvalue (int, const float*) override {}
    // The payload is read as an int32_t without a check, so this probe fits only names whose
    // notifications carry an index; a null payload would be dereferenced.
    void notify (const std::string&, void* payload) override { indices.push_back (*static_cast<int32_t*> (payload)); }

    std::vector<int32_t> indices;
};

/** A patch from text lines, with probes on the outlets of chosen objects. */
struct ArrayPatch
{
    explicit ArrayPatch (const std::vector<std::string>& objectSpecs, const std::vector<std::string>& dataLines = {})
    {
        // Data lines go in front of the object lines, so a record made from data already holds its
        // name when an array object of the same name is created. They take no object index: the
        // first spec is still object 0.
        auto lines = dataLines;

        for (const auto& spec : objectSpecs)
            lines.push_back (test::objectLine (spec));

        ctrl = test::loadPatch (lines);
    }

    SimpleObject* at (int i) const { return ctrl->getObjects()[(size_t) i]; }

    /** Records outlet 0 of object i. */
    std::vector<test::Message>& listen (int i)
    {
        auto* probe = new test::MessageProbe (1);
        // Adopting comes before connecting because the connection is made by index, and the probe
        // has its place in the object list only once it is appended. The returned reference points
        // into the probe and is good only while the probe exists.
        adopt (probe);
        ctrl->connectObject (nullptr, i, 0, probe->getIndex(), 0);
        return probe->received[0];
    }

    NotifyProbe& subscribe (const std::string& name)
    {
        auto* probe = new NotifyProbe (name);
        adopt (probe);
        ctrl->subscribe (name, probe);
        return *probe;
    }

    // The object gets the address of this call's own parameter, which is gone when the call
    // returns, so a receiver that needs the number later must copy it.
    void send (int i, int inlet, float v) { at (i)->floatvalue (inlet, &v); }

    KestroData* record (const std::string& name) const { return ctrl->findNamedData (name); }

    std::unique_ptr<SimpleObjectController> ctrl;

private:
    void adopt (SimpleObject* o)
    {
        ctrl->appendObject (nullptr, o, true);
        o->setController (ctrl.get());
    }
};

const KestroData& ownRecordOf (SimpleObject* o)
{
    // The cast is to a reference, so an object that is not a SimpleArray throws std::bad_cast
    // instead of giving null. The record returned belongs to the object itself and need not be the
    // one registered under the name.
    return dynamic_cast<SimpleArray&> (*o).getOwnRecord();
}

int occurrences (const std::string& text, const std::string& part)
{
    int n = 0;

    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;

    return n;
}

//==============================================================================
TEST (NamedArrays, WriteThenReadThroughPatchText)
{
    ArrayPatch p ({ "array tab 8", "tabwrite tab", "tabread tab" });
    auto& read = p.listen (2);
    auto& notified = p.subscribe ("tab");

    auto* tab = p.record ("tab");
    ASSERT_NE (tab, nullptr);
    EXPECT_EQ (tab, &ownRecordOf (p.at (0)));
    ASSERT_EQ (tab->size, 8);
    EXPECT_EQ (tab->kind, KestroData::plainArray);

    for (int64_t i = 0; i < tab->size; ++i)
        EXPECT_EQ (tab->data[i], 0.0f);

    p.send (2, 0, 3.0f);
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read.back().number, 0.0f);

    // The index goes to inlet 0 first and the value to inlet 1 second; the value is what triggers
    // the write and the single notification, whose payload is the index 3.
    p.send (1, 0, 3.0f);
    p.send (1, 1, 0.5f);
    EXPECT_EQ (tab->data[3], 0.5f);
    EXPECT_EQ (notified.indices, std::vector<int32_t> { 3 });

    p.send (2, 0, 3.0f);
    // A fractional index is cut, not rounded: 3.9 reads element 3 and gives 0.5 again, where
    // rounding would read the untouched element 4.
    p.send (2, 0, 3.9f);
    ASSERT_EQ (read.size(), 3u);
    EXPECT_EQ (read[1].number, 0.5f);
    EXPECT_EQ (read[2].number, 0.5f);
}

TEST (NamedArrays, OutOfRangeIndicesAreIgnored)
{
    ArrayPatch p ({ "array tab 8", "tabwrite tab", "tabread tab" });
    auto& read = p.listen (2);
    auto& notified = p.subscribe ("tab");
    const auto* tab = p.record ("tab");

    // With 8 elements the valid indices are 0 to 7, so 8 is the first one past the end. The large
    // values do not fit a 32-bit integer and NaN has no integer value at all, so the range has to
    // be settled before a conversion to int is relied on.
    for (float i : { -1.0f, 8.0f, -1.5f, 1.0e10f, -1.0e10f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (i);
        p.send (2, 0, i);
        p.send (1, 0, i);
        // A refused index must also block the value that follows it: the 7 may land neither in
        // element 0 nor in any other, and no notification may go out.
        p.send (1, 1, 7.0f);
    }

    EXPECT_TRUE (read.empty());
    EXPECT_TRUE (notified.indices.empty());

    for (int64_t k = 0; k < tab->size; ++k)
        EXPECT_EQ (tab->data[k], 0.0f);
}

TEST (NamedArrays, UndeclaredNameDoesNothingAndStaysFree)
{
    ArrayPatch p ({ "tabwrite ghost", "tabread ghost" });
    auto& read = p.listen (1);

    p.send (0, 0, 0.0f);
    p.send (0, 1, 1.0f);
    p.send (1, 0, 0.0f);
    EXPECT_TRUE (read.empty());
    EXPECT_EQ (p.record ("ghost"), nullptr);

    // The writer and the reader were created before this array, yet they must find it now. That
    // works only if they look the name up when they are used, or are told of the new record,
    // instead of settling it once at creation.
    p.ctrl->parseCommand (nullptr, test::objectLine ("array ghost 4"), true);
    ASSERT_NE (p.record ("ghost"), nullptr);
    EXPECT_EQ (p.record ("ghost")->size, 4);

    p.send (0, 1, 1.0f);
    p.send (1, 0, 0.0f);
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read.back().number, 1.0f);
}

TEST (NamedArrays, SizeFromArgument)
{
    struct Case { const char* spec; int64_t size; };

    for (const auto& c : { Case { "array tab 8", 8 }, Case { "array tab 3.9", 3 }, Case { "array tab", 0 },
                           Case { "array tab -5", 0 }, Case { "array tab words", 0 } })
    {
        SCOPED_TRACE (c.spec);
        ArrayPatch p ({ c.spec });
        auto& sent = p.listen (0);
        EXPECT_EQ (p.record ("tab")->size, c.size);
        // Even an array of size 0 has a non-null data pointer, so size alone tells whether there
        // is anything to read.
        EXPECT_NE (p.record ("tab")->data, nullptr);

        p.at (0)->bang (0);
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sent.back().number, (float) c.size);
    }
}

//==============================================================================
TEST (NamedArrays, ResizeShowsAtOnceHereAndFromTheNextBlockForAudio)
{
    ArrayPatch p ({ "array tab 8", "tabwrite tab", "tabread tab" });
    auto& sizes = p.listen (0);
    auto& read = p.listen (2);
    auto* tab = p.record ("tab");
    // This pointer is fetched once and used through the whole test: the view stays the same
    // object, and processing the event queue changes what it holds.
    const auto* audio = ArrayStorage::audioViewOf (tab);

    p.send (1, 0, 3.0f);
    p.send (1, 1, 0.5f);
    const float* before = tab->data;

    // The number passes to the outlet as it came, 4.7, while the size and the saved "arg2" take
    // the whole part, 4. A bang later reports the real size instead.
    p.send (0, 0, 4.7f);
    ASSERT_EQ (sizes.size(), 1u);
    EXPECT_EQ (sizes.back().number, 4.7f);
    EXPECT_EQ (p.at (0)->getAttribute ("arg2"), "4");

    // The message thread works on the new, zeroed array at once.
    EXPECT_EQ (tab->size, 4);
    // The old block is still held for the audio view, so the new one cannot have been given the
    // same address and comparing pointers is a sound test for a new buffer.
    EXPECT_NE (tab->data, before);

    for (int64_t k = 0; k < tab->size; ++k)
        EXPECT_EQ (tab->data[k], 0.0f);

    p.at (0)->bang (0);
    EXPECT_EQ (sizes.back().number, 4.0f);
    p.send (1, 0, 2.0f);
    p.send (1, 1, 0.25f);
    p.send (2, 0, 2.0f);
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read.back().number, 0.25f);

    // Until the next block the audio thread keeps the old array, whole.
    EXPECT_EQ (audio->data, before);
    EXPECT_EQ (audio->size, 8);
    EXPECT_EQ (audio->data[3], 0.5f);

    // The queue is drained on the audio path, so the new buffer must already be allocated when the
    // swap is queued. Afterwards both views share one buffer, which is why the 0.25 written before
    // the swap shows up here as well.
    EXPECT_NO_ALLOCATION (p.ctrl->getEventQueue().process());
    EXPECT_EQ (audio->data, tab->data);
    EXPECT_EQ (audio->size, 4);
    EXPECT_EQ (audio->data[2], 0.25f);

    // Two resizes within one block: the message thread and then audio get the later one.
    p.send (0, 0, 6.0f);
    p.send (0, 0, 5.0f);
    EXPECT_EQ (tab->size, 5);
    EXPECT_EQ (audio->size, 4);
    p.ctrl->getEventQueue().process();
    EXPECT_EQ (audio->size, 5);
    EXPECT_EQ (audio->data, tab->data);
}

TEST (NamedArrays, AudioThreadNeverSeesAHalfInstalledArray)
{
    // Resizes on this (message) thread while another thread drains the queue and reads
    // the whole array as it sees it; with the sanitizers a mismatched pair is a fault.
    ArrayPatch p ({ "array tab 16" });
    auto* tab = p.record ("tab");
    std::atomic<bool> done { false };
    std::atomic<int> rounds { 0 };
    double total = 0.0; // read back after the join, so the reads are not optimised away

    std::thread audio ([&]
    {
        while (! done.load())
        {
            p.ctrl->getEventQueue().process();
            // The view is read after the queue is drained, and only this thread drains it while
            // the test runs, so neither size nor data can change during the loop below.
            const auto* view = ArrayStorage::audioViewOf (tab);

            for (int64_t k = 0; k < view->size; ++k)
                total += view->data[k];

            ++rounds;
        }
    });

    // Waits until the other thread has finished one full round; otherwise many of the resizes
    // could be over before it had started.
    while (rounds.load() == 0)
        std::this_thread::yield();

    // At least 2000 resizes and 200 blocks read meanwhile, whichever takes longer.
    for (int k = 0; k < 2000 || (rounds.load() < 200 && k < 1000000); ++k)
        p.send (0, 0, (float) (1 + (k * 37) % 300));

    done.store (true);
    audio.join();
    // Resizes sent after the reader's last round are still queued, so they are drained here before
    // the two views are compared.
    p.ctrl->getEventQueue().process();
    EXPECT_EQ (ArrayStorage::audioViewOf (tab)->size, tab->size);
    EXPECT_EQ (ArrayStorage::audioViewOf (tab)->data, tab->data);
    EXPECT_EQ (total, 0.0); // every buffer the audio thread saw was a whole, zeroed one
}

TEST (NamedArrays, NegativeResizeEmptiesTheArray)
{
    ArrayPatch p ({ "array tab 8" });
    auto& sizes = p.listen (0);

    for (float n : { -3.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (n);
        // Each round starts again from 8 elements, so the second case cannot pass merely because
        // the first one left the array empty.
        p.send (0, 0, 8.0f);
        p.send (0, 0, n);
        p.ctrl->getEventQueue().process();
        EXPECT_EQ (p.record ("tab")->size, 0);
        EXPECT_EQ (p.at (0)->getAttribute ("arg2"), "0");
        // The outlet repeats the number as sent, not the size 0 it led to. NaN never equals
        // itself, hence the separate isnan test.
        EXPECT_TRUE (sizes.back().number == n || (std::isnan (n) && std::isnan (sizes.back().number)));
    }
}

TEST (NamedArrays, ResizeWhileLoadingAppliesAtOnce)
{
    ArrayPatch p ({ "array tab 8" });
    p.ctrl->changeGraph ([&p]
    {
        p.send (0, 0, 2.0f);
        // Checked while changeGraph is still running, so the new size may depend neither on its
        // return nor on the queue being processed.
        EXPECT_EQ (p.record ("tab")->size, 2);
    });
}

TEST (NamedArrays, ResizeAppliesToTheRecordUnderTheName)
{
    // A second array of a name and an array over a data line resize the registered
    // record; their own record keeps its size, only their "arg2" follows.
    struct Case { const char* name; std::vector<std::string> data; std::vector<std::string> objects; int resizer; int64_t size; };

    for (const auto& c : { Case { "second array", {}, { "array tab 8", "array tab 3" }, 1, 8 },
                           Case { "data line", { "x tab 0 4 1 2 3 4" }, { "array tab 2" }, 0, 4 },
                           Case { "data line without an array", { "x tab 1 4" }, { "array tab 2" }, 0, 4 } })
    {
        SCOPED_TRACE (c.name);
        ArrayPatch p (c.objects, c.data);
        auto& sizes = p.listen (c.resizer);
        auto* tab = p.record ("tab");
        const auto& own = ownRecordOf (p.at (c.resizer));
        ASSERT_NE (tab, &own);
        const auto ownSize = own.size;

        // A bang reports the size of the record under the name, not of the object's own: the
        // second array was declared with 3 but answers 8.
        p.at (c.resizer)->bang (0);
        ASSERT_EQ (sizes.size(), 1u);
        EXPECT_EQ (sizes.back().number, (float) c.size);

        test::CaptureStdout cap;
        p.send (c.resizer, 0, 16.0f);
        EXPECT_EQ (tab->size, 16);
        ASSERT_NE (tab->data, nullptr);
        EXPECT_EQ (tab->data[15], 0.0f);
        p.at (c.resizer)->bang (0);
        p.ctrl->getEventQueue().process();

        // The three messages are the answer to the first bang, the 16 passed through by the
        // resize, and the answer to the second bang.
        ASSERT_EQ (sizes.size(), 3u);
        EXPECT_EQ (sizes[1].number, 16.0f);
        EXPECT_EQ (sizes[2].number, 16.0f);
        EXPECT_EQ (ArrayStorage::audioViewOf (tab)->size, 16);
        EXPECT_EQ (own.size, ownSize);
        EXPECT_EQ (p.at (c.resizer)->getAttribute ("arg2"), "16");
        EXPECT_EQ (cap.text(), "");
    }

    // The data line's four values win over the array's declared size of 2, so index 3 is in range
    // and reads the last value, 4.
    ArrayPatch withData ({ "array tab 2", "tabread tab" }, { "x tab 0 4 1 2 3 4" });
    auto& read = withData.listen (1);
    withData.send (1, 0, 3.0f);
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read.back().number, 4.0f);
}

TEST (NamedArrays, OneSizeBoundForDataLinesAndArrays)
{
    const auto most = std::to_string (ArrayStorage::maxSize);
    const auto tooMany = std::to_string (ArrayStorage::maxSize + 1);

    for (const auto& lines : { std::vector<std::string> { "x tab 0 " + tooMany },
                               std::vector<std::string> { test::objectLine ("array tab " + tooMany) } })
    {
        SCOPED_TRACE (lines.front());
        test::CaptureStdout cap;
        ArrayPatch p ({}, lines);
        const auto* tab = p.record ("tab");
        // Either outcome is accepted for an oversized request, no record or an empty one; what is
        // fixed is that the refusal is logged once.
        EXPECT_TRUE (tab == nullptr || tab->size == 0);
        EXPECT_EQ (occurrences (cap.text(), "too large"), 1) << cap.text();
    }

    ArrayPatch p ({ "array tab " + most });
    EXPECT_EQ (p.record ("tab")->size, ArrayStorage::maxSize);

    test::CaptureStdout cap;
    p.send (0, 0, (float) (ArrayStorage::maxSize * 2));
    EXPECT_EQ (p.record ("tab")->size, ArrayStorage::maxSize);
    EXPECT_EQ (occurrences (cap.text(), "too large"), 1) << cap.text();
}

TEST (NamedArrays, RecordsOfAnotherKindAreRefused)
{
    float samples[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    KestroData table;
    table.name = "dl";
    table.data = samples;
    table.size = 4;
    table.flag = 1;
    table.kind = KestroData::delayLine;

    ArrayPatch p ({ "tabwrite dl", "tabread dl" });
    p.ctrl->registerNamedData (&table);
    auto& read = p.listen (1);

    test::CaptureStdout cap;
    p.ctrl->parseCommand (nullptr, test::objectLine ("array dl 8"), true);
    // The probe from listen (1) already took index 2, so the array lands at 3. The index is taken
    // before the next listen() appends another probe and the last place is no longer the array's.
    const int arrayIndex = (int) p.ctrl->getObjects().size() - 1;
    auto& sizes = p.listen (arrayIndex);

    p.at (arrayIndex)->bang (0);
    p.send (arrayIndex, 0, 2.0f);
    p.ctrl->getEventQueue().process();
    p.send (0, 0, 1.0f);
    p.send (0, 1, 9.0f);
    p.send (1, 0, 1.0f);

    EXPECT_EQ (p.record ("dl"), &table);
    EXPECT_EQ (table.size, 4);
    EXPECT_EQ (table.data, samples);
    EXPECT_EQ (samples[1], 2.0f);
    EXPECT_TRUE (sizes.empty());
    EXPECT_TRUE (read.empty());
    EXPECT_EQ (occurrences (cap.text(), "array \"dl\""), 1);

    // The record lives on this function's stack and was registered by hand, so the test also takes
    // it out again before the patch is destroyed.
    p.ctrl->unregisterNamedData (&table);
}

TEST (NamedArrays, DestroyedArrayLeavesTheName)
{
    ArrayPatch p ({ "array tab 8" });
    p.send (0, 0, 3.0f); // a swap still queued when the patch goes
    auto* a = p.at (0);
    // The object leaves the controller before it is deleted, so the controller is not left with a
    // pointer to freed memory.
    p.ctrl->forgetObject (0);
    delete a;
    EXPECT_EQ (p.record ("tab"), nullptr);
    p.ctrl->getEventQueue().process(); // the queued swap finds its storage alive
}
} // namespace
