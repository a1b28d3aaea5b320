#include "objects/control/SimpleTextControls.h"

#include "engine/SimpleUtility.h"
#include "views/KestroGraphics.h"

#include <cstdlib>
#include <cstring>

namespace
{
int countItems (const std::string& list)
{
    return (int) split (list, ",").size();
}
} // namespace

//==============================================================================
SimpleTextButtonUI::SimpleTextButtonUI (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "value")
{
    typeName = "textbuttonui";
    description = "gui button for displaying text ";
    categories = "Basic, UI, Text";
    addInlet ("input", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);
    addOutlet ("string output", CONTYPE_FLOAT);

    initAttribute ("text", "textbutton");
    initAttribute ("target-value", "1");
}

void SimpleTextButtonUI::floatvalue (int, const float* in)
{
    const float x = *in;

    if (! valuesDiffer (x, value.load()))
        return;

    const float t = truncateValue (x);
    const float target = truncateValue (getFloatAttribute ("target-value"));
    value.store (t == target ? t : 0.0f);

    publishChange (value);
    bang (0);
}

void SimpleTextButtonUI::bang (int)
{
    if (realtime && isMessageThread())
    {
        queueForAudioThread ([this] { emit(); });
        return;
    }

    emit();
}

void SimpleTextButtonUI::emit()
{
    sendFloat (0, value.load());
    sendString (1, getAttribute ("text"));
    requestViewRepaint();
}

void SimpleTextButtonUI::handleAsyncUpdate()
{
    // The repaint comes from the emission.
    setAttribute ("value", valueText (value.load()));
}

//==============================================================================
SimpleMultiTextButtonUI::SimpleMultiTextButtonUI (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "value")
{
    typeName = "multitextbuttonui";
    description = "gui button for displaying multiple text ";
    categories = "Basic, UI, Text";
    addInlet ("input", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);

    initAttribute ("text", "text1,text2,text3");
}

void SimpleMultiTextButtonUI::floatvalue (int, const float* in)
{
    const int n = countItems (getAttribute ("text"));
    const float i = truncateValue (*in);
    const float candidate = (i > 0.0f && i < (float) n) ? i : 0.0f;
    commitValue (value, candidate, candidate);
}

//==============================================================================
SimpleOptionMenu::SimpleOptionMenu (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "number")
{
    typeName = "optionmenu";
    description = "gui object for displaying text options";
    categories = "UI, Text";
    addInlet ("number", CONTYPE_FLOAT);
    addOutlet ("number", CONTYPE_FLOAT);
    addOutlet ("string value", CONTYPE_FLOAT);

    initAttribute ("number", "0.0");
    initAttribute ("options", "option1,option2,option3");
}

void SimpleOptionMenu::floatvalue (int, const float* in)
{
    const int n = (int) currentItems().size();
    const float i = truncateValue (*in);
    const float c = i < (float) n ? i : (float) (n - 1);
    const float candidate = c > 0.0f ? c : 0.0f;
    commitValue (value, candidate, candidate);
}

void SimpleOptionMenu::stringvalue (int inlet, const char* text)
{
    if (text == nullptr)
        return;

    if (std::strcmp (text, "hide") == 0 || std::strcmp (text, "show") == 0)
    {
        SimpleUIBaseClass::stringvalue (inlet, text);
        return;
    }

    // Everything else is an index, "@" texts included.
    const float x = (float) std::atof (text);
    floatvalue (inlet, &x);
}

void SimpleOptionMenu::bang (int)
{
    if (realtime && isMessageThread())
    {
        queueForAudioThread ([this]
                             {
                                 emit();
                                 requestViewRepaint();
                             });
        return;
    }

    emit();
}

const std::vector<std::string>& SimpleOptionMenu::currentItems()
{
    if (! itemsRead || isMessageThread())
    {
        auto text = getAttribute ("options");

        if (! itemsRead || text != itemsText)
        {
            items = split (text, ",");
            itemsText = std::move (text);
            itemsRead = true;
        }
    }

    return items;
}

void SimpleOptionMenu::emit()
{
    const float selected = value.load();
    sendFloat (0, selected);

    // The list may have shrunk since the index was set: name the nearest item.
    const auto& list = currentItems();

    if (list.empty())
        return;

    const int last = (int) list.size() - 1;
    int k = (int) truncateValue (selected);
    k = k < 0 ? 0 : (k > last ? last : k);
    sendString (1, list[(size_t) k]);
}

void SimpleOptionMenu::handleAsyncUpdate()
{
    refreshValueAndVisibility (value.load());
}

//==============================================================================
SimpleLabel::SimpleLabel (int argc, const std::string* argv) : SimpleUIBaseClass (argc, argv)
{
    typeName = "label";
    description = "gui object for displaying text";
    categories = "Basic, UI, Text";
    addInlet ("text", CONTYPE_FLOAT);

    initAttribute ("text", "label");
    initAttribute ("draw_background", "0");
    initAttribute ("draw_frame", "0");
}

//==============================================================================
SimpleBangUI::SimpleBangUI (int argc, const std::string* argv) : SimpleUIBaseClass (argc, argv)
{
    typeName = "bangui";
    description = "gui button object for bang signals";
    categories = "Basic, UI";
    addInlet ("input", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);

    initAttribute ("activeColour", "80FF00");
}

void SimpleBangUI::bang (int)
{
    // Bangs arrive on the audio thread too; the attribute store has one writer,
    // the message thread, so the flash mark is set there.
    flashPending.store (true);
    refresh();
    sendBang (0);
}

void SimpleBangUI::floatvalue (int, const float*)
{
    bang (0);
}

void SimpleBangUI::handleAsyncUpdate()
{
    if (flashPending.exchange (false))
        setAttribute ("val", "1");

    requestViewRepaint();
}
