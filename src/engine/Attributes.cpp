#include "engine/Attributes.h"

namespace kestro::foundation
{

Attributes::Attributes() : current (new Map())
{
}

Attributes::~Attributes()
{
    delete current.load();

    for (auto* m : retired)
        delete m;
}

void Attributes::setAttribute (const std::string& key, const std::string& value)
{
    auto* next = new Map (*current.load());
    (*next)[key] = value;
    publish (next);
}

void Attributes::setAttributes (Map values)
{
    // A new object's first write: nothing to merge with.
    if (current.load()->empty())
    {
        publish (new Map (std::move (values)));
        return;
    }

    auto* next = new Map (*current.load());

    for (const auto& [key, value] : values)
        (*next)[key] = value;

    publish (next);
}

void Attributes::clear()
{
    publish (new Map());
}

void Attributes::publish (Map* next)
{
    retired.push_back (current.exchange (next));
    freeRetiredIfQuiet();
}

void Attributes::freeRetiredIfQuiet()
{
    // A reader that entered before the swap may still hold a retired map; one
    // that enters after it sees the new map. With no reader inside, none is held.
    if (readers.load() != 0)
        return;

    for (auto* m : retired)
        delete m;

    retired.clear();
}

std::string Attributes::getAttribute (const std::string& key, const std::string& defaultValue, bool storeAbsent)
{
    {
        ReadScope scope (*this);
        const auto* map = current.load();
        const auto found = map->find (key);

        if (found != map->end())
            return found->second;
    }

    if (storeAbsent)
        setAttribute (key, defaultValue);

    return defaultValue;
}

std::optional<std::string> Attributes::find (const std::string& key) const
{
    ReadScope scope (*this);
    const auto* map = current.load();
    const auto found = map->find (key);

    if (found == map->end())
        return std::nullopt;

    return found->second;
}

bool Attributes::contains (const std::string& key) const
{
    ReadScope scope (*this);
    const auto* map = current.load();
    return map->find (key) != map->end();
}

Attributes::Map Attributes::data() const
{
    ReadScope scope (*this);
    return *current.load();
}

} // namespace kestro::foundation
