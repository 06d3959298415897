/*
 * Checks and joins names as text; only isRegularFile looks at the disk. Every join rests on
 * isSingleComponent: descendantOf splits a path and hands each part to childOf, so one refused
 * part voids the whole result. toSingleComponent repairs a name first and then applies the same
 * test.
 */
#include "foundation/ZTSafePath.h"

#include <filesystem>

namespace
{
bool isSeparator (juce::juce_wchar character)
{
    return character == '/' || character == '\\';
}

bool isControl (juce::juce_wchar character)
{
    return character < 32 || character == 127;
}
} // namespace

bool ZTSafePath::isSingleComponent (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    for (auto character : name)
        if (isSeparator (character))
            return false;
    return true;
}

juce::String ZTSafePath::toSingleComponent (const juce::String& name, const juce::String& fallback)
{
    juce::String component;
    for (auto character : name)
        component += (isSeparator (character) || isControl (character)) ? juce::juce_wchar ('_') : character;

    // Trimming comes before the check because it can expose a reserved name: " .. " becomes ".."
    // and gives the fallback, which is returned unchecked.
    component = component.trim();
    return isSingleComponent (component) ? component : fallback;
}

juce::File ZTSafePath::childOf (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || ! isSingleComponent (name))
        return {};

    // Built from the full path, never parsed as a relative path: "~x" stays a name.
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}

juce::File ZTSafePath::descendantOf (const juce::File& folder, const juce::String& relativePath)
{
    // A leading separator must be caught here: the loop skips empty parts, so "/a" would otherwise
    // pass as "a".
    if (folder == juce::File() || relativePath.isEmpty() || isSeparator (relativePath[0]))
        return {};

    auto result = folder;
    for (const auto& part : juce::StringArray::fromTokens (relativePath.replaceCharacter ('\\', '/'), "/", {}))
    {
        if (part.isEmpty() || part == ".")
            continue;

        result = childOf (result, part);
        if (result == juce::File())
            return {};
    }
    return result == folder ? juce::File() : result;
}

bool ZTSafePath::isRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;
    std::error_code error;
    // With the error code passed in, a missing or unreadable path gives false instead of throwing.
    return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
}
