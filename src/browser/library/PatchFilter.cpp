/*
 * Copies nodes from a source tree into a target tree, or takes them out again, by comparing a
 * property or a set of numbered tag slots with a value. filterNodesByTags does the AND case itself
 * and passes the rest to filterNodes; both read tags through tagsOf. The source is only read and
 * the target receives copies, so one step's target can be the next step's source.
 */
#include "browser/library/PatchFilter.h"

#include "presets/Identifiers.h"

#include <map>

namespace kelvane::zbr
{

namespace
{
bool isTagProperty (const juce::Identifier& property)
{
    return property == Identifiers::typesID || property == Identifiers::timbresID;
}

bool hasPath (const juce::ValueTree& tree, const juce::var& path)
{
    return tree.getChildWithProperty (Identifiers::pathID, path).isValid();
}

bool carries (const juce::ValueTree& node, const juce::String& value, const juce::Identifier& property)
{
    if (isTagProperty (property))
        return tagsOf (node, property).contains (value);
    return node[property].toString() == value;
}
} // namespace

juce::StringArray tagsOf (const juce::ValueTree& node, const juce::Identifier& base)
{
    const auto prefix = base.toString();
    std::map<int, juce::String> slots;

    // The digits after the prefix become the map key, so tags come out in numeric order whatever
    // the property order: types10 follows types2. A bare "types" has no number and is passed over.
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i).toString();
        const auto number = name.substring (prefix.length());
        if (name.startsWith (prefix) && number.isNotEmpty() && number.containsOnly ("0123456789"))
            slots[number.getIntValue()] = node[node.getPropertyName (i)].toString();
    }

    juce::StringArray tags;
    for (const auto& [slot, tag] : slots)
        tags.add (tag);
    return tags;
}

void filterNodes (const juce::ValueTree& source, juce::ValueTree& target, const juce::String& value, bool selected,
                  const juce::Identifier& property)
{
    if (value == Identifiers::noFilterID.toString())
    {
        if (selected)
            target.copyPropertiesAndChildrenFrom (source, nullptr);
        else
            target.removeAllChildren (nullptr);
        return;
    }

    if (selected)
    {
        // A copy is appended because a JUCE tree has one parent: adding the node itself would pull
        // it out of source.
        for (const auto& node : source)
            if (carries (node, value, property) && ! hasPath (target, node[Identifiers::pathID]))
                target.appendChild (node.createCopy(), nullptr);
        return;
    }

    // Runs backwards, as a removal shifts the indexes behind it.
    for (int i = target.getNumChildren(); --i >= 0;)
        if (carries (target.getChild (i), value, property))
            target.removeChild (i, nullptr);
}

void filterNodesByTags (bool andMode, const juce::ValueTree& source, juce::ValueTree& target, const juce::String& value,
                        bool selected, const juce::Identifier& property, const juce::ValueTree& columnItems)
{
    if (value.isEmpty())
        return;

    if (! andMode || value == Identifiers::noFilterID.toString())
    {
        filterNodes (source, target, value, selected, property);
        return;
    }

    juce::StringArray tags;
    for (const auto& item : columnItems)
        if ((bool) item[Identifiers::selectedID] && item[Identifiers::ListDataID].toString() != Identifiers::noFilterID.toString())
            tags.add (item[Identifiers::ListDataID].toString());

    if (tags.isEmpty())
        return;

    // Each pass narrows the last: for tags A and B, first the nodes with A, then those of them
    // with B. work must be a copy, since target is emptied when the next pass starts.
    auto work = source.createCopy();
    for (const auto& tag : tags)
    {
        target.removeAllChildren (nullptr);
        for (const auto& node : work)
            if (tagsOf (node, property).contains (tag))
                target.appendChild (node.createCopy(), nullptr);
        work = target.createCopy();
    }
}

} // namespace kelvane::zbr
