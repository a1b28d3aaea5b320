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

namespace
{
/** The map of every empty store: most objects start empty, so they share it. */
const std::shared_ptr<const Attributes::Map>& emptyMap()
{
    static const auto map = std::make_shared<const Attributes::Map>();
    return map;
}
} // namespace

Attributes::Version* Attributes::emptyVersion()
{
    // Never freed and never changed: a published version is only ever replaced.
    static Version empty { emptyMap(), {} };
    return &empty;
}

void Attributes::release (Version* v) noexcept
{
    if (v != emptyVersion())
        delete v;
}

Attributes::Attributes() : current (emptyVersion())
{
}

Attributes::~Attributes()
{
    release (current.load());

    for (auto* v : retired)
        release (v);
}

void Attributes::setAttribute (const std::string& key, const std::string& value)
{
    // Only the writer replaces versions, so it reads the current one without a scope.
    // Writing the value a key already holds publishes nothing: every reader would see
    // the same map, and copying it is most of what a write costs.
    if (const auto* held = current.load()->find (key); held != nullptr && *held == value)
        return;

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
    publish (emptyVersion());
}

void Attributes::publish (Version* next)
{
    auto* previous = current.exchange (next);
    published.fetch_add (1, std::memory_order_release);

    // A reader that entered before the swap may still hold a retired version; one
    // that enters after it sees the new version. With no reader inside, none is held,
    // so the replaced version goes at once without waiting in the list.
    if (retired.empty() && readers.load() == 0)
    {
        release (previous);
        return;
    }

    retired.push_back (previous);
    freeRetiredIfQuiet();
}

void Attributes::freeRetiredIfQuiet()
{
    if (readers.load() != 0)
        return;

    for (auto* v : retired)
        release (v);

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
            auto* next = new Version { now->values, {} };
            next->added.reserve (now->added.size() + 1);
            next->added = now->added;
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
