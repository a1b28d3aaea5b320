// The audio thread's side of the processor: one block of MIDI in, audio out.

#include "processor/KestroTestAudioProcessor.h"

#include "engine/SimpleObject.h"
#include "engine/SimpleThread.h"

#include <cmath>
#include <cstdint>

namespace
{
// Built once, so that no notification key is made on the audio thread.
const std::string kMidiIn { "midiin" };
const std::string kMidiPP { "midipp" };
const std::string kMidiPB { "midipb" };
const std::string kMidiCC { "midicc" };
const std::string kMidiCP { "midicp" };
} // namespace

void KestroTestAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const SimpleAudioThreadScope audioSide;
    const int numSamples = buffer.getNumSamples();
    buffer.clear();

    // Host position: read now, delivered to the patch only when it is not loading.
    float tempo = std::nanf ("");
    bool transportStopped = false;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
                tempo = (float) *bpm;

            const bool playing = position->getIsPlaying();
            transportStopped = ! playing && wasPlaying && ! allowTailOff.get().get();
            wasPlaying = playing;
        }
    }

    // The standalone application listens to one channel when the user chose one. The
    // events are copied into filteredMidi, whose room was reserved in prepareToPlay;
    // the host's buffer is left alone, so that room is never handed away.
    juce::MidiBuffer* events = &midi;

    if (isStandalone)
    {
        if (const int channel = activeMidiChannel.get().get(); channel != 0)
        {
            filteredMidi.clear();

            for (const auto event : midi)
            {
                if (event.numBytes <= 0)
                    continue;

                const int status = event.data[0];

                if ((status & 0x0f) == channel - 1 && (status & 0xf0) != 0xf0)
                    filteredMidi.addEvent (event.data, event.numBytes, event.samplePosition);
            }

            events = &filteredMidi;
        }
    }

    if (patchManager != nullptr)
    {
        patchManager->injectAuditionNotes (*events, numSamples);

        // Program changes: the last one of the block decides which slot the message thread loads.
        for (const auto event : *events)
        {
            if (event.numBytes < 2 || (event.data[0] & 0xf0) != 0xc0)
                continue;

            const int program = event.data[1];
            programChangeSlot.store (program);

            if (patchManager->isProgramSlotAssigned (program))
                programChangeRequested.store (true);
        }
    }

    renderGraph (buffer, *events, tempo, transportStopped);

    constexpr float audibleLevel = 3.1623e-5f; // -90 dBFS

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        if (buffer.getMagnitude (channel, 0, numSamples) > audibleLevel)
        {
            audibleBlocks.fetch_add (1, std::memory_order_relaxed);
            break;
        }
    }
}

void KestroTestAudioProcessor::renderGraph (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float tempo,
                                            bool transportStopped) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // While a patch is built nothing reaches the graph and the block stays silent.
    controller.process (buffer.getNumSamples(), buffer.getArrayOfWritePointers(), buffer.getNumChannels(), [&]
    {
        if (! std::isnan (tempo))
            controller.setHostTempo (tempo);

        if (transportStopped)
            controller.allNotesOff();

        if (! midi.isEmpty())
            sendMidiNotifications (midi);
    });
}

void KestroTestAudioProcessor::sendMidiNotifications (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        if (event.numBytes <= 0)
            continue;

        const auto* d = event.data;
        const int status = d[0];
        const int32_t channel = status < 0xf0 ? (status & 0x0f) + 1 : 0;
        const int32_t offset = event.samplePosition;
        const int32_t first = event.numBytes > 1 ? (d[1] & 0x7f) : 0;
        const int32_t second = event.numBytes > 2 ? (d[2] & 0x7f) : 0;

        switch (status & 0xf0)
        {
            case 0x90:
            case 0x80:
            {
                const int32_t velocity = (status & 0xf0) == 0x90 ? second : 0;
                const int32_t payload[4] = { channel, first, velocity, offset };
                controller.notify (kMidiIn, payload);
                break;
            }
            case 0xa0:
            {
                const int32_t payload[4] = { channel, first, second, offset };
                controller.notify (kMidiPP, payload);
                break;
            }
            case 0xe0:
            {
                const int32_t payload[4] = { channel, first + 128 * second, 0, offset };
                controller.notify (kMidiPB, payload);
                break;
            }
            case 0xb0:
            {
                controller.getMidiLearn().controlChange (first, second);
                const int32_t payload[4] = { channel, first, second, offset };
                controller.notify (kMidiCC, payload);
                break;
            }
            case 0xd0:
            {
                const int32_t payload[3] = { channel, first, offset };
                controller.notify (kMidiCP, payload);
                break;
            }
            default:
                break;
        }
    }
}
