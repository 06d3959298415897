/*
 * Checks how names and paths from outside are turned into files below a given folder. A name can
 * be tested for being a single component, repaired into one, or joined to the folder, and a
 * relative path can be joined as a descendant. The joins answer with an empty file when the result
 * would not lie below the folder. Each table pairs an input with its exact result.
 */
#include "foundation/ZTSafePath.h"

#include <gtest/gtest.h>

namespace
{
const juce::File folder ("/home/user/Sample Libraries");
}

TEST (ZTSafePathTest, OnlyOneEntryOfAFolderIsASingleComponent)
{
    // Dots matter only when they are the whole name: "..hidden" and "a..b" pass, "." and ".." do
    // not. A backslash counts as a separator on every platform.
    const std::pair<const char*, bool> cases[] = {
        { "Strings", true },
        { "~Strings", true },
        { "~", true },
        { "Grand Piano (2).ztbundle", true },
        { "..hidden", true },
        { "a..b", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "a/b", false },
        { "/etc", false },
        { "a\\b", false },
        { "Icon\r", true }, // folder icons of archives made on another system
    };
    for (const auto& [name, single] : cases)
        EXPECT_EQ (ZTSafePath::isSingleComponent (name), single) << name;
}

TEST (ZTSafePathTest, NamesBecomeOneComponentOrTheFallback)
{
    // Separators become underscores, so "../../etc" turns into the harmless-looking but ordinary
    // name ".._.._etc". Trimming comes before the check for dots: " . " becomes "." and so gives
    // the fallback.
    const std::pair<const char*, const char*> cases[] = {
        { "Strings", "Strings" },
        { "~Strings", "~Strings" },
        { "  Strings  ", "Strings" },
        { "../../etc", ".._.._etc" },
        { "/etc/cron", "_etc_cron" },
        { "a/b\\c", "a_b_c" },
        { "..", "fallback" },
        { " . ", "fallback" },
        { "", "fallback" },
        { "tab\there", "tab_here" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (ZTSafePath::toSingleComponent (name, "fallback"), juce::String (expected)) << name;
}

TEST (ZTSafePathTest, JoinsStayInsideTheFolderAndTakeNamesLiterally)
{
    // A null expectation stands for an empty file. The names with a tilde matter because JUCE
    // reads a leading ~ as the home folder on POSIX systems, which would leave the given folder.
    const std::pair<const char*, const char*> children[] = {
        { "Strings", "/home/user/Sample Libraries/Strings" },
        { "~Strings", "/home/user/Sample Libraries/~Strings" },
        { "~", "/home/user/Sample Libraries/~" },
        { "..", nullptr },
        { "a/b", nullptr },
        { "/etc", nullptr },
        { "", nullptr },
    };
    for (const auto& [name, expected] : children)
        EXPECT_EQ (ZTSafePath::childOf (folder, name), expected != nullptr ? juce::File (expected) : juce::File()) << name;

    // Empty and "." parts are dropped, so "./Lib//a.wav" equals "Lib/a.wav", but "./." leaves no
    // part and is refused. Backslashes separate too, which makes "\\etc" absolute.
    const std::pair<const char*, const char*> descendants[] = {
        { "Lib/a.wav", "/home/user/Sample Libraries/Lib/a.wav" },
        { "~Lib/~a.wav", "/home/user/Sample Libraries/~Lib/~a.wav" },
        { "./Lib//a.wav", "/home/user/Sample Libraries/Lib/a.wav" },
        { "Lib\\Samples\\a.wav", "/home/user/Sample Libraries/Lib/Samples/a.wav" },
        { "Lib/", "/home/user/Sample Libraries/Lib" },
        { "Lib/../../x", nullptr },
        { "/etc/passwd", nullptr },
        { "\\etc", nullptr },
        { "./.", nullptr },
        { "", nullptr },
    };
    for (const auto& [path, expected] : descendants)
        EXPECT_EQ (ZTSafePath::descendantOf (folder, path), expected != nullptr ? juce::File (expected) : juce::File()) << path;

    // Without a folder there is nothing to join to. At the root, the join must not double the
    // slash.
    EXPECT_EQ (ZTSafePath::childOf (juce::File(), "Strings"), juce::File());
    EXPECT_EQ (ZTSafePath::childOf (juce::File ("/"), "~x"), juce::File ("/~x"));
}
