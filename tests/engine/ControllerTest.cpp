#include "EngineTestObjects.h"

#include "MessagePump.h"
#include "PatchHarness.h"
#include "engine/SimpleFactory.h"
#include "engine/SimpleObjectController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <thread>

namespace
{
/** Records notifications and counts its load bangs. */
class Listener final : public SimpleObject
{
public:
    Listener (int argc, const std::string* argv) : SimpleObject ("listener", 1, 0, argc, argv)
    {
        setupInlet (CONTYPE_BANG, 0, "");
        setNotificationFlagText (getAttribute ("flags"));
    }

    void render (int) override {}
    void bang (int) override { ++bangs; }
    void floatvalue (int, const float* v) override { values.push_back (*v); }
    void notify (const std::string& name, void* payload) override
    {
        heard.push_back (name + "=" + (payload != nullptr ? static_cast<const char*> (payload) : "null"));
    }
    void activate() override { ++activations; }

    int bangs = 0, activations = 0;
    std::vector<float> values;
    std::vector<std::string> heard;
};

/** Stands for an object whose allocations fail: its constructor runs out of memory. */
class Hungry final : public SimpleObject
{
public:
    Hungry (int argc, const std::string* argv) : SimpleObject ("hungry", 1, 0, argc, argv) { throw std::bad_alloc(); }
    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
};

/** Registers the engine's test classes once for the whole run. */
struct Registered
{
    Registered()
    {
        auto& f = SimpleFactory::Instance();
        f.add<test::Relay> ("relay");
        f.add<test::Tap> ("tap~");
        f.add<Listener> ("listener");
        f.add<Hungry> ("hungry");
    }
};

std::unique_ptr<SimpleObjectController> load (const std::vector<std::string>& lines)
{
    static Registered registered;
    auto c = std::make_unique<SimpleObjectController>();
    c->prepare (48000.0, 512);
    c->loadPatchLines (lines);
    return c;
}

template <typename T>
T* at (SimpleObjectController& c, size_t k) { return dynamic_cast<T*> (c.getObjects().at (k)); }
} // namespace

TEST (Parser, EmptyPlacesKeepPositions)
{
    auto c = load ({ "+", "+ name=\"relay\",", "+ name=\"relay\",", "> 1 0 2 0" });
    ASSERT_EQ (c->getObjects().size(), 3u);
    EXPECT_EQ (c->getObjects()[0], nullptr);
    at<test::Relay> (*c, 1)->floatvalue (0, std::array<float, 1> { 7.0f }.data());
    EXPECT_EQ (at<test::Relay> (*c, 2)->values, (std::vector<float> { 7.0f }));
    EXPECT_EQ (c->getObjects()[2]->getIndex(), 2);
}

TEST (Parser, ConnectionNumbersReadWordByWord)
{
    // Each word is one number, cut at the blanks around it and truncated toward zero.
    struct Case { const char* line; bool connects; };

    const Case cases[] = {
        { "> 0 0 1 0", true },
        { "  >\t0 0\v1\f0\r", true },
        { "> 0.9 -0.9 1.99 0.5", true },
        { "> 0 0 1 0 trailing words", true },
        { "> 0x0 0 0x1 0", true },
        { "> 0 0 1 5", false },     // no such inlet
        { "> 0 0 1 5abc", false },  // a word's leading number counts, the rest of it does not
        { "> 0 0 10 0", false },
        { ">0 0 1 0", false },      // the first word is ">0": one word short
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        std::unique_ptr<SimpleObjectController> controller;
        {
            test::CaptureStdout quiet;
            controller = load ({ "+ name=\"relay\",", "+ name=\"relay\",", c.line });
        }

        at<test::Relay> (*controller, 0)->floatvalue (0, std::array<float, 1> { 3.0f }.data());
        EXPECT_EQ (at<test::Relay> (*controller, 1)->values.size(), c.connects ? 1u : 0u);
    }
}

TEST (Parser, LineKindsAndTheirMessages)
{
    struct Case { std::vector<std::string> lines; const char* logged; size_t objects; };

    const std::vector<Case> cases {
        { { "+ name=\"nosuch\"," }, "could not create object: nosuch", 0 },
        { { "+name=\"relay\"," }, "", 0 },
        { { "+   " }, "", 0 },
        { { "  + name=\"relay\"," }, "", 1 },
        { { "\t\v+ name=\"relay\"," }, "", 1 },
        { { "#+ name=\"relay\"," }, "", 0 },
        { { "# a comment" }, "", 0 },
        { { "> 0 0" }, "malformed blueprint command \"> 0 0\" - too few arguments in connection command: 3", 0 },
        { { "+ name=\"relay\",", "> 0 0 5 0" }, "connectObject: invalid object2ID: 5", 1 },
        { { "+ name=\"relay\",", "> -1 0 0 0" }, "connectObject: invalid object1ID: -1", 1 },
        { { "+", "+ name=\"relay\",", "> 0 0 1 0" }, "connectObject: object1 does not exist id: 0", 1 },
        { { "+ name=\"relay\",", "+", "> 0 0 1 0" }, "connectObject: object2 does not exist id: 1", 1 },
        { { "+ name=\"relay\",", "+ name=\"relay\",", "> 0 -1 1 0" },
          "connectObject: object1(relay:0) does not have this many outlets: -1", 2 },
        { { "+ name=\"relay\",", "+ name=\"relay\",", "> 0 0 1 2" },
          "connectObject: object2(relay:1) does not have enough inlets or privded wrong inletid:2", 2 },
        { { "+ name=\"relay\",", "+ name=\"relay\",", "+ name=\"relay\",", "> 0 0 2 0", "> 1 0 2 0" },
          "connectObject: could not connect relay(1):0 to relay(2):0", 3 },
        { { "- p" }, "malformed blueprint command \"- p\" - too few arguments in parameter command: 2", 0 },
        { { "l p 0 0" }, "too few arguments in listener command: 4", 0 },
        { { "& v" }, "too few arguments in variable command: 2", 0 },
        { { "x arr 0" }, "too few arguments in data command: 3", 0 },
        { { "x arr 0 99999999999" }, "data size too large: 99999999999 (at most 1048576)", 0 },
        { { "+ name=\"relay\",", "+ name=\"hungry\",", "+ name=\"relay\"," },
          "malformed blueprint command \"+ name=\"hungry\",\" - not enough memory", 2 },
        { { "! kestro_version=\"abc\",", "- p 0 0 1 0 0 L" }, "unknown kestro_version: abc", 0 },
        { { "" }, "could not split list: empty string?", 0 },
        { { " \t " }, "could not split list: empty string?", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lines.back());
        std::unique_ptr<SimpleObjectController> controller;
        std::string text;
        {
            test::CaptureStdout capture;
            controller = load (c.lines);
            text = capture.text();
        }

        if (*c.logged != 0)
            EXPECT_NE (text.find (c.logged), std::string::npos) << text;
        else
            EXPECT_EQ (text, "");

        size_t made = 0;
        for (auto* o : controller->getObjects())
            made += o != nullptr ? 1 : 0;
        EXPECT_EQ (made, c.objects);
    }
}

size_t countOf (const std::string& text, const std::string& part)
{
    size_t n = 0;

    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;

    return n;
}

TEST (Parser, ALineRepeatedInOneLoadIsPrintedAFewTimesThenCounted)
{
    struct Case
    {
        const char* line;
        int copies;
        const char* logged;   // each line of the log that names the problem
        size_t timesLogged;
        size_t linesLogged;   // in all
        const char* summary;  // nullptr: none
        bool failed;
    };

    const char* const unknown = "could not create object: nosuch";
    const char* const hungry = "malformed blueprint command \"+ name=\"hungry\",\" - not enough memory";

    for (const auto& c : { Case { "+ name=\"nosuch\",", 3, unknown, 3, 3, nullptr, false },
                           Case { "+ name=\"nosuch\",", 10, unknown, 4, 4, "nosuch (repeated 7 more times in this load)", false },
                           Case { "+ name=\"hungry\",", 1, hungry, 1, 1, nullptr, true },
                           Case { "+ name=\"hungry\",", 1000, hungry, 3, 4,
                                  "patch load: 997 more lines not built - not enough memory", true } })
    {
        SCOPED_TRACE (std::string (c.line) + " x " + std::to_string (c.copies));
        const std::vector<std::string> lines ((size_t) c.copies, c.line);
        test::CaptureStdout capture;
        auto controller = load (lines);

        // The same load again counts afresh.
        controller->loadPatchLines (lines);
        const auto text = capture.text();

        EXPECT_EQ (countOf (text, c.logged), 2 * c.timesLogged) << text;
        EXPECT_EQ (countOf (text, "\n"), 2 * c.linesLogged) << text;

        if (c.summary != nullptr)
        {
            EXPECT_EQ (countOf (text, c.summary), 2u) << text;
        }

        EXPECT_EQ (controller->lastLoadFailed(), c.failed);
    }
}

TEST (Parser, BusyConnectionKeepsTheFirst)
{
    auto c = load ({ "+ name=\"relay\",", "+ name=\"relay\",", "+ name=\"relay\",", "> 0 0 2 0", "> 1 0 2 0" });
    EXPECT_EQ (c->getObjects()[2]->getInlets()[0]->source, c->getObjects()[0]);
}

TEST (Parser, HeaderProperties)
{
    auto c = load ({ "! canvas_colour=\"141414\", canvas_image=\"two words\", window_width=\"\", x=\"1\"," });
    EXPECT_EQ (c->getHeaderProperty ("canvas_colour"), "141414");
    EXPECT_EQ (c->getHeaderProperty ("canvas_image"), "twowords");
    EXPECT_EQ (c->getHeaderProperty ("window_width"), "");
    EXPECT_EQ (c->getHeaderProperty ("canvas_ui_width"), "700");
}

TEST (Parser, DeclaredParameterFormats)
{
    struct Case { const char* header; const char* line; float value; const char* label; };

    for (const auto& c : { Case { "", "- cut 0.2 0 1 0 Cut Off", 0.2f, "Cut Off " },
                           Case { "! kestro_version=\"1\",", "- cut 0.2 0 1 0 Cut Off", 0.2f, "Off " },
                           Case { "! kestro_version=\"1\",", "- cut 0.2 0 1 0 0.5", 0.2f, "" },
                           Case { "", "- op1carrierfreq 1.000000 1.000000 10.000000 1", 1.0f, "" } })
    {
        SCOPED_TRACE (c.line);
        auto controller = load ({ c.header, c.line });
        ASSERT_EQ (controller->getDeclaredParameters().size(), 1u);
        auto& p = *controller->getDeclaredParameters()[0];
        EXPECT_EQ (p.getIndex(), 0);
        EXPECT_EQ (p.getLabel(), c.label);
        EXPECT_EQ (p.getValue(), c.value); // a load ends by setting the default
        EXPECT_EQ (controller->getDeclaredByName().at (p.getName()).get(), &p);
    }
}

TEST (Parser, ParameterSlotsAndOverflow)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 501; ++i)
        lines.push_back ("- p" + std::to_string (i) + " 0 0 1 0");

    test::CaptureStdout capture;
    auto c = load (lines);
    EXPECT_EQ (c->getDeclaredParameters().size(), 500u);
    EXPECT_EQ (c->getParameterSlots()[499]->getName(), "p499");
    EXPECT_NE (capture.text().find ("no parameter slot left"), std::string::npos);

    auto fresh = load ({});
    EXPECT_EQ (fresh->getParameterSlots().size(), 500u);
    EXPECT_EQ (fresh->getParameterSlots()[7]->getName(), "untitled7");
}

TEST (Parser, ReloadGivesEverySlotAFreshStart)
{
    test::CaptureStdout capture;
    auto c = load ({ "- a 0.5 -1 2 1 Alpha", "- b 0.25 0 1 0", "- c 1 0 4 6" });
    ASSERT_EQ (c->getDeclaredParameters().size(), 3u);
    const auto firstA = c->getParameterSlots()[0];
    const auto* unusedBefore = c->getParameterSlots()[10].get();
    c->getParameterSlots()[10]->setValue (0.75f); // an unused slot changed from outside
    c->getParameterSlots()[11]->setLabel ("changed");

    c->loadPatchLines ({ "- z 0.1 0 1 0" });

    ASSERT_EQ (c->getParameterSlots().size(), 500u);
    ASSERT_EQ (c->getDeclaredParameters().size(), 1u);
    EXPECT_EQ (c->getParameterSlots()[0]->getName(), "z");
    // A slot declared before is not handed out again: what held it may still use it.
    EXPECT_NE (c->getParameterSlots()[0].get(), firstA.get());
    EXPECT_EQ (firstA->getName(), "a");
    // An unused one may be kept, but only as good as new.
    EXPECT_EQ (c->getParameterSlots()[10].get(), unusedBefore);

    for (int i = 1; i < 500; ++i)
    {
        const auto& p = *c->getParameterSlots()[(size_t) i];
        SCOPED_TRACE (i);
        ASSERT_EQ (p.getName(), "untitled" + std::to_string (i));
        ASSERT_EQ (p.getIndex(), i);
        ASSERT_EQ (p.getValue(), 0.0f);
        ASSERT_EQ (p.getDefaultValue(), 0.0f);
        ASSERT_EQ (p.getMinimum(), 0.0f);
        ASSERT_EQ (p.getMaximum(), 1.0f);
        ASSERT_EQ (p.getType(), KFParameterType_Float);
        ASSERT_TRUE (p.getLabel().empty());
        ASSERT_TRUE (p.getParents().empty());
        ASSERT_EQ (p.getMidiController(), -1);
        ASSERT_EQ (p.getAttachment(), nullptr);
    }
}

TEST (Parser, ReloadsInARowLeaveNoOldSlotBehind)
{
    // Nothing looks at the slots between these loads, so each load checks only those the
    // load before it handed out; every other slot must still be as good as new.
    const auto declare = [] (int from, int to)
    {
        std::vector<std::string> lines;
        for (int i = from; i < to; ++i)
            lines.push_back ("- p" + std::to_string (i) + " 0.5 -1 2 1 Label" + std::to_string (i));
        return lines;
    };

    const struct
    {
        const char* what;
        std::vector<std::vector<std::string>> loads;
    } cases[] {
        { "fewer each time", { declare (0, 3), declare (10, 11), {}, declare (20, 22) } },
        { "more each time", { declare (0, 1), declare (10, 12), declare (20, 25) } },
        { "every slot, then none", { declare (0, 500), {} } },
        { "none, then every slot, then some", { {}, declare (0, 500), declare (30, 37) } },
    };

    test::CaptureStdout capture;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto controller = load (c.loads.front());
        std::vector<std::shared_ptr<KFParameter>> declaredEarlier (controller->getDeclaredParameters());

        for (size_t k = 1; k < c.loads.size(); ++k)
        {
            // Changed from outside, as a host would: only a fresh slot may take its place.
            for (const auto& p : controller->getDeclaredParameters())
                p->setValue (1.5f);

            controller->loadPatchLines (c.loads[k]);

            if (k + 1 < c.loads.size())
                declaredEarlier.insert (declaredEarlier.end(), controller->getDeclaredParameters().begin(),
                                        controller->getDeclaredParameters().end());
        }

        const auto declared = controller->getDeclaredParameters().size();
        ASSERT_EQ (declared, c.loads.back().size());
        const auto& slots = controller->getParameterSlots();
        ASSERT_EQ (slots.size(), 500u);

        for (size_t i = 0; i < slots.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto& p = *slots[i];
            ASSERT_EQ (p.getIndex(), (int) i);
            ASSERT_TRUE (std::none_of (declaredEarlier.begin(), declaredEarlier.end(),
                                       [&] (const auto& old) { return old.get() == &p; }));

            if (i < declared)
            {
                ASSERT_EQ (slots[i], controller->getDeclaredParameters()[i]);
                continue;
            }

            ASSERT_EQ (p.getName(), "untitled" + std::to_string (i));
            ASSERT_EQ (p.getValue(), 0.0f);
            ASSERT_EQ (p.getDefaultValue(), 0.0f);
            ASSERT_EQ (p.getMinimum(), 0.0f);
            ASSERT_EQ (p.getMaximum(), 1.0f);
            ASSERT_EQ (p.getType(), KFParameterType_Float);
            ASSERT_TRUE (p.getLabel().empty());
            ASSERT_TRUE (p.getParents().empty());
            ASSERT_EQ (p.getMidiController(), -1);
        }
    }
}

TEST (Parser, DuplicateParameterNameBindsTheSecond)
{
    auto c = load ({ "- p 0.1 0 1 0", "- p 0.2 0 1 0", "+ name=\"listener\", parameter=\"p\"," });
    ASSERT_EQ (c->getDeclaredParameters().size(), 2u);
    auto* l = at<Listener> (*c, 0);
    EXPECT_EQ (l->getParameter(), c->getDeclaredParameters()[1].get());
    ASSERT_FALSE (l->values.empty());
    EXPECT_EQ (l->values.back(), 0.2f);
}

TEST (Parser, ListenerParametersAndVariables)
{
    auto c = load ({ "l l_darkmode 2 0 1 3", "label x 0 0 1 3 extra", "& darkmode 1.000000 ignored", "& font font_a" });
    ASSERT_EQ (c->getListenerParameters().size(), 2u);
    EXPECT_EQ (c->getListenerByName().at ("l_darkmode")->getValue(), 1.0f);
    EXPECT_EQ (c->getListenerByName().at ("x")->getIndex(), 1);
    EXPECT_EQ (c->findVariable ("darkmode"), "1.000000");
}

TEST (Parser, NamedData)
{
    auto c = load ({ "x a 0 4 1 2", "x b 0 2 1 2 3 4", "x b 0 9 7 8 9", "x c 1 4 1 2", "xyz d 0 1 5", "x e 0 -3" });
    const auto values = [&c] (const char* name)
    {
        auto* r = c->findNamedData (name);
        return r == nullptr || r->data == nullptr ? std::vector<float> {} : std::vector<float> (r->data, r->data + r->size);
    };

    EXPECT_EQ (values ("a"), (std::vector<float> { 1, 2, 0, 0 }));
    EXPECT_EQ (values ("b"), (std::vector<float> { 7, 8 }));
    EXPECT_EQ (c->findNamedData ("c")->data, nullptr);
    EXPECT_EQ (values ("d"), (std::vector<float> { 5 }));
    EXPECT_EQ (c->findNamedData ("e")->size, 0);
}

TEST (Parser, FractionalPositionsTruncate)
{
    auto c = load ({ "+ name=\"relay\",", "+ name=\"relay\",", "+ name=\"relay\",", "> 2.9 0 1 0" });
    EXPECT_EQ (c->getObjects()[1]->getInlets()[0]->source, c->getObjects()[2]);
}

TEST (Controller, LoadPassOrderAndDefaults)
{
    auto c = load ({ "- gain 0.25 0 1 0", "+ loadbang=\"1\", name=\"listener\", parameter=\"gain\",",
                     "+ loadbang=\"1\", name=\"tap~\",", "+ name=\"dac~x\"," });
    auto* l = at<Listener> (*c, 0);
    EXPECT_EQ (l->bangs, 1);
    EXPECT_EQ (l->activations, 1);
    EXPECT_EQ (l->getSampleRate(), 48000.0f);
    // the default arrives after the load bang, at least once
    ASSERT_FALSE (l->values.empty());
    EXPECT_EQ (l->values.back(), 0.25f);
    EXPECT_EQ (c->getObjects()[1]->getNumInlets(), 0); // no inlets: no bang, no crash
    EXPECT_FALSE (c->isLoading());
}

TEST (Controller, RuntimeCreationReusesEmptyPlaces)
{
    auto c = load ({ "+ name=\"relay\",", "+", "+ name=\"relay\"," });
    EXPECT_EQ (c->createObject (nullptr, " name=\"relay\",", false), 1);
    EXPECT_EQ (c->createObject (nullptr, " name=\"relay\",", true), 3);
    EXPECT_EQ (c->createObject (nullptr, " name=\"nosuch\",", false), -1);
}

TEST (Controller, NotificationsReachSubscribersInOrder)
{
    auto c = load ({ "+ flags=\"hello,hello\", name=\"listener\",", "+ flags=\"hello\", name=\"listener\"," });
    c->notify ("hello", "x");
    EXPECT_EQ (at<Listener> (*c, 0)->heard, (std::vector<std::string> { "hello=x", "hello=x" }));
    EXPECT_EQ (at<Listener> (*c, 1)->heard, (std::vector<std::string> { "hello=x" }));

    // A name nobody listens to stores nothing.
    c->notify ("nobody", nullptr);
    EXPECT_EQ (c->findSubscribers ("nobody"), nullptr);

    delete c->getObjects()[0];
    c->forgetObject (0);
    c->notify ("hello", nullptr);
    EXPECT_EQ (at<Listener> (*c, 1)->heard.back(), "hello=null");
}

TEST (Controller, SubscriptionsGoWithTheirObjects)
{
    // Many subscribers over a few names, as a big patch has.
    const std::array<std::string, 3> names { "alpha", "beta", "gamma" };
    std::vector<std::string> lines;

    for (size_t k = 0; k < 600; ++k)
        lines.push_back ("+ flags=\"" + names[k % names.size()] + "\", name=\"listener\",");

    auto c = load (lines);

    for (const auto& name : names)
    {
        const auto* list = c->findSubscribers (name);
        ASSERT_NE (list, nullptr) << name;
        EXPECT_EQ (list->size(), 200u) << name;
    }

    // One object deleted while the graph lives: its own entry is cleared, the rest still hear.
    auto* gone = c->getObjects()[4];
    delete gone;
    c->forgetObject (4);

    const auto* beta = c->findSubscribers ("beta");
    ASSERT_NE (beta, nullptr);
    EXPECT_EQ (std::find (beta->begin(), beta->end(), gone), beta->end());
    EXPECT_EQ (std::count (beta->begin(), beta->end(), nullptr), 1);

    c->notify ("beta", "x");

    for (size_t k = 1; k < lines.size(); k += names.size())
    {
        if (k == 4)
            continue;

        const auto* l = at<Listener> (*c, k);
        ASSERT_NE (l, nullptr) << k;
        EXPECT_EQ (l->heard, (std::vector<std::string> { "beta=x" })) << k;
    }

    // A reload tears the whole graph down: no entry of the old one is left, and the
    // new objects are the only subscribers.
    c->loadPatchLines ({ "+ flags=\"delta,alpha\", name=\"listener\"," });

    for (const auto& name : { "beta", "gamma" })
        EXPECT_EQ (c->findSubscribers (name), nullptr) << name;

    for (const auto& name : { "alpha", "delta" })
    {
        const auto* list = c->findSubscribers (name);
        ASSERT_NE (list, nullptr) << name;
        EXPECT_EQ (*list, (std::vector<SimpleObject*> { c->getObjects()[0] })) << name;
    }
}

TEST (Controller, VariablesNotifyAndSubstituteIntoAttributes)
{
    auto c = load ({ "& colour 00ff00", "+ flags=\"colour\", name=\"listener\", tint=\"colour\"," });
    auto* l = at<Listener> (*c, 0);
    EXPECT_EQ (l->getAttribute ("tint"), "00ff00");
    c->setVariableValue ("colour", "ff0000");
    EXPECT_EQ (l->heard, (std::vector<std::string> { "colour=ff0000" }));
    EXPECT_EQ (l->getAttribute ("tint"), "ff0000");
    EXPECT_NE (l->getSaveString().find ("tint=\"colour\""), std::string::npos);
}

TEST (Controller, ParameterRebindingAndUnbinding)
{
    auto c = load ({ "- a 0 0 1 0", "- b 0 0 1 0", "+ name=\"listener\", parameter=\"a\"," });
    auto* l = at<Listener> (*c, 0);
    l->setAttribute ("parameter", "b");
    EXPECT_EQ (l->getParameter(), c->getDeclaredByName().at ("b").get());
    EXPECT_EQ (c->getDeclaredByName().at ("a")->getParents()[0], nullptr);

    l->setAttribute ("parameter", "");
    EXPECT_EQ (l->getParameter(), nullptr);
    l->initAttribute ("parameter", "a"); // stored, not bound
    EXPECT_EQ (l->getParameter(), nullptr);
}

TEST (Controller, ParkedLoadWhileProcessing)
{
    auto c = load ({ "+ name=\"relay\"," });
    // Asked for from inside a block: the audio side is in the graph.
    EXPECT_TRUE (c->process (8, nullptr, 0, [&c] { c->loadBlueprint ("+ name=\"relay\",\n+ name=\"relay\","); }));
    EXPECT_TRUE (c->hasParkedLoad());
    EXPECT_EQ (c->getParkedText(), "+ name=\"relay\",\n+ name=\"relay\",");
    EXPECT_FALSE (c->isLoading());
    EXPECT_EQ (c->getObjects().size(), 1u);

    // The message thread performs it after the block, from its text.
    c->runMessageThreadWork();
    EXPECT_FALSE (c->hasParkedLoad());
    EXPECT_EQ (c->getObjects().size(), 2u);

    // Lines handed to loadPatchLines keep the audio side out the same way.
    EXPECT_TRUE (c->process (8, nullptr, 0, [&c] { c->loadPatchLines ({ "+ name=\"relay\"," }); }));
    EXPECT_EQ (c->getObjects().size(), 2u);
    c->runMessageThreadWork();
    EXPECT_EQ (c->getObjects().size(), 1u);
}

TEST (Controller, LastDacIsTheSink)
{
    SimpleFactory::Instance().add<test::Tap> ("dac~");
    auto c = load ({ "+ name=\"dac~\",", "+ name=\"dac~\"," });
    EXPECT_EQ (c->getSink(), c->getObjects()[1]);
}

TEST (Registry, CaseSensitiveReplacingAndUnknownNames)
{
    SimpleFactory f;
    f.add<test::Relay> ("knobui");
    EXPECT_EQ (f.Create ("Knobui", 0, nullptr), nullptr);
    EXPECT_EQ (f.Create ("", 0, nullptr), nullptr);

    std::unique_ptr<SimpleObject> a (f.Create ("knobui", 0, nullptr)), b (f.Create ("knobui", 0, nullptr));
    EXPECT_NE (a, nullptr);
    EXPECT_NE (a, b);

    f.add<test::Tap> ("knobui");
    EXPECT_EQ (f.getNames().size(), 1u);
    std::unique_ptr<SimpleObject> c (f.Create ("knobui", 0, nullptr));
    EXPECT_NE (dynamic_cast<test::Tap*> (c.get()), nullptr);

    // the texts may be released right after creation
    auto args = std::make_unique<std::string> (" arg1=\"5");
    std::unique_ptr<SimpleObject> d (f.Create ("knobui", 1, args.get()));
    args.reset();
    EXPECT_EQ (d->getAttribute ("arg1"), "5");
}

namespace
{
struct EditorFake final : SimpleEditorLink
{
    void storeVariable (const std::string& name, const std::string& value) override { stored.push_back (name + "=" + value); }
    void openPatchBrowser() override {}
    void closePatchBrowser() override {}
    void savePatchBrowser (const std::string&) override {}
    void setBrowserPatchName (const std::string& name) override { names.push_back (name); }
    std::vector<std::string> stored, names;
};
} // namespace

TEST (Controller, ANewPatchNameReachesTheBrowserOnlyWithAnEditor)
{
    auto c = load ({});
    c->setPatchName ("First");

    EditorFake editor;
    c->setEditor (&editor);
    c->setPatchName ("Second");

    EXPECT_EQ (editor.names, std::vector<std::string> { "Second" });
    EXPECT_EQ (c->getPatchName(), "Second");
    EXPECT_EQ (c->getPreviousPatchName(), "First");
}

TEST (Controller, VariablesReachTheSettingsFileOnTheMessageThreadOnly)
{
    auto c = load ({});
    EditorFake editor;
    c->setEditor (&editor);

    c->setVariableValue ("a", "1");
    EXPECT_EQ (editor.stored, (std::vector<std::string> { "a=1" }));

    std::thread audio ([&c] { c->setVariableValue ("b", "2"); });
    audio.join();
    EXPECT_EQ (editor.stored.size(), 1u);
    test::pumpMessages();
    EXPECT_EQ (editor.stored, (std::vector<std::string> { "a=1", "b=2" }));

    // posted after the controller is gone: dropped
    std::thread late ([&c] { c->setVariableValue ("c", "3"); });
    late.join();
    c.reset();
    test::pumpMessages();
    EXPECT_EQ (editor.stored.size(), 2u);
}

namespace
{
/** Counts blocks and records when the load told it it had finished. */
class Ticker final : public SimpleObject, public SimpleBlockHook
{
public:
    Ticker (int argc, const std::string* argv) : SimpleObject ("ticker", 1, 0, argc, argv)
    {
        setupInlet (CONTYPE_FLOAT, 0, "");
    }

    ~Ticker() override
    {
        if (getController() != nullptr)
            getController()->removeBlockHook (this);
    }

    void activate() override
    {
        getController()->addBlockHook (this);
        getController()->whenLoaded ([this] { loadedWithParameter = parameterValueSeen; });
    }

    void render (int) override {}
    void floatvalue (int, const float* v) override { parameterValueSeen = *v; }
    void blockStarted (int n) noexcept override { samples += n; }

    int samples = 0;
    float parameterValueSeen = -1.0f, loadedWithParameter = -1.0f;
};
} // namespace

TEST (Controller, LoadEndWorkAndBlockHooks)
{
    SimpleFactory::Instance().add<Ticker> ("ticker");
    auto c = load ({ "- p 0.5 0 1 0", "+ name=\"ticker\", parameter=\"p\",", "+ name=\"ticker\"," });
    auto* ticker = dynamic_cast<Ticker*> (c->getObjects()[0]);
    EXPECT_EQ (ticker->loadedWithParameter, 0.5f); // after the parameter defaults

    c->process (64, nullptr, 0);
    c->process (32, nullptr, 0);
    EXPECT_EQ (ticker->samples, 96);

    delete c->getObjects()[1];
    c->forgetObject (1);
    c->process (8, nullptr, 0); // the deleted one left the list
    EXPECT_EQ (ticker->samples, 104);

    // outside a load, the work runs at once
    bool ran = false;
    c->whenLoaded ([&ran] { ran = true; });
    EXPECT_TRUE (ran);
}

TEST (Controller, ReplacedSignalOutletKeepsTheSignalFlowing)
{
    auto c = load ({ "+ name=\"tap~\",", "+ arg1=\"1\", name=\"tap~\",", "> 0 0 1 0" });
    auto* source = dynamic_cast<test::Tap*> (c->getObjects()[0]);
    auto* sink = dynamic_cast<test::Tap*> (c->getObjects()[1]);
    c->setSink (sink);
    source->value = 2.0f;
    c->process (8, nullptr, 0);
    EXPECT_EQ (sink->lastInputSum, 2.0f);

    auto* replacement = new SimpleOutlet (source, CONTYPE_SIGNAL, 0, "");
    source->replaceOutlet (0, replacement);
    EXPECT_EQ (c->getNumRetiredOutlets(), 1u); // the old one lives until no block can read it
    EXPECT_EQ (sink->getInlets()[0]->sourceOutlet, replacement);

    source->value = 3.0f;
    c->process (8, nullptr, 0);
    EXPECT_EQ (sink->lastInputSum, 3.0f);
    EXPECT_EQ (c->getNumRetiredOutlets(), 1u);
    c->runMessageThreadWork(); // freed on the message thread, after the block
    EXPECT_EQ (c->getNumRetiredOutlets(), 0u);
}

TEST (Controller, VariablesReadOnAnotherThreadWhileTheMessageThreadSetsThem)
{
    auto c = load ({ "& colour 000000", "+ name=\"listener\", tint=\"colour\"," });
    auto* l = at<Listener> (*c, 0);
    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };

    std::thread audio ([&]
    {
        while (! done.load())
            if (l->getAttribute ("tint").size() != 6)
                wrong.fetch_add (1);
    });

    for (int i = 0; i < 5000; ++i)
        c->setVariableValue ("colour", i % 2 == 0 ? "ff0000" : "00ff00");

    done.store (true);
    audio.join();
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (c->findVariable ("colour"), "00ff00");
}

TEST (Controller, GateKeepsVisitsAndChangesApart)
{
    auto c = load ({ "+ name=\"relay\"," });
    auto visitFromAnotherThread = [&c]
    {
        bool ran = false, entered = false;
        std::thread host ([&] { entered = c->visitGraph ([&] { ran = true; }); });
        host.join();
        return entered && ran;
    };

    EXPECT_TRUE (visitFromAnotherThread());
    EXPECT_TRUE (c->changeGraph ([&] { EXPECT_FALSE (visitFromAnotherThread()); }));

    // A change is refused while any visit or block is inside, however many there are.
    std::atomic<bool> inside { false }, release { false };
    std::thread host ([&]
    {
        c->visitGraph ([&]
        {
            EXPECT_TRUE (c->process (8, nullptr, 0, [&]
            {
                inside.store (true);
                while (! release.load())
                    std::this_thread::yield();
            }));
        });
    });

    while (! inside.load())
        std::this_thread::yield();

    EXPECT_FALSE (c->changeGraph ([] { ADD_FAILURE() << "ran while the audio side was inside"; }));
    release.store (true);
    host.join();
    EXPECT_TRUE (c->changeGraph ([] {}));
    EXPECT_FALSE (c->isLoading());
}

namespace
{
/** A host link that follows its parameter and counts the changes it was asked to apply. */
struct FollowingLink final : KFParameterHostLink
{
    void sendNormalisedValueToHost (float) override {}
    bool follow (KFParameter& replacement) override
    {
        followed = &replacement;
        return true;
    }
    void applyWaitingChange() override { ++applied; }

    KFParameter* followed = nullptr;
    int applied = 0;
};
} // namespace

TEST (Controller, HostLinksAndLearnedControllersFollowTheirParametersThroughAReload)
{
    const std::vector<std::string> lines { "- cutoff 0.5 0 1 0 Cutoff", "- gone 0 0 1 0 Gone", "+ name=\"relay\"," };
    auto c = load (lines);
    c->getMidiLearn().makeLists (4);
    auto* link = new FollowingLink();
    c->getDeclaredByName().at ("cutoff")->setAttachment (std::unique_ptr<KFParameterHostLink> (link));
    c->getDeclaredByName().at ("gone")->setAttachment (std::make_unique<FollowingLink>());
    c->getMidiLearn().assign (*c->getDeclaredByName().at ("cutoff"), 7);
    c->getMidiLearn().assign (*c->getDeclaredByName().at ("gone"), 8);

    c->loadPatchLines ({ "- cutoff 0.5 0 1 0 Cutoff", "+ name=\"relay\"," });

    auto& cutoff = *c->getDeclaredByName().at ("cutoff");
    EXPECT_EQ (cutoff.getAttachment(), link);
    EXPECT_EQ (link->followed, &cutoff);
    EXPECT_EQ (link->applied, 1); // asked once the change had let the audio side in again
    EXPECT_EQ (cutoff.getMidiController(), 7);
    EXPECT_EQ (c->getMidiLearnLists()[7], (std::vector<KFParameter*> { &cutoff }));
    EXPECT_TRUE (c->getMidiLearnLists()[8].empty()); // its parameter is gone
}

TEST (Controller, LearnClearWaitingForABlockSurvivesAReload)
{
    const std::vector<std::string> lines { "- cutoff 0.5 0 1 0 Cutoff", "+ name=\"relay\"," };
    auto c = load (lines);
    auto& learn = c->getMidiLearn();
    learn.makeLists (4);
    learn.assign (*c->getDeclaredByName().at ("cutoff"), 7);

    learn.clear(); // queued for the audio side, which runs no block before the reload
    c->loadPatchLines (lines);

    EXPECT_EQ (c->getDeclaredByName().at ("cutoff")->getMidiController(), -1);
    EXPECT_TRUE (c->getMidiLearnLists()[7].empty());
}

namespace
{
/** chains chains of five "tap~" objects, each feeding the next. */
std::vector<std::string> tapChains (int chains)
{
    std::vector<std::string> lines;

    for (int k = 0; k < chains; ++k)
    {
        lines.push_back ("+ arg1=\"0\", name=\"tap~\",");

        for (int j = 1; j < 5; ++j)
            lines.push_back ("+ arg1=\"1\", name=\"tap~\",");
    }

    for (int k = 0; k < chains; ++k)
        for (int j = 0; j + 1 < 5; ++j)
            lines.push_back ("> " + std::to_string (5 * k + j) + " 0 " + std::to_string (5 * k + j + 1) + " 0");

    return lines;
}

size_t signalMemoryOf (int chains, int block)
{
    static Registered registered;
    SimpleObjectController c;
    c.prepare (48000.0, block);
    c.loadPatchLines (tapChains (chains));
    return c.getSignalMemoryFloats();
}
} // namespace

TEST (Controller, SignalMemoryGrowsByTheBlockInUsePerOutlet)
{
    for (const int block : { 16, 64, 100, 512 })
    {
        SCOPED_TRACE (block);
        const auto grown = signalMemoryOf (48, block) - signalMemoryOf (16, block);
        const auto perOutlet = (double) grown / (32.0 * 5.0);
        EXPECT_GE (perOutlet, (double) block);
        EXPECT_LT (perOutlet, (double) block + 16.0); // a cache line at most beside the block
    }

    // A host that gives no smaller size keeps blocks of the most samples a pass renders.
    EXPECT_EQ (signalMemoryOf (48, kMaxBlockSize) - signalMemoryOf (16, kMaxBlockSize), (size_t) (32 * 5 * kMaxBlockSize));
}

TEST (Controller, PackedBlocksKeepSamplesConnectionsAndPassLength)
{
    static Registered registered;
    SimpleObjectController c;
    c.prepare (48000.0, 64);
    c.loadPatchLines (tapChains (3));
    EXPECT_EQ (c.getSamplesPerPass(), 64);

    auto* first = at<test::Tap> (c, 0);
    auto* last = at<test::Tap> (c, 4);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (last, nullptr);
    first->value = 2.0f;
    last->prerender (64);
    last->resetProcessed();
    EXPECT_EQ (last->getOutlets()[0]->buffer[63], 2.0f);

    // A larger size moves every block: the samples go along and the inlets follow.
    c.prepare (48000.0, 256);
    EXPECT_EQ (c.getSamplesPerPass(), 256);
    EXPECT_EQ (last->getOutlets()[0]->buffer[63], 2.0f);
    EXPECT_EQ (last->getInlets()[0]->buffer, c.getObjects()[3]->getOutlets()[0]->buffer);
    last->prerender (256);
    last->resetProcessed();
    EXPECT_EQ (last->getOutlets()[0]->buffer[255], 2.0f);

    // Back to pool blocks of kMaxBlockSize floats.
    c.prepare (48000.0, kMaxBlockSize);
    EXPECT_EQ (c.getSamplesPerPass(), kMaxBlockSize);
    EXPECT_EQ (c.getSignalMemoryFloats(), (size_t) (15 * kMaxBlockSize));
    EXPECT_EQ (last->getOutlets()[0]->buffer[255], 2.0f);
    EXPECT_EQ (last->getInlets()[0]->buffer, c.getObjects()[3]->getOutlets()[0]->buffer);
}
