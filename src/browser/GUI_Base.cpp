#include "browser/GUI_Base.h"

namespace kelvane::zbr
{

GUI_Base::~GUI_Base() = default;

void GUI_Base::applyLookAndFeelRecursively (juce::Component* parent)
{
    if (parent == nullptr)
        return;

    // A copy of the list: a child's lookAndFeelApplied may add or remove children.
    juce::Array<juce::Component::SafePointer<juce::Component>> children;
    for (auto* child : parent->getChildren())
        children.add (child);

    for (auto& child : children)
    {
        if (auto* base = dynamic_cast<GUI_Base*> (child.getComponent()))
        {
            base->lookAndFeel = lookAndFeel;
            base->lookAndFeelApplied();
            base->applyLookAndFeelRecursively (child);
        }
    }
}

} // namespace kelvane::zbr
