/*
 * Checks reading a version from dotted text, printing it and comparing two of them. Reading never
 * fails: a part without a leading number counts as zero, and parts after the third are ignored.
 */
#include "foundation/ZTVersionNumber.h"

#include <gtest/gtest.h>

TEST (ZTVersionNumber, ParsesDottedTextLikeAtol)
{
    struct Case { const char* text; int major, minor, patch; };
    // Each part is read up to its first non-digit, so "10.5rc1.7x" gives 10, 5, 7. An unreadable
    // or empty part still keeps its place: "1..3" has its 3 in patch.
    const Case cases[] = {
        { "1.22.0", 1, 22, 0 },
        { "2", 2, 0, 0 },
        { "1.2.3.4", 1, 2, 3 },
        { "", 0, 0, 0 },
        { "1.beta.3", 1, 0, 3 },
        { "1..3", 1, 0, 3 },
        { " 4.-5.+6", 4, -5, 6 },
        { "10.5rc1.7x", 10, 5, 7 },
        { "v1.2.3", 0, 2, 3 },
        { "1.2.", 1, 2, 0 },
    };
    for (const auto& c : cases)
    {
        const auto version = ZTVersionNumber::fromString (c.text);
        EXPECT_EQ (version.major, c.major) << c.text;
        EXPECT_EQ (version.minor, c.minor) << c.text;
        EXPECT_EQ (version.patch, c.patch) << c.text;
    }
}

TEST (ZTVersionNumber, PrintsPlainDecimalAndReadsItBack)
{
    EXPECT_EQ (ZTVersionNumber().toString(), "0.0.0");
    // Leading zeros are dropped and do not mean octal, which would make 022 eighteen.
    EXPECT_EQ (ZTVersionNumber::fromString ("01.022.000").toString(), "1.22.0");
    // Pins the program's own version, so raising that means changing this line.
    EXPECT_EQ (ZTVersionNumber::getProgramVersion().toString(), "1.22.0");

    const ZTVersionNumber version { 3, 14, 159 };
    EXPECT_EQ (ZTVersionNumber::fromString (version.toString()), version);
}

TEST (ZTVersionNumber, ComparesMajorFirst)
{
    const auto v = [] (const char* text) { return ZTVersionNumber::fromString (text); };
    EXPECT_LT (v ("1.21.9"), v ("1.22.0"));
    EXPECT_LT (v ("1.22.0"), v ("2.0.0"));
    // Compared as text, "1.10.0" would come first.
    EXPECT_LT (v ("1.9.0"), v ("1.10.0"));
    EXPECT_GT (v ("1.22.1"), v ("1.22.0"));
    // A missing part is zero, so the two are equal.
    EXPECT_LE (v ("1.22.0"), v ("1.22"));
    EXPECT_GE (v ("1.22"), v ("1.22.0"));
    EXPECT_NE (v ("1.22.0"), v ("1.22.1"));
    EXPECT_TRUE (v ("").isZero());
    EXPECT_FALSE (v ("0.0.1").isZero());
}
