#pragma once

#include "engine/SimpleObject.h"

#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace juce { class Component; }

namespace lumetra
{

/** Maps each UI object type to the factory of its view. The models in
    src/objects know nothing of drawing; the face asks this registry for the
    view of each object it shows. A factory also writes the drawing attributes'
    defaults into its model, as the view needs them. */
class ViewRegistry final
{
public:
    /** Makes the view of an object of the registered type; never null. */
    using Factory = SimpleViewHandle* (*) (SimpleObject&);

    /** Registers the view factory of objects whose exact type is Model. */
    template <typename Model>
    void add (Factory factory)
    {
        factories[std::type_index (typeid (Model))] = factory;
    }

    /** The view of object, newly made, or null when its type has no view. */
    SimpleViewHandle* makeView (SimpleObject& object) const;

    /** The registry of the built-in objects, filled on first use (ViewTable.cpp). Message thread. */
    static const ViewRegistry& builtIn();

private:
    std::unordered_map<std::type_index, Factory> factories;
};

/** One line per UI object type and its view factory. */
void fillViewTable (ViewRegistry& registry);

/** Makes every object's getUI build its view from the built-in registry. Call
    on the message thread before a face is built; calling again does nothing new. */
void installViewRegistry();

/** The view host of an object, its view made on the first call; null for an
    object without a face. What the editor asks. Message thread. */
juce::Component* viewHostFor (SimpleObject& object);

} // namespace lumetra
