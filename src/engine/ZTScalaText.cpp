/*
 * Small stateless tests and cuts on single lines and words, which decide what counts as a comment,
 * a value, a whole number or a decimal.
 */
#include "engine/ZTScalaText.h"

bool ZTScalaText::isComment (const juce::String& line)
{
    return line.trimStart().startsWithChar ('!');
}

juce::String ZTScalaText::firstWord (const juce::String& line)
{
    return line.trim().upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
}

juce::String ZTScalaText::withoutSign (const juce::String& word)
{
    // Removes one sign only, so "--5" still fails the digit tests.
    return word.startsWithChar ('-') || word.startsWithChar ('+') ? word.substring (1) : word;
}

bool ZTScalaText::isDigits (const juce::String& word)
{
    return word.isNotEmpty() && word.containsOnly ("0123456789");
}

bool ZTScalaText::isInteger (const juce::String& word, int maxDigits)
{
    const auto digits = withoutSign (word);
    return isDigits (digits) && digits.length() <= maxDigits;
}

bool ZTScalaText::isDecimal (const juce::String& word, bool pointRequired)
{
    const auto number = withoutSign (word);
    const int point = number.indexOfChar ('.');
    // The first and last point coincide when there is one, and both are -1 when there is none;
    // "1.2.3" gives 1 and 3 and is refused.
    return number.containsOnly ("0123456789.") && number.containsAnyOf ("0123456789")
           && point == number.lastIndexOfChar ('.') && (point >= 0 || ! pointRequired);
}
