/*
 * Turns Scala scale text into a list of pitches in cents and answers how far any scale degree lies
 * from the 1/1. Parsing is one pass over the lines: the first line that is not a comment becomes
 * the description, the next one with content gives the note count, and those after it give the
 * tones. Input that breaks these rules throws a TuningError, so a parsed scale has at least one
 * tone.
 */
#include "engine/ZTScalaScale.h"

#include "engine/TuningError.h"
#include "engine/ZTScalaText.h"

#include <cmath>

namespace
{
juce::String lineLabel (int lineNumber)
{
    return "line " + juce::String (lineNumber) + ": ";
}
} // namespace

ZTScalaScale::Tone ZTScalaScale::parseTone (const juce::String& line, int lineNumber)
{
    const auto word = ZTScalaText::firstWord (line);
    Tone tone;
    tone.text = word;

    // The decimal point decides: "702.0" is read as cents, while "702" falls through and becomes
    // the ratio 702/1.
    if (ZTScalaText::isDecimal (word, true))
    {
        tone.cents = word.getDoubleValue();
        return tone;
    }

    const auto numerator = word.upToFirstOccurrenceOf ("/", false, false);
    const auto denominator = word.containsChar ('/') ? word.fromFirstOccurrenceOf ("/", false, false) : "1";
    if (! ZTScalaText::isDigits (numerator) || ! ZTScalaText::isDigits (denominator))
        throw Tunings::TuningError (lineLabel (lineNumber) + "\"" + word
                                    + "\" is neither a cents value nor a ratio");

    const double n = numerator.getDoubleValue(), d = denominator.getDoubleValue();
    // Zero passes the digit test but has no usable logarithm, and a very long run of digits can
    // overflow to infinity.
    if (! (n > 0.0) || ! (d > 0.0) || ! std::isfinite (n) || ! std::isfinite (d))
        throw Tunings::TuningError (lineLabel (lineNumber) + "the ratio \"" + word + "\" is not above zero");

    // An octave is 1200 cents, so "2" gives 1200 and "3/2" about 701.96.
    tone.cents = 1200.0 * std::log2 (n / d);
    return tone;
}

int ZTScalaScale::parseNoteCount (const juce::String& line, int lineNumber)
{
    const auto word = ZTScalaText::firstWord (line);
    // Six digits at most keep the value well inside the range of int.
    if (! ZTScalaText::isDigits (word) || word.length() > 6)
        throw Tunings::TuningError (lineLabel (lineNumber) + "expected the number of notes, found \"" + word + "\"");

    const int count = word.getIntValue();
    if (count < 1)
        throw Tunings::TuningError ("the scale has no notes");
    return count;
}

ZTScalaScale ZTScalaScale::parse (const juce::String& text)
{
    ZTScalaScale scale;
    bool haveDescription = false;
    // Stays negative until the count line has been read.
    int expectedTones = -1;
    int lineNumber = 0;

    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        ++lineNumber;
        const auto line = rawLine.trimEnd();
        if (ZTScalaText::isComment (line))
            continue;

        if (! haveDescription)
        {
            // The first line that is not a comment describes the scale, and may be empty.
            scale.description = line.trim();
            haveDescription = true;
            continue;
        }

        if (line.trim().isEmpty())
            continue;

        // Once the announced number of tones is reached, further lines are ignored, so the check
        // after the loop can only find too few.
        if (expectedTones < 0)
            expectedTones = parseNoteCount (line, lineNumber);
        else if ((int) scale.tones.size() < expectedTones)
            scale.tones.push_back (parseTone (line, lineNumber));
    }

    if (expectedTones < 0)
        throw Tunings::TuningError ("the text holds no scale: the number of notes is missing");

    if ((int) scale.tones.size() != expectedTones)
        throw Tunings::TuningError ("the scale announces " + juce::String (expectedTones) + " notes but lists "
                                    + juce::String ((int) scale.tones.size()));

    return scale;
}

ZTScalaScale ZTScalaScale::twelveToneEqual()
{
    ZTScalaScale scale;
    scale.description = "12 tone equal temperament";
    for (int step = 1; step <= 12; ++step)
        scale.tones.push_back ({ 100.0 * step, juce::String (100 * step) + ".0" });
    return scale;
}

double ZTScalaScale::getDegreeCents (int degree) const noexcept
{
    const int size = getNumTones();
    // Rounds towards minus infinity, where plain division would round towards zero. With 12 equal
    // tones, degree -1 gives (-1 - 11) / 12 = -1, then step 11, so -1200 + 1100 = -100 cents.
    const int period = (degree >= 0 ? degree : degree - (size - 1)) / size;
    const int step = degree - period * size;
    const double withinPeriod = step == 0 ? 0.0 : tones[(size_t) (step - 1)].cents;
    return period * getPeriodCents() + withinPeriod;
}
