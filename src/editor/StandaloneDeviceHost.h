#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::gui
{

/** What the settings dialogue needs of the standalone program's device host: its
    device manager, the "Mute audio input" choice and the channel counts it prefers.
    The program implements it; a plug-in has none, as the host owns the devices.
    Message thread. */
class StandaloneDeviceHost
{
public:
    virtual ~StandaloneDeviceHost() = default;

    virtual juce::AudioDeviceManager& getDeviceManager() = 0;

    /** The value behind "Mute audio input". */
    virtual juce::Value& getMuteInputValue() = 0;

    /** Whether the processor could feed its input back to the output (then the
        dialogue offers the mute button). */
    virtual bool isFeedbackLoopPossible() const = 0;

    /** The first preferred channel layout's input and output counts; false, with
        both left alone, when none is preferred. */
    virtual bool getPreferredChannelCounts (int& numIns, int& numOuts) const = 0;

    /** A desktop window that carries a device host: the program's main window. The
        settings dialogue finds the host by looking for one on the desktop. */
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual StandaloneDeviceHost* getStandaloneDeviceHost() = 0;
    };
};

} // namespace kelvane::gui
