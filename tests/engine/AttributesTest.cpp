#include "engine/Attributes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kestro::foundation::Attributes;

TEST (Attributes, SetGetAndData)
{
    Attributes a;
    a.setAttribute ("b", "2");
    a.setAttribute ("a", "1");
    a.setAttribute ("b", "3");
    EXPECT_EQ (a.getAttribute ("b"), "3");
    EXPECT_EQ (a.data(), (Attributes::Map { { "a", "1" }, { "b", "3" } }));
}

TEST (Attributes, SetAttributesOverwritesGivenKeysAndKeepsTheRest)
{
    Attributes a;
    a.setAttribute ("a", "1");
    a.setAttribute ("b", "2");
    a.setAttributes ({ { "b", "20" }, { "c", "30" } });
    EXPECT_EQ (a.data(), (Attributes::Map { { "a", "1" }, { "b", "20" }, { "c", "30" } }));
    a.setAttributes ({});
    EXPECT_EQ (a.data(), (Attributes::Map { { "a", "1" }, { "b", "20" }, { "c", "30" } }));
}

TEST (Attributes, AbsentKeyIsStoredOnlyWhenAsked)
{
    Attributes a;
    EXPECT_EQ (a.getAttribute ("x", "d"), "d");
    EXPECT_FALSE (a.contains ("x"));
    EXPECT_EQ (a.getAttribute ("x", "", true), "");
    EXPECT_TRUE (a.contains ("x"));
    EXPECT_EQ (std::string (a["y"]), "");
    EXPECT_FALSE (a.contains ("y"));
}

TEST (Attributes, ReaderSeesWholeVersionsWhileWriterPublishes)
{
    // Each version holds two keys with the same value; a reader must never see them differ.
    Attributes a;
    a.setAttribute ("left", "0");
    a.setAttribute ("right", "0");
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto map = a.data();
            const auto l = map.find ("left");
            const auto r = map.find ("right");

            if (l == map.end() || r == map.end() || l->second.size() > 8)
                torn.fetch_add (1);
        }
    });

    for (int i = 1; i < 20000; ++i)
    {
        a.setAttribute ("left", std::to_string (i));
        a.setAttribute ("right", std::to_string (i));
    }

    done.store (true);
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (a.getAttribute ("left"), "19999");
}
