/*
 * Both overloads measure their text up to the first zero byte and pass it to textOf, which reads
 * the whole text one way, never mixing the two.
 */
#include "views/ViewText.h"

#include <cstring>

namespace
{
juce::String textOf (const char* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};

    if (juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return juce::String::fromUTF8 (bytes, (int) size);

    juce::String s;
    // A byte from 0x80 up becomes two bytes in JUCE's UTF-8 storage, so twice the size holds any
    // result.
    s.preallocateBytes (size * 2);

    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
        s += (juce::juce_wchar) (unsigned char) bytes[i];

    return s;
}
} // namespace

juce::String viewTextOf (const char* bytes)
{
    return textOf (bytes, bytes != nullptr ? std::strlen (bytes) : 0);
}

juce::String viewTextOf (const std::string& bytes)
{
    return textOf (bytes.c_str(), std::strlen (bytes.c_str()));
}
