#include "foundation/ZTOutsideJson.h"

namespace
{
/** The framework reads an integer into 64 bits while it collects its digits. */
constexpr int maxIntegerDigits = 18;
/** Anything longer than this is outside the range of a double anyway. */
constexpr int maxExponentDigits = 4;
/** Exponents are clamped to this: far enough out that the value still becomes infinity or zero. */
constexpr juce::int64 exponentClamp = 999;

bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

/** A number of the text, split into its parts. */
struct NumberToken
{
    juce::String integerDigits, fractionDigits;
    bool negativeExponent = false;
    juce::String exponentDigits;
    bool hasExponent = false;
    int length = 0; // characters of the text it covers

    static juce::String withoutLeadingZeros (const juce::String& digits)
    {
        return digits.trimCharactersAtStart ("0");
    }

    bool frameworkReadsUnsafely() const
    {
        return integerDigits.length() > maxIntegerDigits
               || withoutLeadingZeros (exponentDigits).length() > maxExponentDigits;
    }

    /** The same value as d.ddddde±x, with at most 18 digits and a clamped exponent. */
    juce::String shortForm() const
    {
        juce::int64 exponent = 0;
        for (auto c : exponentDigits)
            exponent = juce::jmin (exponent * 10 + (c - '0'), (juce::int64) 1000000);
        if (negativeExponent)
            exponent = -exponent;

        const auto significantInteger = withoutLeadingZeros (integerDigits);
        auto digits = significantInteger + fractionDigits;
        // The position of the first significant digit relative to the decimal point.
        exponent += significantInteger.isNotEmpty() ? significantInteger.length() - 1 : -1;
        if (significantInteger.isEmpty())
        {
            const auto zeros = fractionDigits.length() - withoutLeadingZeros (fractionDigits).length();
            exponent -= zeros;
            digits = withoutLeadingZeros (fractionDigits);
        }

        if (digits.isEmpty())
            return "0";

        exponent = juce::jlimit (-exponentClamp, exponentClamp, exponent);
        auto text = digits.substring (0, 1);
        if (digits.length() > 1)
            text << "." << digits.substring (1, maxIntegerDigits);
        return text + "e" + juce::String (exponent);
    }
};

/** Reads the number that starts at the digit at `start`. */
NumberToken readNumber (juce::String::CharPointerType start)
{
    NumberToken token;
    auto p = start;
    while (isDigit (*p))
        token.integerDigits += *p++;
    if (*p == '.')
    {
        ++p;
        while (isDigit (*p))
            token.fractionDigits += *p++;
    }
    if (*p == 'e' || *p == 'E')
    {
        auto exponentStart = p + 1;
        bool negative = false;
        if (*exponentStart == '+' || *exponentStart == '-')
            negative = *exponentStart++ == '-';
        if (isDigit (*exponentStart))
        {
            token.hasExponent = true;
            token.negativeExponent = negative;
            p = exponentStart;
            while (isDigit (*p))
                token.exponentDigits += *p++;
        }
    }
    token.length = (int) (p - start);
    return token;
}

/** The text with every number the framework reads unsafely rewritten, or nothing when it nests
    deeper than `depthLimit`. */
std::optional<juce::String> withSafeNumbers (const juce::String& text, int depthLimit)
{
    juce::String safe;
    safe.preallocateBytes (text.getNumBytesAsUTF8());
    int depth = 0;
    juce::juce_wchar quote = 0;
    auto copiedUpTo = text.getCharPointer();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = *p;
        if (quote != 0)
        {
            if (c == '\\')
            {
                ++p;
                if (p.isEmpty())
                    break;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            ++p;
            continue;
        }

        // The framework also takes strings in single quotes.
        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > depthLimit)
                return std::nullopt;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
        else if (isDigit (c))
        {
            const auto number = readNumber (p);
            if (number.frameworkReadsUnsafely())
            {
                safe.appendCharPointer (copiedUpTo, p);
                safe += number.shortForm();
                p += number.length;
                // What still looks like a number right after it ("1e99999e99999") goes with it:
                // the framework would otherwise read it as the exponent of the short form.
                while (isDigit (*p) || *p == 'e' || *p == 'E' || *p == '.' || *p == '+' || *p == '-')
                    ++p;
                copiedUpTo = p;
            }
            else
            {
                p += number.length;
            }
            continue;
        }
        ++p;
    }

    safe.appendCharPointer (copiedUpTo);
    return safe;
}
} // namespace

juce::var ZTOutsideJson::parse (const juce::String& text)
{
    const auto safe = withSafeNumbers (text, maxDepth);
    if (! safe.has_value())
        return {};
    return juce::JSON::parse (*safe);
}

double ZTOutsideJson::readDouble (const juce::String& text)
{
    return withSafeNumbers (text, std::numeric_limits<int>::max())->getDoubleValue();
}

namespace
{
template <typename Number>
Number saturated (const juce::var& value)
{
    if (! value.isDouble())
        return (Number) juce::jlimit ((juce::int64) std::numeric_limits<Number>::lowest(),
                                      (juce::int64) std::numeric_limits<Number>::max(),
                                      (juce::int64) value);

    const auto number = (double) value;
    if (std::isnan (number))
        return 0;
    // The largest int64 is not a double: compare against the first double beyond it.
    const auto beyondMax = std::ldexp (1.0, std::numeric_limits<Number>::digits);
    if (number >= beyondMax)
        return std::numeric_limits<Number>::max();
    if (number < -beyondMax)
        return std::numeric_limits<Number>::lowest();
    return (Number) number;
}
} // namespace

juce::int64 ZTOutsideJson::toInt64 (const juce::var& value)
{
    return saturated<juce::int64> (value);
}

int ZTOutsideJson::toInt (const juce::var& value)
{
    return saturated<int> (value);
}

float ZTOutsideJson::toFloat (const juce::var& value)
{
    const auto number = (double) value;
    if (std::isnan (number))
        return 0.0f;
    return (float) juce::jlimit ((double) std::numeric_limits<float>::lowest(), (double) std::numeric_limits<float>::max(), number);
}
