/*
 * Checks how a KFParameter turns incoming values into stored ones and whom it tells. Each test
 * creates a parameter from a name, an initial value, a minimum, a maximum and a type, binds
 * recording objects to it with an inlet number, then sets it directly or through the host's 0 to 1
 * scale. The expectations read what the relays, the host recorder or the feed witnesses logged.
 * Bound objects and host links hold plain pointers or references, so declaration order decides
 * which outlives which.
 */
#include "EngineTestObjects.h"

#include "engine/KFParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The parameter owns this link once attached, so the values go to a vector the test owns and can
// still read. That vector must outlive the parameter and is therefore declared before it.
struct HostRecorder final : KFParameterHostLink
{
    explicit HostRecorder (std::vector<float>& out) : sent (out) {}
    void sendNormalisedValueToHost (float v) override { sent.push_back (v); }
    std::vector<float>& sent;
};
} // namespace

TEST (KFParameter, SetValueClampsAndTruncates)
{
    struct Case { KFParameterType type; float minimum, maximum, input, expected; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Integer types truncate toward zero, not down: -2.5 becomes -2. For the NaN and infinity rows
    // the expected column is not used; the test compares with the value held before.
    for (const auto& c : { Case { KFParameterType_Int, 1, 10, 3.7f, 3 },
                           Case { KFParameterType_Int, 1, 10, 0, 1 },
                           Case { KFParameterType_Int, 1, 10, 11, 10 },
                           Case { KFParameterType_IntInternal, -4, 4, -2.5f, -2 },
                           Case { KFParameterType_IntHost, 0, 3, 2.9f, 2 },
                           Case { KFParameterType_Float, 0, 1, 0.25f, 0.25f },
                           Case { KFParameterType_Listener, -1, 1, -3, -1 },
                           Case { KFParameterType_Float, 0, 1, nan, 0.5f },
                           Case { KFParameterType_Float, 0, 1, inf, 0.5f },
                           Case { KFParameterType_Float, 2, 2, 7, 2 } })
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " input " << c.input);
        auto p = KFParameter::create ("p", c.minimum, c.minimum, c.maximum, c.type);
        // Starting from the middle of the range makes a rejected input visible as "no change", and
        // in the finite rows with a real range the start differs from the expected result.
        p->setValue (0.5f * (c.minimum + c.maximum));
        const float before = p->getValue();
        p->setValue (c.input);
        EXPECT_EQ (p->getValue(), std::isfinite (c.input) ? c.expected : before);
        // The 2 to 2 row has a span of zero, where a plain division by the span would not give a
        // finite number.
        EXPECT_TRUE (std::isfinite (p->getNormalisedValue()));
    }

    EXPECT_EQ (KFParameter::create ("d", 5, 0, 1, KFParameterType_Float)->getValue(), 1.0f);
}

TEST (KFParameter, PushesToBoundObjectsAndSkipsEmptiedEntries)
{
    auto p = KFParameter::create ("p", 0, 0, 10, KFParameterType_Float);
    test::Relay a (0, nullptr);
    auto* b = new test::Relay (0, nullptr);
    p->addParent (&a, 1);
    p->addParent (b, 0);
    // Gives b its own pointer to the parameter, besides the entry the parameter holds for b; the
    // delete further down relies on this tie.
    b->setParameter (p.get());

    p->setValue (3);
    EXPECT_EQ (a.values, (std::vector<float> { 3 }));
    EXPECT_EQ (a.inletsSeen, (std::vector<int> { 1 }));
    EXPECT_EQ (b->values, (std::vector<float> { 3 }));

    p->setValue (3); // unchanged: nothing pushed
    EXPECT_EQ (a.values.size(), 1u);

    delete b; // leaves an empty entry behind
    // The entry is nulled in place, not erased, so b's index 1 stays valid and the next push has
    // to step over it.
    EXPECT_EQ (p->getParents()[1], nullptr);
    p->setValue (4);
    EXPECT_EQ (a.values.back(), 4.0f);
}

TEST (KFParameter, IntegerAtOneGivenOneAndAHalfPushesAgain)
{
    auto p = KFParameter::create ("p", 1, 0, 10, KFParameterType_Int);
    test::Relay a (0, nullptr);
    p->addParent (&a, 0);
    // 1.5 differs from the held 1, so it is not dropped as unchanged, yet it truncates to 1 again
    // and the reader hears that 1.
    p->setValue (1.5f);
    EXPECT_EQ (p->getValue(), 1.0f);
    EXPECT_EQ (a.values, (std::vector<float> { 1 }));
}

TEST (KFParameter, HostChanges)
{
    struct Case { float normalised; float expected; };

    // The span is 8 from -4, so 0.6 gives 0.8 and truncates to 0, while 0.7 gives 1.6 and
    // truncates to 1. No row expects the initial 2, so each one must move the value.
    for (const auto& c : { Case { 0.5f, 0 }, Case { 0.6f, 0 }, Case { 0.7f, 1 }, Case { 1.0f, 4 }, Case { 0.0f, -4 } })
    {
        SCOPED_TRACE (c.normalised);
        auto p = KFParameter::create ("p", 2, -4, 4, KFParameterType_Int);
        p->setFromHostNormalised (c.normalised);
        EXPECT_EQ (p->getValue(), c.expected);
    }

    // within tolerance of the current value: nothing is pushed
    auto p = KFParameter::create ("p", 0.5f, 0, 1, KFParameterType_Float);
    test::Relay a (0, nullptr);
    p->addParent (&a, 0);
    p->setFromHostNormalised (0.5f + 1.0e-8f);
    EXPECT_TRUE (a.values.empty());
    p->setFromHostNormalised (0.75f);
    EXPECT_EQ (a.values, (std::vector<float> { 0.75f }));
}

TEST (KFParameter, NotifyingHostTellsTheHostEvenWhenUnchanged)
{
    std::vector<float> sent;
    auto p = KFParameter::create ("p", 0.5f, 0, 2, KFParameterType_Float);
    p->setAttachment (std::make_unique<HostRecorder> (sent));
    p->setValueNotifyingHost (1.0f);
    p->setValueNotifyingHost (1.0f);
    // 1.0 in a range of 0 to 2 is 0.5 for the host, and the repeated set is sent again.
    EXPECT_EQ (sent, (std::vector<float> { 0.5f, 0.5f }));
}

TEST (KFParameter, TheSenderIsFedOnlyACorrection)
{
    // The sender's binding (object and inlet) holds the value it gave; another
    // inlet of the same object and every other object are readers.
    struct Case { float given; std::vector<float> senderGets, otherInletGets, readerGets; };

    for (const auto& c : { Case { 3.0f, {}, { 3 }, { 3 } },
                           Case { 3.5f, { 3 }, { 3 }, { 3 } }, // truncated: the sender learns the 3
                           Case { 20.0f, { 10 }, { 10 }, { 10 } } }) // clamped
    {
        SCOPED_TRACE (c.given);
        auto p = KFParameter::create ("p", 0, 0, 10, KFParameterType_Int);
        test::Relay sender (0, nullptr), reader (0, nullptr);
        p->addParent (&sender, 0);
        p->addParent (&sender, 1);
        p->addParent (&reader, 0);

        // The second argument names the origin as an object and inlet pair, so inlet 1 of the same
        // relay still counts as a reader.
        p->setValue (c.given, { &sender, 0 });

        std::vector<float> atInlet0, atInlet1;

        // The relay appends to both vectors on each call, so index k pairs a value with its inlet.
        for (size_t k = 0; k < sender.values.size(); ++k)
            (sender.inletsSeen[k] == 0 ? atInlet0 : atInlet1).push_back (sender.values[k]);

        EXPECT_EQ (atInlet0, c.senderGets);
        EXPECT_EQ (atInlet1, c.otherInletGets);
        EXPECT_EQ (reader.values, c.readerGets);
    }
}

namespace
{
/** Records whether its parameter says it is feeding while the value arrives. */
class FeedWitness final : public SimpleObject
{
public:
    FeedWitness() : SimpleObject (0, nullptr) {}
    void render (int) override {}
    void floatvalue (int, const float*) override
    {
        sawFeeding.push_back (watched->isFeedingOnThisThread());

        if (inner != nullptr)
        {
            // Adding 1 guarantees a changed value, so the inner parameter really pushes while the
            // outer push is still running.
            inner->setValue (inner->getValue() + 1.0f);
            // Would read false if the end of the inner push cleared the mark instead of restoring
            // the outer one.
            sawFeedingAfterInner.push_back (watched->isFeedingOnThisThread());
        }
    }

    // Must be set before the first push, since it is dereferenced without a check.
    KFParameter* watched = nullptr;
    // Left null in the innermost witness, which ends the nesting.
    KFParameter* inner = nullptr;
    std::vector<bool> sawFeeding, sawFeedingAfterInner;
};
} // namespace

TEST (KFParameter, KnowsWhileItFeedsItsReaders)
{
    auto outer = KFParameter::create ("outer", 0, 0, 10, KFParameterType_Float);
    auto inner = KFParameter::create ("inner", 0, 0, 10, KFParameterType_Float);
    FeedWitness fedByOuter, fedByInner;
    fedByOuter.watched = outer.get();
    fedByOuter.inner = inner.get();
    fedByInner.watched = inner.get();
    outer->addParent (&fedByOuter, 0);
    inner->addParent (&fedByInner, 0);

    // Half of 0 to 10 is 5, a change from 0, so exactly one push starts the chain.
    outer->setFromHostNormalised (0.5f);

    EXPECT_EQ (fedByOuter.sawFeeding, (std::vector<bool> { true }));
    EXPECT_EQ (fedByInner.sawFeeding, (std::vector<bool> { true }));
    // The inner push nests inside the outer one and gives the mark back.
    EXPECT_EQ (fedByOuter.sawFeedingAfterInner, (std::vector<bool> { true }));
    EXPECT_FALSE (outer->isFeedingOnThisThread());
    EXPECT_FALSE (inner->isFeedingOnThisThread());
}

TEST (KFParameter, AHeldAnnouncementLeavesTheHostToTheHolder)
{
    std::vector<float> sent;
    auto p = KFParameter::create ("p", 0.5f, 0, 2, KFParameterType_Float);
    auto other = KFParameter::create ("other", 0, 0, 1, KFParameterType_Float);
    p->setAttachment (std::make_unique<HostRecorder> (sent));
    test::Relay reader (0, nullptr);
    p->addParent (&reader, 0);

    {
        const KFParameter::HostAnnouncementHold held (p.get());
        const KFParameter::HostAnnouncementHold nothingHeld (nullptr); // keeps the outer hold
        EXPECT_TRUE (p->isHostAnnouncementHeld());
        EXPECT_FALSE (other->isHostAnnouncementHeld());

        p->setValueNotifyingHost (1.0f);
        EXPECT_TRUE (sent.empty());
        EXPECT_EQ (reader.values, (std::vector<float> { 1.0f })); // the readers still hear it
    }

    EXPECT_FALSE (p->isHostAnnouncementHeld());
    p->setValueNotifyingHost (1.5f);
    // 1.5 of 2 is 0.75. The 1.0 set during the hold is not sent late when the hold ends.
    EXPECT_EQ (sent, (std::vector<float> { 0.75f }));
}
