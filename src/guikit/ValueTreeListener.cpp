#include "guikit/ValueTreeListener.h"

namespace kelvane
{

ValueTreeListener::~ValueTreeListener()
{
    detach();
}

void ValueTreeListener::attachTo (juce::ValueTree& treeToFollow)
{
    detach();
    tree = &treeToFollow;
    tree->addListener (this);

    for (int i = 0; i < tree->getNumProperties(); ++i)
        valueTreePropertyChanged (*tree, tree->getPropertyName (i));

    sendInitialUpdateRecurse (*tree);
}

void ValueTreeListener::detach()
{
    if (tree != nullptr)
        tree->removeListener (this);
    tree = nullptr;
}

void ValueTreeListener::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (onPropertyChanged)
        onPropertyChanged (changed, property);
}

void ValueTreeListener::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (onChildAdded)
        onChildAdded (parent, child);
}

void ValueTreeListener::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex)
{
    if (onChildRemoved)
        onChildRemoved (parent, child, formerIndex);
}

void ValueTreeListener::sendInitialUpdateRecurse (juce::ValueTree tree)
{
    // A listener told of a property may add or remove children of this tree
    // (getOrCreateChildWithName does), which would move the child array under a
    // range-for: walk the children as they were.
    juce::Array<juce::ValueTree> children;
    for (const auto& child : tree)
        children.add (child);

    for (auto& child : children)
    {
        for (int i = 0; i < child.getNumProperties(); ++i)
            child.sendPropertyChangeMessage (child.getPropertyName (i));

        if (child.getNumChildren() > 0)
            sendInitialUpdateRecurse (child);
    }
}

} // namespace kelvane
