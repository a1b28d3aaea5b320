#pragma once

// Names for the cases of parameterised tests. GoogleTest names a case by its
// index and prints a struct without a printer as its bytes (pointers, padding),
// which ctest then took into the test's name: a name differed from one build to
// the next. These give INSTANTIATE_TEST_SUITE_P a name made from the case
// itself, the same in every build and nameable with ctest -R and --gtest_filter.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace test
{
namespace detail
{
/** The word that stands for a sign, so that "+~ 1" and "-~ 1" keep apart. */
inline const char* wordFor (char c)
{
    switch (c)
    {
        case '+': return "plus";
        case '-': return "minus";
        case '*': return "times";
        case '/': return "over";
        case '%': return "percent";
        case '=': return "eq";
        case '<': return "lt";
        case '>': return "gt";
        case '!': return "not";
        case '&': return "and";
        case '|': return "or";
        case '^': return "pow";
        case '~': return "tilde";
        case '#': return "hash";
        default: return nullptr;
    }
}

/** One code point of UTF-8 text from `at`, which is moved past it; a byte that
    starts no whole sequence stands for itself. */
inline std::uint32_t nextCodePoint (std::string_view text, std::size_t& at)
{
    const auto lead = (unsigned char) text[at];
    const std::size_t extra = lead >= 0xf8 ? 0 : lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    bool whole = extra > 0;
    for (std::size_t i = 1; whole && i <= extra; ++i)
        whole = at + i < text.size() && ((unsigned char) text[at + i] & 0xc0) == 0x80;

    if (! whole)
    {
        ++at;
        return lead;
    }

    std::uint32_t code = (std::uint32_t) (lead & (0x3f >> extra));
    for (std::size_t i = 1; i <= extra; ++i)
        code = (code << 6) | ((unsigned char) text[at + i] & 0x3f);
    at += extra + 1;
    return code;
}

template <typename T>
struct IsPair : std::false_type {};

template <typename A, typename B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <typename T, typename = void>
struct IsRange : std::false_type {};

template <typename T>
struct IsRange<T, std::void_t<decltype (std::begin (std::declval<const T&>())), decltype (std::end (std::declval<const T&>()))>>
    : std::true_type {};

template <typename T, typename = void>
struct HasStdString : std::false_type {};

template <typename T>
struct HasStdString<T, std::void_t<decltype (std::declval<const T&>().toStdString())>> : std::true_type {};

template <typename Part>
std::string partText (const Part& part)
{
    using T = std::decay_t<Part>;
    if constexpr (std::is_array_v<Part>)
        return std::string (part); // a literal
    else if constexpr (std::is_same_v<T, bool>)
        return part ? "true" : "false";
    else if constexpr (std::is_enum_v<T>)
        return std::to_string ((long long) part);
    else if constexpr (std::is_integral_v<T>)
        return std::to_string (part);
    else if constexpr (std::is_floating_point_v<T>)
    {
        std::ostringstream out;
        out << std::setprecision (6) << part;
        return out.str();
    }
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        return part != nullptr ? std::string (part) : std::string ("none");
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return std::string (std::string_view (part));
    else if constexpr (HasStdString<T>::value)
        return part.toStdString(); // juce::String
    else if constexpr (IsPair<T>::value)
        return partText (part.first) + ' ' + partText (part.second);
    else if constexpr (IsRange<T>::value)
    {
        std::string text;
        for (const auto& element : part)
            text += partText (element) + ' ';
        return text;
    }
    else
        static_assert (IsRange<T>::value, "no text for this part of a case: name it from other fields");
}
} // namespace detail

/** A test name from free text: letters and digits as they are, signs as words
    ("+" plus, "~" tilde...; a '-' or '/' right after a letter or digit joins words,
    as in file names), a point between digits as 'p' (0.25 is 0p25), other
    characters outside ASCII as U and their code point in hex, and every other run
    of characters as one '_'. Never empty. */
inline std::string testName (std::string_view text)
{
    std::string name;
    const auto separate = [&name] {
        if (! name.empty() && name.back() != '_')
            name += '_';
    };
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto isAlnum = [&isDigit] (char c) { return isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A hyphen or slash inside a word, not a sign; an exponent's sign (1e-05) stays one.
    const auto joinsWords = [&] (std::size_t at) {
        const char c = text[at];
        if ((c != '-' && c != '/') || at == 0 || ! isAlnum (text[at - 1]))
            return false;
        const bool exponent = c == '-' && (text[at - 1] == 'e' || text[at - 1] == 'E') && at >= 2 && isDigit (text[at - 2]);
        return ! exponent;
    };

    for (std::size_t at = 0; at < text.size();)
    {
        const char c = text[at];
        if (isAlnum (c))
        {
            name += c;
            ++at;
        }
        else if (c == '.' && ! name.empty() && isDigit (name.back()) && at + 1 < text.size() && isDigit (text[at + 1]))
        {
            name += 'p';
            ++at;
        }
        else if (const auto* word = detail::wordFor (c); word != nullptr && ! joinsWords (at))
        {
            separate();
            name += word;
            name += '_';
            ++at;
        }
        else if ((unsigned char) c >= 0x80)
        {
            std::ostringstream hex;
            hex << 'U' << std::uppercase << std::hex << detail::nextCodePoint (text, at);
            separate();
            name += hex.str();
            name += '_';
        }
        else
        {
            separate();
            ++at;
        }
    }

    while (! name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "empty" : name;
}

/** A test name from the parts of a case (texts, numbers, flags, enums, juce::String,
    and pairs and lists of those), joined with '_' in the given order. */
template <typename... Parts>
std::string caseName (const Parts&... parts)
{
    std::string text;
    ((text += detail::partText (parts) + ' '), ...);
    return testName (text);
}

/** A name generator for INSTANTIATE_TEST_SUITE_P from fields of the case, in order:
        INSTANTIATE_TEST_SUITE_P (Table, Clip, ::testing::Values (...), (test::NamedBy<&Case::object, &Case::in>()));
    (in parentheses: the macro would split the template's arguments). */
template <auto... Fields>
struct NamedBy
{
    template <typename Param>
    std::string operator() (const ::testing::TestParamInfo<Param>& info) const
    {
        return caseName ((info.param.*Fields)...);
    }
};

/** A name generator for cases GoogleTest can print (a PrintTo of their own, a text,
    a number): the printed case as a test name. */
struct PrintedName
{
    template <typename Param>
    std::string operator() (const ::testing::TestParamInfo<Param>& info) const
    {
        return testName (::testing::PrintToString (info.param));
    }
};
} // namespace test
