/*
 * Fills a name-to-creator map through the built-in table on first use, then makes objects by
 * looking the name up and calling its creator.
 */
#include "engine/SimpleFactory.h"

#include "engine/SimpleObject.h"

bool SimpleFactory::initialized = false;
SimpleFactory::Table SimpleFactory::builtInTable = nullptr;

SimpleFactory& SimpleFactory::Instance()
{
    static SimpleFactory instance;

    if (! initialized)
    {
        // The table must add through the reference it receives: the flag is still false here, so
        // calling Instance() from inside it would enter the table again.
        instance.registerAllObjects();
        initialized = true;
    }

    return instance;
}

void SimpleFactory::setBuiltInTable (Table table)
{
    builtInTable = table;
    // A Registrar may have called Instance() while the table was still null.
    initialized = false;
}

void SimpleFactory::registerAllObjects()
{
    if (builtInTable != nullptr)
        builtInTable (*this);
}

SimpleObject* SimpleFactory::Create (const std::string& name, int argc, const std::string* argv) const
{
    const auto found = creators.find (name);

    if (found == creators.end())
        return nullptr;

    return found->second (argc, argv);
}

void SimpleFactory::add (const std::string& name, Creator creator)
{
    creators[name] = std::move (creator);
}

std::vector<std::string> SimpleFactory::getNames() const
{
    std::vector<std::string> names;

    for (const auto& entry : creators)
        names.push_back (entry.first);

    return names;
}
