#include "ControllerTestSupport.h"

using namespace controller_test;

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

namespace
{
/** A signal object that writes its steady output once, as it is made, at arg1 (a
    sample index) or at every sample (arg1 -1), and never renders. */
class Steady final : public SimpleObject
{
public:
    Steady (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        setTypeName ("steady~");
        addOutlet ("out", CONTYPE_SIGNAL);
        const int at = (int) getFloatAttribute ("arg1");
        auto* block = outlets[0]->ownBuffer;

        if (at < 0)
            std::fill (block, block + kMaxBlockSize, 3.0f);
        else
            block[at] = 3.0f;
    }

    void render (int) override {}
    void floatvalue (int, const float*) override {}
};
} // namespace

TEST (Controller, SamplesWrittenBeforeTheFirstPassMoveWithTheirBlocks)
{
    static Registered registered;
    static const bool steadyRegistered = [] { SimpleFactory::Instance().add<Steady> ("steady~"); return true; }();
    ASSERT_TRUE (steadyRegistered);

    struct Case { int block; int written; };

    for (const auto& c : { Case { 64, 0 }, Case { 64, 63 }, Case { 16, 15 }, Case { 100, 99 }, Case { 64, -1 },
                           Case { kMaxBlockSize, 1024 } })
    {
        SCOPED_TRACE (std::to_string (c.block) + " " + std::to_string (c.written));
        SimpleObjectController controller;
        controller.prepare (48000.0, c.block);

        // Written and unwritten outlets side by side, the written one among many.
        controller.loadPatchLines ({ "+ arg1=\"0\", name=\"tap~\",", "+ arg1=\"" + std::to_string (c.written) + "\", name=\"steady~\",",
                                     "+ arg1=\"0\", name=\"tap~\"," });
        ASSERT_EQ (controller.getObjects().size(), 3u);
        const int pass = controller.getSamplesPerPass();
        ASSERT_GE (pass, c.block);

        const auto* steady = controller.getObjects()[1]->getOutlets()[0]->ownBuffer;

        for (int i = 0; i < pass; ++i)
            ASSERT_EQ (steady[i], c.written < 0 || i == c.written ? 3.0f : 0.0f) << i;

        for (const size_t k : { 0u, 2u })
        {
            const auto* tap = controller.getObjects()[k]->getOutlets()[0]->ownBuffer;
            ASSERT_TRUE (std::all_of (tap, tap + pass, [] (float v) { return v == 0.0f; })) << k;
        }
    }
}

TEST (Controller, PackedBlocksOfAReloadStartAtZeroWhereEarlierLoadsLeftSamples)
{
    static Registered registered;
    static const bool steadyRegistered = [] { SimpleFactory::Instance().add<Steady> ("steady~"); return true; }();
    ASSERT_TRUE (steadyRegistered);

    // Loads whose every block is full, each freeing the packed memory before it: the
    // memory of the last load may be that freed memory again, and must read zero anyway.
    const std::vector<std::string> full { "+ arg1=\"-1\", name=\"steady~\",", "+ arg1=\"-1\", name=\"steady~\",",
                                          "+ arg1=\"-1\", name=\"steady~\"," };
    const std::vector<std::string> mixed { "+ arg1=\"0\", name=\"tap~\",", "+ arg1=\"5\", name=\"steady~\",",
                                           "+ arg1=\"0\", name=\"tap~\"," };

    for (const int block : { 16, 64, 100 })
    {
        SCOPED_TRACE (block);
        SimpleObjectController controller;
        controller.prepare (48000.0, block);

        for (int load = 0; load < 3; ++load)
            controller.loadPatchLines (full);

        controller.loadPatchLines (mixed);
        ASSERT_EQ (controller.getObjects().size(), 3u);
        const int pass = controller.getSamplesPerPass();
        ASSERT_LT (pass, kMaxBlockSize);

        for (size_t k = 0; k < 3; ++k)
        {
            const auto* samples = controller.getObjects()[k]->getOutlets()[0]->ownBuffer;

            for (int i = 0; i < pass; ++i)
                ASSERT_EQ (samples[i], k == 1 && i == 5 ? 3.0f : 0.0f) << k << " " << i;
        }
    }
}

namespace
{
/** A signal pass-through as the splitters are: its outlets own blocks but, once it
    renders, point at its inlet's block, and so do the inlets they feed. */
class PassThrough final : public SimpleObject
{
public:
    PassThrough (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        setTypeName ("pass~");
        addInlet ("in", CONTYPE_SIGNAL);

        for (int k = 0; k < 3; ++k)
        {
            addOutlet ("", CONTYPE_SIGNAL);
            outlets.back()->externalBuffer = true;
        }
    }

    void render (int) override
    {
        for (auto* outlet : outlets)
        {
            outlet->buffer = inlets[0]->buffer;

            if (outlet->targetInlet != nullptr)
                outlet->targetInlet->buffer = inlets[0]->buffer;
        }
    }

    void floatvalue (int, const float*) override {}
};
} // namespace

TEST (Controller, MovedBlocksTakeEveryPortThatReadsThemAlongAndLeaveTheRestAlone)
{
    static Registered registered;
    static const bool passRegistered = [] { SimpleFactory::Instance().add<PassThrough> ("pass~"); return true; }();
    ASSERT_TRUE (passRegistered);

    // 0 feeds the pass-through 1, whose first two outlets feed taps 2 and 3 and whose
    // third feeds nothing; tap 4 reads nothing, and the relay has message ports only.
    const std::vector<std::string> lines { "+ arg1=\"0\", name=\"tap~\",", "+ name=\"pass~\",", "+ arg1=\"1\", name=\"tap~\",",
                                           "+ arg1=\"1\", name=\"tap~\",", "+ arg1=\"1\", name=\"tap~\",", "+ name=\"relay\",",
                                           "> 0 0 1 0", "> 1 0 2 0", "> 1 1 3 0" };

    // Each row re-prepares at the next size: packed to packed, to pool blocks and back.
    for (const auto& sizes : { std::vector<int> { 64, 256, 16 }, std::vector<int> { 100, kMaxBlockSize, 32 },
                               std::vector<int> { kMaxBlockSize, 48, kMaxBlockSize } })
    {
        SCOPED_TRACE (sizes.front());
        SimpleObjectController c;
        c.prepare (48000.0, sizes.front());
        c.loadPatchLines (lines);
        ASSERT_EQ (c.getObjects().size(), 6u);
        auto* source = at<test::Tap> (c, 0);
        auto* pass = c.getObjects()[1];
        ASSERT_NE (source, nullptr);
        source->value = 5.0f;

        for (size_t k : { 2u, 3u })
        {
            c.getObjects()[k]->prerender (16);
            c.getObjects()[k]->resetProcessed();
        }

        ASSERT_EQ (pass->getOutlets()[2]->buffer, source->getOutlets()[0]->ownBuffer);

        for (const int size : sizes)
        {
            SCOPED_TRACE (size);
            c.prepare (48000.0, size);
            const float* sourceBlock = source->getOutlets()[0]->ownBuffer;
            EXPECT_EQ (source->getOutlets()[0]->buffer, sourceBlock);
            EXPECT_EQ (sourceBlock[15], 5.0f); // the samples went along
            EXPECT_EQ (pass->getInlets()[0]->buffer, sourceBlock);

            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ (pass->getOutlets()[k]->buffer, sourceBlock) << k;

            EXPECT_EQ (c.getObjects()[2]->getInlets()[0]->buffer, sourceBlock);
            EXPECT_EQ (c.getObjects()[3]->getInlets()[0]->buffer, sourceBlock);
            EXPECT_EQ (c.getObjects()[4]->getInlets()[0]->buffer, SimpleInlet::kEmptyBuffer);

            for (const auto* outlet : c.getObjects()[5]->getOutlets())
                EXPECT_EQ (outlet->buffer, nullptr);

            // Every signal outlet keeps a block of its own, each apart from the others;
            // the taps that rendered still write theirs, and the one that never did
            // has yet to be pointed at its block.
            std::vector<const float*> blocks;

            for (const auto* object : c.getObjects())
                for (const auto* outlet : object->getOutlets())
                    if (outlet->type == CONTYPE_SIGNAL)
                        blocks.push_back (outlet->ownBuffer);

            ASSERT_EQ (blocks.size(), 7u);
            EXPECT_EQ (std::count (blocks.begin(), blocks.end(), nullptr), 0);
            std::sort (blocks.begin(), blocks.end());
            EXPECT_EQ (std::adjacent_find (blocks.begin(), blocks.end()), blocks.end());

            for (size_t k : { 2u, 3u })
                EXPECT_EQ (c.getObjects()[k]->getOutlets()[0]->buffer, c.getObjects()[k]->getOutlets()[0]->ownBuffer) << k;

            EXPECT_EQ (c.getObjects()[4]->getOutlets()[0]->buffer, nullptr);

            const auto pooled = c.getSamplesPerPass() == kMaxBlockSize;
            EXPECT_EQ (c.getSignalMemoryFloats(), pooled ? (size_t) (7 * kMaxBlockSize) : (size_t) (7 * c.getSamplesPerPass()));
        }
    }
}
