#pragma once

// The built-in instrument played through the processor, one block at a time, with
// recording stand-ins for "qm7voice~" and "reverb" or with the real objects. Shared by
// the play, sound and randomiser tests.

#include "../processor/ProcessorTestSupport.h"
#include "../support/AllocationGuard.h"

#include "engine/SimpleFactory.h"
#include "engine/SimpleObject.h"
#include "objects/control/SimpleBasic.h"
#include "objects/control/SimpleMapping.h"
#include "objects/voice/qm7voice.h"
#include "patch/InstrumentPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace instrument_play
{
inline constexpr int kBlockSize = 64;
inline constexpr double kSampleRate = 44100.0;

/** Keeps every value that reaches its float inlets and counts its renders; outputs
    silence. Stands in for "qm7voice~" (75 inlets; outlets left, right, operator 1,
    operator 2 and the reset bang) or "reverb" (13 inlets, 0 and 9 signals). */
class RecordingStandIn final : public SimpleObject
{
public:
    RecordingStandIn (int argc, const std::string* argv, bool voice)
        : SimpleObject (argc, argv), isVoice (voice)
    {
        setTypeName (voice ? "qm7voice~" : "reverb");

        for (int i = 0; i < (voice ? 75 : 13); ++i)
            addInlet ("", (! voice && (i == 0 || i == 9)) ? CONTYPE_SIGNAL : CONTYPE_FLOAT);

        for (int i = 0; i < (voice ? 4 : 2); ++i)
            addOutlet ("", CONTYPE_SIGNAL);

        if (voice)
            addOutlet ("reset trig", CONTYPE_FLOAT);

        instances().push_back (this);
    }

    ~RecordingStandIn() override
    {
        auto& all = instances();
        all.erase (std::remove (all.begin(), all.end(), this), all.end());
    }

    void render (int n) noexcept override
    {
        ++renders;

        for (auto* outlet : outlets)
            if (outlet->buffer != nullptr)
                std::fill (outlet->buffer, outlet->buffer + n, 0.0f);
    }

    void floatvalue (int inlet, const float* value) override
    {
        last[inlet] = *value;
        ++count[inlet];
    }

    float at (int inlet) const
    {
        const auto found = last.find (inlet);
        return found != last.end() ? found->second : std::nanf ("");
    }

    int received (int inlet) const
    {
        const auto found = count.find (inlet);
        return found != count.end() ? found->second : 0;
    }

    static std::vector<RecordingStandIn*>& instances()
    {
        static std::vector<RecordingStandIn*> all;
        return all;
    }

    static std::vector<RecordingStandIn*> voices()
    {
        std::vector<RecordingStandIn*> v;

        for (auto* s : instances())
            if (s->isVoice)
                v.push_back (s);

        return v;
    }

    bool isVoice;
    std::map<int, float> last;
    std::map<int, int> count;
    int renders = 0;
};

inline double mtof (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

/** The processor on the built-in patch, played one block at a time. */
class Instrument : public ::testing::Test
{
protected:
    explicit Instrument (bool standIns = true)
    {
        auto lines = proj_blueprint;

        if (standIns)
        {
            // Names of their own: loading the processor reinstalls the object table.
            SimpleFactory::Instance().add ("recordingvoice~", [] (int c, const std::string* v) -> SimpleObject* { return new RecordingStandIn (c, v, true); });
            SimpleFactory::Instance().add ("recordingreverb", [] (int c, const std::string* v) -> SimpleObject* { return new RecordingStandIn (c, v, false); });

            for (auto& line : lines)
            {
                replace (line, "name=\"qm7voice~\",", "name=\"recordingvoice~\",");
                replace (line, "name=\"reverb\",", "name=\"recordingreverb\",");
            }
        }

        processor = test::makeProcessor (lines);
        processor->prepareToPlay (kSampleRate, kBlockSize);
        play();
    }

    static void replace (std::string& line, const std::string& from, const std::string& to)
    {
        if (const auto at = line.find (from); at != std::string::npos)
            line.replace (at, from.size(), to);
    }

    SimpleObjectController& controller() { return processor->getController(); }

    /** Sets a declared parameter as the face would (message thread); the next block delivers it. */
    void set (const std::string& name, float value)
    {
        const auto found = controller().getDeclaredByName().find (name);
        ASSERT_NE (found, controller().getDeclaredByName().end()) << name;
        found->second->setValue (value);
        play();
    }

    void setVariable (const std::string& name, const std::string& value)
    {
        controller().setVariableValue (name, value);
        play();
    }

    /** Renders blocks with the given events in the first; keeps the left output. */
    void play (juce::MidiBuffer events = {}, int blocks = 1)
    {
        juce::AudioBuffer<float> buffer (2, kBlockSize);
        juce::MidiBuffer none;

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, b == 0 ? events : none);
            processor->runMessageThreadWork();
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlockSize);
        }
    }

    void send (const juce::MidiMessage& m, int blocks = 1)
    {
        juce::MidiBuffer events;
        events.addEvent (m, 0);
        play (events, blocks);
    }

    void noteOn (int note, int velocity = 100) { send (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity)); }
    void noteOff (int note) { send (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0)); }

    /** The voice template's own voice (made first), the display voice (filled when all
        lines are read) and the eight polyphonic copies (made when activated). */
    RecordingStandIn& templateVoice() { return *RecordingStandIn::voices().at (0); }
    RecordingStandIn& displayVoice() { return *RecordingStandIn::voices().at (1); }
    RecordingStandIn& reverb()
    {
        for (auto* s : RecordingStandIn::instances())
            if (! s->isVoice)
                return *s;

        throw std::runtime_error ("no reverb");
    }

    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    std::vector<float> left;
};

} // namespace instrument_play
