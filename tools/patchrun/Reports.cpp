/*
 * Writes what a patch holds to a FILE as text lines. Parameters and variables are read from flat
 * collections, while wiring and attributes come from two recursive walks that start at the
 * controller's top-level object list and pass the container path down as text. The walks only read
 * the objects, and nothing is kept between calls.
 */
#include "Reports.h"

#include "engine/SimpleObject.h"
#include "processor/KestroTestAudioProcessor.h"

#include <cstring>

namespace lumetra
{

namespace
{
// Works in two passes over the list: first the connections of its own objects, then the containers
// among them. A container's lines thus stay together instead of being broken up by those of its
// contents.
void printContainerWiring (const std::vector<SimpleObject*>& list, const std::string& path, std::FILE* out)
{
    for (size_t slot = 0; slot < list.size(); ++slot)
    {
        auto* source = list[slot];

        // An empty slot prints nothing but still counts, so the printed numbers remain positions
        // in the list.
        if (source == nullptr)
            continue;

        for (size_t k = 0; k < source->getOutlets().size(); ++k)
        {
            const auto* outlet = source->getOutlets()[k];

            // Both ends are dereferenced below, so an outlet lacking either one is passed over.
            if (outlet == nullptr || outlet->targetObject == nullptr || outlet->targetInlet == nullptr)
                continue;

            // The source is numbered by its position in the list, the target by its own
            // getIndex(), as only a pointer to it is at hand.
            std::fprintf (out, "%s %zu:%s %zu -> %d:%s %d\n", path.c_str(), slot, source->getAttribute ("name").c_str(), k,
                          (int) outlet->targetObject->getIndex(), outlet->targetObject->getAttribute ("name").c_str(),
                          (int) outlet->targetInlet->index);
        }
    }

    // The test for "/" avoids a doubled slash: slot 3 of the top level becomes "/3", and slot 2
    // inside that "/3/2".
    for (size_t slot = 0; slot < list.size(); ++slot)
        if (const auto* child = list[slot]; child != nullptr && ! child->getChildren().empty())
            printContainerWiring (child->getChildren(), (path == "/" ? path : path + "/") + std::to_string (slot), out);
}
void printContainerAttributes (const std::vector<SimpleObject*>& list, const std::string& path,
                               const std::vector<std::string>& keys, std::FILE* out)
{
    for (size_t slot = 0; slot < list.size(); ++slot)
    {
        const auto* object = list[slot];

        if (object == nullptr)
            continue;

        // Unlike the wiring paths these have no leading slash: the top level passes an empty path,
        // giving "3" and then "3/2".
        const auto here = (path.empty() ? path : path + "/") + std::to_string (slot);
        // Looked up, never read through getAttribute, which would add an absent key.
        const auto name = object->getAttributes().find ("name").value_or ("");

        // An absent key prints no line, whereas a key stored with an empty value prints "key="
        // with nothing after it.
        for (const auto& key : keys)
            if (const auto value = object->getAttributes().find (key))
                std::fprintf (out, "attr %s %s %s=%s\n", here.c_str(), name.c_str(), key.c_str(), value->c_str());

        if (! object->getChildren().empty())
            printContainerAttributes (object->getChildren(), here, keys, out);
    }
}
} // namespace

namespace Reports
{
void printParameters (KestroTestAudioProcessor& processor, std::FILE* out)
{
    auto& c = processor.getController();

    // The bits show what a preset stores exactly.
    const auto bits = [] (float v)
    {
        // Copying the bytes avoids the undefined behaviour of reading a float through an integer
        // pointer. 1.0f prints as 3F800000.
        uint32_t b = 0;
        std::memcpy (&b, &v, sizeof (b));
        return (unsigned) b;
    };

    for (const auto& p : c.getDeclaredParameters())
        std::fprintf (out, "param %d %s %.6f %08X\n", (int) p->getIndex(), p->getName().c_str(), (double) p->getValue(), bits (p->getValue()));

    for (const auto& p : c.getListenerParameters())
        std::fprintf (out, "listener %s %.6f %08X\n", p->getName().c_str(), (double) p->getValue(), bits (p->getValue()));

    // With false the search is not recursive: only the tree's direct subgroups are listed, and
    // below only the parameters directly inside each.
    const auto groups = processor.getParameterTree().getSubgroups (false);

    // A parameter that is not an AudioProcessorParameterWithID gets no "host" line, yet the
    // "group" count further down includes it.
    for (const auto* group : groups)
        for (const auto* parameter : group->getParameters (false))
            if (const auto* host = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
                std::fprintf (out, "host %s %s %s\n", group->getID().toRawUTF8(), host->paramID.toRawUTF8(), host->name.toRawUTF8());

    for (const auto* group : groups)
        std::fprintf (out, "group %s %d\n", group->getID().toRawUTF8(), group->getParameters (false).size());
}

void printVariables (const SimpleObjectController& controller, std::FILE* out)
{
    for (const auto& [name, value] : controller.getVariables().data())
        std::fprintf (out, "var %s %s\n", name.c_str(), value.c_str());
}

void printWiring (const SimpleObjectController& controller, std::FILE* out)
{
    printContainerWiring (controller.getObjects(), "/", out);
}

void printAttributes (const SimpleObjectController& controller, const std::vector<std::string>& keys, std::FILE* out)
{
    printContainerAttributes (controller.getObjects(), "", keys, out);
}
} // namespace Reports

} // namespace lumetra
