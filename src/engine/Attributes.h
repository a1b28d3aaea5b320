#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestro::foundation
{

/** An object's text attributes: a map from key to value that readers on any
    thread may read while one writer publishes new versions.

    Every write copies the published map, changes the copy and publishes it
    with an atomic pointer swap, so a published map is never modified. A
    replaced map is freed only once no reader is inside a lookup; until then it
    waits in a retired list. Reads never write and never lock. A read that stores
    an absent key publishes the same map with a short list of such keys beside it
    rather than a copy of the map; the next write folds that list into its copy.

    One writer at a time; writes allocate, so the audio thread should not write. */
class Attributes
{
public:
    using Map = std::map<std::string, std::string>;

    Attributes();
    ~Attributes();

    Attributes (const Attributes&) = delete;
    Attributes& operator= (const Attributes&) = delete;

    /** Publishes a new version with key set to value. */
    void setAttribute (const std::string& key, const std::string& value);

    /** Publishes one new version with every key of values set to its value: a
        single copy where a setAttribute per key would copy the map each time.
        An empty store takes the given map over without copying it. */
    void setAttributes (Map values);

    /** The value stored under key. When the key is absent, returns the default and,
        when storeAbsent is true, stores the default under the key first. */
    std::string getAttribute (const std::string& key, const std::string& defaultValue = {}, bool storeAbsent = false);

    /** The value under key, if present. Never writes. */
    std::optional<std::string> find (const std::string& key) const;

    /** True when the key is present (even with an empty value). Never writes. */
    bool contains (const std::string& key) const;

    /** A copy of the published map. */
    Map data() const;

    /** Counts the versions published so far: unchanged means every read gives what it
        gave before. Counted after the version is in place. Any thread. */
    uint32_t publishCount() const noexcept { return published.load (std::memory_order_acquire); }

    /** Publishes an empty map. */
    void clear();

    /** Reads a key with an empty default, the way a patch object reads its attributes. */
    struct Value
    {
        Attributes& store;
        std::string key;
        operator std::string() const { return store.getAttribute (key); }
    };

    Value operator[] (const std::string& key) { return { *this, key }; }

private:
    struct ReadScope
    {
        explicit ReadScope (const Attributes& a) : owner (a) { owner.readers.fetch_add (1); }
        ~ReadScope() { owner.readers.fetch_sub (1); }
        const Attributes& owner;
    };

    /** One published version: a map, shared with the versions that only added keys,
        and the keys that reads stored since it was copied (none of them in the map). */
    struct Version
    {
        std::shared_ptr<const Map> values;
        std::vector<std::pair<std::string, std::string>> added;

        const std::string* find (const std::string& key) const;
        /** A copy of values with the added keys in it, for a write to change. */
        std::shared_ptr<Map> merged() const;
    };

    static constexpr size_t maxAdded = 8;

    /** The version every empty store starts from and clear() publishes: shared, never freed. */
    static Version* emptyVersion();
    /** Frees a replaced version (never the shared empty one). */
    static void release (Version* v) noexcept;

    void publish (Version* next);
    void freeRetiredIfQuiet();

    std::atomic<Version*> current;
    std::atomic<uint32_t> published { 0 };
    mutable std::atomic<int> readers { 0 };
    std::vector<Version*> retired;
};

} // namespace kestro::foundation
