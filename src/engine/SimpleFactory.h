#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

class SimpleObject;

/** The process-wide registry from object name to creator. Names are
    case-sensitive; a later entry replaces an earlier one; an unknown name
    creates nothing. Filled before any patch is read, then only read. */
class SimpleFactory
{
public:
    using Creator = std::function<SimpleObject* (int argc, const std::string* argv)>;
    using Table = void (*) (SimpleFactory&);

    SimpleFactory() = default;
    ~SimpleFactory() = default;

    /** The registry; the first call enters the built-in table. */
    static SimpleFactory& Instance();

    /** Names the function that enters the built-in table. The object library sets it
        before the registry is first used; a later call re-enters the table. */
    static void setBuiltInTable (Table table);

    /** Enters the built-in table, replacing creators under the same names. */
    void registerAllObjects();

    /** A new object of the named class, or nullptr when the name is not registered. */
    SimpleObject* Create (const std::string& name, int argc, const std::string* argv) const;

    void add (const std::string& name, Creator creator);

    template <typename T>
    void add (const std::string& name)
    {
        add (name, [] (int argc, const std::string* argv) -> SimpleObject* { return new T (argc, argv); });
    }

    bool contains (const std::string& name) const { return creators.count (name) != 0; }
    std::vector<std::string> getNames() const;

private:
    std::map<std::string, Creator> creators;
    static bool initialized;
    static Table builtInTable;
};

/** A static instance enters class T into the registry under a name. */
template <typename T>
class Registrar
{
public:
    explicit Registrar (const std::string& name)
    {
        SimpleFactory::Instance().add<T> (name);
    }
};
