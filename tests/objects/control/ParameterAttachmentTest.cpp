/*
 * Checks how a ParameterAttachment carries a value to an object's attribute and to a parameter,
 * depending on the thread that calls setValue. On the message thread the attribute, the view
 * refresh, the parameter and its other bound objects are all updated before the call returns. From
 * another thread nothing is visible until messages are pumped; then the last value alone reaches
 * the attribute and the parameter stays as it was. The fixture shares one parameter, the attached
 * object with a counting view, and a second object that acts as another reader.
 */
#include "AllocationGuard.h"
#include "MessagePump.h"
#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "objects/control/ParameterAttachment.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A model that counts the values pushed into it. */
class CountingModel final : public SimpleObject
{
public:
    CountingModel() : SimpleObject (0, nullptr) {}
    void render (int) override {}
    void floatvalue (int, const float* v) override { values.push_back (*v); }
    std::vector<float> values;
};

/** A view handle that counts repaint requests. */
struct CountingViewHandle final : SimpleViewHandle
{
    void requestRefresh() override { ++refreshes; }
    int refreshes = 0;
};

class Attachment : public ::testing::Test
{
protected:
    // The body runs after all members are initialised, so handle already points to the view
    // although it is declared last.
    Attachment() { object.setView (handle); }

    std::shared_ptr<KFParameter> parameter = KFParameter::create ("attack", 0.0f, 0.0f, 1.0f, KFParameterType_Float);
    CountingModel object;
    CountingModel other;
    CountingViewHandle* handle = new CountingViewHandle(); // owned by object
};

TEST_F (Attachment, JoinsTheParameterAndTheObjectsList)
{
    // The binding is entered on both sides: the parameter lists the object with inlet 2, and the
    // object lists the parameter.
    ParameterAttachment a (&object, parameter.get(), "attack", 2);
    EXPECT_EQ (parameter->getParents(), (std::vector<SimpleObject*> { &object }));
    EXPECT_EQ (parameter->getParentInlets(), (std::vector<int32_t> { 2 }));
    EXPECT_EQ (object.getParameters(), (std::vector<KFParameter*> { parameter.get() }));
}

TEST_F (Attachment, AFirstZeroIsIgnored)
{
    object.setAttribute ("attack", "0.3");
    ParameterAttachment a (&object, parameter.get(), "attack", 0);
    a.setValue (0.0f);
    EXPECT_EQ (object.getAttribute ("attack"), "0.3");
    EXPECT_EQ (handle->refreshes, 0);
}

TEST_F (Attachment, ValuesAreComparedAfterSixDecimals)
{
    ParameterAttachment a (&object, parameter.get(), "attack", 0);
    a.setValue (0.5f);
    EXPECT_EQ (object.getAttribute ("attack"), "0.500000");

    object.setAttribute ("attack", "x");
    // 0.5000001 also reads 0.500000 in six decimals, so it counts as unchanged and the marker "x"
    // is not overwritten.
    a.setValue (0.5000001f);
    EXPECT_EQ (object.getAttribute ("attack"), "x");

    a.setValue (0.1234567f);
    object.setAttribute ("attack", "x");
    object.values.clear();
    a.setValue (0.1234567f); // the stored value differs from its six-decimal form
    EXPECT_EQ (object.getAttribute ("attack"), "0.123457");
    EXPECT_TRUE (object.values.empty()); // the parameter already holds it
}

TEST_F (Attachment, AMessageThreadValueReachesEveryOtherReaderBeforeSetValueReturns)
{
    // With a second bound object the push has to leave out the sender alone, not every parent.
    parameter->addParent (&other, 1);
    ParameterAttachment a (&object, parameter.get(), "attack", 0);
    a.setValue (0.25f);

    EXPECT_FLOAT_EQ (parameter->getValue(), 0.25f);
    EXPECT_EQ (other.values, (std::vector<float> { 0.25f }));
    EXPECT_TRUE (object.values.empty()); // the sender holds the value: no echo
    EXPECT_EQ (object.getAttribute ("attack"), "0.250000");
    EXPECT_EQ (handle->refreshes, 1);
}

TEST_F (Attachment, ABurstFromAnotherThreadIsOneWriteOfTheLastValue)
{
    ParameterAttachment a (&object, parameter.get(), "attack", 0);
    // The marker 0.9 would be overwritten at once if the other thread wrote the attribute itself.
    object.setAttribute ("attack", "0.9");

    std::thread audio ([&a]
                       {
                           for (int i = 1; i <= 50; ++i)
                               a.setValue ((float) i / 100.0f);
                       });
    // This thread is blocked in join and handles no messages, so all 50 calls fall before the
    // first pump. The last one is 50 / 100 = 0.5, and a single refresh shows that they were
    // merged.
    audio.join();

    EXPECT_EQ (object.getAttribute ("attack"), "0.9");
    EXPECT_EQ (handle->refreshes, 0);
    test::pumpMessages();
    EXPECT_EQ (object.getAttribute ("attack"), "0.500000");
    EXPECT_EQ (handle->refreshes, 1);
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.0f); // never through the attachment off the message thread
    EXPECT_TRUE (object.values.empty());
}

TEST_F (Attachment, TheAudioThreadNeitherAllocatesNorWaits)
{
    ParameterAttachment a (&object, parameter.get(), "attack", 0);
    a.setValue (0.1f); // warm-up on the message thread

    EXPECT_EQ (test::allocationsOnAudioThread ([&a]
                                               {
                                                   for (int i = 0; i < 100; ++i)
                                                       a.setValue ((float) i / 7.0f);
                                               }),
               0);
    test::pumpMessages();
    // The last value is 99 / 7 = 14.142857..., whose nearest float prints as 14.142858. The
    // attribute takes it as it is, without limiting it to 1.
    EXPECT_EQ (object.getAttribute ("attack"), "14.142858");
}

TEST_F (Attachment, WithoutParameterItOnlyMirrors)
{
    // A null parameter is allowed; the attribute is still written.
    ParameterAttachment a (&object, nullptr, "attack", 0);
    a.setValue (0.75f);
    EXPECT_EQ (object.getAttribute ("attack"), "0.750000");
}

TEST_F (Attachment, ADestroyedAttachmentsObjectGetsNoMorePushes)
{
    auto a = std::make_unique<ParameterAttachment> (&object, parameter.get(), "attack", 0);
    parameter->setValue (0.5f);
    EXPECT_EQ (object.values.size(), 1u);

    a.reset();
    parameter->setValue (0.6f);
    EXPECT_EQ (object.values.size(), 1u);

    // A new attachment gets each value once, not twice.
    a = std::make_unique<ParameterAttachment> (&object, parameter.get(), "attack", 0);
    parameter->setValue (0.7f);
    // 0.6 is absent because it was set while no attachment existed, and 0.7 appears once because
    // the old binding was removed.
    EXPECT_EQ (object.values, (std::vector<float> { 0.5f, 0.7f }));
}

TEST_F (Attachment, DestroyingKeepsAParameterBindingOfTheSameObject)
{
    // The object is now bound twice for a while, at inlets 0 and 3. The attachment's destructor
    // must remove its own entry and leave this one, so 0.5 arrives exactly once.
    parameter->addParent (&object, 0); // as a "parameter" binding does
    {
        ParameterAttachment a (&object, parameter.get(), "attack", 3);
    }
    parameter->setValue (0.5f);
    EXPECT_EQ (object.values, (std::vector<float> { 0.5f }));
}

TEST_F (Attachment, APendingUpdateDiesWithTheAttachment)
{
    auto a = std::make_unique<ParameterAttachment> (&object, parameter.get(), "attack", 0);
    std::thread audio ([&a] { a->setValue (0.3f); });
    audio.join();
    // The update from the thread is still pending here. It has to be cancelled with the
    // attachment, or the pump would run it for a destroyed object.
    a.reset();
    test::pumpMessages();
    EXPECT_EQ (object.getAttribute ("attack"), "");
}
} // namespace
