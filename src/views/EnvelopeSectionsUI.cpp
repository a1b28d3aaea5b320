/*
 * Lays out, paints and edits a row of equal value sections for the envelope views. Painting sets
 * the geometry: layOutSections fills the rectangles, and sectionAt later tests mouse points
 * against them. A press selects a section and stores its start value, a drag sends new values to
 * the object and then to the host, and the release ends the host's edit. The selected index is
 * shared by hover, drag and MIDI learn, and -1 means none.
 */
#include "views/EnvelopeSectionsUI.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "views/DragSensitivity.h"
#include "views/KestroGraphicsJUCEInterface.h"

// The sizes are taken from the member keys, since k has been moved from by then. This relies on
// keys being declared before sectionParameters and sections. resets needs as many entries as k,
// because mouseDown indexes it by section.
EnvelopeSectionsUI::EnvelopeSectionsUI (SimpleObject* o, std::vector<std::string> k, std::vector<float> resets,
                                        bool outsideClears)
    : KestroUIViewBase (o), keys (std::move (k)), resetValues (std::move (resets)),
      sectionParameters (keys.size(), nullptr), sections (keys.size()), pressOutsideClears (outsideClears)
{
}

EnvelopeSectionsUI::~EnvelopeSectionsUI() = default;

void EnvelopeSectionsUI::init()
{
    KestroUIViewBase::init();
}

void EnvelopeSectionsUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();

    if (model == nullptr)
        return;

    sensitivity = usableDragSensitivity (getFloatAttribute ("mouse_sensitivity"), 113.0f);
    sectionHighlight = MakeCColorFromHex (model->getAttribute ("section_highlight_col"));
    lineHighlight = MakeCColorFromHex (model->getAttribute ("line_highlight_col"));
    vertLineColour = MakeCColorFromHex (model->getAttribute ("draw_vert_lines_col"));

    if (model->getController() == nullptr)
        return;

    const auto& declared = model->getController()->getDeclaredByName();

    for (size_t i = 0; i < keys.size(); ++i)
    {
        // A parameter once found is kept, so later refreshes look up just the gaps. The pointers
        // are borrowed from the controller's map and not owned here.
        if (sectionParameters[i] != nullptr)
            continue;

        const auto found = declared.find (model->getAttribute ((keys[i] + "_param").c_str()));

        if (found != declared.end())
            sectionParameters[i] = found->second.get();
    }
}

int EnvelopeSectionsUI::sectionAt (CPoint p) const
{
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const CRect& s = sections[i];

        // The left edge counts and the right one does not, so a point on a divider has one owner:
        // with sections 50 wide from 0, x = 50 belongs to section 1.
        if (p.x >= s.x && p.x < s.x + s.width && p.y > s.y && p.y <= s.y + s.height)
            return (int) i;
    }

    return -1;
}

//==============================================================================
EnvelopeSectionsUI::SectionLayout EnvelopeSectionsUI::layOutSections (KestroGraphicsInterface& g)
{
    SectionLayout l;
    l.xPadding = getFloatAttribute ("x_padding");
    l.yPadding = getFloatAttribute ("y_padding");
    l.size = g.getSize();
    // A width of 220 with x_padding 10 leaves 200, so four sections are 50 wide and section 2
    // starts at 110.
    innerWidth = l.size.x - 2.0 * l.xPadding;
    innerHeight = l.size.y - 2.0 * l.yPadding;
    // Single precision, so the sections land on the same pixels as the trace.
    l.sectionWidth = (float) (innerWidth / (double) sections.size());

    for (size_t i = 0; i < sections.size(); ++i)
        sections[i] = { l.xPadding + (double) i * l.sectionWidth, l.yPadding, l.sectionWidth, innerHeight };

    return l;
}

void EnvelopeSectionsUI::drawFaceAndDividers (KestroGraphicsInterface& g, const SectionLayout& l)
{
    drawFace (g);

    const float vertLines = getFloatAttribute ("draw_vert_lines");

    if (vertLines > 0.0f)
    {
        g.setLineStyle (0);
        g.setFrameColor (vertLineColour);
        g.setLineWidth (vertLines);

        for (size_t i = 1; i < sections.size(); ++i)
        {
            const double x = l.xPadding + (double) i * l.sectionWidth;
            g.drawLine ({ x, l.yPadding + innerHeight }, { x, l.yPadding });
        }
    }

    // drawFace and the dividers may have left their own width and colour in the pen.
    g.setLineWidth (frameWidth);
    g.setLineStyle (1);
    g.setFrameColor (foreColour);
}

void EnvelopeSectionsUI::drawFace (KestroGraphicsInterface& g)
{
    const CRect r = g.getRect();

    if (drawBackground != 0)
    {
        g.setFillColor (backColour);
        g.drawRect (r, kDrawFilled);
    }

    if (bitmap != nullptr)
        g.drawBitmap (bitmap.get(), r, {}, 1.0f);

    if (drawFrame != 0)
    {
        g.setLineWidth (frameWidth);
        g.setFrameColor (frameColour);
        const double k = frameWidth / 2; // whole-number division, as the width is whole
        g.drawRect ({ r.x + k, r.y + k, r.width - 2 * k, r.height - 2 * k }, kDrawStroked);
    }
}

// The stroke stays in the highlight colour afterwards; a caller has to set its own colour again
// before the next segment.
void EnvelopeSectionsUI::highlight (KestroGraphicsInterface& g, int i)
{
    if (selected.load() != i)
        return;

    g.setFillColor (sectionHighlight);
    g.drawRect (sections[(size_t) i], kDrawFilled);
    g.setFrameColor (lineHighlight);
}

void EnvelopeSectionsUI::drawSectionsLearn (KestroGraphicsInterface& g)
{
    // Kept in a member because setFont takes a pointer, which then stays valid after this method
    // returns.
    keptFont = g.currentFont != nullptr ? *g.currentFont : gSystemFont;
    g.setFont (&font, font.size, -1);

    CColor dim = kDarkGreyCColor;
    dim.alpha = 127;
    const int current = selected.load();

    for (size_t i = 0; i < sections.size(); ++i)
    {
        const CRect& s = sections[i];
        g.setFillColor (dim);
        g.drawRect (s, kDrawFilled);

        const int number = sectionParameters[i] != nullptr ? sectionParameters[i]->getMidiController() : -1;
        const std::string label = number < 0 ? std::string ("--") : std::to_string (number);
        g.setFontColor ((int) i == current ? kOrangeCColor : kWhiteCColor);

        const CPoint t = g.getStringSize (label.c_str());
        const float x = (float) (s.x + s.width / 2 - t.x / 2);
        const float y = (float) (s.height / 2 - t.y / 2);
        g.drawString (label.c_str(), CPoint { (double) x, (double) y }, false);
    }

    g.setFont (&keptFont, keptFont.size, -1);
}

//==============================================================================
void EnvelopeSectionsUI::sendToObject (int section, float value)
{
    if (model != nullptr)
        model->floatvalue (section, &value);
}

void EnvelopeSectionsUI::pushToHost (int section)
{
    if (auto* h = juceHost())
        h->valueChanged (sectionParameters[(size_t) section]);
}

void EnvelopeSectionsUI::mouseDown (CPoint p, int numClicks)
{
    // mouseMoved leaves the selection alone while this is set, so a drag across a divider goes on
    // editing the section it began in.
    pressed = true;

    // Raised before selectMidiLearn runs, as the section is stored ahead of that call and a
    // deselect arriving during it would wipe it out.
    if (learnMode)
        selecting = true;

    const int i = sectionAt (p);

    if (i >= 0)
    {
        KFParameter* target = sectionParameters[(size_t) i];

        if (numClicks != 2)
        {
            selected.store (i);

            if (learnMode)
            {
                if (model != nullptr)
                    model->selectMidiLearn (target, true);

                learnSelected.store (true);
            }
            else
            {
                if (auto* h = juceHost())
                    h->beginEdit (target);

                // mouseDragged applies its whole offset to this value.
                startValue = getFloatAttribute (keys[(size_t) i].c_str());
            }
        }
        else if (learnMode)
        {
            // Forgets the assignment only while the controller's learn mode is on.
            if (model != nullptr)
                model->selectMidiLearn (target, false);

            learnSelected.store (false);
            selected.store (-1);
        }
        else
        {
            if (auto* h = juceHost())
                h->beginEdit (target);

            sendToObject (i, resetValues[(size_t) i]);
            pushToHost (i);
        }
    }
    else if (pressOutsideClears)
    {
        learnSelected.store (false);
        selected.store (-1);
    }

    if (learnMode)
        selecting = false;

    requestRefresh();
}

void EnvelopeSectionsUI::mouseDragged (CPoint p)
{
    if (learnMode)
        return;

    lastPoint = p;
    // The offset is measured from the press and not from the last event, so rounding does not add
    // up. With sensitivity 113 and a start of 0.5, a y 56.5 greater than at the press gives 1.0.
    // The result is not clamped here.
    const float v = (float) (startValue - (downPoint.y - p.y) / sensitivity);
    // Read once, so the check and the index use the same number even if midiLearnSelect clears the
    // selection on another thread meanwhile.
    const int i = selected.load();

    if (i >= 0 && (size_t) i < sections.size() && std::isfinite (v))
    {
        sendToObject (i, v);
        pushToHost (i);
    }
}

void EnvelopeSectionsUI::mouseUp (CPoint)
{
    if (learnMode)
        return;

    pressed = false;
    // Read before the reset below, as endEdit needs the section whose edit is being closed.
    const int i = selected.load();

    if (i >= 0 && (size_t) i < sections.size())
        if (auto* h = juceHost())
            h->endEdit (sectionParameters[(size_t) i]);

    selected.store (-1);
    requestRefresh();
}

void EnvelopeSectionsUI::mouseMoved (CPoint p)
{
    // In learn mode the selection marks the learn target, so hovering must not move it.
    if (learnMode || pressed)
        return;

    selected.store (sectionAt (p));
    requestRefresh();
}

void EnvelopeSectionsUI::mouseExited()
{
    if (learnMode)
        return;

    selected.store (-1);
    requestRefresh();
}

// The selection means a learn target in one mode and a hovered or dragged section in the other, so
// it is dropped on both switches.
void EnvelopeSectionsUI::toggleMidiLearn (bool on)
{
    learnMode = on;
    learnSelected.store (false);
    selected.store (-1);
    requestRefresh();
}

void EnvelopeSectionsUI::midiLearnSelect (bool)
{
    // The controller's deselect of the previous target may reach this very
    // view while it is choosing a section: that must not undo the choice.
    if (selecting)
        return;

    // The argument is ignored: either value clears the selection.
    learnSelected.store (false);
    selected.store (-1);
    requestRefresh();
}
