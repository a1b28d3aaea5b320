/*
 * Checks how a processor takes and returns its saved state when a host calls it off the message
 * thread. A state set there waits until the message thread hands it to the patch store, and a read
 * in between returns the waiting state. The test body plays the message thread, so waiting
 * restores run when it pumps messages, while a std::thread plays the host. Two small stores
 * replace the product's: one records which states arrive and on which thread, the other passes a
 * value on to a parameter, to show how a late restore and newer host changes are ordered.
 */
#include "ProcessorTestSupport.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
/** Echoes the parameter data it last restored, as the product's store saves the
    preset it loaded; records each restore. Its state is read by host threads. */
class EchoingStore final : public kelvane::zbr::PatchManager
{
public:
    using PatchManager::PatchManager;

    void appendStateInformation (juce::ValueTree& state) override
    {
        const std::lock_guard<std::mutex> held (lock);
        state.appendChild (juce::ValueTree ("parameter_data").setProperty ("data", current, nullptr), nullptr);
    }

    void restoreStateInformation (juce::ValueTree& state) override
    {
        const std::lock_guard<std::mutex> held (lock);
        current = state.getChildWithName ("parameter_data")["data"].toString();
        restored.push_back (current);
        // Pushed under the same lock as the state, so entry n of both lists belongs to the same
        // restore.
        restoredOn.push_back (std::this_thread::get_id());
    }

    // Returns a copy, so the caller can compare it after the lock is released.
    std::vector<juce::String> restores()
    {
        const std::lock_guard<std::mutex> held (lock);
        return restored;
    }

    std::vector<std::thread::id> restoringThreads()
    {
        const std::lock_guard<std::mutex> held (lock);
        return restoredOn;
    }

private:
    // Guards current and both records, since a host thread may read the state while the message
    // thread restores one.
    std::mutex lock;
    juce::String current { "factory" };
    std::vector<juce::String> restored;
    std::vector<std::thread::id> restoredOn;
};

// The root type decides whether the processor accepts the block: "Lumetra" is restored, while
// "Other" gives a block that parses but is refused.
juce::MemoryBlock stateNamed (const juce::String& data, const char* type = "Lumetra")
{
    juce::ValueTree state (type);
    state.appendChild (juce::ValueTree ("parameter_data").setProperty ("data", data, nullptr), nullptr);
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), bytes);
    return bytes;
}

// Gives an empty string both when the bytes hold no XML and when the child or property is absent,
// so a bad read shows as a failed comparison and not as a crash.
juce::String dataOf (const juce::MemoryBlock& bytes)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml).getChildWithName ("parameter_data")["data"].toString() : juce::String();
}

class HostState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = test::makeProcessor (test::fixturePatch(), false, [this] (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
                                         {
                                             auto made = std::make_unique<EchoingStore> (tree, file);
                                             // The processor owns the store; this raw pointer
                                             // serves the checks and is valid only as long as that
                                             // processor. Another SetUp() replaces both.
                                             store = made.get();
                                             return made;
                                         });
    }

    void set (const juce::MemoryBlock& bytes) { processor->setStateInformation (bytes.getData(), (int) bytes.getSize()); }

    juce::MemoryBlock get()
    {
        juce::MemoryBlock bytes;
        processor->getStateInformation (bytes);
        return bytes;
    }

    /** Runs the calls on a thread of their own, as a host's worker does, and waits for it. */
    template <typename Calls>
    void onHostThread (Calls calls)
    {
        // The test thread blocks in join(), so it dispatches no message until the calls have
        // returned. A state set here is therefore still waiting when a get in the same calls reads
        // it, and a set that waited for the message thread without limit would hang the test.
        std::thread host (calls);
        host.join();
    }

    // Declared before the processor so that it is destroyed after it.
    test::ScopedSettingsHome home;
    EchoingStore* store = nullptr;
    std::unique_ptr<KestroTestAudioProcessor> processor;
};
} // namespace

TEST_F (HostState, SetOnAHostThreadIsWhatEveryThreadReadsBackBeforeAndAfterTheRestore)
{
    const auto bells = stateNamed ("bells");
    juce::MemoryBlock readOnHost;
    onHostThread ([&]
    {
        set (bells);
        readOnHost = get();
    });

    // Whole blocks are compared here, because until the restore the very bytes that were set come
    // back. After it only the data is compared, as the processor then writes the state anew.
    EXPECT_EQ (readOnHost, bells);
    EXPECT_EQ (get(), bells); // the message thread, before it restored
    EXPECT_TRUE (store->restores().empty());

    test::pumpMessages();
    // An ASSERT, because the next line indexes the first restoring thread.
    ASSERT_EQ (store->restores(), std::vector<juce::String> { "bells" });
    EXPECT_EQ (store->restoringThreads()[0], std::this_thread::get_id());
    EXPECT_EQ (dataOf (get()), "bells"); // now the processor's own state

    onHostThread ([&] { readOnHost = get(); });
    EXPECT_EQ (dataOf (readOnHost), "bells");
}

TEST_F (HostState, OnlyTheNewestStateIsRestoredWhateverThreadSetIt)
{
    // A set on the message thread restores before it returns, while one from a host thread waits
    // and can be superseded. In the first two rows "bells" is therefore dropped unrestored; in the
    // third it was already restored when "pads" arrived, so the store sees both.
    const struct
    {
        const char* what;
        std::vector<std::pair<bool, const char*>> sets; // on a host thread?, data
        const char* readBack;
        std::vector<juce::String> restores;
    } cases[] = {
        { "two host sets before the message thread runs", { { true, "bells" }, { true, "pads" } }, "pads", { "pads" } },
        { "a host set, then one on the message thread", { { true, "bells" }, { false, "pads" } }, "pads", { "pads" } },
        { "a message-thread set, then a host set", { { false, "bells" }, { true, "pads" } }, "pads", { "bells", "pads" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp(); // a fresh processor and store per case

        for (const auto& [onHost, data] : c.sets)
        {
            const auto bytes = stateNamed (data);

            if (onHost)
                onHostThread ([&] { set (bytes); });
            else
                set (bytes);
        }

        // Read before the pump, so the newest state must show even where it is still waiting.
        juce::MemoryBlock readOnHost;
        onHostThread ([&] { readOnHost = get(); });
        EXPECT_EQ (dataOf (readOnHost), c.readBack);

        test::pumpMessages();
        EXPECT_EQ (store->restores(), c.restores);
        EXPECT_EQ (dataOf (get()), c.readBack);
    }
}

TEST_F (HostState, StateTheRestoreWouldRefuseNeverStandsInForTheCurrentOne)
{
    // A readable tree with the wrong root type, four bytes that hold no state, and a good block
    // cut to 40 bytes so that its XML breaks off.
    const juce::MemoryBlock cases[] = {
        stateNamed ("bells", "Other"),
        juce::MemoryBlock ("VC2!", 4),
        juce::MemoryBlock (stateNamed ("bells").getData(), 40),
    };

    for (const auto& bytes : cases)
    {
        juce::MemoryBlock readOnHost;
        onHostThread ([&]
        {
            set (bytes);
            readOnHost = get();
        });

        // Refused bytes are not kept as a waiting state, so the read still gives the store's
        // initial data. One processor serves all the cases, so the list of restores must stay
        // empty across the whole loop.
        EXPECT_EQ (dataOf (readOnHost), "factory");
        test::pumpMessages();
        EXPECT_TRUE (store->restores().empty());
    }
}

TEST_F (HostState, HostThreadSetsAndReadsWhileTheMessageThreadRestores)
{
    // The host thread reads back every state it set at once, while the message
    // thread restores them; the thread sanitizer build checks the handoff.
    constexpr int rounds = 200;
    std::atomic<bool> done { false };
    // Written by the host thread alone and read after join(), so it needs no lock.
    std::vector<juce::String> mismatches;

    std::thread host ([&]
    {
        for (int i = 0; i < rounds; ++i)
        {
            const juce::String name ("preset " + juce::String (i));
            set (stateNamed (name));

            // The state may be waiting or already restored at this point; either way the read must
            // give the one this thread just set, "preset 7" in the round where i is 7.
            if (const auto read = dataOf (get()); read != name)
                mismatches.push_back (name + " read as " + read);
        }

        done.store (true);
    });

    while (! done.load())
        test::pumpMessages (1);

    host.join();
    // Restores a state that may still be waiting when the host thread ends.
    test::pumpMessages();

    // gtest evaluates the streamed message only on failure, so mismatches[0] is not read from an
    // empty vector.
    EXPECT_TRUE (mismatches.empty()) << mismatches[0];
    ASSERT_FALSE (store->restores().empty());
    // The number of restores varies, since a newer state can replace a waiting one. Only the last
    // is certain: i ends at rounds - 1 = 199.
    EXPECT_EQ (store->restores().back(), "preset 199");
    EXPECT_EQ (dataOf (get()), "preset 199");
}

namespace
{
/** Restores the declared parameter "reverbmix" from the state, notifying the host,
    as the product's store does with a preset's parameter block. */
class ParameterStore final : public kelvane::zbr::PatchManager
{
public:
    using PatchManager::PatchManager;

    void appendStateInformation (juce::ValueTree& state) override { state.setProperty ("reverbmix", 0.0f, nullptr); }

    void restoreStateInformation (juce::ValueTree& state) override
    {
        controller->getDeclaredByName().at ("reverbmix")->setValueNotifyingHost ((float) state["reverbmix"]);
        // Raised last, so a count of 1 means the parameter has already been set.
        ++restores;
    }

    std::atomic<int> restores { 0 };
};

// Puts the value on the root itself, where ParameterStore reads it, and not in a child as
// stateNamed does.
juce::MemoryBlock stateWithReverbMix (float value)
{
    juce::ValueTree state ("Lumetra");
    state.setProperty ("reverbmix", value, nullptr);
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), bytes);
    return bytes;
}

class HostStateAndParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = test::makeProcessor (test::fixturePatch(), false, [this] (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
                                         {
                                             auto made = std::make_unique<ParameterStore> (tree, file);
                                             store = made.get();
                                             return made;
                                         });
        // Belongs to the processor just made, so it must be fetched again at each SetUp().
        hostParameter = processor->getValueTreeState().getParameter ("reverbmix");
        ASSERT_NE (hostParameter, nullptr);
    }

    void set (const juce::MemoryBlock& bytes) { processor->setStateInformation (bytes.getData(), (int) bytes.getSize()); }
    float engineValue() { return processor->getController().getDeclaredByName().at ("reverbmix")->getValue(); }

    test::ScopedSettingsHome home;
    ParameterStore* store = nullptr;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    juce::RangedAudioParameter* hostParameter = nullptr;
};
} // namespace

TEST_F (HostStateAndParameters, AStateSetOnAHostThreadIsInForceWhenTheCallReturns)
{
    // The message thread runs meanwhile, as in a host: the call waits for its restore.
    std::atomic<bool> done { false };
    // Both are taken on the host thread as soon as set returns; a check after join() alone could
    // not tell whether the restore came before or after that return. The -1 marks a value that was
    // not taken.
    int restoresWhenSetReturned = -1;
    float engineWhenSetReturned = -1.0f;

    std::thread host ([&]
    {
        set (stateWithReverbMix (0.75f));
        restoresWhenSetReturned = store->restores.load();
        engineWhenSetReturned = engineValue();
        done.store (true);
    });

    while (! done.load())
        test::pumpMessages (1);

    host.join();
    EXPECT_EQ (restoresWhenSetReturned, 1);
    EXPECT_FLOAT_EQ (engineWhenSetReturned, 0.75f);
    EXPECT_FLOAT_EQ (hostParameter->getValue(), 0.75f);
}

TEST_F (HostStateAndParameters, HostChangesAfterTheStateOutliveItsLateRestore)
{
    // The message thread is busy (here: joining), so the state waits; the host goes
    // on to automate. The restore, when it comes, must not undo what came after it.
    const struct
    {
        const char* what;
        std::vector<float> laterHostValues;
        float expected;
    } cases[] = {
        { "no later change: the state's value", {}, 0.75f },
        { "one later change", { 0.25f }, 0.25f },
        { "the last of several later changes", { 0.25f, 0.5f, 1.0f }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();

        std::thread host ([&]
        {
            set (stateWithReverbMix (0.75f));

            for (const float v : c.laterHostValues)
                hostParameter->setValueNotifyingHost (v);
        });
        host.join();

        test::pumpMessages();
        // The restore runs once in every row, even where its value must not win. In the last row
        // the host sends 0.25, 0.5 and 1.0 before the 0.75 is restored, and both sides must still
        // end at 1.0.
        ASSERT_EQ (store->restores.load(), 1);
        EXPECT_FLOAT_EQ (hostParameter->getValue(), c.expected);
        EXPECT_FLOAT_EQ (engineValue(), c.expected);

        // A later state is newer than those changes: its value stands.
        set (stateWithReverbMix (0.5f));
        // No pump comes between, as a set on the message thread restores before it returns. The
        // 0.5 must win even in the rows where a host value outlived the earlier restore.
        EXPECT_FLOAT_EQ (hostParameter->getValue(), 0.5f);
        EXPECT_FLOAT_EQ (engineValue(), 0.5f);
    }
}
