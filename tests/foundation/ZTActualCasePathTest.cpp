/*
 * Looks up relative paths whose letter case may be wrong and expects the spelling found on disk.
 * Each row is resolved against a small temporary tree, and the result is compared as a whole: the
 * found flag together with the path. A failed lookup equals a default-made result, with the flag
 * unset and no path.
 */
#include "foundation/ZTActualCasePath.h"

#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

// GoogleTest picks this up by the argument's type, so a failed comparison prints the path and not
// raw bytes.
inline void PrintTo (const ZTActualCasePath& path, std::ostream* os)
{
    *os << (path.found ? "found \"" : "not found \"") << path.path << "\"";
}

TEST (ZTActualCasePathTest, FindsTheSpellingOnDiskOfEveryPartIgnoringCase)
{
    const ZTScopedTempFolder base;
    ASSERT_TRUE ((base / "samples/Piano/C4.wav").create());
    ASSERT_TRUE ((base / "samples/Piano/Pedal").createDirectory());
    ASSERT_TRUE ((base / "samples/~Tilde/A.wav").create());
    ASSERT_TRUE ((base / "Top.wav").create());
    const auto outside = base.get().getParentDirectory().getFileName();

    struct Case
    {
        juce::String relativePath;
        ZTActualCasePath expected;
    };
    // Backslashes separate like slashes, outer spaces are trimmed, and "." and doubled slashes
    // vanish. A ".." stays in the result: "samples/../SAMPLES" comes back as "samples/../samples".
    const Case cases[] = {
        { "SAMPLES/piano/c4.WAV", { true, "samples/Piano/C4.wav" } },
        { "samples/Piano/C4.wav", { true, "samples/Piano/C4.wav" } },
        { "samples\\PIANO\\c4.wav", { true, "samples/Piano/C4.wav" } },
        { "  samples/piano/c4.wav  ", { true, "samples/Piano/C4.wav" } },
        { "./samples//piano/./C4.wav", { true, "samples/Piano/C4.wav" } },
        { "samples/../SAMPLES/piano/c4.wav", { true, "samples/../samples/Piano/C4.wav" } },
        { "samples/~tilde/a.WAV", { true, "samples/~Tilde/A.wav" } },
        { "top.wav", { true, "Top.wav" } },
        { "samples/Organ/C4.wav", {} },
        { "samples/piano/pedal", {} },           // the last part must be a file
        { "samples/piano/c4.wav/", {} },         // and not empty
        { "top.wav/c4.wav", {} },                // a file is no folder
        { "", {} },
        { "   ", {} },
        { "/", {} },
        { "//", {} },
        { "../" + outside + "/x.wav", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ZTActualCasePath::find (base.get(), c.relativePath), c.expected) << c.relativePath;
}

TEST (ZTActualCasePathTest, AMissingBaseFolderFindsNothing)
{
    const ZTScopedTempFolder base;
    EXPECT_FALSE (ZTActualCasePath::find (base / "gone", "a.wav").found);
    // An empty File stands for no folder at all and must fail like a missing one.
    EXPECT_FALSE (ZTActualCasePath::find (juce::File(), "a.wav").found);
}
