#include "engine/Attributes.h"

namespace kestro::foundation
{

const std::string* Attributes::Version::find (const std::string& key) const
{
    const auto found = values->find (key);

    if (found != values->end())
        return &found->second;

    for (const auto& [k, v] : added)
        if (k == key)
            return &v;

    return nullptr;
}

std::shared_ptr<Attributes::Map> Attributes::Version::merged() const
{
    auto map = std::make_shared<Map> (*values);

    for (const auto& [key, value] : added)
        map->emplace (key, value);

    return map;
}

Attributes::Attributes() : current (new Version { std::make_shared<const Map>(), {} })
{
}

Attributes::~Attributes()
{
    delete current.load();

    for (auto* v : retired)
        delete v;
}

void Attributes::setAttribute (const std::string& key, const std::string& value)
{
    auto map = current.load()->merged();
    (*map)[key] = value;
    publish (new Version { std::move (map), {} });
}

void Attributes::setAttributes (Map values)
{
    const auto* now = current.load();

    // A new object's first write: nothing to merge with.
    if (now->values->empty() && now->added.empty())
    {
        publish (new Version { std::make_shared<const Map> (std::move (values)), {} });
        return;
    }

    auto map = now->merged();

    for (const auto& [key, value] : values)
        (*map)[key] = value;

    publish (new Version { std::move (map), {} });
}

void Attributes::clear()
{
    publish (new Version { std::make_shared<const Map>(), {} });
}

void Attributes::publish (Version* next)
{
    retired.push_back (current.exchange (next));
    freeRetiredIfQuiet();
}

void Attributes::freeRetiredIfQuiet()
{
    // A reader that entered before the swap may still hold a retired version; one
    // that enters after it sees the new version. With no reader inside, none is held.
    if (readers.load() != 0)
        return;

    for (auto* v : retired)
        delete v;

    retired.clear();
}

std::string Attributes::getAttribute (const std::string& key, const std::string& defaultValue, bool storeAbsent)
{
    {
        ReadScope scope (*this);

        if (const auto* value = current.load()->find (key))
            return *value;
    }

    if (storeAbsent)
    {
        const auto* now = current.load();

        // The key is absent, so it joins the added keys and the map itself is shared;
        // a long list is folded into a copy, so lookups stay short.
        if (now->added.size() >= maxAdded)
        {
            auto map = now->merged();
            map->emplace (key, defaultValue);
            publish (new Version { std::move (map), {} });
        }
        else
        {
            auto* next = new Version { now->values, now->added };
            next->added.emplace_back (key, defaultValue);
            publish (next);
        }
    }

    return defaultValue;
}

std::optional<std::string> Attributes::find (const std::string& key) const
{
    ReadScope scope (*this);

    if (const auto* value = current.load()->find (key))
        return *value;

    return std::nullopt;
}

bool Attributes::contains (const std::string& key) const
{
    ReadScope scope (*this);
    return current.load()->find (key) != nullptr;
}

Attributes::Map Attributes::data() const
{
    ReadScope scope (*this);
    const auto* now = current.load();
    Map copy (*now->values);

    for (const auto& [key, value] : now->added)
        copy.emplace (key, value);

    return copy;
}

} // namespace kestro::foundation
