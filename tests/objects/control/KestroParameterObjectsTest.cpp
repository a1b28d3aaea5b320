/*
 * Loads small patches whose objects are bound to a declared parameter "cut" and follows a value
 * from a setter or the parameter itself to a getter and to the host. The getter's outlet is
 * recorded by the probe that patchFromLines attaches. A value set on the test's own thread waits
 * in the controller's event queue and appears when the next block is rendered, while one set on
 * another thread appears inside the setValue call. Most tests render one block and clear the
 * record first, so the default sent by loading does not count.
 */
#include "ControlModelPatch.h"
#include "PatchHarness.h"
#include "engine/KFParameter.h"
#include "objects/control/KestroParameterObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<float> floatsSent (test::Patch& p, int outlet)
{
    std::vector<float> list;

    for (const auto& m : p.sent (outlet))
        list.push_back (m.number);

    return list;
}

/** A getter for "cut" (declared with default 0.25), with its outlet recorded. */
test::Patch getterPatch()
{
    // The parameter line takes no object position, so the getter is object 0 although its line
    // comes second.
    return test::patchFromLines ({ "- cut 0.25 0 1 0", test::objectLine ("parametergetter cut") }, 0);
}
} // namespace

TEST (ParameterGetter, DefaultFromLoadingComesOutInTheNextBlock)
{
    auto p = getterPatch();
    ASSERT_TRUE (p.ok()) << p.error();
    EXPECT_EQ (p->count (0), 0);

    // Loading sets the default and then sends it to every bound object again.
    p->render (64);
    ASSERT_GE (p->count (0), 1);
    for (const float x : floatsSent (p, 0))
        EXPECT_FLOAT_EQ (x, 0.25f);
}

TEST (ParameterGetter, ValuesSetOnTheMessageThreadComeOutInOrderNextBlock)
{
    auto p = getterPatch();
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (64);
    p->clear();
    auto* parameter = p->target()->getParameter();
    ASSERT_NE (parameter, nullptr);

    // Both values stay queued, so the second does not replace the first.
    parameter->setValue (0.5f);
    parameter->setValue (0.75f);
    EXPECT_EQ (p->count (0), 0);

    p->render (64);
    EXPECT_EQ (floatsSent (p, 0), (std::vector<float> { 0.5f, 0.75f }));

    p->render (64);
    EXPECT_EQ (p->count (0), 2);
}

TEST (ParameterGetter, ValueSetOnAnotherThreadComesOutDuringTheCall)
{
    auto p = getterPatch();
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (64);
    p->clear();
    auto* parameter = p->target()->getParameter();
    int seenInsideTheCall = -1;

    // The count is read inside the thread, directly after setValue, so a delivery that waited for
    // a block would leave 0 there. Joining before the checks makes a plain int enough.
    std::thread audio ([&]
                       {
                           parameter->setValue (0.5f);
                           seenInsideTheCall = p->count (0);
                       });
    audio.join();

    EXPECT_EQ (seenInsideTheCall, 1);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 0.5f);
}

TEST (ParameterGetter, DeletedGetterReceivesNothingFurther)
{
    auto p = getterPatch();
    ASSERT_TRUE (p.ok()) << p.error();
    auto& c = p->controller();
    auto* parameter = p->target()->getParameter();

    // A delivery still queued when the getter goes is skipped.
    ASSERT_GE (c.getEventQueue().size(), 1);
    // The index is read from the object, so the controller has to forget it before the delete.
    // Clearing p.object then leaves no dangling pointer in the harness.
    c.forgetObject ((size_t) p->target()->getIndex());
    delete p->target();
    p.object = nullptr;

    c.getEventQueue().process();
    parameter->setValue (0.5f);
    c.getEventQueue().process();
    EXPECT_EQ (p->count (0), 0);
}

TEST (ParameterSetter, SetsTheParameterWhichReachesBoundObjectsAndHost)
{
    int hostCalls = 0;
    // Position 1 is the getter, so the probe records it while the setter, object 0, is driven by
    // hand.
    auto p = test::patchFromLines ({ "- cut 0 0 1 0", test::objectLine ("parametersetter cut"), test::objectLine ("parametergetter cut") }, 1);
    ASSERT_TRUE (p.ok()) << p.error();
    auto* setter = p->controller().getObjects()[0];
    ASSERT_NE (setter->getParameter(), nullptr);
    setter->getParameter()->setAttachment (std::make_unique<test::HostLinkCounter> (hostCalls));
    p->render (64);
    p->clear();

    const float half = 0.5f;
    setter->floatvalue (0, &half);
    EXPECT_FLOAT_EQ (setter->getParameter()->getValue(), 0.5f);
    EXPECT_EQ (hostCalls, 1);

    // An equal value only informs the host; the bound getter hears nothing new.
    setter->floatvalue (0, &half);
    EXPECT_EQ (hostCalls, 2);

    // Text reads as a number.
    setter->stringvalue (0, "2");
    // The declared range ends at 1, so 2 is held as 1.
    EXPECT_FLOAT_EQ (setter->getParameter()->getValue(), 1.0f);

    p->render (64);
    EXPECT_EQ (floatsSent (p, 0), (std::vector<float> { 0.5f, 1.0f }));
}

TEST (ParameterSetter, BangsDoNothingAndUnknownNamesStayUnbound)
{
    // The capture must already run while the patch loads, because the unknown name is reported
    // then. It ends before the first assertion, so test messages reach the real output.
    auto cap = std::make_unique<test::CaptureStdout>();
    auto p = test::patchFromLines ({ "- cut 0.25 0 1 0", test::objectLine ("parametersetter nothere"),
                                     test::objectLine ("parametersetter cut"), test::objectLine ("parametergetter cut") },
                                   2);
    const auto log = cap->text();
    cap.reset();
    ASSERT_TRUE (p.ok()) << p.error();
    auto* unbound = p->controller().getObjects()[0];
    auto* setter = p->controller().getObjects()[1];
    auto* cut = setter->getParameter();
    EXPECT_EQ (unbound->getParameter(), nullptr);
    EXPECT_NE (log.find ("nothere"), std::string::npos);
    p->render (64);
    p->clear();

    const float x = 0.9f;
    unbound->floatvalue (0, &x);
    unbound->bang (0);
    setter->bang (0);
    // This bang goes to the getter at position 2, which does not repeat its value for it.
    p->sendBang (0);

    EXPECT_FLOAT_EQ (cut->getValue(), 0.25f);
    p->render (64);
    EXPECT_EQ (p->count (0), 0);
}
