#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace kelvane
{

/** A value-tree listener that forwards property changes, added children and
    removed children to function objects; an unset one ignores its callback.
    It detaches from its tree when destroyed. Message thread. */
class ValueTreeListener : public juce::ValueTree::Listener
{
public:
    ValueTreeListener() = default;
    ~ValueTreeListener() override;

    /** Listens to the tree (kept by pointer: it must outlive this listener or
        be detached first), replays the tree's own properties to this listener
        only, then every descendant's through sendInitialUpdateRecurse. */
    void attachTo (juce::ValueTree& treeToFollow);

    /** Stops listening to the tree, if any. */
    void detach();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    /** Sends a property-change message for every property of every descendant
        of the tree, depth first, a node's own properties before its children's.
        The messages reach every listener of those trees and their ancestors;
        the tree's own properties are not sent, and no child-added messages. */
    static void sendInitialUpdateRecurse (juce::ValueTree tree);

    std::function<void (juce::ValueTree&, const juce::Identifier&)> onPropertyChanged;
    std::function<void (juce::ValueTree&, juce::ValueTree&)> onChildAdded;
    std::function<void (juce::ValueTree&, juce::ValueTree&, int)> onChildRemoved;
    juce::ValueTree* tree = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeListener)
};

} // namespace kelvane
