#include "foundation/ZTTextParsing.h"

#include <gtest/gtest.h>

namespace
{
template <typename Result>
struct TextCase
{
    const char* text;
    Result expected;
};
} // namespace

TEST (ZTTextParsing, MidiNotesFromNamesAndNumbers)
{
    const TextCase<int> cases[] = {
        { "C3", 60 },   { "c3", 60 },   { "D#3", 63 }, { "Eb3", 63 },  { "C-2", 0 },    { "G8", 127 },
        { "A", 45 },    { "C", 36 },    { "Bb-1", 22 }, { "f#4", 78 },
        { "E#3", -1 },  { "Cb3", -1 },  { "B#3", -1 },  // no such note names
        { "60", 60 },   { " 60", 60 },  { "+12", 12 },  { "-7", -7 },
        { "H3", 0 },    { "", 0 },      { "xyz", 0 },   // no letter a to g: read as a number
        { "99999999999", 2147483647 },  // saturates instead of wrapping into a valid note
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseMidiNote (c.text), c.expected) << '"' << c.text << '"';
}

TEST (ZTTextParsing, NoteNamesReadDirectly)
{
    const TextCase<int> cases[] = {
        { "72", 72 }, { "-5", -5 },
        { "", 36 }, { " 3", 60 },  // an empty name counts as C
        { "c 3", 60 },             // the name is trimmed
        { "db0", 25 }, { "BB1", 46 },
        { "X3", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (noteNameToMidiNote (c.text), c.expected) << '"' << c.text << '"';
}

TEST (ZTTextParsing, GainTextsToLinearFactors)
{
    const TextCase<double> cases[] = {
        { "0.5", 0.5 },         { "0dB", 1.0 },           { "6dB", 1.99526 },     { "-6 dB", 0.501187 },
        { "-100dB", 0.0 },      { "-120dB", 0.0 },        { "30dB", 15.8489 },    // clamped to 24 dB
        { "-6db", -6.0 },       // a small b is no unit: read as a linear number, unclamped
        { "3", 3.0 },           { "", 0.0 },              { "loud", 0.0 },
        { "nan", 0.0 },         { "inf dB", 1.0 },        // non-numbers are unreadable, not NaN
        { "12DBdB", 3.98107 },  // the number ends at the first "dB" of any case
    };

    for (const auto& c : cases)
        EXPECT_NEAR (gainTextToLinear (c.text), c.expected, 1.0e-4) << '"' << c.text << '"';
}

TEST (ZTTextParsing, GainTextsToDecibels)
{
    const TextCase<double> cases[] = {
        { "1", 0.0 },      { "2", 6.0206 },     { "0.5", -6.0206 },
        { "0", -100.0 },   { "-1", -100.0 },    { "none", -100.0 },   { "1e-9", -100.0 },
        { "100", 40.0 },   // linear input has no upper limit
        { "30dB", 24.0 },  { "-130dB", -100.0 }, { "-6 dB", -6.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (gainTextToDecibels (c.text), c.expected, 1.0e-4) << '"' << c.text << '"';
}

TEST (ZTTextParsing, ColoursFromNamesAndHexadecimal)
{
    const TextCase<juce::uint32> cases[] = {
        { "#FF0000", 0xffff0000 },   { "red", 0xffff0000 },     { "Red", 0xffff0000 },     { " grey ", 0xff808080 },
        { "gray", 0xff808080 },      { "#80FF0000", 0x80ff0000 }, { "80ff0000", 0x80ff0000 },
        { "FF0000", 0x00ff0000 },    // six digits without # carry alpha 0
        { "#F00", 0x00000f00 },      // no three-digit shorthand
        { "reed", 0x00000eed },      // no colour name: its hexadecimal digits count
        { "#123456789", 0x23456789 }, // only the low 32 bits count
        { "", 0x00000000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseColour (c.text).getARGB(), c.expected) << '"' << c.text << '"';
}

TEST (ZTTextParsing, JustificationFromExactWords)
{
    struct Case
    {
        const char* vertical;
        const char* horizontal;
        int expected;
    };

    const Case cases[] = {
        { "top", "left", 9 },     { "top", "right", 10 },    { "top", "", 12 },
        { "bottom", "left", 17 }, { "bottom", "right", 18 }, { "bottom", "centre", 20 },
        { "", "left", 33 },       { "middle", "right", 34 },  { "", "", 36 },
        { "Top", "left", 33 },    { "top", "Left", 12 },      // the words are case-sensitive
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseJustification (c.vertical, c.horizontal).getFlags(), c.expected)
            << '"' << c.vertical << "\", \"" << c.horizontal << '"';
}

TEST (ZTTextParsing, RegexSearchReturnsTheMatchAndEveryGroup)
{
    EXPECT_EQ (regexSearchGroups ("(a)(x)?b", "zzab"), juce::StringArray ({ "ab", "a", "" }));
    EXPECT_EQ (regexSearchGroups ("(\\d+)\\.zip$", "Library (2).zip"), juce::StringArray());
    EXPECT_EQ (regexSearchGroups ("\\((\\d+)\\)", "Library (12).zip"), juce::StringArray ({ "(12)", "12" }));
    EXPECT_EQ (regexSearchGroups ("A", "a"), juce::StringArray()) << "matching is case-sensitive";
    EXPECT_EQ (regexSearchGroups ("(unclosed", "(unclosed"), juce::StringArray()) << "an invalid pattern";
}

TEST (ZTTextParsing, TagNamesSplitAtCommasOutsideQuotes)
{
    EXPECT_EQ (splitTagNames ("pads,keys"), juce::StringArray ({ "pads", "keys" }));
    EXPECT_EQ (splitTagNames ("pads, keys"), juce::StringArray ({ "pads", " keys" })) << "untrimmed";
    EXPECT_EQ (splitTagNames ("\"a, b\",c"), juce::StringArray ({ "\"a, b\"", "c" })) << "quotes stay";
    EXPECT_EQ (splitTagNames (""), juce::StringArray());
}

TEST (ZTTextParsing, TextFromOutsideBytesIsAlwaysWellFormed)
{
    struct Case
    {
        std::string bytes;
        const char* expected; // UTF-8
    };
    const Case cases[] = {
        { "plain", "plain" },
        { "caf\xc3\xa9 \xf0\x9f\x8e\xb9", "caf\xc3\xa9 \xf0\x9f\x8e\xb9" },
        { "\xef\xbb\xbfwith a mark", "with a mark" },
        { "caf\xe9\"/>", "caf\xef\xbf\xbd\"/>" },               // Latin-1: its quote stays a quote
        { "\xc0\xaf..", "\xef\xbf\xbd\xef\xbf\xbd.." },          // an overlong "/"
        { "\xed\xa0\x80x", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx" }, // a surrogate
        { "ends in a lead \xe2\x82", "ends in a lead \xef\xbf\xbd\xef\xbf\xbd" },
        { std::string ("stops\0here", 10), "stops" },
        { std::string ("\xff\xfe" "a\0b\0", 6), "ab" },         // UTF-16 with its mark
        { "", "" },
    };
    for (const auto& c : cases)
    {
        const auto text = textFromOutsideBytes (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), std::string (c.expected)) << c.bytes;
        EXPECT_TRUE (isWellFormedUtf8 (text.toRawUTF8())) << c.bytes;
    }
}

TEST (ZTTextParsing, OutsideDocumentsParseWithoutTheirProcessingInstructions)
{
    struct Case
    {
        const char* text;
        const char* expected; // the document written back without its declaration, or null
    };
    const Case cases[] = {
        { "<s><?p?>e</s>", "<s>e</s>" }, // once made the framework's parser loop for ever
        { "<?xml version=\"1.0\"?>\n<s a=\"1\"><?x y?><t/><?z?>text</s>", "<s a=\"1\"><t/>text</s>" },
        { "  <?xml version=\"1.0\"?><s/>", "<s/>" },
        { "<s><<?a?>?b?>e</s>", "<s>e</s>" }, // the removal of the first makes the second
        { "<f><<??>??>>", nullptr },          // found by fuzzing a host's saved state
        { "<s><?never closed", nullptr },
        // A hexadecimal reference without its ";" made the parser skip the character after it,
        // and read past the end of the text when it ended it (found by fuzzing a host's state).
        { "<s a=\"&#x41;&#x4G\">&#x42;a&#xZb&#X;&#x123456789;</s>", "<s a=\"A&amp;#x4G\">Ba&amp;#xZb&amp;#x123456789;</s>" },
        { "<2:::::A1>&.#5\x1b#&#x", nullptr },
        { "<s>&#x1F600;</s>", "<s>&#128512;</s>" }, // written back in decimal
        { "not a document", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto document = parseOutsideXml (c.text);
        if (c.expected == nullptr)
        {
            EXPECT_EQ (document, nullptr) << c.text;
            continue;
        }
        ASSERT_NE (document, nullptr) << c.text;
        const auto written = document->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
        EXPECT_EQ (written, juce::String (c.expected)) << c.text;
    }
}
