/*
 * Builds the standalone window around a plugin host and keeps the sizes of frame, content and
 * editor in agreement. The content component creates the processor's editor and takes its size,
 * and the window then fits itself to the content and picks its place on screen. A drag of the
 * frame passes through the editor's own constrainer before it reaches the editor, while an editor
 * that resizes itself makes the content and the window follow. The audio devices open only after
 * the first frame is drawn, and the host is released last because the editor's teardown still
 * needs its processor.
 */
#include "app/StandaloneFilterWindow.h"

#include "guikit/DesktopWindowHints.h"

#include <algorithm>
#include <utility>

namespace kelvane
{

namespace
{
// Stands for a coordinate the settings do not hold; either coordinate with this value makes
// chooseWindowPosition centre the window.
constexpr int noPosition = -100;
} // namespace

//==============================================================================
std::unique_ptr<StandalonePluginHolder> StandaloneFilterWindow::makeDeviceHost (juce::PropertySet* settingsToUse,
                                                                              StandalonePluginHolder::ProcessorFactory processorFactory)
{
    // whenAsked leaves the devices to openDevices, which paintOverChildren posts after the first
    // frame.
    return std::make_unique<StandalonePluginHolder> (settingsToUse, juce::String(), nullptr,
                                                     juce::Array<StandalonePluginHolder::PluginInOuts>(),
                                                     std::move (processorFactory),
                                                     StandalonePluginHolder::DeviceStart::whenAsked);
}

StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                juce::PropertySet* settingsToUse,
                                                StandalonePluginHolder::ProcessorFactory processorFactory)
    : StandaloneFilterWindow (title, backgroundColour, settingsToUse, makeDeviceHost (settingsToUse, std::move (processorFactory)))
{
}

StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                juce::PropertySet* settingsToUse,
                                                std::unique_ptr<StandalonePluginHolder> host)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      deviceHost (std::move (host)),
      settings (settingsToUse)
{
    jassert (deviceHost != nullptr);

    // JUCE draws the title bar itself, so the title, its buttons and the dark-mode
    // colours show the same with or without a window manager.
    setUsingNativeTitleBar (false);

    setLookAndFeel (&windowLookAndFeel);
    setConstrainer (&frameConstrainer);

    // The content's constructor calls getPluginHolder and uses the result at once, so deviceHost
    // has to be set before this point.
    auto* content = new MainContentComponent (*this);
    // Until this is set, checkBounds finds no editor and applies only the plain JUCE limits.
    frameConstrainer.content = content;
    // The flag makes the window follow the content's size, now and on later changes, so the width
    // and height read below already include the frame.
    setContentOwned (content, true);

    juce::Point<int> stored { noPosition, noPosition };

    if (settings != nullptr)
        stored = { settings->getIntValue ("windowX", noPosition), settings->getIntValue ("windowY", noPosition) };

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto size = juce::Point<int> (getWidth(), getHeight());
    juce::Rectangle<int> chosenUserArea, primaryUserArea;

    if (auto* primary = displays.getPrimaryDisplay())
        primaryUserArea = primary->userArea;

    // With no stored position this looks up a rectangle at -100, -100, but chooseWindowPosition
    // then ignores the result.
    if (auto* chosen = displays.getDisplayForRect ({ stored.x, stored.y, size.x, size.y }))
        chosenUserArea = chosen->userArea;

    const auto position = chooseWindowPosition (stored, size, chosenUserArea, primaryUserArea);
    setBoundsConstrained ({ position.x, position.y, size.x, size.y });

    // The editor decides whether the frame can be dragged; false selects resizing at the border
    // instead of a corner grip.
    if (auto* editor = deviceHost->hostedProcessor->getActiveEditor())
        setResizable (editor->isResizable(), false);

    // The base classes made the first window before this class's overrides were in force.
    gui::publishWindowTitle (*this);
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    // The base class outlives this class's members, so the window must not still point at a
    // look-and-feel by then.
    setLookAndFeel (nullptr);

    if (settings != nullptr)
    {
        // The constructor reads these back at the next start. The property set is not owned here
        // and must outlive the window.
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }

    // Takes the processor away from the audio callback before the editor and the host are torn
    // down.
    if (deviceHost != nullptr)
        deviceHost->processorPlayer.setProcessor (nullptr);

    // The order matters: the constrainer forgets the content before it is deleted, and the
    // content's destructor still reaches the processor through deviceHost, which therefore goes
    // last.
    frameConstrainer.content = nullptr;
    clearContentComponent();
    deviceHost = nullptr;
}

juce::Point<int> StandaloneFilterWindow::chooseWindowPosition (juce::Point<int> stored, juce::Point<int> size,
                                                               juce::Rectangle<int> chosenUserArea,
                                                               juce::Rectangle<int> primaryUserArea)
{
    // Pulls a stored position back into the display's usable area. With an area from x 0 to 1920,
    // a window 800 wide stored at 1500 moves to 1120; one 2000 wide goes to 0.
    if (stored.x != noPosition && stored.y != noPosition)
    {
        // A window larger than the area goes to its left or top edge.
        const auto& area = chosenUserArea;
        return { juce::jlimit (area.getX(), std::max (area.getX(), area.getRight() - size.x), stored.x),
                 juce::jlimit (area.getY(), std::max (area.getY(), area.getBottom() - size.y), stored.y) };
    }

    // For a 1920 by 1080 area at the origin, an 800 by 600 window lands at 560, 240.
    const auto centre = primaryUserArea.getCentre();
    return { centre.x - size.x / 2, centre.y - size.y / 2 };
}

void StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
}

void StandaloneFilterWindow::setName (const juce::String& newName)
{
    juce::DocumentWindow::setName (newName);
    gui::publishWindowTitle (*this);
}

// JUCE calls this when the component is put on the desktop, so a newly made native window gets its
// title too.
void StandaloneFilterWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    gui::publishWindowTitle (*this);
}

// quit only ends the message loop; the window is deleted later, in the application's shutdown, so
// the state is saved here while the host is sure to exist.
void StandaloneFilterWindow::closeButtonPressed()
{
    if (deviceHost != nullptr)
        deviceHost->savePluginState();

    juce::JUCEApplicationBase::quit();
}

//==============================================================================
void StandaloneFilterWindow::DecoratorConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                const juce::Rectangle<int>& previousBounds,
                                                                const juce::Rectangle<int>& limits,
                                                                bool isStretchingTop, bool isStretchingLeft,
                                                                bool isStretchingBottom, bool isStretchingRight)
{
    auto* editor = content != nullptr ? content->getEditor() : nullptr;
    auto* editorConstrainer = editor != nullptr ? editor->getConstrainer() : nullptr;

    if (editorConstrainer == nullptr)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                       isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    // The editor's constrainer must see the content's size, not the window's, so the frame and any
    // visible strip come off first and go back on afterwards. With borders of 30 on top and 4
    // elsewhere, a window of 808 by 634 is checked as 800 by 600; if the constrainer cuts the
    // width to 700, the window becomes 708 wide.
    auto border = content->getOwnerWindow().getContentComponentBorder();

    if (content->isStripShown())
        border.setTop (border.getTop() + MainContentComponent::NotificationArea::height);

    const auto requested = bounds;
    auto contentBounds = border.subtractedFrom (bounds);
    const auto previousContent = border.subtractedFrom (previousBounds);

    editorConstrainer->checkBounds (contentBounds, previousContent, limits, isStretchingTop, isStretchingLeft,
                                    isStretchingBottom, isStretchingRight);

    bounds = border.addedTo (contentBounds).withPosition (requested.getPosition());

    // The edge being dragged moves; the opposite edge stays where it was.
    if (isStretchingTop && ! isStretchingBottom)
        bounds.setY (previousBounds.getBottom() - bounds.getHeight());
    else if (! isStretchingTop && isStretchingBottom)
        bounds.setY (previousBounds.getY());

    // With the previous right edge at 900 and a constrained width of 500, a left drag gives x 400;
    // without this, dragging past a size limit would push the whole window along.
    if (isStretchingLeft && ! isStretchingRight)
        bounds.setX (previousBounds.getRight() - bounds.getWidth());
    else if (! isStretchingLeft && isStretchingRight)
        bounds.setX (previousBounds.getX());
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (juce::Button::Listener& settingsButtonListener)
{
    notification.setColour (juce::Label::textColourId, juce::Colours::black);
    settingsButton.addListener (&settingsButtonListener);

    addAndMakeVisible (notification);
    addAndMakeVisible (settingsButton);
    // An opaque component has to cover its whole area, which paint does with its two fills: the
    // bottom row, then the rest.
    setOpaque (true);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::paint (juce::Graphics& g)
{
    auto r = getLocalBounds();

    g.setColour (juce::Colours::darkgoldenrod);
    g.fillRect (r.removeFromBottom (1));

    g.setColour (juce::Colours::lightgoldenrodyellow);
    g.fillRect (r);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    auto r = getLocalBounds().reduced (5);

    settingsButton.setBounds (r.removeFromRight (70));
    notification.setBounds (r);
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& filterWindow)
    : ownerWindow (filterWindow)
{
    auto& host = *filterWindow.getPluginHolder();

    // The result can be null for a processor without an editor, hence the null checks throughout
    // this class.
    pluginEditor.reset (host.hostedProcessor->createEditorIfNeeded());
    // Shares the host's value rather than copying it, so a change made on either side is seen on
    // the other.
    mutedValue.referTo (host.muteInputValue);

    if (pluginEditor != nullptr)
    {
        pluginEditor->addComponentListener (this);
        // Called by hand because the editor got its first size before this listener was added.
        componentMovedOrResized (*pluginEditor, false, true);
        addAndMakeVisible (pluginEditor.get());
    }

    addChildComponent (notificationStrip);

    // Where no feedback loop is possible nothing listens to the mute value, so muting never brings
    // up the strip.
    if (host.feedbackLoopPossible)
    {
        mutedValue.addListener (this);
        showStrip = (bool) mutedValue.getValue();
    }

    applyMutingState();
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (pluginEditor != nullptr)
    {
        // Stop listening first, so the editor's teardown cannot call back into this half-destroyed
        // component. The processor is told before the deletion so that it drops its pointer to the
        // active editor.
        pluginEditor->removeComponentListener (this);

        if (auto* host = ownerWindow.getPluginHolder(); host != nullptr && host->hostedProcessor != nullptr)
            host->hostedProcessor->editorBeingDeleted (pluginEditor.get());

        pluginEditor = nullptr;
    }
}

juce::Rectangle<int> StandaloneFilterWindow::MainContentComponent::getSizeToContainEditor() const
{
    // Includes the editor's transform: a 600 by 400 editor scaled by 1.5 needs 900 by 600 here.
    // Without an editor the size is empty.
    if (pluginEditor != nullptr)
        return getLocalArea (pluginEditor.get(), pluginEditor->getLocalBounds());

    return {};
}

void StandaloneFilterWindow::MainContentComponent::applyMutingState()
{
    notificationStrip.setVisible (showStrip);

    const auto rect = getSizeToContainEditor();
    // Showing the strip makes the content taller rather than the editor smaller; the size change
    // then runs resized, which moves the editor below the strip.
    setSize (rect.getWidth(), rect.getHeight() + (showStrip ? NotificationArea::height : 0));
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    auto r = getLocalBounds();

    if (showStrip)
        notificationStrip.setBounds (r.removeFromTop (NotificationArea::height));

    if (pluginEditor == nullptr)
        return;

    // The editor may be scaled; its position is given in its own coordinates.
    const auto newPosition = r.getTopLeft().toFloat().transformedBy (pluginEditor->getTransform().inverted());

    // While the size is held the editor is only moved. Otherwise it is fitted to the remaining
    // area in its own coordinates, so at scale 2 an area of 800 by 600 asks for 400 by 300,
    // subject to its own constrainer.
    if (holdEditorSize)
        pluginEditor->setTopLeftPosition (newPosition.roundToInt());
    else
        pluginEditor->setBoundsConstrained (pluginEditor->getLocalArea (this, r.toFloat()).withPosition (newPosition).toNearestInt());
}

void StandaloneFilterWindow::MainContentComponent::paintOverChildren (juce::Graphics&)
{
    // exchange returns the old value, so only the first paint gets past this line.
    if (std::exchange (firstFrameDrawn, true))
        return;

    // Opening a JACK client (and scanning for devices) takes longer than building the
    // face, so it waits until the face is on screen: this frame is blitted before the
    // message loop comes to the call.
    juce::Component::SafePointer<StandaloneFilterWindow> window (&ownerWindow);
    // The window may be deleted before the posted call runs; the SafePointer then reads null and
    // no device is opened.
    juce::MessageManager::callAsync ([window]
    {
        if (window != nullptr)
            if (auto* host = window->getPluginHolder())
                host->openDevices();
    });
}

void StandaloneFilterWindow::MainContentComponent::valueChanged (juce::Value& value)
{
    showStrip = (bool) value.getValue();
    applyMutingState();
}

void StandaloneFilterWindow::MainContentComponent::buttonClicked (juce::Button*)
{
    if (auto* host = ownerWindow.getPluginHolder())
        host->showAudioSettingsDialog();
}

void StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The editor resized itself: follow it without resizing it a second time.
    const juce::ScopedValueSetter<bool> holding (holdEditorSize, true);

    const auto rect = getSizeToContainEditor();
    // The window follows this new size, and the resized call it triggers runs while holdEditorSize
    // is still true, which keeps the two from resizing each other in a loop.
    setSize (rect.getWidth(), rect.getHeight() + (showStrip ? NotificationArea::height : 0));
}

} // namespace kelvane
