/*
 * Checks the reading of JSON and number text whose nesting, digits or exponents go beyond what the
 * framework's parser can take. parse() must refuse deep nesting outright but keep the value of
 * oversized numbers, and must leave the text inside strings alone. The conversions then bring a
 * value into a narrower type by stopping at that type's limits. Ordinary values stand beside the
 * extreme ones, so handling the extremes can't quietly change the rest.
 */
#include "foundation/ZTOutsideJson.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}
} // namespace

TEST (ZTOutsideJson, NestingDeeperThanTheLimitIsRefusedWithoutRecursing)
{
    struct Case
    {
        juce::String text;
        bool parses;
    };
    // The first two rows sit on either side of the limit, and a hundred nested objects must fail,
    // so maxDepth has to stay below 100. The last row opens its string with an escaped quote:
    // taking that for the string's end would count the 1000 brackets after it as nesting.
    const Case cases[] = {
        { repeated ("[", ZTOutsideJson::maxDepth) + repeated ("]", ZTOutsideJson::maxDepth), true },
        { repeated ("[", ZTOutsideJson::maxDepth + 1) + repeated ("]", ZTOutsideJson::maxDepth + 1), false },
        { repeated ("{\"a\":", 100) + "1" + repeated ("}", 100), false },
        { repeated ("[", 300000), false }, // a body that overflowed the stack
        // Brackets inside strings are text, not nesting.
        { "[\"" + repeated ("[", 1000) + "\", '" + repeated ("{", 1000) + "']", true },
        { "[\"\\\"" + repeated ("[", 1000) + "\"]", true },
    };

    for (const auto& c : cases)
    {
        const auto parsed = ZTOutsideJson::parse (c.text);
        // A refused text gives neither an array nor an object.
        EXPECT_EQ (parsed.isArray() || parsed.isObject(), c.parses) << c.text.substring (0, 80);
    }
}

TEST (ZTOutsideJson, NumbersTheFrameworkWouldOverflowOnKeepTheirValue)
{
    struct Case
    {
        const char* text;
        double expected; // of the array's first element
    };
    const auto inf = std::numeric_limits<double>::infinity();
    // Exponents beyond the range of double give infinity or zero according to their sign, but zero
    // digits before the exponent keep the result at zero however large it is.
    const Case cases[] = {
        { "[99999999999999999999]", 1.0e20 },
        { "[-12345678901234567890123]", -1.2345678901234567890123e22 },
        { "[123456789012345678901.5]", 1.234567890123456789015e20 },
        { "[9e5477508858]", inf },
        { "[-9E+5477508858]", -inf },
        { "[1e-99999999999]", 0.0 },
        { "[0.000000000000000000000000000001e-99999999999]", 0.0 },
        { "[000000000000000000000000000042]", 42.0 },
        { "[1e300]", 1.0e300 }, // ordinary numbers are read as they were
        // A second exponent after a rewritten one is not left for the framework to read.
        { "[0e54775e9999478859]", 0.0 },
        { "[1e99999e9999999999]", std::numeric_limits<double>::infinity() },
        { "[4.99]", 4.99 },
        { "[-7]", -7.0 },
        { "[9223372036854775807]", 9.2233720368547758e18 },
    };

    for (const auto& c : cases)
    {
        const auto parsed = ZTOutsideJson::parse (c.text);
        ASSERT_TRUE (parsed.isArray()) << c.text;
        const auto value = (double) parsed[0];
        // Infinity and zero are compared directly, because dividing them by themselves gives NaN
        // even for a right answer. The others are compared by ratio, so one tolerance suits 42 as
        // well as 1.0e300.
        if (std::isinf (c.expected) || c.expected == 0.0)
            EXPECT_EQ (value, c.expected) << c.text;
        else
            EXPECT_NEAR (value / c.expected, 1.0, 1.0e-12) << c.text;
    }
}

TEST (ZTOutsideJson, DigitsInsideStringsStayText)
{
    const auto parsed = ZTOutsideJson::parse ("{\"id\":\"99999999999999999999\",\"b\":'1e99999999'}");
    EXPECT_EQ (parsed["id"].toString(), "99999999999999999999");
    EXPECT_EQ (parsed["b"].toString(), "1e99999999");
}

TEST (ZTOutsideJson, WholeNumbersSaturateInsteadOfOverflowing)
{
    struct Case
    {
        juce::var value;
        juce::int64 asInt64;
        int asInt;
    };
    const auto maxInt64 = std::numeric_limits<juce::int64>::max();
    const auto minInt64 = std::numeric_limits<juce::int64>::min();
    const auto maxInt = std::numeric_limits<int>::max();
    const auto minInt = std::numeric_limits<int>::min();
    // 9.3e15 and 5000000000 fit 64 bits but exceed 2147483647, so only toInt stops at its limit.
    // Fractions are cut toward zero, -3.7 to -3, and NaN gives 0.
    const Case cases[] = {
        { 1.0e300, maxInt64, maxInt },
        { -1.0e300, minInt64, minInt },
        { std::numeric_limits<double>::infinity(), maxInt64, maxInt },
        { std::numeric_limits<double>::quiet_NaN(), 0, 0 },
        { 9.3e15, 9300000000000000LL, maxInt },
        { (juce::int64) 5000000000LL, 5000000000LL, maxInt },
        { 42, 42, 42 },
        { -3.7, -3, -3 },
        { "12", 12, 12 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ZTOutsideJson::toInt64 (c.value), c.asInt64) << c.value.toString();
        EXPECT_EQ (ZTOutsideJson::toInt (c.value), c.asInt) << c.value.toString();
    }
    // Too large a value must become the largest float, not infinity.
    EXPECT_EQ (ZTOutsideJson::toFloat (1.0e300), std::numeric_limits<float>::max());
    EXPECT_EQ (ZTOutsideJson::toFloat (4.99), 4.99f);
}

TEST (ZTOutsideJson, NumberTextsOfFilesAreReadWithoutTheirExponentOverflowing)
{
    // Here an oversized number does become infinity, unlike in toFloat. A leading space is
    // skipped, and text without a number reads as 0.
    EXPECT_EQ (ZTOutsideJson::readDouble ("1e99999999999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ (ZTOutsideJson::readDouble ("-1e99999999999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (ZTOutsideJson::readDouble ("1e-99999999999"), 0.0);
    EXPECT_DOUBLE_EQ (ZTOutsideJson::readDouble (" 0.25"), 0.25);
    EXPECT_DOUBLE_EQ (ZTOutsideJson::readDouble ("abc"), 0.0);
}
