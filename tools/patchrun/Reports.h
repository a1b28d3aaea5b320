#pragma once

#include <cstdio>
#include <string>
#include <vector>

class KestroTestAudioProcessor;
class SimpleObjectController;

namespace lumetra
{

/** What patchrun prints after a run, one item a line. Values of parameters with six decimals. */
namespace Reports
{
/** "param <slot> <name> <value>" per declared parameter, "listener <name> <value>" per
    listener parameter, "host <group> <id> <display name>" per host parameter (the
    display name as the host sees it, trailing blank included), then "group <name>
    <count>" per host group, in the processor's order. */
void printParameters (KestroTestAudioProcessor& processor, std::FILE* out);

/** "var <name> <value>" per patch variable, the value as stored. */
void printVariables (const SimpleObjectController& controller, std::FILE* out);

/** "<container path> <slot>:<name> <outlet> -> <slot>:<name> <inlet>" per connection,
    container by container (the top level "/", a container inside it "/<slot>", and
    so on), each in slot and outlet order. */
void printWiring (const SimpleObjectController& controller, std::FILE* out);

/** "attr <slot path> <name> <key>=<value>" for every object that holds one of the keys,
    the objects in text order (a container before its contents), each object's keys in
    the order given. The slot path is the slot numbers from the top level down, joined
    by "/"; the value is written as it is stored, to the end of the line. */
void printAttributes (const SimpleObjectController& controller, const std::vector<std::string>& keys, std::FILE* out);
} // namespace Reports

} // namespace lumetra
