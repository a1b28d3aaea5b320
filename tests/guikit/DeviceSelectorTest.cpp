// The audio and MIDI device selector on a device manager that holds fake device types.
#include "FakeAudioDeviceType.h"
#include "GuikitTestSupport.h"
#include "guikit/AudioDeviceSelectorComponent.h"
#include "guikit/RecordingPlatformServices.h"
#include "support/CaseNames.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace
{
using kelvane::gui::AudioDeviceSelectorComponent;
using kelvane::gui::AudioDeviceSettingsPanel;
using test::FakeDeviceInfo;

/** A device manager with one or two fake types, the first device opened at 48 kHz. */
struct Devices
{
    // infos must not be empty, because its first entry names the device to open. With two types,
    // both are built from the same list.
    explicit Devices (std::vector<FakeDeviceInfo> infos, int numTypes = 1, int outputsNeeded = 2)
    {
        manager.addAudioDeviceType (std::make_unique<test::FakeAudioDeviceType> ("Fake", infos));
        if (numTypes > 1)
            manager.addAudioDeviceType (std::make_unique<test::FakeAudioDeviceType> ("Other", infos));

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = infos.front().name;
        setup.inputDeviceName = infos.front().name;
        setup.sampleRate = 48000.0;
        // The last size in the list, 128 for stereoDevice, which the buffer size test relies on.
        setup.bufferSize = infos.front().sizes.getLast();
        // No inputs and no saved state. The false keeps the manager from falling back to a default
        // device, so a failed open stays in error as text.
        error = manager.initialise (0, outputsNeeded, nullptr, false, {}, &setup);
    }

    juce::AudioDeviceManager manager;
    juce::String error;
};

// The size 32 is there to be left out: the panel lists sizes from 64 up. Both rates are listed,
// and Devices opens at the second.
FakeDeviceInfo stereoDevice (const char* name = "Fake Out")
{
    return { name, { "Out 1", "Out 2" }, {}, { 44100.0, 48000.0 }, { 32, 64, 128 } };
}

struct Selector
{
    // The selector takes the least and most inputs, then the least and most outputs: inputs are
    // off, and the tests vary the outputs.
    Selector (juce::AudioDeviceManager& manager, int maxOutputs = 2, bool stereoPairs = true, int minOutputs = 0,
              int width = 552)
        : selector (manager, 0, 0, minOutputs, maxOutputs, true, false, stereoPairs, false)
    {
        selector.setSize (width, 400);
    }

    AudioDeviceSettingsPanel& panel()
    {
        auto* p = selector.getSettingsPanel();
        EXPECT_NE (p, nullptr);
        return *p;
    }

    AudioDeviceSelectorComponent selector;
};

juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

//==============================================================================
struct ColumnCase
{
    int width, x, columnWidth;
};

// The column starts at half the width and takes 0.45 of it, cut to whole pixels: 552 gives 276 and
// 248.4, so 248.
class SelectorColumn : public ::testing::TestWithParam<ColumnCase> {};

TEST_P (SelectorColumn, StartsAtHalfTheWidthAndIsFortyFivePercentWide)
{
    const auto& c = GetParam();
    Devices devices ({ stereoDevice() });
    ASSERT_TRUE (devices.error.isEmpty()) << devices.error;
    Selector s (devices.manager, 2, true, 0, c.width);

    for (auto* control : std::initializer_list<juce::Component*> { s.selector.channelBox.get(),
                                                                   s.selector.getMidiInputList(),
                                                                   s.panel().getSampleRateBox(),
                                                                   s.panel().getBufferSizeBox(),
                                                                   s.panel().getOutputChannelList() })
    {
        ASSERT_NE (control, nullptr);
        // A control inside the panel has its x relative to the panel, so the panel's own x is
        // added to compare all of them in the selector's coordinates.
        EXPECT_EQ (control->getX() + (control->getParentComponent() == &s.panel() ? s.panel().getX() : 0), c.x);
        EXPECT_EQ (control->getWidth(), c.columnWidth);
    }

    // The device box shares its row with the "Test" button, so only its left edge is the column's.
    ASSERT_NE (s.panel().getOutputDeviceBox(), nullptr);
    EXPECT_EQ (s.panel().getOutputDeviceBox()->getX(), c.x);
    EXPECT_LT (s.panel().getOutputDeviceBox()->getRight(), c.x + c.columnWidth);
}

// JUCE's own selector would put a 552-wide column at 193, 331 wide.
INSTANTIATE_TEST_SUITE_P (Table, SelectorColumn,
                          ::testing::Values (ColumnCase { 552, 276, 248 }, ColumnCase { 800, 400, 360 },
                                             ColumnCase { 700, 350, 315 }),
                          [] (const auto& row) { return test::caseName ("width", row.param.width); });

struct TypeCase
{
    int numTypes;
    bool typeBox;
    int panelY;
};

class SelectorTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P (SelectorTypes, TypeBoxOnlyWithSeveralTypes)
{
    const auto& c = GetParam();
    Devices devices ({ stereoDevice() }, c.numTypes);
    Selector s (devices.manager);

    // With one type there is nothing to choose, so the box is left out and the panel moves up into
    // its place, to 15 instead of 57.
    EXPECT_EQ (s.selector.getDeviceTypeBox() != nullptr, c.typeBox);
    if (auto* box = s.selector.getDeviceTypeBox())
    {
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (276, 15, 248, 24));
        EXPECT_EQ (box->getText(), "Fake");
    }
    EXPECT_EQ (s.panel().getY(), c.panelY);
    EXPECT_EQ (s.panel().getX(), 0);
    EXPECT_EQ (s.panel().getWidth(), 552);
}

// With a type box: 15 + 24 + three quarters of a row.
INSTANTIATE_TEST_SUITE_P (Table, SelectorTypes,
                          ::testing::Values (TypeCase { 1, false, 15 }, TypeCase { 2, true, 57 }),
                          [] (const auto& row) { return test::caseName (row.param.numTypes, "types"); });

TEST (SelectorLayout, ChannelBoxIsTheLastRowWithOneEmptyRowBelow)
{
    Devices devices ({ stereoDevice() });
    Selector s (devices.manager);

    auto& box = *s.selector.channelBox;
    EXPECT_EQ (box.getY(), s.selector.getMidiInputList()->getBottom() + 6);
    EXPECT_EQ (box.getHeight(), 24);
    EXPECT_EQ (s.selector.getHeight(), box.getBottom() + 24);
    EXPECT_EQ (s.selector.getMidiInputList()->getY(), s.panel().getBottom() + 6);
}

//==============================================================================
TEST (SelectorPanel, RatesAndBufferSizesFromSixtyFourSamples)
{
    Devices devices ({ stereoDevice() });
    Selector s (devices.manager);

    ASSERT_NE (s.panel().getBufferSizeBox(), nullptr);
    // The times are samples over the open rate: 64 / 48000 is 1.33 ms and 128 / 48000 is 2.67 ms.
    // The device's 32 is missing.
    EXPECT_EQ (itemsOf (*s.panel().getBufferSizeBox()),
               juce::StringArray ("64 samples (1.3 ms)", "128 samples (2.7 ms)"));
    EXPECT_EQ (s.panel().getBufferSizeBox()->getSelectedId(), 128);

    ASSERT_NE (s.panel().getSampleRateBox(), nullptr);
    EXPECT_EQ (itemsOf (*s.panel().getSampleRateBox()), juce::StringArray ("44100 Hz", "48000 Hz"));
    EXPECT_EQ (s.panel().getSampleRateBox()->getText(), "48000 Hz");
}

TEST (SelectorPanel, ChoosingABufferSizeAppliesIt)
{
    Devices devices ({ stereoDevice() });
    Selector s (devices.manager);

    // The synchronous notification runs the box's handler inside this call, so the new setup can
    // be read on the next line without pumping.
    s.panel().getBufferSizeBox()->setSelectedId (64, juce::sendNotificationSync);
    EXPECT_EQ (devices.manager.getAudioDeviceSetup().bufferSize, 64);
}

TEST (SelectorPanel, DeviceBoxListsTheDevicesAndNone)
{
    Devices devices ({ stereoDevice ("First"), stereoDevice ("Second") });
    Selector s (devices.manager);

    auto& box = *s.panel().getOutputDeviceBox();
    EXPECT_EQ (itemsOf (box), juce::StringArray ("First", "Second", "<< none >>"));
    EXPECT_EQ (kelvane::gui::getNoDeviceString(), "<< none >>");
    // Ids count the devices from 1 in list order; the none entry has -1, since a combo box keeps 0
    // for no selection.
    EXPECT_EQ (box.getSelectedId(), 1);

    box.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_NE (devices.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.manager.getCurrentAudioDevice()->getName(), "Second");
}

TEST (SelectorPanel, DeviceThatFailsToOpenShowsTheErrorBox)
{
    auto broken = stereoDevice ("Broken");
    broken.failsToOpen = true;
    Devices devices ({ stereoDevice ("Good"), broken });
    Selector s (devices.manager);
    // Records message boxes for the test to read, and has to be in place before the failing device
    // is chosen.
    auto services = std::make_shared<kelvane::gui::RecordingPlatformServices>();
    s.selector.setPlatformServices (services);

    // Id 2 is the broken device. Good is open until now, so the checks below also show that it is
    // closed and not kept after the failure.
    s.panel().getOutputDeviceBox()->setSelectedId (2, juce::sendNotificationSync);

    ASSERT_EQ (services->messageBoxes.size(), 1u);
    EXPECT_EQ (services->messageBoxes[0].title, "Error when trying to open audio device!");
    EXPECT_EQ (services->messageBoxes[0].message, "cannot open Broken");
    // The box shows what is actually open: nothing.
    EXPECT_EQ (devices.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (s.panel().getOutputDeviceBox()->getSelectedId(), -1);
}

TEST (SelectorPanel, WithoutADeviceTheChannelAndRateControlsGo)
{
    Devices devices ({ stereoDevice() });
    Selector s (devices.manager);
    ASSERT_NE (s.panel().getOutputChannelList(), nullptr);

    // "<< none >>" closes the device.
    s.panel().getOutputDeviceBox()->setSelectedId (-1, juce::sendNotificationSync);
    // The device manager announces changes by an asynchronous message, so the loop has to run
    // before the panel's controls are looked at.
    test::pumpMessages();
    ASSERT_EQ (devices.manager.getCurrentAudioDevice(), nullptr);

    EXPECT_EQ (s.panel().getOutputChannelList(), nullptr);
    EXPECT_EQ (s.panel().getSampleRateBox(), nullptr);
    EXPECT_EQ (s.panel().getBufferSizeBox(), nullptr);
    EXPECT_EQ (s.panel().getOutputDeviceBox()->getSelectedId(), -1);
}

//==============================================================================
struct PairCase
{
    const char *first, *second, *expected;
};

class ChannelPairName : public ::testing::TestWithParam<PairCase> {};

TEST_P (ChannelPairName, SecondNameLosesTheSharedPrefixUpToABlank)
{
    const auto& c = GetParam();
    // The shared beginning is dropped from the second name, but only back to the last blank, so a
    // number stays whole: "input 11" and "input 12" share "input 1", yet give "input 11 + 12" and
    // not "input 11 + 2". Letter case is ignored in the comparison, as the third row shows, and
    // blanks at the ends go, as the fifth shows.
    EXPECT_EQ (AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair (c.first, c.second), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, ChannelPairName,
                          ::testing::Values (PairCase { "Out 1", "Out 2", "Out 1 + 2" },
                                             PairCase { "input 11", "input 12", "input 11 + 12" },
                                             PairCase { "Output 11", "output 12", "Output 11 + 12" },
                                             PairCase { "Left", "Right", "Left + Right" },
                                             PairCase { "Out 1 ", "Out 2 ", "Out 1 + 2" }),
                          [] (const auto& row) {
                              // The first and last rows differ only in their trailing blanks, and
                              // test names within a suite must be unique.
                              const bool blankAtEnd = std::string_view (row.param.first).back() == ' ';
                              return test::caseName (row.param.first, row.param.second, blankAtEnd ? "blank at the end" : "");
                          });

TEST (ChannelList, RowsArePairsAndAnOddLastChannelStandsAlone)
{
    // Channels 1 and 2 fill the first row and the third has no partner, so its name stands alone,
    // with its trailing blank removed.
    FakeDeviceInfo three { "Three", { "Out 1", "Out 2", "Out 3 " }, {}, { 48000.0 }, { 128 } };
    for (auto [info, expected] : { std::pair { stereoDevice(), juce::StringArray ("Out 1 + 2") },
                                   std::pair { three, juce::StringArray ("Out 1 + 2", "Out 3") } })
    {
        SCOPED_TRACE (info.name);
        Devices devices ({ info });
        Selector s (devices.manager, 4);
        ASSERT_NE (s.panel().getOutputChannelList(), nullptr);
        EXPECT_EQ (s.panel().getOutputChannelList()->getItems(), expected);
    }
}

struct FlipCase
{
    bool stereoPairs;
    int minOutputs, maxOutputs;
    std::vector<std::pair<int, int>> flipsAndActiveBits; // row flipped, active output bits after it
};

class ChannelFlips : public ::testing::TestWithParam<FlipCase> {};

TEST_P (ChannelFlips, StayWithinTheMinimumAndMaximum)
{
    const auto& c = GetParam();
    Devices devices ({ { "Four", { "A", "B", "C", "D" }, {}, { 48000.0 }, { 128 } } });
    Selector s (devices.manager, c.maxOutputs, c.stereoPairs, c.minOutputs);
    auto* list = s.panel().getOutputChannelList();
    ASSERT_NE (list, nullptr);
    // Bit n stands for channel n, so the two channels opened at the start read 0b0011. The flip
    // tables count on this state.
    ASSERT_EQ (devices.manager.getAudioDeviceSetup().outputChannels.getBitRangeAsInt (0, 8), 0b0011);

    // The flips build on each other: each one starts from the bits that the one before it left.
    for (auto [row, bits] : c.flipsAndActiveBits)
    {
        SCOPED_TRACE (row);
        list->flipEnablement (row);
        EXPECT_EQ (devices.manager.getAudioDeviceSetup().outputChannels.getBitRangeAsInt (0, 8), bits);
        // With this flag still set, the manager would use its default channels and not the chosen
        // bits.
        EXPECT_FALSE (devices.manager.getAudioDeviceSetup().useDefaultOutputChannels);
    }
}

// In the mono row, flipping 2 on 0011 exceeds two channels, and 2 is above the lowest, so channel
// 0 goes: 0110. Flipping 0 then drops the highest: 0011. Flipping 1 turns it off: 0001. Flipping 0
// is refused, as one channel must stay. Flipping 3 finds room: 1001. In the pair row, row 1 means
// bits 2 and 3.
INSTANTIATE_TEST_SUITE_P (
    Table, ChannelFlips,
    ::testing::Values (
        // Mono, one to two channels: a new channel above the lowest pushes the lowest out,
        // one at or below it pushes the highest out; the last channel stays.
        FlipCase { false, 1, 2, { { 2, 0b0110 }, { 0, 0b0011 }, { 1, 0b0001 }, { 0, 0b0001 }, { 3, 0b1001 } } },
        // Pairs, at most one pair: the other pair replaces it; none may be left.
        FlipCase { true, 0, 2, { { 1, 0b1100 }, { 0, 0b0011 }, { 0, 0b0000 } } }),
    [] (const auto& row) { return test::caseName (row.param.stereoPairs ? "pairs" : "mono", row.param.minOutputs, "to", row.param.maxOutputs); });

//==============================================================================
TEST (SelectorMidi, ChannelBoxOffersAllAndSixteenChannels)
{
    Devices devices ({ stereoDevice() });
    Selector s (devices.manager);

    juce::StringArray expected ("ALL");
    for (int i = 1; i <= 16; ++i)
        expected.add (juce::String (i));

    EXPECT_EQ (itemsOf (*s.selector.channelBox), expected);
    EXPECT_EQ (s.selector.channelBox->getSelectedItemIndex(), 0);
    // Ids start at 1 with ALL, so channel n has id n + 1 and channel 16, at index 16, has 17.
    EXPECT_EQ (s.selector.channelBox->getItemId (16), 17);
    ASSERT_NE (s.selector.getChannelLabel(), nullptr);
    EXPECT_EQ (s.selector.getChannelLabel()->getText(), "Active MIDI channel");
    EXPECT_EQ (s.selector.getChannelLabel()->getRight(), 276);
}

namespace
{
/** Holds what the process writes on stderr (descriptor 2, where ALSA prints) while it lives. */
class StderrCapture final
{
public:
    StderrCapture()
    {
        // Text still buffered belongs to the real stderr and must go there before the descriptor
        // changes.
        std::fflush (stderr);
        // A second descriptor keeps the real stderr open while descriptor 2 points at the file.
        saved = ::dup (2);
        const int fd = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, 2);
        ::close (fd);
    }

    // Puts stderr back on early exits too, such as a failed assertion.
    ~StderrCapture() { release(); }

    /** Stops capturing and returns the text. */
    juce::String text()
    {
        // Restoring flushes the stream first, so the file is complete when read. Text written
        // after this goes to the real stderr.
        release();
        return file.getFile().loadFileAsString();
    }

private:
    void release()
    {
        // Already restored: text() may have done it before the destructor runs.
        if (saved < 0)
            return;

        // Flushed while descriptor 2 still leads to the file, or buffered text would land on the
        // real stderr.
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        saved = -1;
    }

    // Deletes its file when destroyed, which is after the destructor body has restored stderr.
    juce::TemporaryFile file;
    int saved = -1;
};

int linesNaming (const juce::String& text, const juce::String& what)
{
    int found = 0;

    for (const auto& line : juce::StringArray::fromLines (text))
        found += line.contains (what) ? 1 : 0;

    return found;
}
} // namespace

TEST (SelectorMidi, AMissingSequencerIsReportedOnceNotEverySecond)
{
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has an ALSA sequencer";

    // JUCE quietens ALSA only while one of its ALSA device types exists, and hands
    // the printing back to ALSA when one goes: as after any device scan that ended.
    snd_lib_error_set_handler (nullptr);

    {
        // The fault's own line, to be sure this capture would see it.
        StderrCapture capture;
        // A plain scan must print the line once here; otherwise a low count further down would
        // prove nothing.
        juce::MidiInput::getAvailableDevices();
        ASSERT_EQ (linesNaming (capture.text(), "/dev/snd/seq"), 1);
    }

    Devices devices ({ stereoDevice() });
    // Starts before the selector is built, so what its constructor prints counts towards the limit
    // of one line as well.
    StderrCapture capture;
    Selector s (devices.manager);

    // Calls the timer's handler directly: five ticks without waiting for real time.
    for (int second = 0; second < 5; ++second)
        s.selector.timerCallback();

    EXPECT_LE (linesNaming (capture.text(), "/dev/snd/seq"), 1);
    EXPECT_EQ (s.selector.getMidiInputList()->getNumRows(), 0);
}

TEST (SelectorMidi, InputListSaysWhenThereAreNoInputs)
{
    Devices devices ({ stereoDevice() });
    Selector s (devices.manager);

    auto* list = s.selector.getMidiInputList();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getNoItemsMessage(), "(No MIDI inputs available)");
    // This count is checked with or without inputs on the machine; the painting check further down
    // needs an empty list.
    EXPECT_EQ (list->getNumRows(), juce::MidiInput::getAvailableDevices().size());
    if (list->getNumRows() > 0)
        GTEST_SKIP() << "this machine has MIDI inputs";

    // The grey no-rows text shows in the upper half, over the list's background.
    const auto image = test::paintComponent (*list);
    // Counts pixels close to grey, leaving out a two-pixel edge so that a thin border does not
    // count as text.
    int grey = 0;
    for (int y = 2; y < list->getHeight() / 2; ++y)
        for (int x = 2; x < list->getWidth() - 2; ++x)
            grey += test::nearlySameColour (image.getPixelAt (x, y), juce::Colours::grey, 40) ? 1 : 0;
    EXPECT_GT (grey, 20);
}

} // namespace
