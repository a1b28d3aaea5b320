#pragma once

#include "views/KestroGraphicsJUCE.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class KestroGraphics;
class KFParameter;
class SimpleObject;

/** The component in which one view of a patch object lives. It places itself
    where the object's "ui_x" and "ui_y" say ("ui_y" measured from the parent's
    bottom edge), paints by handing its embedded drawing surface to the view,
    turns JUCE mouse events into the view's hooks in view coordinates, supplies
    the tooltip, and reports the view's gestures on bound parameters to the
    plug-in host through two parallel lists.

    The view owns its host; the host deletes nothing. Repaint requests from any
    thread go through the view's requestRefresh (an atomic flag served by a
    message-thread timer), so this class is no juce::AsyncUpdater: that one
    locks. Everything else runs on the message thread. */
class KestroGraphicsJUCEInterface : public juce::Component,
                                    public juce::TooltipClient
{
public:
    /** Reads the tooltip from the object's "tooltip" attribute once; later
        changes of it do not change the tooltip. */
    explicit KestroGraphicsJUCEInterface (SimpleObject* object);
    ~KestroGraphicsJUCEInterface() override;

    /** Creates a host for view's object and ties the three together: the host
        becomes the view's host (owned by the view), the view the host's view,
        and the host its surface's owner. */
    static KestroGraphicsJUCEInterface* createFor (KestroGraphics& view);

    /** How views reach their typed host: null for a view without a host or with
        a host of another kind. */
    static KestroGraphicsJUCEInterface* of (const KestroGraphics* view);

    //==============================================================================
    /** The editor's registration of a framework parameter with its host
        parameter, and of the processor's undo manager. */
    void addParameter (KFParameter* parameter, juce::AudioProcessorParameter* hostParameter, juce::UndoManager* undo);

    /** Starts a host gesture (in a new undo transaction) for a registered parameter. */
    void beginEdit (KFParameter* parameter);
    /** Sends a registered parameter's normalised value to its host parameter and its listeners. */
    void valueChanged (KFParameter* parameter);
    /** Whether valueChanged reports this parameter to a host parameter. */
    bool reportsToHost (const KFParameter* parameter) const noexcept { return indexOf (parameter) >= 0; }
    /** Ends the host gesture of a registered parameter. */
    void endEdit (KFParameter* parameter);

    /** Asks for a repaint of the whole component through the view's
        requestRefresh (nothing before a view is attached). Any thread; never
        locks or allocates; several requests before the message thread serves
        them cause one repaint. */
    void triggerAsyncUpdate() noexcept;

    //==============================================================================
    juce::String getTooltip() override { return tooltip; }
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** A position in the component as a point in view coordinates (y up). */
    CPoint toViewPoint (juce::Point<float> position) const noexcept;

    //==============================================================================
    SimpleObject* object = nullptr;
    /** Parallel lists: hostParameters[i] is the host parameter of parameters[i]. */
    std::vector<KFParameter*> parameters;
    std::vector<juce::AudioProcessorParameter*> hostParameters;
    juce::UndoManager* undoManager = nullptr;
    KestroGraphics* view = nullptr;
    KestroGraphicsJUCE surface;
    juce::String tooltip;

private:
    int indexOf (const KFParameter* parameter) const noexcept;
    /** The parent's size, or the monitor's without a parent; empty without any display. */
    juce::Rectangle<int> parentArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroGraphicsJUCEInterface)
};
