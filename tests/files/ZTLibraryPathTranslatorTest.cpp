/*
 * Checks two guards around sample paths found in presets. translate works on text and moves a path
 * from another machine's default library folder onto this one, leaving unrelated paths alone.
 * isSearchAllowed works on real folders and decides whether a search may enter one, given the
 * library and the preset's own folder as roots. Both must refuse to leave those roots through
 * "..", and the second also through a symbolic link.
 */
#include "files/ZTLibraryPathTranslator.h"

#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace
{
// Used purely as text by the translation tests, so the folder need not exist on disk.
const juce::String library = "/home/me/.config/Zentaro/Sample Libraries";
} // namespace

TEST (ZTLibraryPathTranslator, RebasesEveryDefaultLibraryFolderOntoThisOne)
{
    struct Case
    {
        const char* path;
        juce::String expected;
    };

    // What follows "Sample Libraries" is the part carried over:
    // "/home/other/.config/Zentaro/Sample Libraries/Piano/a.wav" keeps "/Piano/a.wav" behind the
    // local library path. In the last row "Piano" goes one level down and the two ".." go two up,
    // ending one above the library, so the library itself is returned.
    const Case cases[] = {
        // Windows, as a path and in URL form
        { "C:\\Users\\ann\\AppData\\Roaming\\Quenfold\\Zentaro\\Sample Libraries\\Piano\\a.wav", library + "/Piano/a.wav" },
        { "c:\\users\\ann\\appdata\\roaming\\quenfold\\zentaro\\sample libraries\\Piano\\a.wav", library + "/" },
        { "/C:/Users/ann/AppData/Roaming/Quenfold/Zentaro/Sample Libraries/Piano/a.wav", library + "/Piano/a.wav" },
        // macOS, absolute and home-relative
        { "/Users/bob/Music/Audio Music Apps/Quenfold/Zentaro/Sample Libraries/Strings/b.wav", library + "/Strings/b.wav" },
        { "~/Music/Audio Music Apps/Quenfold/Zentaro/Sample Libraries/Strings/b.wav", library + "/Strings/b.wav" },
        // Linux, absolute and home-relative
        { "/home/other/.config/Zentaro/Sample Libraries/Piano/a.wav", library + "/Piano/a.wav" },
        { "~/.config/Zentaro/Sample Libraries/Piano/a.wav", library + "/Piano/a.wav" },
        // this port's own default folder, absolute and home-relative
        { "/home/other/.config/Quenfold/Zentaro/Sample Libraries/Piano/a.wav", library + "/Piano/a.wav" },
        { "~/.config/Quenfold/Zentaro/Sample Libraries/Piano/a.wav", library + "/Piano/a.wav" },
        // already inside the library (a Windows token path keeps its backslashes), or nowhere
        // near one: only the separators change
        { "/home/me/.config/Zentaro/Sample Libraries/Piano/a.wav", library + "/Piano/a.wav" },
        { "/home/me/.config/Zentaro/Sample Libraries\\Piano\\a.wav", library + "/Piano/a.wav" },
        { "D:\\Samples\\a.wav", "D:\\Samples\\a.wav" },
        { "/data/samples/a.wav", "/data/samples/a.wav" },
        { "", "" },
        // a part after the marker that climbs out of the library gives the library itself
        { "/home/other/.config/Zentaro/Sample Libraries/../../../../etc/passwd", library + "/" },
        { "C:\\Users\\ann\\AppData\\Roaming\\Quenfold\\Zentaro\\Sample Libraries\\Piano\\..\\..\\x", library + "/" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ZTLibraryPathTranslator::translate (c.path, library), c.expected) << c.path;
}

TEST (ZTLibraryPathTranslator, WithoutALibraryFolderNothingIsTranslated)
{
    const juce::String path = "/home/other/.config/Zentaro/Sample Libraries/Piano/a.wav";
    // The path holds a known default folder, yet it comes back unchanged because there is nothing
    // to move it onto.
    EXPECT_EQ (ZTLibraryPathTranslator::translate (path, {}), path);
}

TEST (ZTLibraryPathTranslator, SearchesOnlyTheLibraryAndThePresetsOwnFolderTree)
{
    ZTScopedTempFolder temp;
    const auto libraryFolder = temp / "Library";
    const auto presetFolder = temp / "Presets";
    const auto outside = temp / "Elsewhere";
    // Asserted, not just expected: without these folders the refusals below could pass for the
    // wrong reason.
    for (auto folder : { libraryFolder.getChildFile ("Piano"), presetFolder.getChildFile ("Mine"), outside })
        ASSERT_TRUE (folder.createDirectory());
    // By its path the link is a child of the library, so only following it to its target shows
    // that it leads outside.
    ASSERT_TRUE (outside.createSymbolicLink (libraryFolder.getChildFile ("escape"), true));

    struct Case
    {
        juce::File folder;
        bool allowed;
    };
    // "LibraryTwin" starts with the same text as "Library" but is a sibling, so a bare prefix
    // comparison would wrongly let it in. "Piano/../../Elsewhere" climbs two levels to the
    // temporary folder and comes down in the outside one.
    const Case cases[] = {
        { libraryFolder, true },
        { libraryFolder.getChildFile ("Piano"), true },
        { presetFolder.getChildFile ("Mine"), true },
        { outside, false },
        { libraryFolder.getChildFile ("Piano/../../Elsewhere"), false },
        { juce::File ("/"), false },
        { juce::File(), false },
        { temp / "LibraryTwin", false },
        { libraryFolder.getChildFile ("escape"), false }, // a link inside the library to a folder outside it
    };

    for (const auto& c : cases)
        EXPECT_EQ (ZTLibraryPathTranslator::isSearchAllowed (c.folder, libraryFolder.getFullPathName(),
                                                             presetFolder.getFullPathName()),
                   c.allowed)
            << c.folder.getFullPathName();

    // With no roots given nothing may be searched, not even the library folder itself.
    EXPECT_FALSE (ZTLibraryPathTranslator::isSearchAllowed (libraryFolder, {}, {}));
    // A root of "/" would contain every folder on the disk, so it must not count as permission.
    EXPECT_FALSE (ZTLibraryPathTranslator::isSearchAllowed (outside, "/", {}));
}
