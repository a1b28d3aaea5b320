/*
 * Reads patch text one line at a time and turns each line into calls on the controller and the
 * builder. The first character that is not blank picks the handler: connections, objects and
 * containers are read from the raw text, the other kinds from a word list. Nesting and templates
 * live in the builder's lists, which carry over from line to line, so lines must arrive in patch
 * order. A header's version must be set before the parameter lines that depend on it. Lines with
 * too few words are logged and skipped.
 */
#include "engine/PatchParser.h"

#include "engine/NumericHelpers.h"
#include "engine/ArrayStorage.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimplePatchBuilder.h"
#include "engine/SimpleUtility.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
/** A numeric word as an int, truncated toward zero; out-of-range values saturate. */
int wordToInt (const std::string& word)
{
    // A word that does not start with a number reads as 0, and so does "nan"; "-2.7" gives -2 and
    // "1e12" gives 2147483647.
    return numeric::truncateSaturating (numeric::parseDouble (word.c_str()));
}

float wordToFloat (const std::string& word)
{
    return (float) numeric::parseDouble (word.c_str());
}

bool isBlank (char c) noexcept
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    // Together with the space this is what isspace accepts in the C locale, but without depending
    // on the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/** The starts of the first words of text, as stringToList cuts them; returns how
    many words the text has in all. A number read from a word's start ends at the
    blank after it, so it reads as the word alone would. */
template <size_t N>
int wordStarts (const std::string& text, std::array<const char*, N>& starts) noexcept
{
    // Counting goes on past N so that the caller can report the true number of words; only the
    // first N starts are stored, and entries beyond the count keep what the caller put there.
    int count = 0;
    const char* const end = text.data() + text.size();

    for (const char* p = text.data(); p != end;)
    {
        if (isBlank (*p))
        {
            ++p;
            continue;
        }

        if ((size_t) count < N)
            starts[(size_t) count] = p;

        ++count;

        while (p != end && ! isBlank (*p))
            ++p;
    }

    return count;
}
} // namespace

// No range check is made here: i must be below count(), so each handler tests the count before it
// asks for a word.
const std::string& PatchParser::Line::word (int i) const
{
    return words.data[i];
}

int PatchParser::Line::count() const
{
    return words.count;
}

//==============================================================================
void PatchParser::parseLine (SimpleObject* parent, const std::string& text, bool appendAtEnd)
{
    KestroStringArray words;

    // Object and container lines are read from their text alone: their words are not
    // needed (most of a patch is such lines). The first word starts at the first
    // character that is not white space, as the split below counts it.
    const auto first = std::find_if (text.begin(), text.end(), [] (char c) { return ! isBlank (c); });

    // Connections are the other half of a patch: read without making a word list.
    if (first != text.end() && *first == '>')
    {
        connection (parent, text);
        return;
    }

    if (first != text.end() && (*first == '+' || *first == '{'))
    {
        // The word list is still empty at this point, so object and container must work from
        // line.text and not call word() or count().
        const Line line { text, words };

        if (*first == '+')
            object (parent, line, appendAtEnd);
        else
            container (parent, line, appendAtEnd);

        return;
    }

    stringToList (&words, text, &controller.getLog());

    // A blank line ends here; word (0) below needs at least one word.
    if (words.count == 0)
        return;

    const Line line { text, words };

    // Only the first character of the first word is looked at, and a line starting with anything
    // else is ignored without a log entry.
    switch (line.word (0)[0])
    {
        case '!': header (line); break;
        case '+': object (parent, line, appendAtEnd); break;
        case '{': container (parent, line, appendAtEnd); break;
        case '}': closeContainer(); break;
        case '-': parameter (line); break;
        case 'l': listener (line); break;
        case '&': variable (line); break;
        case 'x': namedData (line); break;
        default: break;
    }
}

// The logged count includes the command word itself: "& a" reports 2. It comes from the word list,
// so this suits only lines that were split.
void PatchParser::malformed (const Line& line, const char* what)
{
    controller.log ("malformed blueprint command \"%s\" - too few arguments in %s command: %d", line.text.c_str(), what,
                    line.count());
}

// Turns the position createObject returns into the object, looking in the parent's children or,
// without a parent, in the controller's top-level list. A position outside the list gives null,
// which the callers take as nothing created.
SimpleObject* PatchParser::objectAt (SimpleObject* parent, int position) const
{
    const auto& list = parent != nullptr ? parent->getChildren() : controller.objects;

    if (position < 0 || position >= (int) list.size())
        return nullptr;

    return list[(size_t) position];
}

//==============================================================================
void PatchParser::header (const Line& line)
{
    const auto text = line.text.substr (line.text.find ('!') + 1);

    for (auto piece : split (text, "\","))
    {
        if (piece.size() <= 2)
            continue;

        // Blanks go from the whole piece, inside the value too: "my patch" is stored as "mypatch".
        // The lambda takes unsigned char because isspace is undefined for negative values.
        piece.erase (std::remove_if (piece.begin(), piece.end(), [] (unsigned char c) { return std::isspace (c) != 0; }),
                     piece.end());
        const auto equals = piece.find ('=');

        if (equals == std::string::npos)
            continue;

        const auto key = piece.substr (0, equals);
        // Skips the equals sign and the opening quote, so the piece kestro_version="1 gives the
        // value 1. The length test keeps substr from throwing when nothing follows the equals
        // sign.
        const auto value = equals + 2 <= piece.size() ? piece.substr (equals + 2) : std::string();
        controller.setHeaderProperty (key, value);
    }
}

void PatchParser::object (SimpleObject* parent, const Line& line, bool appendAtEnd)
{
    auto* object = objectAt (parent, controller.createObject (parent, line.text.substr (line.text.find ('+') + 1), appendAtEnd));

    if (object == nullptr)
        return;

    // Only containers with an identifier take part in templates; other objects are finished once
    // created.
    if (object->getAttribute ("name") != "container" || object->getAttribute ("identifier").empty())
        return;

    auto& c = builder;

    // During a whole-patch load a copy's line may come before its source's: copies are
    // only collected, and filled at the end of the load.
    if (c.parsing.load())
    {
        c.templateCopies.push_back (object);
        return;
    }

    // Outside a load the first container with an identifier becomes the source, and a later one
    // with the same identifier is filled from it at once.
    const auto identifier = object->getAttribute ("identifier");
    const bool hasSource = std::any_of (c.templateSources.begin(), c.templateSources.end(), [&] (SimpleObject* s)
                                        { return s != nullptr && s->getAttribute ("identifier") == identifier; });

    if (hasSource)
    {
        c.templateCopies.push_back (object);
        c.fillTemplates();
    }
    else
    {
        c.templateSources.push_back (object);
    }
}

void PatchParser::container (SimpleObject* parent, const Line& line, bool appendAtEnd)
{
    // appendAtEnd is passed on so that a container copied into a template copy keeps its line's place.
    auto* object = objectAt (parent, controller.createObject (parent, line.text.substr (line.text.find ('{') + 1), appendAtEnd));

    if (object == nullptr)
        return;

    // Open containers form a stack with the innermost last; closeContainer pops it.
    builder.openContainers.push_back (object);

    // Unlike a "+" line, a "{" line with an identifier is recorded as a source at once, during a
    // load or not, with no search for an earlier one.
    if (! object->getAttribute ("identifier").empty())
        builder.templateSources.push_back (object);
}

void PatchParser::closeContainer()
{
    // A surplus "}" is ignored, since pop_back on an empty vector is undefined.
    if (! builder.openContainers.empty())
        builder.openContainers.pop_back();
}

void PatchParser::parameter (const Line& line)
{
    auto& c = controller;
    const auto versionText = c.getHeaderProperty ("kestro_version");
    int version = 0;

    if (! versionText.empty())
    {
        char* end = nullptr;
        const long v = std::strtol (versionText.c_str(), &end, 10);

        // No digits at all, or a number other than 0 and 1, rejects the parameter line, because
        // the version decides how its words are laid out. Without the property, version 0 applies.
        if (end == versionText.c_str() || (v != 0 && v != 1))
        {
            c.log ("malformed blueprint command \"%s\" - unknown kestro_version: %s", line.text.c_str(), versionText.c_str());
            return;
        }

        version = (int) v;
    }

    // The command word counts too. Version 1 adds the current value as word 6, which moves the
    // start of the label from word 6 to word 7.
    const int needed = version == 1 ? 7 : 6;

    if (line.count() < needed)
    {
        malformed (line, "parameter");
        return;
    }

    const auto slot = c.getDeclaredParameters().size();
    auto p = c.parameters.nextFreeSlot();

    if (p == nullptr)
    {
        c.log ("malformed blueprint command \"%s\" - no parameter slot left: %d", line.text.c_str(), (int) slot);
        return;
    }

    p->declare (line.word (1), wordToFloat (line.word (2)), wordToFloat (line.word (3)), wordToFloat (line.word (4)),
                (KFParameterType) wordToInt (line.word (5)));

    if (version == 1)
        p->setValue (wordToFloat (line.word (6)));

    if (line.count() > needed)
    {
        std::string label;

        // The label is rebuilt from its words, so runs of blanks shrink to one space and a
        // trailing space remains: "Filter", "Cut" give "Filter Cut ".
        for (int i = needed; i < line.count(); ++i)
            label += line.word (i) + " ";

        p->setLabel (label);
    }

    // Comes last, so the parameter joins the declared ones with its range, value and label already
    // set.
    c.parameters.addDeclared (p);
}

void PatchParser::listener (const Line& line)
{
    if (line.count() < 6)
    {
        malformed (line, "listener");
        return;
    }

    // Takes the same five words as a version 0 parameter, but creates an object of its own instead
    // of using one of the declared slots.
    auto p = KFParameter::create (line.word (1).c_str(), wordToFloat (line.word (2)), wordToFloat (line.word (3)),
                                  wordToFloat (line.word (4)), (KFParameterType) wordToInt (line.word (5)));
    controller.parameters.addListener (p);
}

void PatchParser::variable (const Line& line)
{
    if (line.count() < 3)
    {
        malformed (line, "variable");
        return;
    }

    // Set without notifying: nothing subscribes before the load pass.
    controller.getVariables().setAttribute (line.word (1), line.word (2));
}

void PatchParser::namedData (const Line& line)
{
    if (line.count() < 4)
    {
        malformed (line, "data");
        return;
    }

    auto& c = controller;
    const auto& name = line.word (1);
    const int flag = wordToInt (line.word (2));
    // Checked before narrowing, so the message names the size that was asked for.
    const double asked = numeric::parseDouble (line.word (3).c_str());

    // NaN fails this comparison and goes on to become size 0 below, as a negative size does.
    if (asked > (double) ArrayStorage::maxSize)
    {
        c.log ("malformed blueprint command \"%s\" - data size too large: %.0f (at most %lld)", line.text.c_str(),
               asked, (long long) ArrayStorage::maxSize);
        return;
    }

    const int64_t size = std::max (0, wordToInt (line.word (3)));

    // A record that already exists keeps its size and storage; the line then only overwrites its
    // leading values.
    auto* record = c.findNamedData (name);

    if (record == nullptr)
    {
        auto owned = ArrayStorage::create (name, size, flag);

        if (owned == nullptr)
        {
            builder.reportLineWithoutMemory (line.text, size);
            return;
        }

        // The record lives inside the storage object, so the builder must keep that object for as
        // long as the controller holds the pointer.
        record = &owned->record;
        c.registerNamedData (record);
        builder.ownedNamedData.push_back (std::move (owned));
    }

    if (record->data != nullptr && record->size > 0 && size > 0)
    {
        // The smallest of the size asked for, the record's real size and the values present bounds
        // the copy. "x t 0 8 1 2 3" has 7 words, so 3 values are written and the other elements
        // stay as they were.
        const int64_t count = std::min<int64_t> ({ size, record->size, (int64_t) line.count() - 4 });

        for (int64_t k = 0; k < count; ++k)
            record->data[k] = wordToFloat (line.word ((int) (4 + k)));
    }
}

void PatchParser::connection (SimpleObject* parent, const std::string& text)
{
    std::array<const char*, 5> starts {};
    const int count = wordStarts (text, starts);

    // Must come before any number is read: starts that were not found are null, and parseDouble
    // reads through its pointer at once. Words after the fifth are ignored.
    if (count < 5)
    {
        controller.log ("malformed blueprint command \"%s\" - too few arguments in connection command: %d", text.c_str(),
                        count);
        return;
    }

    // Index 0 is the ">" itself, so the numbers begin at 1: "> 0 1 2 0" passes 0, 1, 2 and 0 to
    // connectObject.
    const auto number = [&] (int k) { return numeric::truncateSaturating (numeric::parseDouble (starts[(size_t) k])); };
    controller.connectObject (parent, number (1), number (2), number (3), number (4));
}
