/*
 * Checks the word table behind SimpleRandomWord for its size, distinct entries, letter and pattern
 * balance, even spread and a few fixed rows. table() copies the words out by index, and read()
 * parses a word back into consonant and vowel slots by trying fit() with one pattern and one pair
 * slot at a time. The constants below form the grammar that both helpers share, so a change to
 * them changes what the pattern tests accept. The tests keep no state between them.
 */
#include "objects/control/SimpleBasic.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
// The order settles ties, because read() returns the first pattern that fits.
const std::vector<std::string> patterns {
    "CVCV", "CVVC", "VCCV", "VCVC",
    "CVCCV", "CVCVC", "CVVCV", "VCCVC", "VCVCC", "VCVCV",
    "CVCVCV", "CVCVVC", "VCCVCV", "VCVCVC",
};
// "qu" holds a vowel, so a word can have two readings: "quaba" fits CVVCV letter by letter and
// also CVCV with "qu" in slot 0. read() picks the first of these because it tries plain readings
// before paired ones.
const std::set<std::string> pairs { "ch", "ph", "qu", "sh", "th", "ts" };
const std::string vowels = "aeiou";

bool isVowel (char c) { return vowels.find (c) != std::string::npos; }

/** One reading of a word: its pattern, the slot holding a pair (-1: none) and its slots. */
struct Reading
{
    std::string pattern;
    int pairSlot = -1;
    std::vector<std::string> slots;
};

std::optional<std::vector<std::string>> fit (const std::string& word, const std::string& pattern, int pairSlot)
{
    std::vector<std::string> slots;
    size_t at = 0;

    for (int k = 0; k < (int) pattern.size(); ++k)
    {
        // The pattern letter is not compared here, so a pair may also stand in a vowel slot.
        if (k == pairSlot)
        {
            // Near the end of the word substr gives one letter or none, which is not in the set,
            // so the fit fails. It cannot throw, since the steps before never move at past the
            // end.
            const auto piece = word.substr (at, 2);
            if (pairs.count (piece) == 0)
                return std::nullopt;
            slots.push_back (piece);
            at += 2;
            continue;
        }

        // The bounds test must come first, because the later terms index the word. Capitals and
        // other characters are turned down before the vowel test, which would otherwise count them
        // as consonants.
        if (at >= word.size() || word[at] < 'a' || word[at] > 'z' || isVowel (word[at]) != (pattern[(size_t) k] == 'V'))
            return std::nullopt;
        slots.push_back (word.substr (at, 1));
        ++at;
    }

    // Letters left over mean no fit. read() matches the lengths before it calls, so this matters
    // to a caller that doesn't.
    if (at != word.size())
        return std::nullopt;
    return slots;
}

/** Reads a word as one of the 14 patterns with at most one pair: no pair first,
    then patterns in their order, then the earliest pair slot. */
std::optional<Reading> read (const std::string& word)
{
    for (const auto& p : patterns)
        if (p.size() == word.size())
            if (auto slots = fit (word, p, -1))
                return Reading { p, -1, *slots };

    // A pair puts two letters in one slot, so the word is one letter longer than its pattern: 5 to
    // 7 letters for patterns of 4 to 6.
    for (const auto& p : patterns)
        if (p.size() + 1 == word.size())
            for (int k = 0; k < (int) p.size(); ++k)
                if (auto slots = fit (word, p, k))
                    return Reading { p, k, *slots };

    return std::nullopt;
}

std::vector<std::string> table()
{
    std::vector<std::string> t;
    for (int i = 0; i < SimpleRandomWord::numWords; ++i)
        t.push_back (SimpleRandomWord::wordAt (i));
    return t;
}
} // namespace

TEST (WordList, CountsByLengthAndDistinctEntries)
{
    const auto t = table();
    std::map<size_t, int> byLength;
    for (const auto& w : t)
        ++byLength[w.size()];

    // The counts add up to 10000, and comparing whole maps also rules out words of another length.
    EXPECT_EQ (byLength, (std::map<size_t, int> { { 4, 1937 }, { 5, 3927 }, { 6, 3281 }, { 7, 855 } }));
    EXPECT_EQ (std::set<std::string> (t.begin(), t.end()).size(), t.size());
}

TEST (WordList, EveryEntryReadsAsAPatternWithAtMostOnePair)
{
    std::map<std::string, int> byPattern;
    std::map<char, int> singles;
    std::set<char> present;
    int paired = 0;

    for (const auto& w : table())
    {
        SCOPED_TRACE (w);
        const auto r = read (w);
        // Must stop the test on failure, since the lines below dereference the reading.
        ASSERT_TRUE (r.has_value());
        ++byPattern[r->pattern];
        paired += r->pairSlot >= 0;
        // only a pair reaches 7 letters
        if (w.size() == 7)
        {
            EXPECT_GE (r->pairSlot, 0);
        }
        // Letters inside a pair are left out of this tally but still count towards the set of
        // letters present.
        for (size_t k = 0; k < r->slots.size(); ++k)
            if ((int) k != r->pairSlot)
                ++singles[r->slots[k][0]];
        present.insert (w.begin(), w.end());
    }

    EXPECT_EQ (present.size(), 26u);
    EXPECT_GE (paired, 2500);
    EXPECT_LE (paired, 3050);

    for (const auto& p : patterns)
    {
        SCOPED_TRACE (p);
        // The integer division gives 714, so a pattern may occur 654 to 774 times.
        EXPECT_NEAR (byPattern[p], 10000 / 14, 60);
    }

    for (char c = 'a'; c <= 'z'; ++c)
    {
        SCOPED_TRACE (std::string (1, c));
        if (isVowel (c))
            EXPECT_NEAR (singles[c], 4500, 200);
        else
        {
            EXPECT_GE (singles[c], 1100);
            EXPECT_LE (singles[c], 1350);
        }
    }
}

TEST (WordList, EachLengthIsSpreadOverTheIndexRange)
{
    const auto t = table();
    // These are the counts of the first test divided by 10000.
    const std::map<size_t, double> share { { 4, 0.1937 }, { 5, 0.3927 }, { 6, 0.3281 }, { 7, 0.0855 } };

    for (size_t start = 0; start < t.size(); start += 1000)
    {
        std::map<size_t, int> got;
        // Reads 1000 entries whatever is left, so the table length has to be a multiple of 1000.
        for (size_t i = start; i < start + 1000; ++i)
            ++got[t[i].size()];

        for (const auto& [length, s] : share)
        {
            SCOPED_TRACE ("block at " + std::to_string (start) + ", length " + std::to_string (length));
            // The margin is a tenth of the expected count: for 7 letters that is 85.5 give or take
            // 8.55, so 77 to 94 words pass.
            EXPECT_NEAR (got[length], s * 1000, s * 1000 * 0.10);
        }
    }
}

TEST (WordList, QuotedRows)
{
    // "sehuphl" shows the search order: CVCVCV fails for every pair slot, then CVCVVC fits with s,
    // e, h, u, "ph", l, which puts the pair in slot 4, a vowel place.
    const struct { int index; const char* word; const char* pattern; int pairSlot; } rows[] = {
        { 0, "hedaf", "CVCVC", -1 },   { 1, "nanu", "CVCV", -1 },     { 2, "bagup", "CVCVC", -1 },
        { 3, "wataub", "CVCVVC", -1 }, { 4, "imehaf", "VCVCVC", -1 }, { 6, "ulbth", "VCCV", 3 },
        { 37, "sehuphl", "CVCVVC", 4 }, { 69, "athmi", "VCCV", 1 },   { 134, "thuwiux", "CVCVVC", 0 },
        { 9998, "yiap", "CVVC", -1 },  { 9999, "jazi", "CVCV", -1 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.word);
        EXPECT_EQ (SimpleRandomWord::wordAt (r.index), r.word);
        const auto reading = read (r.word);
        ASSERT_TRUE (reading.has_value());
        EXPECT_EQ (reading->pattern, r.pattern);
        EXPECT_EQ (reading->pairSlot, r.pairSlot);
    }
}
