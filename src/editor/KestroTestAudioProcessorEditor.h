#pragma once

#include "editor/KestroButtonAdapter.h"
#include "editor/OpeningClickGuard.h"
#include "editor/VisualiserActivity.h"
#include "editor/mainComponent.h"
#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "guikit/FallbackFontLookAndFeel.h"
#include "guikit/JuceXErrorScope.h"
#include "guikit/Lumetra_LookAndFeel.h"
#include "guikit/QueuedXEvents.h"
#include "views/ScaledImageCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class KestroGraphics;
class Kestro_doublescope;
class KestroTestAudioProcessor;

/** The processor's editor and the main window's content. It builds the
    instrument's face from the patch: every object whose "ui" is not 0 gives its
    view, placed where the patch says inside the overlay (mainComponent), bound
    to the host parameters of its framework parameters. It sizes itself from the
    patch's canvas header and the saved scale, scales the overlay as a whole when
    resized, pushes the stored patch variables into the patch, and saves its
    scale as "plugin-size" when it goes.

    It is the controller's editor link while it exists: the patch stores its
    variables, opens, closes and saves the browser, and resizes the canvas
    through it. Message thread only. */
class KestroTestAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                             public juce::DragAndDropContainer,
                                             public juce::ComponentListener,
                                             public SimpleEditorLink
{
public:
    explicit KestroTestAudioProcessorEditor (KestroTestAudioProcessor&);
    ~KestroTestAudioProcessorEditor() override;

    /** The factory the program installs in the processor (setEditorFactory). */
    static juce::AudioProcessorEditor* create (KestroTestAudioProcessor& processor);

    /** Starts decoding, on workers, the artwork an editor draws first: the
        reflection, and with a processor the images of the face's shown objects as
        its patch names them now (each full-frame one on a worker of its own),
        unless a stored patch variable the editor will push differs from the
        patch's (it may choose another look). The program calls it while it
        starts, so decoding overlaps the desktop's and the window's start. Message
        thread. */
    static void prefetchArtwork();
    static void prefetchArtwork (KestroTestAudioProcessor& processor);

    /** With a processor, prefetchArtwork also resamples the reflection on a worker
        for the size the editor takes from the stored scale; the first reflection
        drawn at that size copies it instead of resampling. So it does the frame's
        artwork when its view sits at the canvas's origin (offered through
        ScaledImageCache::offer). Whether the reflection waits for that draw.
        Message thread. */
    static bool isReflectionPrepared();

    /** Waits for the resampling workers that prefetchArtwork (processor) started and
        withdraws the frame's offer: they draw through JUCE's graphics, whose shared
        caches JUCE deletes when it shuts down, so none may still run by then. An
        editor made afterwards resamples the frame itself. Message thread. */
    static void finishPrefetch();

    void paint (juce::Graphics&) override;
    /** With LUMETRA_BENCH_FIRST_FRAME set, the first paint writes "first frame"
        and the time in milliseconds since 1970 to the standard error (bench/app.sh). */
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    /** The browser's visibility moves the scope's; a settings window that hides ends MIDI learn. */
    void componentVisibilityChanged (juce::Component&) override;

    /** Builds the views of objects into parent, descending into containers; ends with a re-layout. */
    void recursiveView (juce::Component* parent, const std::vector<SimpleObject*>* objects);
    /** Puts the adapter that opens the settings list on the object's view host. */
    void initialiseSettingsButton (SimpleObject* object);
    /** Opens the settings list, or closes it when it is open. */
    void launchSettingsDialogue();

    /** Calls function on every object of type T among objects and their children
        that has a view host; depth first, parents before children. */
    template <typename T>
    void callOnAllChildren (const std::vector<SimpleObject*>* objects, std::function<void (T*)> function)
    {
        if (objects == nullptr)
            return;

        for (auto* object : *objects)
        {
            if (object == nullptr || object->getUI() == nullptr)
                continue;

            if (auto* typed = dynamic_cast<T*> (object))
                function (typed);

            if (! object->getChildren().empty())
                callOnAllChildren<T> (&object->getChildren(), function);
        }
    }

    //==============================================================================
    // The controller's editor link.
    void storeVariable (const std::string& name, const std::string& value) override;
    void openPatchBrowser() override;
    void closePatchBrowser() override;
    void clearBrowserForNewBatch() override;
    void savePatchBrowser (const std::string& text) override;
    void setBrowserPatchName (const std::string& name) override;
    /** The name strip's triangles: previous or next preset of the browser's
        patch list. Nothing while the placeholder stands in for the browser. */
    void selectPreviousPatch() override;
    void selectNextPatch() override;
    int getEditorWidth() const override { return getWidth(); }
    int getEditorHeight() const override { return getHeight(); }
    void resizeEditor (int width, int height, double aspectRatio) override;
    void repaintEditor() override { repaint(); }

    //==============================================================================
    mainComponent& getOverlay() noexcept { return overlay; }
    /** Whether the preset browser exists and shows. */
    bool isBrowserVisible();
    float getScale() const noexcept { return scale; }
    float getAspect() const noexcept { return aspect; }
    juce::Rectangle<int> getScopeBounds() const noexcept { return scopeBounds; }
    KestroButtonAdapter* getSettingsButtonAdapter() const noexcept { return settingsButtonAdapter.get(); }
    /** The settings window, once the settings button opened it (hidden when closed). */
    juce::DialogWindow* getSettingsWindow() const noexcept { return settingsWindow.get(); }
    juce::ImageComponent& getReflectionComponent() noexcept { return reflectionComponent; }
    /** When the visualiser draws new frames. */
    VisualiserActivity& getVisualiserActivity() noexcept { return visualiserActivity; }
    /** What keeps the gesture that opened the window off the face. */
    OpeningClickGuard& getOpeningClickGuard() noexcept { return openingClickGuard; }

private:
    /** The reflection over the face, resampled once per editor size. */
    struct ReflectionComponent final : juce::ImageComponent
    {
        ReflectionComponent() : juce::ImageComponent (juce::String()) {}
        void paint (juce::Graphics&) override;
        ScaledImageCache scaled;
    };

    // First made, last gone: an X error that JUCE's handling of the editor's windows
    // raises (a window the host destroyed first) does not reach the host's handler,
    // which may end the host.
    kelvane::gui::JuceXErrorScope xErrors;
    KestroTestAudioProcessor& kestroProcessor;
    juce::UndoManager& undoManager;
    float browserReferenceWidth = 2400.0f;
    float browserRatio = 1.0f;
    // What JUCE draws with fonts found by name (its file choosers, message boxes)
    // takes the characters those fonts lack from others, as the kit's text does.
    juce::SharedResourcePointer<kelvane::gui::DefaultFallbackFonts> fallbackFonts;
    Lumetra_LookAndFeel lookAndFeel;
    mainComponent overlay;
    float canvasHeight = 0.0f;
    float aspect = 1.0f;
    float scale = 1.0f;
    std::unique_ptr<KestroButtonAdapter> settingsButtonAdapter;
    std::unique_ptr<juce::DialogWindow> settingsWindow;
    juce::Image reflectionImage;
    ReflectionComponent reflectionComponent;
    OpeningClickGuard openingClickGuard { *this };
    juce::Rectangle<int> scopeBounds;
    Kestro_doublescope* scopeObject = nullptr;
    KestroGraphics* scopeView = nullptr;
    VisualiserActivity visualiserActivity { kestroProcessor };
    bool firstFramePainted = false;
    // The window's vertical blank fires anyway: it serves the requests other threads
    // flag, so their own timer need not wake the idle program too.
    juce::VBlankAttachment requestPump { this, [] { SimpleAsyncRequest::pump(); } };
    // X events that a reply's read left in Xlib's queue (the Expose of a closed
    // menu, file chooser or settings pop-up) are handled on the next blank, not
    // when some later input happens to arrive.
    kelvane::gui::QueuedXEventsWaker queuedXEvents { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroTestAudioProcessorEditor)
};
