#include "editor/KestroTestAudioProcessorEditor.h"

#include "browser/library/PatchLibrary_PatchList.h"
#include "editor/UserSettingsFollower.h"
#include "objects/control/SimpleTextControls.h"
#include "objects/signal/DoubleScope.h"
#include "presets/PatchManager.h"
#include "processor/KestroTestAudioProcessor.h"
#include "guikit/EmbeddedResources.h"
#include "views/DoubleScopeUI.h"
#include "views/EmbeddedImageStore.h"
#include "views/KestroGraphics.h"
#include "views/KestroGraphicsJUCEInterface.h"
#include "views/KestroPatchBrowserUI.h"
#include "views/OptionMenuUI.h"
#include "views/ViewRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <utility>

namespace
{
const char* const settingsButtonImage = "SettingsButtonDark-72x72.png";
const char* const reflectionImageName = "Reflection.png";

/** Whether object has a view ("ui" set and not 0) that is not hidden. */
bool hasShownView (SimpleObject* object)
{
    if (object == nullptr || object->getAttribute ("hide") == "1")
        return false;

    const auto ui = object->getAttribute ("ui");
    return ! ui.empty() && std::atof (ui.c_str()) != 0.0;
}

/** Adds the "image" of every object with a view, not hidden, among objects and
    their children, once each: to fullFrame when its picture is at least as large
    as the canvas, to others when not. */
void collectShownImages (const std::vector<SimpleObject*>& objects, juce::Point<int> canvas,
                         std::vector<std::string>& fullFrame, std::vector<std::string>& others)
{
    for (auto* object : objects)
    {
        if (! hasShownView (object))
            continue;

        if (const auto image = object->getAttribute ("image"); ! image.empty())
        {
            int numBytes = 0;
            const char* data = findEmbeddedResource (image.c_str(), numBytes);
            const auto size = EmbeddedImageStore::pngSize (data, numBytes);
            auto& names = size.x >= canvas.x && size.y >= canvas.y ? fullFrame : others;

            if (data != nullptr && std::find (names.begin(), names.end(), image) == names.end())
                names.push_back (image);
        }

        collectShownImages (object->getChildren(), canvas, fullFrame, others);
    }
}

/** The reflection resampled on a worker while the program starts, for the size the
    first editor will have, and that size. The first reflection drawn at that size takes it. */
struct ReflectionAhead
{
    // The image store is made first, so that it outlives this (whose end waits for the worker).
    ReflectionAhead() { EmbeddedImageStore::timesDecoded (reflectionImageName); }

    juce::Point<int> size;
    std::future<ScaledImageCache::Prepared> rendering;
};

ReflectionAhead& reflectionAhead()
{
    static ReflectionAhead ahead;
    return ahead;
}

/** At the end of the process, a frame rendering offered ahead that no draw took is
    waited for: its worker reads the image store. The store and the offer are made
    first, so that both outlive this. */
struct FrameAheadEnd
{
    FrameAheadEnd()
    {
        EmbeddedImageStore::timesDecoded (reflectionImageName);
        ScaledImageCache::isOffered();
    }

    ~FrameAheadEnd() { ScaledImageCache::withdrawOffer(); }
};

/** The image of the first shown object among the top-level ones that sits at the
    canvas's origin with artwork of at least the canvas's size: the face's frame,
    which its view draws over its whole area. Empty when there is none. */
std::string frameAtOrigin (const std::vector<SimpleObject*>& objects, const std::vector<std::string>& fullFrame)
{
    for (auto* object : objects)
    {
        if (! hasShownView (object))
            continue;

        const auto image = object->getAttribute ("image");

        if (std::find (fullFrame.begin(), fullFrame.end(), image) != fullFrame.end()
            && std::atof (object->getAttribute ("ui_x").c_str()) == 0.0 && std::atof (object->getAttribute ("ui_y").c_str()) == 0.0)
            return image;
    }

    return {};
}

/** Resamples the frame on a worker for the first paint of an editor of size: its view
    covers the canvas from the overlay's origin, and the overlay is scaled to the
    editor's height, so its mapping is known before any component exists. Offered to
    whichever draw has exactly that image and mapping; any other draw resamples. */
void offerFrameAhead (const std::string& frame, juce::Point<int> canvas, juce::Point<int> size)
{
    int numBytes = 0;
    const char* data = findEmbeddedResource (frame.c_str(), numBytes);
    const auto pixels = EmbeddedImageStore::pngSize (data, numBytes);

    if (pixels.x <= 0 || pixels.y <= 0 || size.y <= 0)
        return;

    static FrameAheadEnd end;

    // As the frame's draw composes it: its area from its source, then the overlay's scale.
    const float scale = (float) size.y / (float) canvas.y;
    const auto toUser = juce::AffineTransform::scale ((float) canvas.x / (float) pixels.x, (float) canvas.y / (float) pixels.y)
                            .translated (0.0f, 0.0f);
    const auto toDevice = toUser.followedBy (juce::AffineTransform::scale (scale));

    ScaledImageCache::offer (pixels, toDevice, juce::Graphics::mediumResamplingQuality,
                             std::async (std::launch::async, [frame, toDevice]
                             {
                                 return ScaledImageCache::prepare (EmbeddedImageStore::get (frame), toDevice);
                             }));
}

/** The editor's size with the stored scale ("plugin-size"), as the editor sets it. */
juce::Point<int> scaledEditorSize (int canvasWidth, int canvasHeight, juce::PropertySet& settingsFile)
{
    double saved = settingsFile.getValue ("plugin-size").getDoubleValue();

    if (saved <= 0.1)
        saved = 0.4;

    const float s = (float) saved;
    return { (int) ((float) canvasWidth * s), (int) ((float) canvasHeight * s) };
}

/** The reflection's mapping onto an area of size at a whole-pixel position. */
juce::AffineTransform reflectionMapping (const juce::Image& reflection, juce::Point<int> size)
{
    return juce::RectanglePlacement (juce::RectanglePlacement::fillDestination)
        .getTransformToFit (reflection.getBounds().toFloat(), juce::Rectangle<int> (size.x, size.y).toFloat());
}

/** A header size as a decimal integer; a missing, unparsable or non-positive
    one falls back to the controller's default, so no scale divides by zero. */
int canvasSide (SimpleObjectController& controller, const char* key)
{
    const int side = std::atoi (controller.getHeaderProperty (key).c_str());

    if (side > 0)
        return side;

    return std::atoi (SimpleObjectController::defaultHeaderProperties().at (key).c_str());
}

/** "canvas_colour" as RRGGBB, opaque; a text that is not six hexadecimal digits
    falls back to the controller's default. */
juce::Colour canvasColour (SimpleObjectController& controller)
{
    auto isColour = [] (const std::string& text)
    {
        return text.size() == 6 && text.find_first_not_of ("0123456789abcdefABCDEF") == std::string::npos;
    };

    std::string text = controller.getHeaderProperty ("canvas_colour");

    if (! isColour (text))
        text = SimpleObjectController::defaultHeaderProperties().at ("canvas_colour");

    const auto rgb = (juce::uint32) std::strtoul (text.c_str(), nullptr, 16);
    return juce::Colour (0xff000000u | rgb);
}
} // namespace

//==============================================================================
juce::AudioProcessorEditor* KestroTestAudioProcessorEditor::create (KestroTestAudioProcessor& processor)
{
    return new KestroTestAudioProcessorEditor (processor);
}

void KestroTestAudioProcessorEditor::prefetchArtwork()
{
    EmbeddedImageStore::prefetch ({ reflectionImageName });
}

void KestroTestAudioProcessorEditor::prefetchArtwork (KestroTestAudioProcessor& processor)
{
    auto& controller = processor.getController();
    auto& settingsFile = processor.getSettingsFile();

    const juce::Point<int> canvas { canvasSide (controller, "canvas_ui_width"), canvasSide (controller, "canvas_ui_height") };

    // The reflection covers the whole editor: its resampling, the largest part of the
    // first paint, runs as soon as its decode is done. A newer prediction replaces
    // one that no editor took.
    {
        auto& ahead = reflectionAhead();
        ahead.size = scaledEditorSize (canvas.x, canvas.y, settingsFile);
        ahead.rendering = std::async (std::launch::async, [size = ahead.size]
        {
            const auto reflection = EmbeddedImageStore::get (reflectionImageName);
            return ScaledImageCache::prepare (reflection, reflectionMapping (reflection, size));
        });
    }

    for (const auto& [name, value] : controller.getVariables().data())
    {
        const auto stored = settingsFile.getValue (juce::String (name));

        if (stored.isNotEmpty() && stored.toStdString() != value)
            return;
    }

    std::vector<std::string> fullFrame, others;
    collectShownImages (controller.getObjects(), canvas, fullFrame, others);
    const auto frame = frameAtOrigin (controller.getObjects(), fullFrame);

    // The large ones each on a worker of their own; the small ones together, so that
    // the first paint finds them decoded too.
    for (auto& name : fullFrame)
        EmbeddedImageStore::prefetch ({ std::move (name) });

    if (! others.empty())
        EmbeddedImageStore::prefetch (std::move (others));

    // After its decode started: the resampling waits for that decode.
    if (! frame.empty())
        offerFrameAhead (frame, canvas, reflectionAhead().size);
}

bool KestroTestAudioProcessorEditor::isReflectionPrepared()
{
    return reflectionAhead().rendering.valid();
}

void KestroTestAudioProcessorEditor::finishPrefetch()
{
    // Waited for, not taken: the first editor's reflection may still use it.
    if (auto& ahead = reflectionAhead(); ahead.rendering.valid())
        ahead.rendering.wait();

    ScaledImageCache::withdrawOffer();
}

KestroTestAudioProcessorEditor::KestroTestAudioProcessorEditor (KestroTestAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      kestroProcessor (p),
      undoManager (p.getUndoManager()),
      overlay (p),
      reflectionImage (EmbeddedImageStore::get (reflectionImageName))
{
    // The face's views come from the view registry; the objects name none.
    lumetra::installViewRegistry();

    setResizable (true, true);
    getConstrainer()->setMinimumSize (100, 100);
    // paint fills every pixel the overlay leaves uncovered: what lies beneath (the
    // window's own background) need not be painted.
    setOpaque (true);

    auto& controller = kestroProcessor.getController();
    controller.setEditor (this);
    controller.setViewsShown (true);

    const int canvasWidth = canvasSide (controller, "canvas_ui_width");
    const int canvasHeightPixels = canvasSide (controller, "canvas_ui_height");
    canvasHeight = (float) canvasHeightPixels;
    scale = 1.0f;
    browserRatio = browserReferenceWidth / (float) canvasWidth;

    overlay.backgroundColour = canvasColour (controller);
    overlay.setCanvasImageName (juce::String (controller.getHeaderProperty ("canvas_image")));

    setSize (canvasWidth, canvasHeightPixels);
    aspect = (float) canvasWidth / (float) canvasHeightPixels;
    getConstrainer()->setFixedAspectRatio (aspect);

    {
        int maxWidth = 0x3fffffff, maxHeight = 0x3fffffff;

        // Without a display (headless) there is no user area to keep inside.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        {
            maxWidth = (int) (0.97 * display->userArea.getWidth());
            maxHeight = (int) (0.97 * display->userArea.getHeight());
        }

        setResizeLimits ((int) (0.2 * canvasWidth), (int) (0.2 * canvasHeightPixels), maxWidth, maxHeight);
    }

    overlay.setBounds (0, 0, canvasWidth, canvasHeightPixels);
    addAndMakeVisible (overlay);

    recursiveView (&overlay, &controller.getObjects());

    const auto scaledSize = scaledEditorSize (canvasWidth, canvasHeightPixels, kestroProcessor.getSettingsFile());
    setSize (scaledSize.x, scaledSize.y);

    auto& settingsFile = kestroProcessor.getSettingsFile();

    // A copy: pushing a value publishes a new map of variables.
    for (const auto& [name, value] : controller.getVariables().data())
    {
        const auto stored = settingsFile.getValue (juce::String (name));

        if (stored.isNotEmpty())
            controller.setVariableValue (name, stored.toStdString());
        else
            settingsFile.setValue (juce::String (name), juce::String (value));
    }

    reflectionComponent.setImage (reflectionImage, juce::RectanglePlacement::fillDestination);
    reflectionComponent.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (reflectionComponent);
    // Above everything, alerts added later included.
    addAndMakeVisible (openingClickGuard);

    if (juce::JUCEApplicationBase::createInstance != nullptr)
        if (auto* app = dynamic_cast<UserSettingsFollower*> (juce::JUCEApplicationBase::getInstance()))
            app->attachUserSettings (kestroProcessor.getUserSettings());

    setLookAndFeel (&lookAndFeel);

    // The browser's alerts cover the whole editor.
    if (auto* browser = overlay.getBrowser())
    {
        browser->addComponentListener (this);
        browser->getAlertManager().setOwner (this);
    }

    if (kestroProcessor.wrapperType == juce::AudioProcessor::wrapperType_AAX)
        if (auto* store = kestroProcessor.getPatchManager(); store != nullptr && ! store->currentPatch.isValid())
            store->loadDefaultPatch();
}

KestroTestAudioProcessorEditor::~KestroTestAudioProcessorEditor()
{
    kestroProcessor.getController().setEditor (nullptr);
    kestroProcessor.getController().setViewsShown (false);

    // The visualiser belongs to the patch and outlives this face.
    if (scopeObject != nullptr)
        if (auto* visualiser = dynamic_cast<Kestro_doublescopeUI*> (scopeObject->getView()))
            visualiser->setAnimationGate ({});

    kestroProcessor.getSettingsFile().setValue ("plugin-size", (double) scale);
    setLookAndFeel (nullptr);
    if (auto* browser = overlay.getBrowser())
        browser->removeComponentListener (this);

    if (settingsWindow != nullptr)
        settingsWindow->removeComponentListener (this);

    // The artwork decoded for this face goes with it; a new editor decodes what it shows.
    EmbeddedImageStore::forgetAll();
}

void KestroTestAudioProcessorEditor::ReflectionComponent::paint (juce::Graphics& g)
{
    // Taken only at the size it was made for: another waits for nothing.
    if (auto& ahead = reflectionAhead(); ahead.rendering.valid() && getLocalBounds().getBottomRight() == ahead.size)
        scaled.adopt (ahead.rendering.get());

    g.setOpacity (1.0f);
    scaled.drawImage (g, getImage(), getLocalBounds().toFloat(), getImagePlacement());
}

//==============================================================================
void KestroTestAudioProcessorEditor::recursiveView (juce::Component* parent, const std::vector<SimpleObject*>* objects)
{
    const std::string settingsImage (settingsButtonImage);

    if (parent != nullptr && objects != nullptr)
    {
        for (auto* object : *objects)
        {
            if (object == nullptr)
                continue;

            const auto ui = object->getAttribute ("ui");

            if (ui.empty() || std::atof (ui.c_str()) == 0.0)
                continue;

            auto* host = lumetra::viewHostFor (*object);

            if (host == nullptr)
                continue;

            if (auto* scope = dynamic_cast<Kestro_doublescope*> (object))
            {
                scopeObject = scope;
                scopeView = dynamic_cast<KestroGraphics*> (object->getView());
                if (auto* visualiser = dynamic_cast<Kestro_doublescopeUI*> (object->getView()))
                    visualiser->setAnimationGate ([this] { return visualiserActivity.shouldAnimate(); });
                addChildComponent (host);
                host->setVisible (! isBrowserVisible());
                continue;
            }

            host->setVisible (true);
            parent->addAndMakeVisible (host);

            auto* viewHost = dynamic_cast<KestroGraphicsJUCEInterface*> (host);

            for (auto* parameter : object->getParameters())
            {
                if (parameter == nullptr || viewHost == nullptr)
                    continue;

                if (auto* hostParameter = kestroProcessor.getValueTreeState().getParameter (juce::String (parameter->getName())))
                    viewHost->addParameter (parameter, hostParameter, &undoManager);
            }

            if (object->getAttribute ("image") == settingsImage)
                initialiseSettingsButton (object);

            const float x = (float) std::atof (object->getAttribute ("ui_x").c_str());
            const float parentHeight = (float) parent->getHeight();
            const float y = parentHeight - (float) std::atof (object->getAttribute ("ui_y").c_str()) - (float) host->getHeight();
            host->setBounds ((int) x, (int) y, host->getWidth(), host->getHeight());

            if (auto* view = dynamic_cast<KestroGraphics*> (object->getView()))
                view->init();

            if (! object->getChildren().empty())
                recursiveView (host, &object->getChildren());
        }
    }

    if (auto* browser = overlay.getBrowser())
        browser->toFront (false);

    if (scopeView != nullptr && scopeView->getHost() != nullptr)
        scopeView->getHost()->toFront (false);

    resized();
}

void KestroTestAudioProcessorEditor::initialiseSettingsButton (SimpleObject* object)
{
    settingsButtonAdapter = std::make_unique<KestroButtonAdapter> (object);
    settingsButtonAdapter->onMouseUp = [this] { launchSettingsDialogue(); };
}

//==============================================================================
void KestroTestAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The overlay first fills all it covers with its opaque background, so black
    // shows only around it (a fractional edge of its scaled bounds, or width beyond
    // the face's aspect while resizing). Every visualiser frame repaints the rings'
    // area, which lies within the overlay: the black beneath would be painted over.
    // A pixel short of the overlay's edges, every pixel is covered whole.
    const juce::Graphics::ScopedSaveState state (g);

    // Beneath a component that says it is opaque (a descendant of the overlay or a
    // sibling) the overlay does not paint, and what that component leaves unpainted
    // shows the black (the open browser's panels): not excluded then.
    const std::function<bool (const juce::Component&)> hasOpaqueDescendant = [&] (const juce::Component& c)
    {
        for (auto* child : c.getChildren())
            if (child->isVisible() && ! child->isTransformed() && (child->isOpaque() || hasOpaqueDescendant (*child)))
                return true;
        return false;
    };
    const auto& children = getChildren();
    const bool opaqueSibling = std::any_of (children.begin(), children.end(), [this] (const juce::Component* c)
                                            { return c != &overlay && c->isVisible() && c->isOpaque(); });

    if (overlay.isVisible() && overlay.getAlpha() >= 1.0f && overlay.backgroundColour.isOpaque() && ! opaqueSibling
        && ! hasOpaqueDescendant (overlay))
    {
        const auto covered = (overlay.getLocalBounds().toFloat() + overlay.getPosition().toFloat())
                                 .transformedBy (overlay.getTransform())
                                 .reduced (1.0f);
        const auto whole = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (covered.getX()), (int) std::ceil (covered.getY()),
                                                                     (int) std::floor (covered.getRight()), (int) std::floor (covered.getBottom()));
        if (! whole.isEmpty())
            g.excludeClipRegion (whole);
    }

    g.fillAll (juce::Colours::black);
}

void KestroTestAudioProcessorEditor::paintOverChildren (juce::Graphics&)
{
    if (std::exchange (firstFramePainted, true) || std::getenv ("LUMETRA_BENCH_FIRST_FRAME") == nullptr)
        return;

    std::fprintf (stderr, "first frame %lld\n", (long long) juce::Time::currentTimeMillis());
    std::fflush (stderr);
}

void KestroTestAudioProcessorEditor::resized()
{
    auto& controller = kestroProcessor.getController();
    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    if (auto* bounds = getConstrainer(); bounds != nullptr && (float) bounds->getFixedAspectRatio() != aspect)
    {
        const int newHeight = canvasSide (controller, "canvas_ui_height");
        const int newWidth = canvasSide (controller, "canvas_ui_width");
        aspect = (float) w / (float) h;
        canvasHeight = (float) newHeight;
        overlay.setSize (newWidth, newHeight);

        for (auto* child : getChildren())
            child->resized();
    }

    if (canvasHeight <= 0.0f)
        return;

    const float s = (float) h / canvasHeight;
    overlay.setTransform (juce::AffineTransform::scale (s));
    scale = s;

    const float b = s / browserRatio;
    if (auto* browser = overlay.getBrowser())
    {
        browser->transformChanged (juce::AffineTransform::scale (b));
        auto& alerts = browser->getAlertManager();
        alerts.scale = b;
        alerts.transform = juce::AffineTransform::scale (b);
        alerts.applyTransformToAlerts();
    }

    const auto menuTransform = juce::AffineTransform::scale (s);
    callOnAllChildren<SimpleOptionMenu> (&controller.getObjects(), [menuTransform] (SimpleOptionMenu* menu)
    {
        if (auto* view = dynamic_cast<OptionMenuUI*> (menu->getView()))
        {
            float x = 28.0f, y = 48.0f;
            menuTransform.transformPoint (x, y);
            view->itemHeight = juce::roundToInt (y);
        }
    });

    reflectionComponent.setBounds (0, 0, w, h);
    openingClickGuard.setBounds (0, 0, w, h);

    scopeBounds = juce::Rectangle<float> (650.0f, 200.0f, 1400.0f, 1400.0f)
                      .transformedBy (juce::AffineTransform::scale (s))
                      .getSmallestIntegerContainer();

    if (scopeView != nullptr && scopeView->getHost() != nullptr && scopeObject != nullptr)
    {
        scopeObject->setAttribute ("scale_factor", std::to_string (s));
        scopeObject->setAttribute ("ui_x", std::to_string (scopeBounds.getX()));
        scopeObject->setAttribute ("ui_y", std::to_string (scopeBounds.getY()));
        scopeView->setSize ({ (double) scopeBounds.getWidth(), (double) scopeBounds.getHeight() });
    }
}

void KestroTestAudioProcessorEditor::componentVisibilityChanged (juce::Component& component)
{
    if (settingsWindow != nullptr && &component == settingsWindow.get())
    {
        if (! component.isVisible())
            kestroProcessor.getUserSettings().getTree().setProperty (UserSettings::MidiLearn, false, nullptr);

        return;
    }

    if (&component == overlay.getBrowser())
        if (scopeView != nullptr && scopeView->getHost() != nullptr)
            scopeView->getHost()->setVisible (! component.isVisible());
}

//==============================================================================
void KestroTestAudioProcessorEditor::storeVariable (const std::string& name, const std::string& value)
{
    auto& file = kestroProcessor.getSettingsFile();
    file.setValue (juce::String (name), juce::String (value));
    file.saveIfNeeded();
}

bool KestroTestAudioProcessorEditor::isBrowserVisible()
{
    auto* browser = overlay.getBrowser();
    return browser != nullptr && browser->isVisible();
}

void KestroTestAudioProcessorEditor::openPatchBrowser()
{
    if (auto* link = overlay.getBrowserLink())
        link->openPatchBrowser();
}

void KestroTestAudioProcessorEditor::closePatchBrowser()
{
    if (auto* link = overlay.getBrowserLink())
        link->closePatchBrowser();
}

void KestroTestAudioProcessorEditor::clearBrowserForNewBatch()
{
    if (auto* link = overlay.getBrowserLink())
        link->clearBrowserForNewBatch();
}

void KestroTestAudioProcessorEditor::savePatchBrowser (const std::string&)
{
    if (auto* link = overlay.getBrowserLink())
        link->savePatchBrowser();
}

void KestroTestAudioProcessorEditor::setBrowserPatchName (const std::string& name)
{
    if (auto* link = overlay.getBrowserLink())
        link->setPatchName (juce::String::fromUTF8 (name.c_str()));
}

namespace
{
/** The patch list of the browser the overlay holds; an editor without a preset store has no browser. */
kelvane::zbr::PatchLibrary_PatchList* patchListOf (Lumetra_PatchBrowser* browser)
{
    return browser != nullptr ? &browser->patchLibrary.patchList : nullptr;
}
} // namespace

void KestroTestAudioProcessorEditor::selectPreviousPatch()
{
    if (auto* list = patchListOf (overlay.getBrowser()))
        list->selectPrev (false);
}

void KestroTestAudioProcessorEditor::selectNextPatch()
{
    if (auto* list = patchListOf (overlay.getBrowser()))
        list->selectNext (false);
}

void KestroTestAudioProcessorEditor::resizeEditor (int width, int height, double aspectRatio)
{
    getConstrainer()->setFixedAspectRatio (0.0);
    setBounds (getX(), getY(), width, height);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    repaint();
}
