/*
 * Finds the factory of an object's view by type and hands that lookup to SimpleObject, so that
 * getUI can build views from one shared table made on first use.
 */
#include "views/ViewRegistry.h"

namespace lumetra
{

SimpleViewHandle* ViewRegistry::makeView (SimpleObject& object) const
{
    // The key is the run-time type, so a subclass of a registered model needs its own entry;
    // otherwise it gets null.
    const auto found = factories.find (std::type_index (typeid (object)));
    return found != factories.end() ? found->second (object) : nullptr;
}

const ViewRegistry& ViewRegistry::builtIn()
{
    static const ViewRegistry registry = []
    {
        ViewRegistry r;
        fillViewTable (r);
        return r;
    }();

    return registry;
}

void installViewRegistry()
{
    SimpleObject::setViewMaker ([] (SimpleObject& object) { return ViewRegistry::builtIn().makeView (object); });
}

juce::Component* viewHostFor (SimpleObject& object)
{
    installViewRegistry();
    return object.getUI();
}

} // namespace lumetra
