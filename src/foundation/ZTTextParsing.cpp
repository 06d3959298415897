#include "foundation/ZTTextParsing.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <string>

namespace
{
// Position modulo 12 is the pitch class. The empty entries only hold places, so an empty name
// matches position 12 and counts as C.
const std::array<const char*, 23> noteNames { "C",  "C#", "D", "D#", "E",  "F", "F#", "G",
                                              "G#", "A",  "A#", "B", "",   "DB", "", "EB",
                                              "",   "",   "GB", "",  "AB", "",   "BB" };

constexpr double minimumDecibels = -100.0;
constexpr double maximumDecibels = 24.0;

int saturateToInt (juce::int64 value)
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               value);
}

// Leading white space, an optional sign, then decimal digits up to the first other character.
// Values beyond the int range saturate rather than wrap, so junk never turns into a valid note.
int readInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 magnitude = 0;
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    for (; p.isDigit(); ++p)
        magnitude = std::min (limit, magnitude * 10 + (*p - '0'));

    return saturateToInt (negative ? -magnitude : magnitude);
}

// Decimal floating point; the framework's reader also accepts "nan" and "inf", which are no
// numbers a preset author writes, so non-finite results count as unreadable.
double readDecimal (const juce::String& text)
{
    const auto value = text.getDoubleValue();
    return std::isfinite (value) ? value : 0.0;
}

bool containsNoteLetter (const juce::String& text)
{
    return text.containsAnyOf ("abcdefgABCDEFG");
}

struct GainText
{
    bool isDecibels;
    double number;
};

// The unit is recognised only as "dB"; the number then ends at the first "dB" in any case.
GainText readGainText (const juce::String& text)
{
    if (text.contains ("dB"))
        return { true, readDecimal (text.upToFirstOccurrenceOf ("dB", false, true)) };

    return { false, readDecimal (text) };
}
} // namespace

int parseMidiNote (const juce::String& text)
{
    return containsNoteLetter (text) ? noteNameToMidiNote (text) : readInteger (text);
}

int noteNameToMidiNote (const juce::String& text)
{
    const int octaveStart = text.indexOfAnyOf ("0123456789-");

    if (octaveStart == 0)
        return readInteger (text);

    const auto name = (octaveStart > 0 ? text.substring (0, octaveStart) : text).trim().toUpperCase();
    const int octave = octaveStart > 0 ? readInteger (text.substring (octaveStart)) : 1;

    for (size_t position = 0; position < noteNames.size(); ++position)
        if (name == noteNames[position])
            return saturateToInt (((juce::int64) octave + 2) * 12 + (juce::int64) (position % 12));

    return -1;
}

double gainTextToLinear (const juce::String& text)
{
    const auto gain = readGainText (text);

    if (! gain.isDecibels)
        return gain.number;

    const auto level = juce::jlimit (minimumDecibels, maximumDecibels, gain.number);
    return level <= minimumDecibels ? 0.0 : std::pow (10.0, level * 0.05);
}

double gainTextToDecibels (const juce::String& text)
{
    const auto gain = readGainText (text);

    if (gain.isDecibels)
        return juce::jlimit (minimumDecibels, maximumDecibels, gain.number);

    if (gain.number <= 0.0)
        return minimumDecibels;

    return std::max (minimumDecibels, 20.0 * std::log10 (gain.number));
}

juce::Colour parseColour (const juce::String& text)
{
    const auto digits = (text.startsWithChar ('#') && text.length() == 7) ? "FF" + text.getLastCharacters (6) : text;
    const juce::Colour fromDigits ((juce::uint32) digits.getHexValue32());

    return juce::Colours::findColourForName (text.trim().toLowerCase(), fromDigits);
}

juce::Colour colourFromHexDigits (const juce::String& text)
{
    return juce::Colour ((juce::uint32) text.getHexValue32());
}

juce::Justification parseJustification (const juce::String& verticalText, const juce::String& horizontalText)
{
    const int vertical = verticalText == "top"      ? juce::Justification::top
                         : verticalText == "bottom" ? juce::Justification::bottom
                                                    : juce::Justification::verticallyCentred;

    const int horizontal = horizontalText == "left"    ? juce::Justification::left
                           : horizontalText == "right" ? juce::Justification::right
                                                       : juce::Justification::horizontallyCentred;

    return juce::Justification (vertical | horizontal);
}

juce::StringArray splitTagNames (const juce::String& text)
{
    return juce::StringArray::fromTokens (text, ",", "\"");
}

juce::StringArray regexSearchGroups (const juce::String& pattern, const juce::String& text)
{
    juce::StringArray groups;

    try
    {
        const std::regex expression (pattern.toStdString(), std::regex::ECMAScript);
        const auto subject = text.toStdString();
        std::smatch match;

        if (std::regex_search (subject, match, expression))
            for (const auto& group : match)
                groups.add (juce::String::fromUTF8 (group.str().c_str(), (int) group.length()));
    }
    catch (const std::regex_error&)
    {
        groups.clear();
    }

    return groups;
}

namespace
{
/** The length of the well-formed UTF-8 sequence at the start of the bytes, or 0 when they do
    not begin with one. */
size_t wellFormedSequenceLength (const uint8_t* bytes, size_t available)
{
    const auto lead = bytes[0];
    if (lead < 0x80)
        return 1;

    size_t extra = 0;
    uint32_t codePoint = 0, smallest = 0;
    if ((lead & 0xe0) == 0xc0)
        extra = 1, codePoint = lead & 0x1fu, smallest = 0x80;
    else if ((lead & 0xf0) == 0xe0)
        extra = 2, codePoint = lead & 0x0fu, smallest = 0x800;
    else if ((lead & 0xf8) == 0xf0)
        extra = 3, codePoint = lead & 0x07u, smallest = 0x10000;
    else
        return 0;

    if (extra >= available)
        return 0;

    for (size_t i = 1; i <= extra; ++i)
    {
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3fu);
    }

    if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return extra + 1;
}
} // namespace

bool isWellFormedUtf8 (const char* text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (text);
    const auto size = std::strlen (text);
    for (size_t i = 0; i < size;)
    {
        const auto length = wellFormedSequenceLength (bytes + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

juce::String textFromOutsideBytes (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr || size == 0)
        return {};

    // The framework converts UTF-16 itself, into well-formed text.
    const bool utf16 = size >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe));
    if (utf16)
        return juce::String::createStringFromData (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    size_t start = 0;
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        start = 3;

    std::string wellFormed;
    wellFormed.reserve (size - start);
    for (size_t i = start; i < size && bytes[i] != 0;)
    {
        if (const auto length = wellFormedSequenceLength (bytes + i, size - i); length > 0)
        {
            wellFormed.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
        }
        else
        {
            wellFormed.append ("\xef\xbf\xbd"); // U+FFFD, the replacement character
            ++i;
        }
    }
    return juce::String::fromUTF8 (wellFormed.data(), (int) wellFormed.size());
}

namespace
{
bool isHexDigit (char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/** The framework's parser steps over the character after a hexadecimal character reference
    that does not end in ";" as it should, and so past the end of the text when the reference
    ends it. Such a reference stays the text it is: its "&" is written as "&amp;". */
juce::String withWellFormedHexReferences (const juce::String& text)
{
    if (! text.containsIgnoreCase ("&#x"))
        return text;

    const std::string in (text.toRawUTF8(), text.getNumBytesAsUTF8());
    std::string out;
    out.reserve (in.size() + 16);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const bool reference = in[i] == '&' && i + 2 < in.size() && in[i + 1] == '#' && (in[i + 2] == 'x' || in[i + 2] == 'X');
        if (! reference)
        {
            out += in[i];
            continue;
        }
        size_t digits = 0;
        while (i + 3 + digits < in.size() && isHexDigit (in[i + 3 + digits]) && digits <= 8)
            ++digits;
        const auto end = i + 3 + digits;
        const bool wellFormed = digits <= 8 && end < in.size() && in[end] == ';';
        out += wellFormed ? "&" : "&amp;";
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text, juce::String* parseError)
{
    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();
    if (element == nullptr && parseError != nullptr)
        *parseError = document.getLastParseError();
    return element;
}
} // namespace

std::optional<juce::String> textFromOutsideStream (juce::InputStream& stream, size_t maxBytes)
{
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (::ssize_t) maxBytes + 1);
    if (bytes.getSize() > maxBytes)
        return std::nullopt;
    return textFromOutsideBytes (bytes.getData(), bytes.getSize());
}

bool readOutsideStreamWithinLimits (juce::InputStream& stream, juce::MemoryBlock& bytes, size_t maxBytes,
                                    int maxMilliseconds)
{
    // A network stream's read waits until it has every byte asked for: small reads let the
    // time limit be looked at often, however slowly the bytes come.
    constexpr size_t readBytes = 256;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + maxMilliseconds;
    bytes.reset();
    juce::MemoryOutputStream out (bytes, false);
    char buffer[readBytes];

    for (;;)
    {
        if (out.getDataSize() > maxBytes || juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        const auto got = stream.read (buffer, (int) readBytes);
        if (got <= 0)
            break;
        out.write (buffer, (size_t) got);
    }

    out.flush();
    return bytes.getSize() <= maxBytes;
}

std::optional<juce::String> textFromOutsideStream (juce::InputStream& stream, size_t maxBytes, int maxMilliseconds)
{
    juce::MemoryBlock bytes;
    if (! readOutsideStreamWithinLimits (stream, bytes, maxBytes, maxMilliseconds))
        return std::nullopt;
    return textFromOutsideBytes (bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, juce::String* parseError)
{
    // The leading declaration is the one instruction the parser reads itself.
    auto body = withWellFormedHexReferences (text).trimStart();
    juce::String kept;
    if (body.startsWith ("<?"))
    {
        const auto end = body.indexOf ("?>");
        if (end < 0)
            return parseDocument (body, parseError);
        kept = body.substring (0, end + 2);
        body = body.substring (end + 2);
    }

    // A removal can join a "<" before it to a "?" after it into a new instruction, so the search
    // goes on from the character before.
    for (int start = body.indexOf ("<?"); start >= 0; start = body.indexOf (juce::jmax (0, start - 1), "<?"))
    {
        const auto end = body.indexOf (start + 2, "?>");
        if (end < 0)
            break; // unterminated: the parser stops at the end of the text
        body = body.substring (0, start) + body.substring (end + 2);
    }
    return parseDocument (kept + body, parseError);
}

std::unique_ptr<juce::XmlElement> parseOutsideXmlFile (const juce::File& file, juce::String* parseError,
                                                       juce::int64 maxBytes)
{
    const auto fail = [parseError] (const juce::String& why) -> std::unique_ptr<juce::XmlElement>
    {
        if (parseError != nullptr)
            *parseError = why;
        return {};
    };

    // The size is checked on the open stream too: a device reports no size and never ends.
    juce::FileInputStream stream (file);
    if (! stream.openedOk() || file.isDirectory())
        return fail ("The file cannot be read.");
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (::ssize_t) maxBytes + 1);
    if ((juce::int64) bytes.getSize() > maxBytes)
        return fail ("The file is too large.");
    return parseOutsideXml (textFromOutsideBytes (bytes.getData(), bytes.getSize()), parseError);
}
