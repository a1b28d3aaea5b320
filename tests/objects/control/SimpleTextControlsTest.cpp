/*
 * Checks the controls that carry text or a choice, and when their output and attributes appear. A
 * choice control turns a number into a valid index and sends it from outlet 0; optionmenu and
 * textbuttonui add a text on outlet 1. A bang button answers on the thread that sent the input,
 * while attribute writes from another thread wait until pumpMessages runs on the message thread.
 * Controls with realtime set hold their output until the next rendered block.
 */
#include "ControlModelPatch.h"
#include "MessagePump.h"
#include "PatchHarness.h"
#include "objects/control/SimpleMessage.h"
#include "objects/control/SimpleTextControls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Kind = test::Message::Kind;

// Joins before returning, so the caller can read results without a race; what the work left for
// the message thread is still waiting until pumpMessages.
template <typename Work>
void onOtherThread (Work work)
{
    std::thread t (work);
    t.join();
}

struct IndexCase
{
    const char* name;
    float in;
    float stored;
};
} // namespace

TEST (ChoiceControls, IndexRules)
{
    // The controls treat a bad index differently: multitextbuttonui and textbuttonui fall back to
    // 0, for 3 and for 2, while optionmenu clamps to the nearest end, 5 to 2 and -4 to 0.
    // Fractions are cut, not rounded, so 2.7 becomes 2.
    for (const auto& c : { IndexCase { "multitextbuttonui", 2.0f, 2.0f }, IndexCase { "multitextbuttonui", 3.0f, 0.0f },
                           IndexCase { "multitextbuttonui", -1.0f, 0.0f }, IndexCase { "multitextbuttonui", 2.7f, 2.0f },
                           IndexCase { "optionmenu", 5.0f, 2.0f }, IndexCase { "optionmenu", -4.0f, 0.0f },
                           IndexCase { "optionmenu", 1.9f, 1.0f }, IndexCase { "textbuttonui", 1.9f, 1.0f },
                           IndexCase { "textbuttonui", 2.0f, 0.0f } })
    {
        SCOPED_TRACE (std::string (c.name) + " " + std::to_string (c.in));
        auto p = test::patchWithObject (c.name);
        ASSERT_TRUE (p.ok()) << p.error();

        p->sendFloat (0, c.in);

        ASSERT_GE (p->count (0), 1);
        EXPECT_FLOAT_EQ (p->lastFloat (0), c.stored);
        // A candidate equal to the stored 0 commits nothing, so only changes are written.
        const char* key = std::string (c.name) == "optionmenu" ? "number" : "value";
        if (c.stored != 0.0f)
        {
            EXPECT_EQ (p->target()->getAttributes().getAttribute (key), std::to_string (c.stored));
        }
    }
}

TEST (ChoiceControls, OptionMenuEmitsIndexThenOptionText)
{
    auto p = test::patchWithObject ("optionmenu");
    ASSERT_TRUE (p.ok()) << p.error();

    p->sendFloat (0, 1.9f);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 1.0f);
    EXPECT_EQ (p->lastString (1), "option2");

    p->sendString (0, "2");
    EXPECT_FLOAT_EQ (p->lastFloat (0), 2.0f);
    EXPECT_EQ (p->lastString (1), "option3");

    // An attribute message is read as the number 0, not as an attribute.
    p->sendString (0, "@options a,b");
    EXPECT_FLOAT_EQ (p->lastFloat (0), 0.0f);
    EXPECT_EQ (p->lastString (1), "option1");
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("options"), "option1,option2,option3");
}

TEST (ChoiceControls, OptionMenuClampsAnIndexPastAShortenedList)
{
    auto p = test::patchWithObject ("optionmenu");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (0, 2.0f);

    p->target()->setAttribute ("options", "a,b");
    p->clear();
    p->sendBang (0);
    // The index itself is not pulled back: outlet 0 still sends 2, and only the name is taken from
    // the last item, "b". With an empty list there is no name, so outlet 1 stays silent.
    EXPECT_FLOAT_EQ (p->lastFloat (0), 2.0f);
    EXPECT_EQ (p->lastString (1), "b");

    p->target()->setAttribute ("options", "");
    p->clear();
    p->sendBang (0);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 2.0f);
    EXPECT_EQ (p->count (1), 0);
}

TEST (ChoiceControls, OptionMenuNamesWholeItemsWhileItsListChangesOnTheMessageThread)
{
    auto p = test::patchWithObject ("optionmenu");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* menu = dynamic_cast<SimpleOptionMenu*> (p->target());
    ASSERT_NE (menu, nullptr);
    // Index 1 exists in each of the lists used below, so every bang has a name to send and exactly
    // 5000 can be expected.
    p->sendFloat (0, 1.0f);
    p->clear();

    // Another thread emits while the message thread swaps the list back and
    // forth; every name it sends is the second item of one list or the other.
    std::atomic<bool> done { false };
    std::thread emitter ([&]
                         {
                             for (int i = 0; i < 5000; ++i)
                                 p->sendBang (0);
                             done = true;
                         });

    for (int i = 0; ! done; ++i)
    {
        // The lists differ in length and wording, so a name pieced together from two of them would
        // match none of the accepted ones.
        menu->setAttribute ("options", i % 2 == 0 ? "alpha,beta,gamma" : "one,two");
        // Run by hand, since this loop occupies the message thread and doesn't pump between
        // changes.
        menu->handleAsyncUpdate();
    }

    emitter.join();
    ASSERT_EQ (p->count (1), 5000);

    for (const auto& m : p->sent (1))
        ASSERT_TRUE (m.text == "option2" || m.text == "beta" || m.text == "two") << m.text;
}

TEST (ChoiceControls, RealtimeOptionMenuAndTextButtonEmitInTheNextBlock)
{
    for (const char* name : { "optionmenu", "textbuttonui" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name, { { "realtime", "1" } });
        ASSERT_TRUE (p.ok()) << p.error();

        p->sendFloat (0, 1.0f);
        EXPECT_EQ (p->count (0) + p->count (1), 0);

        p->render (64);
        EXPECT_FLOAT_EQ (p->lastFloat (0), 1.0f);
        EXPECT_EQ (p->lastString (1), std::string (name) == "optionmenu" ? "option2" : "textbutton");
    }
}

TEST (TextButton, FollowsItsParameterAndDropsTheValueItHolds)
{
    auto p = test::patchFromLines ({ "- power 0 0 1 1", test::objectLine ("textbuttonui", { { "parameter", "power" } }) }, 0);
    ASSERT_TRUE (p.ok()) << p.error();
    auto* parameter = p->target()->getParameter();
    ASSERT_NE (parameter, nullptr);
    // Drops whatever setting up the patch has sent, so the counts below start at 0.
    p->clear();

    parameter->setValueNotifyingHost (1.0f);
    parameter->setValueNotifyingHost (0.0f);

    ASSERT_EQ (p->count (0), 2);
    EXPECT_FLOAT_EQ (p->sent (0)[0].number, 1.0f);
    EXPECT_FLOAT_EQ (p->sent (0)[1].number, 0.0f);
    ASSERT_EQ (p->count (1), 2);
    EXPECT_EQ (p->sent (1)[0].text, "textbutton");
    EXPECT_EQ (p->sent (1)[1].text, "textbutton");

    // A click in the view: the parameter follows, one emission.
    p->clear();
    p->sendFloat (0, 1.0f);
    EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f);
    EXPECT_EQ (p->count (0), 1);

    p->clear();
    // The button already holds 1, so the repeat sends neither index nor text.
    p->sendFloat (0, 1.0f);
    EXPECT_EQ (p->count (0) + p->count (1), 0);
}

//==============================================================================
TEST (Label, KeepsItsTextAgainstPlainTextAndTakesAttributeMessages)
{
    auto p = test::patchWithObject ("label");
    ASSERT_TRUE (p.ok()) << p.error();

    p->sendString (0, "hello");
    p->sendFloat (0, 3.0f);
    p->sendBang (0);
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("text"), "label");

    // The @ and the attribute's name make the difference; the plain "hello", the number and the
    // bang above left "label" in place.
    p->sendString (0, "@text hello");
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("text"), "hello");
}

TEST (BangButton, BangsAtOnceForNumbersAndText)
{
    auto p = test::patchWithObject ("bangui");
    ASSERT_TRUE (p.ok()) << p.error();

    p->sendFloat (0, 0.5f);
    p->sendString (0, "anything");
    p->sendBang (3);
    p->sendString (0, "hide");
    p->sendString (0, "@activeColour FF0000");

    // Five messages went in and three bangs came out, so two gave none. Numbers and text aren't
    // passed on: each output is a bare bang.
    ASSERT_EQ (p->count (0), 3);
    for (const auto& m : p->sent (0))
        EXPECT_EQ (m.kind, Kind::Bang);

    EXPECT_EQ (p->target()->getAttributes().getAttribute ("val"), "1");
}

TEST (BangButton, FlashMarkIsWrittenOnTheMessageThreadOnly)
{
    auto p = test::patchWithObject ("bangui");
    ASSERT_TRUE (p.ok()) << p.error();

    onOtherThread ([&] { p->sendBang (0); });

    EXPECT_EQ (p->count (0), 1);
    // The bang has already left on the other thread, but its mark is still unwritten; writing it
    // there would race with readers on the message thread.
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("val"), "");

    test::pumpMessages();
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("val"), "1");
}

TEST (DrawLine, ValuesFromAnotherThreadAreWrittenOnTheMessageThread)
{
    auto p = test::patchWithObject ("drawline", { { "number-lines", "3" } });
    ASSERT_TRUE (p.ok()) << p.error();

    onOtherThread ([&]
                   {
                       p->sendFloat (0, 0.25f);
                       p->sendFloat (2, 0.5f);
                       p->sendFloat (2, 0.75f);
                   });

    EXPECT_EQ (p->target()->getAttributes().getAttribute ("number"), "0");
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("number2"), "");

    test::pumpMessages();
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("number"), "0.250000");
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("number2"), "0.750000");

    // Sent from the message thread, so it is written at once and needs no pump.
    p->sendFloat (1, 1.0f);
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("number1"), "1.000000");
}
