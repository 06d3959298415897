/*
 * Checks how names from archives and bundles become file names inside the library folder. One step
 * reduces text to a single path component, another takes the base name from an archive's URL, and
 * two more look on disk for a free target. The two searches number differently: archives go on
 * with (2), bundles with (0). Both depend on what exists at the moment of the call, so the tests
 * create the taken names first.
 */
#include "ZTLibraryFixtures.h"

#include "foundation/ZTInstallNaming.h"

#include <gtest/gtest.h>

// Outer spaces go, and separators and the tab become "_": "../../etc" turns into ".._.._etc",
// which no longer has a parent step. A name that is empty or consists of dots alone, as here,
// falls back to "Library".
TEST (ZTInstallNamingTest, NamesBecomeOnePathComponent)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Strings", "Strings" },
        { "  Strings  ", "Strings" },
        { "../../etc", ".._.._etc" },
        { "a/b\\c", "a_b_c" },
        { "..", "Library" },
        { ".", "Library" },
        { "", "Library" },
        { "   ", "Library" },
        { "tab\there", "tab_here" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (ZTInstallNaming::toSingleComponent (name), juce::String (expected)) << name;
}

// Decoding comes before the cut and the cut before the cleaning. "sub%2F..%2Fevil.zip" decodes to
// "sub/../evil.zip", is cut at the first dot to "sub/" and becomes "sub_". With
// "..%2F..%2Fevil.zip" nothing stands before the first dot, hence "Library".
TEST (ZTInstallNamingTest, ArchiveBaseNameIsTheDecodedNameUpToTheFirstDot)
{
    const std::pair<const char*, const char*> cases[] = {
        { "file:///downloads/Strings.ztlibrary", "Strings" },
        { "file:///downloads/Grand%20Piano.v2.zip", "Grand Piano" },
        { "https://example.com/get/Strings.zip?token=1", "Strings" },
        { "https://example.com/get/..%2F..%2Fevil.zip", "Library" },
        { "https://example.com/get/sub%2F..%2Fevil.zip", "sub_" },
        { "https://example.com/get/%2Fetc%2Fcron.zip", "_etc_cron" },
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ (ZTInstallNaming::archiveBaseName (juce::URL (url)), juce::String (expected)) << url;
}

// The order matters: each item created takes one more name, which moves the next answer on by one.
TEST (ZTInstallNamingTest, ArchiveTargetsCountFromTwo)
{
    ZTScopedTemporaryHome home;
    const auto library = home.getHome().getChildFile ("Sample Libraries");
    library.createDirectory();

    EXPECT_EQ (ZTInstallNaming::firstFreeArchiveTarget (library, "Strings"), library.getChildFile ("Strings"));
    library.getChildFile ("Strings").createDirectory();
    EXPECT_EQ (ZTInstallNaming::firstFreeArchiveTarget (library, "Strings"), library.getChildFile ("Strings (2)"));
    library.getChildFile ("Strings (2)").create(); // a file takes the name as well
    EXPECT_EQ (ZTInstallNaming::firstFreeArchiveTarget (library, "Strings"), library.getChildFile ("Strings (3)"));
    // The name is reduced to one component before the search, so the target stays directly in the
    // library.
    EXPECT_EQ (ZTInstallNaming::firstFreeArchiveTarget (library, "../x"), library.getChildFile (".._x"));
}

TEST (ZTInstallNamingTest, BundleCopiesKeepTheirExtension)
{
    ZTScopedTemporaryHome home;
    const auto library = home.getHome().getChildFile ("Sample Libraries");
    library.createDirectory();

    struct Case
    {
        const char* name;
        juce::StringArray taken;
        const char* expected;
    };
    // The number goes before the last extension, so "My.Piano.ZTBUNDLE" keeps its inner dot and
    // its capitals.
    const Case cases[] = {
        { "Piano.ztbundle", {}, "Piano.ztbundle" },
        { "Piano.ztbundle", { "Piano.ztbundle" }, "Piano (0).ztbundle" },
        { "Piano.ztbundle", { "Piano.ztbundle", "Piano (0).ztbundle" }, "Piano (1).ztbundle" },
        { "My.Piano.ZTBUNDLE", { "My.Piano.ZTBUNDLE" }, "My.Piano (0).ZTBUNDLE" },
        { "Strings", { "Strings" }, "Strings (0)" },
        { "..", {}, "Library" },
    };
    for (const auto& c : cases)
    {
        // Created as folders, because a plain file does not count as taken here.
        for (const auto& name : c.taken)
            library.getChildFile (name).createDirectory();
        const auto destination = ZTInstallNaming::bundleDestination (library, c.name);
        EXPECT_EQ (destination, library.getChildFile (c.expected)) << c.name;
        EXPECT_EQ (destination.getParentDirectory(), library);
        // Cleared away so that the next case meets only its own taken names.
        for (const auto& name : c.taken)
            library.getChildFile (name).deleteRecursively();
    }

    // A file of the name is not skipped: creating the folder is what fails then.
    library.getChildFile ("Drums.ztbundle").create();
    EXPECT_EQ (ZTInstallNaming::bundleDestination (library, "Drums.ztbundle"), library.getChildFile ("Drums.ztbundle"));
}
