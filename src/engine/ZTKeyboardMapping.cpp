/*
 * Turns keyboard-mapping text into a mapping and answers which scale degree a key plays. parse
 * sends the first seven meaningful lines to readHeaderField in Field order and later ones to
 * readEntry, so the map size is known before entries are counted against it. A rejected word
 * throws, and the caller then gets no mapping at all. Look-ups fold the key's distance from the
 * middle key into the repeating pattern.
 */
#include "engine/ZTKeyboardMapping.h"

#include "engine/TuningError.h"
#include "engine/ZTScalaText.h"

#include <cmath>

namespace
{
constexpr int largestKeyNumber = 100000;
constexpr int largestDegree = 100000000;

// Rounds down for b above zero, where plain division rounds toward zero: -1 by 12 gives -((1 + 11)
// / 12) = -1, not 0. Keys below the middle key thus fall into the repeat beneath it.
int floorDivide (int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

/** Header fields in file order. */
enum Field
{
    sizeField,
    firstKeyField,
    lastKeyField,
    middleKeyField,
    referenceKeyField,
    referenceFrequencyField,
    octaveDegreeField,
    numHeaderFields
};

const char* fieldName (int field)
{
    // The names must keep the order of Field, whose values index them.
    static const char* names[] = { "the map size",  "the first key",       "the last key",   "the middle key",
                                   "the reference key", "the reference frequency", "the octave degree" };
    return names[field];
}
} // namespace

void ZTKeyboardMapping::readHeaderField (int field, const juce::String& word, const juce::String& where)
{
    if (field == referenceFrequencyField)
    {
        const double frequency = word.getDoubleValue();
        // The spelling is checked separately because getDoubleValue also returns a number for
        // malformed text. The negated comparison turns away NaN as well as zero and negatives.
        if (! ZTScalaText::isDecimal (word, false) || ! (frequency > 0.0) || ! std::isfinite (frequency))
            throw Tunings::TuningError (where + "the reference frequency \"" + word + "\" is not above zero");
        referenceFrequency = frequency;
        return;
    }

    if (! ZTScalaText::isInteger (word, 9) || std::abs (word.getIntValue()) > largestKeyNumber)
        throw Tunings::TuningError (where + "expected " + fieldName (field) + ", found \"" + word + "\"");

    const int value = word.getIntValue();
    switch (field)
    {
        case sizeField:
            // Zero is accepted and means one key per degree; readEntry then refuses every entry.
            if (value < 0)
                throw Tunings::TuningError (where + "the map size is negative");
            patternSize = value;
            break;
        case firstKeyField: firstKey = value; break;
        case lastKeyField: lastKey = value; break;
        case middleKeyField: middleKey = value; break;
        case referenceKeyField: referenceKey = value; break;
        case octaveDegreeField: octaveDegree = value; break;
        default: break;
    }
}

void ZTKeyboardMapping::readEntry (const juce::String& word, const juce::String& where)
{
    if ((int) entries.size() >= patternSize)
        throw Tunings::TuningError (where + "more keys are mapped than the map size of " + juce::String (patternSize)
                                    + " allows");

    // The mark for an unmapped key is -1, which cannot clash with a degree since negative degrees
    // are refused.
    if (word.equalsIgnoreCase ("x"))
        entries.push_back (unmappedEntry);
    else if (ZTScalaText::isInteger (word, 9) && word.getIntValue() >= 0 && word.getIntValue() <= largestKeyNumber)
        entries.push_back (word.getIntValue());
    else
        throw Tunings::TuningError (where + "\"" + word + "\" is neither a scale degree nor x");
}

ZTKeyboardMapping ZTKeyboardMapping::parse (const juce::String& text)
{
    ZTKeyboardMapping mapping;
    int field = 0;
    int lineNumber = 0;

    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        // Skipped lines are counted too, so an error names the line as it stands in the text.
        ++lineNumber;
        const auto line = rawLine.trim();
        if (line.isEmpty() || ZTScalaText::isComment (line))
            continue;

        const auto word = ZTScalaText::firstWord (line);
        const auto where = "line " + juce::String (lineNumber) + ": ";
        if (field < numHeaderFields)
            mapping.readHeaderField (field++, word, where);
        else
            mapping.readEntry (word, where);
    }

    // field now points at the first value not found: after three header values the message names
    // the middle key.
    if (field < numHeaderFields)
        throw Tunings::TuningError (juce::String ("the mapping ends before ") + fieldName (field));

    if (mapping.firstKey > mapping.lastKey)
        throw Tunings::TuningError ("the first key lies above the last key");

    return mapping;
}

ZTKeyboardMapping ZTKeyboardMapping::standard()
{
    return {};
}

ZTKeyboardMapping ZTKeyboardMapping::withKeyTunedTo (int key, double frequency)
{
    ZTKeyboardMapping mapping;
    // Only the reference changes; key 60 still plays degree 0.
    mapping.referenceKey = key;
    mapping.referenceFrequency = frequency;
    return mapping;
}

std::optional<int> ZTKeyboardMapping::patternDegreeForKey (int key, int scaleSize) const
{
    // Header values are limited to largestKeyNumber, so the key offset fits an int; the degree
    // is computed wide and limited.
    const int offset = key - middleKey;
    // This return also keeps a zero size out of the division below.
    if (patternSize == 0)
        return offset;

    // With a pattern of 12 keys spanning 12 degrees and middle key 60, key 59 has offset -1,
    // repeat -1 and position 11. If entry 11 is 11, the degree is 11 - 12 = -1.
    const int repeat = floorDivide (offset, patternSize);
    const int position = offset - repeat * patternSize;
    if (position >= (int) entries.size() || entries[(size_t) position] == unmappedEntry)
        return std::nullopt;

    // A pattern spans its octave degree; without one it spans the whole scale.
    const auto span = (long long) (octaveDegree > 0 ? octaveDegree : scaleSize);
    // The product can outgrow an int: 100000 repeats of a span of 100000 make 10000000000.
    const auto degree = entries[(size_t) position] + repeat * span;
    return (int) juce::jlimit ((long long) -largestDegree, (long long) largestDegree, degree);
}

std::optional<int> ZTKeyboardMapping::degreeForKey (int key, int scaleSize) const
{
    if (key < firstKey || key > lastKey)
        return std::nullopt;
    return patternDegreeForKey (key, scaleSize);
}
