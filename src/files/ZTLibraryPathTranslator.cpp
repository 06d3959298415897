/*
 * Rewrites paths from known default library folders to this computer's library folder, and tests
 * whether a folder may be searched. Translation works on text alone: a path that starts with the
 * library folder gets new separators, then the patterns are tried in order, and the first match
 * decides. The search test does consult the disk, resolving both the folder and the allowed roots
 * before comparing them.
 */
#include "ZTLibraryPathTranslator.h"

#include <filesystem>

namespace
{
struct DefaultLibraryPattern
{
    // Wildcard for the whole path; the first "*" stands for the user name where there is one, the
    // last for the place inside the library.
    const char* pattern;
    // The fixed text that ends where the place inside the library begins, so translate can cut
    // there.
    const char* marker;
};

// The default library folders of the program on each system, in the order they are tried.
constexpr DefaultLibraryPattern defaultLibraryPatterns[] = {
    { "C:\\Users\\*\\AppData\\Roaming\\Quenfold\\Zentaro\\Sample Libraries\\*",
      "AppData\\Roaming\\Quenfold\\Zentaro\\Sample Libraries\\" },
    { "/C:/Users/*/AppData/Roaming/Quenfold/Zentaro/Sample Libraries/*",
      "AppData/Roaming/Quenfold/Zentaro/Sample Libraries/" },
    { "/Users/*/Music/Audio Music Apps/Quenfold/Zentaro/Sample Libraries/*",
      "Music/Audio Music Apps/Quenfold/Zentaro/Sample Libraries/" },
    { "~/Music/Audio Music Apps/Quenfold/Zentaro/Sample Libraries/*",
      "~/Music/Audio Music Apps/Quenfold/Zentaro/Sample Libraries/" },
    { "/home/*/.config/Zentaro/Sample Libraries/*", ".config/Zentaro/Sample Libraries/" },
    { "~/.config/Zentaro/Sample Libraries/*", "~/.config/Zentaro/Sample Libraries/" },
    // This port's own default folder, inside the maker's data folder.
    { "/home/*/.config/Quenfold/Zentaro/Sample Libraries/*", ".config/Quenfold/Zentaro/Sample Libraries/" },
    { "~/.config/Quenfold/Zentaro/Sample Libraries/*", "~/.config/Quenfold/Zentaro/Sample Libraries/" },
};

bool climbsOut (const juce::String& relativePart)
{
    // Splits at both separators, as the path may come from another system. Only a whole part
    // counts: "a/../b" climbs out, "a..b" does not.
    juce::StringArray parts;
    parts.addTokens (relativePart, "/\\", "");
    return parts.contains ("..");
}

juce::String withPlatformSeparators (const juce::String& text)
{
    const auto separator = juce::String::charToString (juce::File::getSeparatorChar());
    return text.replace ("\\", separator).replace ("/", separator);
}

std::filesystem::path resolved (const juce::String& path)
{
    std::error_code error;
    // Resolves links in the part of the path that exists and tidies the rest, so a missing folder
    // still gives a path. An error gives an empty path, which both callers refuse.
    auto result = std::filesystem::weakly_canonical (std::filesystem::path (path.toStdString()), error);
    return error ? std::filesystem::path() : result;
}

bool isInside (const std::filesystem::path& candidate, const juce::String& root)
{
    if (root.trim().isEmpty() || ! juce::File::isAbsolutePath (root))
        return false;

    const auto base = resolved (root);
    // A root of "/" would contain every absolute path, so it allows nothing.
    if (base.empty() || base == base.root_path())
        return false;

    auto baseIt = base.begin();
    auto it = candidate.begin();
    // Compares part by part, not as text, so "/lib/Pads2" is not taken to be inside "/lib/Pads".
    for (; baseIt != base.end(); ++baseIt, ++it)
    {
        if (baseIt->empty())
            continue; // a trailing separator of the root
        if (it == candidate.end() || *it != *baseIt)
            return false;
    }
    return true;
}
} // namespace

juce::String ZTLibraryPathTranslator::translate (const juce::String& path, const juce::String& libraryFolder)
{
    if (libraryFolder.isEmpty())
        return path;

    // A token path written on Windows expands to this library followed by backslashes.
    if (path.startsWith (libraryFolder))
        return libraryFolder + withPlatformSeparators (path.substring (libraryFolder.length()));

    const auto separator = juce::String::charToString (juce::File::getSeparatorChar());
    auto folder = libraryFolder;
    if (! folder.endsWith (separator))
        folder << separator;

    for (const auto& entry : defaultLibraryPatterns)
    {
        if (! path.matchesWildcard (entry.pattern, true))
            continue;

        const auto markerAt = path.indexOf (entry.marker);
        if (markerAt < 0)
            return folder;

        // With library "/lib", "/home/u/.config/Zentaro/Sample Libraries/Pads/a.wav" leaves
        // "Pads/a.wav" and becomes "/lib/Pads/a.wav".
        const auto relativePart = path.substring (markerAt + juce::String (entry.marker).length());
        if (climbsOut (relativePart))
            return folder;
        return folder + withPlatformSeparators (relativePart);
    }

    return path;
}

bool ZTLibraryPathTranslator::isSearchAllowed (const juce::File& folder, const juce::String& libraryFolder,
                                               const juce::String& presetFolder)
{
    if (folder == juce::File())
        return false;

    const auto candidate = resolved (folder.getFullPathName());
    if (candidate.empty() || candidate == candidate.root_path())
        return false;

    return isInside (candidate, libraryFolder) || isInside (candidate, presetFolder);
}
