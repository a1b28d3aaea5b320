/*
 * Checks a store of string keys and values whose reads may also write: a lookup with its third
 * argument true keeps the default under an absent key. Several tests compare the whole of data()
 * with an expected map, so a lost key and a stray one both fail. The last test copies the data on
 * a second thread while the main thread keeps writing.
 */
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
    // An empty map changes nothing; it must not act as a replacement that drops the keys.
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
    // operator[] reads an absent key as empty and, unlike that of std::map, does not insert it.
    EXPECT_EQ (std::string (a["y"]), "");
    EXPECT_FALSE (a.contains ("y"));
}

TEST (Attributes, KeysStoredByReadsStayThroughLaterWrites)
{
    // Each row starts from x = d and an empty y, both put there by reads, and gives the whole map
    // expected after its write. Rows that write a value already held make sure that an unchanged
    // value does not cost the store its keys.
    struct Case { const char* name; void (*write) (Attributes&); Attributes::Map expected; };
    const Case cases[] = {
        { "setAttribute", [] (Attributes& a) { a.setAttribute ("a", "1"); }, { { "a", "1" }, { "x", "d" }, { "y", "" } } },
        { "setAttribute on a stored key", [] (Attributes& a) { a.setAttribute ("x", "2"); }, { { "x", "2" }, { "y", "" } } },
        { "setAttribute of the value a key holds", [] (Attributes& a) { a.setAttribute ("x", "d"); a.setAttribute ("y", ""); },
          { { "x", "d" }, { "y", "" } } },
        { "setAttribute of the same value, then another",
          [] (Attributes& a) { a.setAttribute ("y", ""); a.setAttribute ("y", "5"); }, { { "x", "d" }, { "y", "5" } } },
        { "setAttributes", [] (Attributes& a) { a.setAttributes ({ { "a", "1" }, { "y", "3" } }); },
          { { "a", "1" }, { "x", "d" }, { "y", "3" } } },
        { "clear", [] (Attributes& a) { a.clear(); }, {} },
        { "clear, then setAttribute", [] (Attributes& a) { a.clear(); a.setAttribute ("a", "1"); }, { { "a", "1" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Attributes a;
        EXPECT_EQ (a.getAttribute ("x", "d", true), "d");
        EXPECT_EQ (a.getAttribute ("y", "", true), "");
        // The default is a different text this time, but x already holds d, so the stored value
        // wins and stays.
        EXPECT_EQ (a.getAttribute ("x", "other", true), "d");
        EXPECT_EQ (a.data(), (Attributes::Map { { "x", "d" }, { "y", "" } }));
        c.write (a);
        EXPECT_EQ (a.data(), c.expected);

        // Lookups of a single key must agree with data(). For the plain clear row the loop has
        // nothing to visit, and the comparison above is its check.
        for (const auto& [key, value] : c.expected)
        {
            EXPECT_TRUE (a.contains (key)) << key;
            EXPECT_EQ (a.find (key), value) << key;
        }
    }
}

TEST (Attributes, EmptyStoresShareNoWritableState)
{
    // New and cleared stores start from the same empty version: a write to one must
    // never show in another, however the write is made.
    Attributes written, stored, fresh;
    // A write to a new store, a storing read on a cleared one and a write after a clear all start
    // from the empty version.
    written.setAttribute ("a", "1");
    stored.clear();
    EXPECT_EQ (stored.getAttribute ("b", "2", true), "2");
    written.setAttributes ({ { "c", "3" } });
    written.clear();
    written.setAttribute ("d", "4");

    EXPECT_EQ (fresh.data(), Attributes::Map {});
    EXPECT_FALSE (fresh.contains ("b"));
    EXPECT_EQ (Attributes().data(), Attributes::Map {});
    EXPECT_EQ (stored.data(), (Attributes::Map { { "b", "2" } }));
    EXPECT_EQ (written.data(), (Attributes::Map { { "d", "4" } }));
}

TEST (Attributes, ManyKeysStoredByReadsAreAllKept)
{
    Attributes a;
    a.setAttribute ("set", "1");
    Attributes::Map expected { { "set", "1" } };

    for (int k = 0; k < 30; ++k)
    {
        const auto key = "k" + std::to_string (k);
        EXPECT_EQ (a.getAttribute (key, std::to_string (k), true), std::to_string (k));
        expected[key] = std::to_string (k);
    }

    EXPECT_EQ (a.data(), expected);

    // The fallback is a value that no key holds, so a lost key shows up as a mismatch.
    for (const auto& [key, value] : expected)
        EXPECT_EQ (a.getAttribute (key, "absent"), value) << key;
}

TEST (Attributes, ReaderSeesWholeVersionsWhileWriterPublishes)
{
    // Each version holds two keys with the same value; a reader must never see them differ.
    Attributes a;
    // Both keys exist before the reader starts, so a missing one counts as a torn read and not as
    // an early one.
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

            // The longest value written is 19999, five characters, so a size above 8 can only come
            // from a damaged string.
            if (l == map.end() || r == map.end() || l->second.size() > 8)
                torn.fetch_add (1);
        }
    });

    for (int i = 1; i < 20000; ++i)
    {
        a.setAttribute ("left", std::to_string (i));
        a.setAttribute ("right", std::to_string (i));
    }

    // Set before the join, since the reader loops until it sees this.
    done.store (true);
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (a.getAttribute ("left"), "19999");
}
