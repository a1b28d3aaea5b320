#pragma once

#include "objects/control/SimpleValueModel.h"

#include <array>
#include <atomic>
#include <string>
#include <vector>

/** "textbuttonui": holds its "target-value" (truncated) or 0. Emits the value and
    its "text"; a value it already holds is dropped without output. */
class SimpleTextButtonUI final : public SimpleValueModel
{
public:
    SimpleTextButtonUI (int argc, const std::string* argv);

    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void handleAsyncUpdate() override;

private:
    void emit();
};

/** "multitextbuttonui": steps through the comma-separated items of "text"; an
    index outside the list selects item 0. */
class SimpleMultiTextButtonUI final : public SimpleValueModel
{
public:
    SimpleMultiTextButtonUI (int argc, const std::string* argv);

    void floatvalue (int inlet, const float* value) override;
};

/** "optionmenu": an index into the comma-separated "options", held within the
    list. Emits the index, then the option's text. Text on inlet 0 is read as a
    number only (no attribute messages); "hide" and "show" reach its view. */
class SimpleOptionMenu final : public SimpleValueModel
{
public:
    SimpleOptionMenu (int argc, const std::string* argv);

    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
    void handleAsyncUpdate() override;

private:
    void emit();
    /** Reads "options" again when its text changed and publishes the new list.
        Message thread. */
    void refreshItems();
    /** Hands use() the items last published. The audio thread never splits or
        copies text once the message thread has read the list, and the message
        thread never rewrites a list a reader may be holding. */
    template <typename Use>
    void withItems (Use&& use);

    struct ItemList
    {
        std::string text;
        std::vector<std::string> items;
    };

    /** The message thread fills the slot not published; any sender's thread reads the published one. */
    std::array<ItemList, 2> lists;
    /** The published slot: stored by the message thread, loaded by readers (sequentially consistent). */
    std::atomic<int> published { -1 };
    /** Readers inside withItems, counted by each sender's thread; the message thread waits for 0 before refilling. */
    std::atomic<int> readers { 0 };
};

/** "label": static text, changed only by an attribute message for "text". */
class SimpleLabel final : public SimpleUIBaseClass
{
public:
    SimpleLabel (int argc, const std::string* argv);

};

/** "bangui": passes a bang on at once and flashes its view. The flash mark
    ("val") is written on the message thread only. */
class SimpleBangUI final : public SimpleUIBaseClass
{
public:
    SimpleBangUI (int argc, const std::string* argv);

    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void handleAsyncUpdate() override;

private:
    std::atomic<bool> flashPending { false };
};
