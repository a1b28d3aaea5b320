#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kelvane::zbr
{

/** The tags of a library node under a base key ("types", "timbres"): the
    values of its slots base0, base1, ... in slot order. Every slot the node
    has counts, also after a gap in the numbering (a blank entry of the
    preset file keeps its number). */
juce::StringArray tagsOf (const juce::ValueTree& node, const juce::Identifier& base);

/** One column's filter step. For "ALL": target becomes a copy of source when
    selected, empty otherwise. Else, selected: copies of the source nodes whose
    property (or, for "types" and "timbres", any tag) equals value are added,
    each path once; deselected: the target nodes carrying value are removed. */
void filterNodes (const juce::ValueTree& source, juce::ValueTree& target, const juce::String& value, bool selected,
                  const juce::Identifier& property);

/** The tag columns' filter step: with OR as filterNodes; with AND (for a value
    other than "ALL") target becomes the source nodes that carry every tag
    selected in the column's items. "ALL" itself is no tag. An empty value
    changes nothing. */
void filterNodesByTags (bool andMode, const juce::ValueTree& source, juce::ValueTree& target, const juce::String& value,
                        bool selected, const juce::Identifier& property, const juce::ValueTree& columnItems);

} // namespace kelvane::zbr
