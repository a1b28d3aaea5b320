/*
 * Checks three objects that show or reshape control values: message, drawline and graph. A message
 * box sends its own text for each input, with the input spliced in. A drawline stores the numbers
 * it receives in attributes, at once on the message thread but only after a pump when they come
 * from another thread. A graph has no ports and is reached through the controller, which notifies
 * it under its array's name.
 */
#include "AllocationGuard.h"
#include "MessagePump.h"
#include "PatchHarness.h"
#include "objects/control/SimpleMessage.h"
#include "views/EmptyViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

namespace
{
using Kind = test::Message::Kind;

struct MessageCase
{
    const char* text;
    enum { Bang, Number, Text } input;
    const char* incoming; // for Text
    const char* sent;
};
} // namespace

TEST (MessageBox, SplicesTheInputIntoItsText)
{
    // Only the first $1 is replaced, so "x" turns "$1 and $1" into "x and $1". A number goes in
    // with six decimals, 0.5 as 0.500000, and a bang has nothing to splice, so $1 stays. Text
    // without $1 goes out unchanged whatever arrives.
    for (const auto& c : { MessageCase { "set $1", MessageCase::Number, nullptr, "set 0.500000" },
                           MessageCase { "set $1", MessageCase::Text, "abc", "set abc" },
                           MessageCase { "set $1", MessageCase::Bang, nullptr, "set $1" },
                           MessageCase { "$1 and $1", MessageCase::Text, "x", "x and $1" },
                           MessageCase { "show", MessageCase::Bang, nullptr, "show" },
                           MessageCase { "show", MessageCase::Number, nullptr, "show" },
                           MessageCase { "show", MessageCase::Text, "hide", "show" },
                           MessageCase { "$1", MessageCase::Text, "hide", "hide" },
                           MessageCase { "@image SettingsButtonDark-72x72.png", MessageCase::Text, "@hide 1",
                                         "@image SettingsButtonDark-72x72.png" } })
    {
        SCOPED_TRACE (std::string (c.text) + " -> " + c.sent);
        auto p = test::patchWithObject ("message", { { "text", c.text } });
        ASSERT_TRUE (p.ok()) << p.error();

        if (c.input == MessageCase::Bang)
            p->sendBang (0);
        else if (c.input == MessageCase::Number)
            p->sendFloat (0, 0.5f);
        else
            p->sendString (0, c.incoming);

        ASSERT_EQ (p->count (0), 1);
        EXPECT_EQ (p->sent (0)[0].kind, Kind::String);
        EXPECT_EQ (p->lastString (0), c.sent);
        // The template survives the splice, so the next input finds $1 again. The incoming "@hide
        // 1" is treated as data, which is why hide stays unset.
        EXPECT_EQ (p->target()->getAttribute ("text"), c.text);
        EXPECT_TRUE (p->target()->getAttribute ("hide").empty());
    }
}

TEST (MessageBox, PortsAndView)
{
    auto p = test::patchWithObject ("message");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();

    EXPECT_EQ (o->getInlets()[0]->type, CONTYPE_STRING);
    EXPECT_EQ (o->getOutlets()[0]->type, CONTYPE_STRING);
    EXPECT_NE (o->getSaveString().find ("text=\"\","), std::string::npos);

    EXPECT_EQ (o->getUI(), nullptr);
    auto* view = dynamic_cast<KestroUIMessage*> (o->getView());
    EXPECT_NE (view, nullptr);
    // getUI stays null even after the view exists, and a second getView returns the same object
    // rather than a new one.
    EXPECT_EQ (o->getUI(), nullptr);
    EXPECT_EQ (o->getView(), view);
}

TEST (DrawLine, InletsFollowTheNumberOfLines)
{
    struct Case { const char* lines; int inlets; };

    // The count is cut to a whole number and is at least 1: "2.9" gives 2 inlets, "0" gives 1, as
    // does leaving the attribute out.
    for (const auto& c : { Case { nullptr, 1 }, Case { "3", 3 }, Case { "0", 1 }, Case { "2.9", 2 } })
    {
        SCOPED_TRACE (c.lines != nullptr ? c.lines : "default");
        auto p = c.lines != nullptr ? test::patchWithObject ("drawline", { { "number-lines", c.lines } })
                                    : test::patchWithObject ("drawline");
        ASSERT_TRUE (p.ok()) << p.error();
        auto* o = p->target();

        ASSERT_EQ (o->getNumInlets(), c.inlets);
        EXPECT_EQ (o->getNumOutlets(), 0);
        EXPECT_EQ (o->getInlets()[0]->description, "value");

        for (int i = 1; i < c.inlets; ++i)
            EXPECT_EQ (o->getInlets()[(size_t) i]->description, "additional");

        EXPECT_EQ (o->getAttribute ("size_height"), "60");
    }
}

TEST (DrawLine, ValuesGoIntoNumberedAttributes)
{
    auto p = test::patchWithObject ("drawline", { { "number-lines", "3" } });
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();

    EXPECT_EQ (o->getAttribute ("number"), "0");
    p->sendFloat (0, 0.25f);
    p->sendFloat (2, -1.f);
    EXPECT_EQ (o->getAttribute ("number"), "0.250000");
    // Inlet 0 writes plain "number", while inlet 2 adds its own digit to the name; inlet 1
    // received nothing, so number1 is still empty.
    EXPECT_EQ (o->getAttribute ("number2"), "-1.000000");
    EXPECT_TRUE (o->getAttribute ("number1").empty());
}

TEST (DrawLine, ValuesFromAnotherThreadWaitForTheMessageThreadWithoutAllocating)
{
    auto p = test::patchWithObject ("drawline", { { "number-lines", "2" } });
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();

    std::thread audio ([&]
                       {
                           EXPECT_NO_ALLOCATION (p->sendFloat (0, 0.5f));
                           EXPECT_NO_ALLOCATION (p->sendFloat (1, 0.75f));
                           EXPECT_NO_ALLOCATION (p->sendFloat (0, 0.25f));
                       });
    audio.join();
    EXPECT_EQ (o->getAttribute ("number"), "0");

    test::pumpMessages();
    EXPECT_EQ (o->getAttribute ("number"), "0.250000"); // the last value of each line
    EXPECT_EQ (o->getAttribute ("number1"), "0.750000");
}

TEST (Graph, FollowsItsArrayByName)
{
    auto p = test::patchWithObject ("graph wave");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* graph = dynamic_cast<SimpleGraph*> (p->target());
    ASSERT_NE (graph, nullptr);

    EXPECT_EQ (graph->getArrayName(), "wave");
    EXPECT_EQ (graph->getNumInlets() + graph->getNumOutlets(), 0);
    EXPECT_EQ (graph->getDescription(), "display and modify array values eg(\"graph array-name\") ");

    const auto* listeners = p->controller().findSubscribers ("wave");
    ASSERT_NE (listeners, nullptr);
    EXPECT_NE (std::find (listeners->begin(), listeners->end(), graph), listeners->end());

    // With or without a view, notifications under any name are safe.
    const int32_t written = 3;
    p->controller().notify ("wave", &written);
    graph->getUI();
    p->controller().notify ("wave", &written);
    // Called directly rather than through the controller, so the graph gets a name that isn't its
    // own array's, with null data. The notify calls have no expectation of their own: the test
    // passes if they return.
    graph->notify ("other", nullptr);
    EXPECT_NE (graph->getView(), nullptr);
}
