#pragma once

class SimpleFactory;

namespace lumetra
{
/** Enters every patch object class under its registered name. */
void fillObjectTable (SimpleFactory& factory);

/** Makes fillObjectTable the registry's built-in table. Call once at start-up,
    before the first patch is read (the processor, the tools and the tests do). */
void installObjectTable();
} // namespace lumetra
