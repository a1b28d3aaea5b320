#pragma once

#include "views/KestroUIViewBase.h"

#include <atomic>
#include <string>
#include <vector>

/** What the envelope editors share: a row of equal sections, each editing one
    value of the object (inlet i, attribute keys[i], the declared parameter
    named by "<key>_param"). Hover highlights a section, a vertical drag moves
    its value ("mouse_sensitivity" pixels per unit), a double press resets it,
    and in MIDI learn each section is a learn target of its own.

    Threads: message thread, except midiLearnSelect (a learn deselect may come
    from the audio thread), which only clears the atomic selection and posts a
    repaint. */
class EnvelopeSectionsUI : public KestroUIViewBase
{
public:
    EnvelopeSectionsUI (SimpleObject* object, std::vector<std::string> keys, std::vector<float> resetValues,
                        bool pressOutsideClears);
    ~EnvelopeSectionsUI() override;

    void init() override;
    /** The base's, then sensitivity, colours, and the parameters not found yet. */
    void refreshAttributes() override;
    void toggleMidiLearn (bool on) override;
    void midiLearnSelect (bool) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint p) override;
    void mouseEntered() override {}
    void mouseExited() override;
    void mouseMoved (CPoint p) override;

    /** The section under a point (view coordinates), or -1. */
    int sectionAt (CPoint p) const;
    /** The highlighted section, or -1. Any thread. */
    int getSelectedSection() const noexcept { return selected.load(); }

    //==============================================================================
    const std::vector<std::string> keys;
    const std::vector<float> resetValues;
    std::vector<KFParameter*> sectionParameters;
    std::vector<CRect> sections;
    float sensitivity = 113.0f;
    CColor sectionHighlight, lineHighlight, vertLineColour;
    double innerWidth = 0.0, innerHeight = 0.0;

protected:
    /** Where this paint puts the row: the padding and the width of one section. */
    struct SectionLayout
    {
        double xPadding = 0.0, yPadding = 0.0, sectionWidth = 0.0;
        CPoint size;
    };

    /** Sets the inner size inside "x_padding" and "y_padding" and one equal
        section per value; draws nothing. */
    SectionLayout layOutSections (KestroGraphicsInterface& g);
    /** The face, the dividing lines between the sections ("draw_vert_lines" wide),
        then the pen for the trace. */
    void drawFaceAndDividers (KestroGraphicsInterface& g, const SectionLayout& layout);
    /** Background, image and frame, as the base view draws them. */
    void drawFace (KestroGraphicsInterface& g);
    /** Fills section i when it is selected and switches the stroke to the line highlight. */
    void highlight (KestroGraphicsInterface& g, int i);
    /** The dimmed sections with their controller numbers ("--" for none). */
    void drawSectionsLearn (KestroGraphicsInterface& g);

private:
    void sendToObject (int section, float value);
    void pushToHost (int section);

    const bool pressOutsideClears;
    CFontDesc keptFont;

    // Atomics: the message thread sets them (hover, press, drag, release);
    // midiLearnSelect, which may run on the audio thread, clears the selection.
    // Read on the message thread when drawing and handling the mouse.
    std::atomic<int> selected { -1 };
    std::atomic<bool> selecting { false };
};
