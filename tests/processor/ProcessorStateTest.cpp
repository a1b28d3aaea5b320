/*
 * Checks how the processor saves its state and what it accepts back from good and damaged bytes.
 * The helpers build such bytes from the inside out: parameterBlock lays out binary records, and
 * stateWith stores them as base-64 text in a tree and wraps that in JUCE's XML form. The State
 * tests watch two results, the trees handed to the StateStore and the value of the local parameter
 * "l_fxlfo". A restore on the message thread takes effect before the call returns, while one from
 * another thread is applied when messages are pumped.
 */
#include "ProcessorTestSupport.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

namespace
{
/** Appends a recognisable state and records what comes back. */
class StateStore final : public kelvane::zbr::PatchManager
{
public:
    using PatchManager::PatchManager;

    void appendStateInformation (juce::ValueTree& state) override
    {
        state.appendChild (juce::ValueTree ("metadata").setProperty ("path", "/presets/bells.kelvane", nullptr), nullptr);
    }

    void restoreStateInformation (juce::ValueTree& state) override
    {
        // A ValueTree refers to shared data, so without a deep copy later changes would show up in
        // the record.
        restored.push_back (state.createCopy());
        restoredOn.push_back (std::this_thread::get_id());
    }

    std::vector<juce::ValueTree> restored;
    std::vector<std::thread::id> restoredOn;
};

// Shifting gives the same bytes whatever the machine's own order: 1 becomes 00 00 00 01.
void appendBigEndian (juce::MemoryOutputStream& out, uint32_t v)
{
    const juce::uint8 b[4] = { (juce::uint8) (v >> 24), (juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8) v };
    out.write (b, 4);
}

// A record is 68 bytes: 64 for the zero-padded name, then the bits of the float. 1.0f is
// 0x3F800000 and is written as 3F 80 00 00.
void appendRecord (juce::MemoryOutputStream& out, const char* name, float value)
{
    char padded[64] = {};
    // Copies at most 63 characters, so the last byte stays zero and ends the name.
    std::strncpy (padded, name, 63);
    out.write (padded, 64);
    uint32_t bits = 0;
    std::memcpy (&bits, &value, 4);
    appendBigEndian (out, bits);
}

/** A parameter block: the name, D declared records, L local records. */
juce::MemoryBlock parameterBlock (std::vector<std::pair<const char*, float>> locals, uint32_t declaredCount = 1)
{
    juce::MemoryOutputStream out;
    char name[64] = "Bells";
    out.write (name, 64);
    appendBigEndian (out, declaredCount);

    // The stated count and the records written can differ: at most four are written, so a test can
    // state 0x40000000 without building that many.
    for (uint32_t k = 0; k < std::min<uint32_t> (declaredCount, 4); ++k)
        appendRecord (out, "op1ratio", 2.0f);

    appendBigEndian (out, (uint32_t) locals.size());

    for (const auto& [n, v] : locals)
        appendRecord (out, n, v);

    return out.getMemoryBlock();
}

// Another type gives a tree that is well formed but must be refused.
juce::MemoryBlock stateWith (const juce::MemoryBlock& block, const char* type = "Lumetra")
{
    juce::ValueTree state (type);
    state.appendChild (juce::ValueTree ("parameter_data").setProperty ("data", block.toBase64Encoding(), nullptr), nullptr);
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), data);
    return data;
}

class State : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = test::makeProcessor (test::fixturePatch(), false, [this] (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
                                         {
                                             auto made = std::make_unique<StateStore> (tree, file);
                                             store = made.get();
                                             return made;
                                         });
    }

    // Looks the parameter up afresh on each call; at throws if the patch has none of that name.
    float fxlfo() { return processor->getController().getListenerByName().at ("l_fxlfo")->getValue(); }

    void restore (const juce::MemoryBlock& data) { processor->setStateInformation (data.getData(), (int) data.getSize()); }

    test::ScopedSettingsHome home;
    StateStore* store = nullptr;
    std::unique_ptr<KestroTestAudioProcessor> processor;
};
} // namespace

TEST_F (State, SavedBytesUseJucesXmlFormAndRoundTrip)
{
    juce::MemoryBlock data;
    processor->getStateInformation (data);

    // A four-byte mark, a four-byte length and a closing zero surround the text, which makes the
    // nine bytes used here. The length is little-endian.
    ASSERT_GT (data.getSize(), 9u);
    EXPECT_EQ (std::memcmp (data.getData(), "VC2!", 4), 0);
    uint32_t length = 0;
    std::memcpy (&length, static_cast<const char*> (data.getData()) + 4, 4);
    EXPECT_EQ (juce::ByteOrder::swapIfBigEndian (length), data.getSize() - 9);
    EXPECT_EQ (data[data.getSize() - 1], 0);

    // Saving also flushes the per-user files.
    EXPECT_TRUE (UserSettings::getFileOnDisk().existsAsFile());

    restore (data);
    ASSERT_EQ (store->restored.size(), 1u);
    EXPECT_TRUE (store->restored[0].hasType ("Lumetra"));
    EXPECT_EQ (store->restored[0].getChildWithName ("metadata")["path"].toString(), "/presets/bells.kelvane");
}

TEST_F (State, LocalLfoParameterIsRestoredFromTheBlock)
{
    // The other record comes first, so the search has to step over it.
    restore (stateWith (parameterBlock ({ { "l_other", 0.25f }, { "l_fxlfo", 1.0f } })));
    EXPECT_EQ (fxlfo(), 1.0f);

    // The processor still holds 1.0 from the first restore; falling back to the default would give
    // 0.
    restore (stateWith (parameterBlock ({ { "l_other", 0.25f } })));
    EXPECT_EQ (fxlfo(), 1.0f); // a block without it leaves it alone
}

TEST_F (State, BadBlobsChangeNothing)
{
    // Carries 1.0 while the parameter starts at 0, so a block taken from a bad blob would show.
    const auto good = stateWith (parameterBlock ({ { "l_fxlfo", 1.0f } }));
    auto wrongMark = good;
    wrongMark[0] = 'X';

    juce::ValueTree garbled ("Lumetra");
    garbled.appendChild (juce::ValueTree ("parameter_data").setProperty ("data", "not base 64!", nullptr), nullptr);
    juce::MemoryBlock garbledData;
    juce::AudioProcessor::copyXmlToBinary (*garbled.createXml(), garbledData);

    // JUCE's base-64 text claims its size up front; its decoder allocates it unchecked.
    const auto claimingSize = [] (const char* text)
    {
        juce::ValueTree tree ("Lumetra");
        tree.appendChild (juce::ValueTree ("parameter_data").setProperty ("data", text, nullptr), nullptr);
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), data);
        return data;
    };

    // JUCE's form around raw text: its parser reads past the end of invalid UTF-8.
    const auto rawState = [] (const char* text, size_t size)
    {
        // No closing zero is added. The first raw case keeps 7 characters, so the whole is 4 + 4 +
        // 7 = 15 bytes and ends in 0xF0, the start of a four-byte character whose rest is absent.
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) size);
        out.write (text, size);
        return out.getMemoryBlock();
    };

    // The count 0x40000000 times 68 bytes is a multiple of 2^32, so a size worked out in 32 bits
    // would wrap to 0 and seem to fit the block.
    const struct
    {
        const char* what;
        juce::MemoryBlock data;
        bool reachesStore; // a well-formed "Lumetra" tree still goes to the preset store
    } cases[] = {
        { "eight bytes", juce::MemoryBlock (good.getData(), 8), false },
        { "wrong mark", wrongMark, false },
        { "cut in half", juce::MemoryBlock (good.getData(), good.getSize() / 2), false },
        { "another program's tree", stateWith (parameterBlock ({ { "l_fxlfo", 1.0f } }), "Other"), false },
        { "declared count beyond the block", stateWith (parameterBlock ({ { "l_fxlfo", 1.0f } }, 0x40000000u)), true },
        { "parameter data not base 64", garbledData, true },
        { "parameter data claiming a negative size", claimingSize ("-5.AAAAAAAA"), true },
        { "parameter data claiming 2 GB", claimingSize ("2000000000.AAAAAAAA"), true },
        { "15 bytes, invalid UTF-8 in a quoted value", rawState ("<a b=\"\xf0\xf0\xf0", 7), false },
        { "invalid UTF-8 in white space", rawState ("  \xe0 <Lumetra/>", 14), false },
        { "a Lumetra tree with a cut-off character", rawState ("<Lumetra a=\"\xc3\"/>", 17), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        store->restored.clear();
        restore (c.data);
        EXPECT_EQ (store->restored.size(), c.reachesStore ? 1u : 0u);
        EXPECT_EQ (fxlfo(), 0.0f);
    }
}

TEST_F (State, RestoringFromAnotherThreadWaitsForTheMessageThread)
{
    const auto data = stateWith (parameterBlock ({ { "l_fxlfo", 1.0f } }));
    std::thread worker ([&] { restore (data); });
    // Joining before any pumping shows that the restore call returns without waiting for the
    // message thread.
    worker.join();

    EXPECT_TRUE (store->restored.empty());
    EXPECT_EQ (fxlfo(), 0.0f);

    test::pumpMessages();
    EXPECT_EQ (store->restored.size(), 1u);
    EXPECT_EQ (fxlfo(), 1.0f);
}

TEST_F (State, RestoringUnderTheMessageManagerLockStillRunsOnTheMessageThread)
{
    // A host thread holding the lock is still not the message thread: the objects fed by
    // the restore would take it for the audio thread.
    const auto data = stateWith (parameterBlock ({ { "l_fxlfo", 1.0f } }));
    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        const juce::MessageManagerLock lock;
        restore (data);
        done.store (true);
    });

    // The worker gets the lock only while this thread handles messages, so joining straight away
    // would deadlock.
    while (! done.load())
        test::pumpMessages (1); // grants the lock

    worker.join();
    // The loop may end before the posted restore has run, so the queue is pumped once more.
    test::pumpMessages();
    ASSERT_EQ (store->restored.size(), 1u);
    EXPECT_EQ (store->restoredOn[0], std::this_thread::get_id());
    EXPECT_EQ (fxlfo(), 1.0f);
}

TEST (ParameterBlock, FindsLocalRecordsWithinBounds)
{
    // Three declared records put the local count at byte 64 + 4 + 3 * 68 = 272 and the second
    // local record at 276 + 68 = 344. The block is 412 bytes long, so cutting 10 removes that
    // record's value and the end of its name.
    const auto block = parameterBlock ({ { "l_a", 0.5f }, { "l_fxlfo", -2.0f } }, 3);
    EXPECT_EQ (KestroTestAudioProcessor::findLocalParameter (block, "l_fxlfo"), std::optional<float> (-2.0f));
    EXPECT_EQ (KestroTestAudioProcessor::findLocalParameter (block, "op1ratio"), std::nullopt); // declared, not local

    const juce::MemoryBlock truncated (block.getData(), block.getSize() - 10);
    EXPECT_EQ (KestroTestAudioProcessor::findLocalParameter (truncated, "l_fxlfo"), std::nullopt);
    // Ten bytes do not even hold the 64-byte name at the front, so the result must not depend on
    // their content.
    EXPECT_EQ (KestroTestAudioProcessor::findLocalParameter (juce::MemoryBlock (10), "l_fxlfo"), std::nullopt);
}
