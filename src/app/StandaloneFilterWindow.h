#pragma once

#include "app/StandalonePluginHolder.h"
#include "guikit/GlobalLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelvane
{

/** The standalone program's one window: owns the device host, shows the processor's
    editor as its content, follows the editor's size and lets the editor's own
    constrainer govern resizing. Its title bar has only the minimise and close
    buttons. Message thread only. */
class StandaloneFilterWindow : public juce::DocumentWindow,
                               public gui::StandaloneDeviceHost::Window
{
public:
    class MainContentComponent;

    /** Lets the editor's constrainer act on the content area rather than on the
        whole window; the edge being dragged moves, the opposite one stays. */
    class DecoratorConstrainer final : public juce::ComponentBoundsConstrainer
    {
    public:
        ~DecoratorConstrainer() override = default;

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        MainContentComponent* content = nullptr;
    };

    /** Hosts the editor, with a strip above it while input is muted (only for
        processors where a feedback loop is possible). */
    class MainContentComponent final : public juce::Component,
                                       private juce::Value::Listener,
                                       private juce::Button::Listener,
                                       private juce::ComponentListener
    {
    public:
        /** The strip shown above the editor while audio input is muted. */
        class NotificationArea final : public juce::Component
        {
        public:
            static constexpr int height = 30;

            explicit NotificationArea (juce::Button::Listener& settingsButtonListener);
            ~NotificationArea() override = default;

            void paint (juce::Graphics& g) override;
            void resized() override;

            juce::Label notification { "notification", "Audio input is muted to avoid feedback loop" };
            juce::TextButton settingsButton { "Settings..." };

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationArea)
        };

        explicit MainContentComponent (StandaloneFilterWindow& filterWindow);
        ~MainContentComponent() override;

        void resized() override;

        /** After the first frame, asks the device host to open the devices. */
        void paintOverChildren (juce::Graphics& g) override;

        juce::AudioProcessorEditor* getEditor() const noexcept { return pluginEditor.get(); }
        bool isStripShown() const noexcept { return showStrip; }
        StandaloneFilterWindow& getOwnerWindow() const noexcept { return ownerWindow; }

    private:
        void valueChanged (juce::Value& value) override;
        void buttonClicked (juce::Button* button) override;
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

        void applyMutingState();
        juce::Rectangle<int> getSizeToContainEditor() const;

        StandaloneFilterWindow& ownerWindow;
        NotificationArea notificationStrip { *this };
        std::unique_ptr<juce::AudioProcessorEditor> pluginEditor;
        juce::Value mutedValue;
        bool showStrip = false;
        bool holdEditorSize = false;
        bool firstFrameDrawn = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
    };

    //==============================================================================
    /** Creates the device host (processor and restored state) and the content, and
        places the window where it was last (or centred). Not yet visible. The devices
        open just after the window's first frame (or when the settings dialogue asks
        for them). The settings are not owned and may be null. */
    StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settingsToUse,
                            StandalonePluginHolder::ProcessorFactory processorFactory = {});

    /** The same around a device host made beforehand with makeDeviceHost, so that the
        patch can load (and its artwork start decoding) before anything asks for the
        desktop, whose start may wait on the system's settings. */
    StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settingsToUse,
                            std::unique_ptr<StandalonePluginHolder> host);

    /** The device host a window makes for itself: the processor with its restored
        state, the devices left closed until the window's first frame. Needs no window
        and no desktop. */
    static std::unique_ptr<StandalonePluginHolder> makeDeviceHost (juce::PropertySet* settingsToUse,
                                                                   StandalonePluginHolder::ProcessorFactory processorFactory = {});

    /** Stores the position, then deletes the content with the editor and the device host. */
    ~StandaloneFilterWindow() override;

    void resized() override;
    /** The title also goes into the X window's "_NET_WM_NAME", on every new
        window and every new name. */
    void setName (const juce::String& newName) override;
    void parentHierarchyChanged() override;

    /** Saves the processor state and quits at once, modal components or not. */
    void closeButtonPressed() override;

    virtual StandalonePluginHolder* getPluginHolder() { return deviceHost.get(); }
    /** The device host, for the settings dialogue. */
    gui::StandaloneDeviceHost* getStandaloneDeviceHost() override { return getPluginHolder(); }

    /** Where a window of this size goes: a stored corner (x of -100 means none) is
        kept inside the user area of the display chosen for it; without one the
        window is centred in the primary display's user area. */
    static juce::Point<int> chooseWindowPosition (juce::Point<int> stored, juce::Point<int> size,
                                                  juce::Rectangle<int> chosenUserArea, juce::Rectangle<int> primaryUserArea);

    std::unique_ptr<StandalonePluginHolder> deviceHost;
    DecoratorConstrainer frameConstrainer;
    kelvane::gui::GlobalLookAndFeel windowLookAndFeel;

private:
    juce::PropertySet* settings = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

} // namespace kelvane
