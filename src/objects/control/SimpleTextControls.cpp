/*
 * Models for text buttons, an option menu, a label and a bang button. In the models that hold a
 * value, an incoming number is reduced to a permitted one, stored in an atomic, published to bound
 * parameters or as a posted refresh, and then emitted. Attributes and views catch up in
 * handleAsyncUpdate on the message thread, while emissions made there go through the audio queue
 * when realtime is set. The option menu also shares its split item list between threads, through
 * two slots, a published index and a reader count.
 */
#include "objects/control/SimpleTextControls.h"

#include "engine/SimpleUtility.h"

#include <cstdlib>
#include <cstring>
#include <thread>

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
    setTypeName ("textbuttonui");
    setDescription ("gui button for displaying text ");
    setCategories ("Basic, UI, Text");
    addInlet ("input", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);
    addOutlet ("string output", CONTYPE_FLOAT);

    initAttribute ("text", "textbutton");
    initAttribute ("target-value", "1");
}

void SimpleTextButtonUI::floatvalue (int, const float* in)
{
    const float x = *in;

    // The raw input is compared, before truncation: with 1 held, another 1 is dropped, but 1.5
    // counts as different, becomes 1 and is emitted again.
    if (! valuesDiffer (x, value.load()))
        return;

    const float t = truncateValue (x);
    const float target = truncateValue (getFloatAttribute ("target-value"));
    // With a target of 3, an input of 3.7 stores 3 and an input of 4 stores 0.
    value.store (t == target ? t : 0.0f);

    // Published before the bang, because a bound parameter that clamps may feed back another
    // value; the emission then reads the final one.
    publishChange (value);
    bang (0);
}

// Replaces the inherited bang, which serves outlet 0 alone: number and text have to take the same
// route to stay together.
void SimpleTextButtonUI::bang (int)
{
    if (isRealtime() && isMessageThread())
    {
        // Value and text are read when the closure runs, so two quick changes can both emit the
        // later state.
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
    setTypeName ("multitextbuttonui");
    setDescription ("gui button for displaying multiple text ");
    setCategories ("Basic, UI, Text");
    addInlet ("input", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);

    initAttribute ("text", "text1,text2,text3");
}

void SimpleMultiTextButtonUI::floatvalue (int, const float* in)
{
    // Counted afresh for each number, so an edited "text" applies from the next input on.
    const int n = countItems (getAttribute ("text"));
    const float i = truncateValue (*in);
    // With three items, 2.9 selects 2, while 3 and -1 both select 0. The option menu differs: it
    // goes to the nearest end.
    const float candidate = (i > 0.0f && i < (float) n) ? i : 0.0f;
    commitValue (value, candidate, candidate);
}

//==============================================================================
SimpleOptionMenu::SimpleOptionMenu (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "number")
{
    setTypeName ("optionmenu");
    setDescription ("gui object for displaying text options");
    setCategories ("UI, Text");
    addInlet ("number", CONTYPE_FLOAT);
    addOutlet ("number", CONTYPE_FLOAT);
    addOutlet ("string value", CONTYPE_FLOAT);

    initAttribute ("number", "0.0");
    initAttribute ("options", "option1,option2,option3");
}

void SimpleOptionMenu::floatvalue (int, const float* in)
{
    int n = 0;
    withItems ([&n] (const std::vector<std::string>& list) { n = (int) list.size(); });
    const float i = truncateValue (*in);
    // With three options, 7 becomes 2. An empty list gives -1 here, which the next step raises to
    // 0, as it does any negative index.
    const float c = i < (float) n ? i : (float) (n - 1);
    const float candidate = c > 0.0f ? c : 0.0f;
    commitValue (value, candidate, candidate);
}

void SimpleOptionMenu::stringvalue (int inlet, const char* text)
{
    if (text == nullptr)
        return;

    // Caught before the number conversion, which would read both words as 0 and select the first
    // option.
    if (std::strcmp (text, "hide") == 0 || std::strcmp (text, "show") == 0)
    {
        SimpleUIBaseClass::stringvalue (inlet, text);
        return;
    }

    // Everything else is an index, "@" texts included.
    const float x = (float) std::atof (text);
    // Text that does not start with a number reads as 0 and selects the first option.
    floatvalue (inlet, &x);
}

void SimpleOptionMenu::bang (int)
{
    if (isRealtime() && isMessageThread())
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

void SimpleOptionMenu::refreshItems()
{
    auto text = getAttribute ("options");
    const int current = published.load();

    // The index is -1 until the first list is published, so the first call always fills a slot,
    // namely slot 0; after that the two slots alternate.
    if (current >= 0 && lists[(size_t) current].text == text)
        return;

    // Write the list nobody can be reading: a reader that took the other index
    // before the last flip is waited out (readers hold it for a few sends only).
    const size_t next = current == 0 ? 1 : 0;

    while (readers.load() != 0)
        std::this_thread::yield();

    // Split before the text is moved away, and both members filled before the index is stored,
    // since that store is what lets readers in.
    lists[next].items = split (text, ",");
    lists[next].text = std::move (text);
    published.store ((int) next);
}

template <typename Use>
void SimpleOptionMenu::withItems (Use&& use)
{
    // Other threads skip this and use the last published list, so an edited "options" reaches them
    // after the message thread has refreshed.
    if (isMessageThread())
        refreshItems();

    // Counted before the index is loaded. The other way round, the message thread could see no
    // readers and refill the slot this reader had just picked.
    readers.fetch_add (1);
    const int slot = published.load();

    if (slot >= 0)
        use (lists[(size_t) slot].items);
    else
        use (split (getAttribute ("options"), ",")); // never read on the message thread yet

    // Released only after use() has returned, because it works on the slot's own items and not on
    // a copy.
    readers.fetch_sub (1);
}

void SimpleOptionMenu::emit()
{
    // Read once, so that the number and the text belong to the same selection even if another
    // thread stores a new value between the two sends.
    const float selected = value.load();
    sendFloat (0, selected);

    // The list may have shrunk since the index was set: name the nearest item.
    withItems ([this, selected] (const std::vector<std::string>& list)
               {
                   if (list.empty())
                       return;

                   const int last = (int) list.size() - 1;
                   int k = (int) truncateValue (selected);
                   // If 4 is stored and the list has shrunk to three options, outlet 0 still sends
                   // 4 and outlet 1 sends the text of item 2.
                   k = k < 0 ? 0 : (k > last ? last : k);
                   sendString (1, list[(size_t) k]);
               });
}

void SimpleOptionMenu::handleAsyncUpdate()
{
    // Splitting the list here spares the audio thread that work at its next emission.
    refreshItems();
    refreshValueAndVisibility (value.load());
}

//==============================================================================
SimpleLabel::SimpleLabel (int argc, const std::string* argv) : SimpleUIBaseClass (argc, argv)
{
    setTypeName ("label");
    setDescription ("gui object for displaying text");
    setCategories ("Basic, UI, Text");
    // Numbers and bangs end in the empty handlers of the base; text goes to its stringvalue.
    addInlet ("text", CONTYPE_FLOAT);

    initAttribute ("text", "label");
    initAttribute ("draw_background", "0");
    initAttribute ("draw_frame", "0");
}

//==============================================================================
SimpleBangUI::SimpleBangUI (int argc, const std::string* argv) : SimpleUIBaseClass (argc, argv)
{
    setTypeName ("bangui");
    setDescription ("gui button object for bang signals");
    setCategories ("Basic, UI");
    addInlet ("input", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);

    initAttribute ("activeColour", "80FF00");
}

void SimpleBangUI::bang (int)
{
    // Bangs arrive on the audio thread too; the attribute store has one writer,
    // the message thread, so the flash mark is set there.
    flashPending.store (true);
    // The mark must be set before this call, which on the message thread runs handleAsyncUpdate at
    // once. Several bangs before a posted refresh make one flash.
    refresh();
    sendBang (0);
}

void SimpleBangUI::floatvalue (int, const float*)
{
    bang (0);
}

void SimpleBangUI::handleAsyncUpdate()
{
    // Reads and clears in one step, so a bang that lands just afterwards leaves the mark set for
    // the refresh it requests itself.
    if (flashPending.exchange (false))
        setAttribute ("val", "1");

    requestViewRepaint();
}
