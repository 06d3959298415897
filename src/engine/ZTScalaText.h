#pragma once

#include <juce_core/juce_core.h>

/** The lexical rules that Scala scale and keyboard-mapping files share: "!" comment lines and
    one value at the start of each line, optionally followed by words that are ignored. */
class ZTScalaText
{
public:
    static bool isComment (const juce::String& line);

    /** The value at the start of a line, without the words after it. */
    static juce::String firstWord (const juce::String& line);

    /** Only the digits 0..9, at least one. */
    static bool isDigits (const juce::String& word);

    /** An optional sign and at most maxDigits digits. */
    static bool isInteger (const juce::String& word, int maxDigits);

    /** An optional sign, digits and at most one decimal point (exactly one when the point is
        required, as it is for cents). */
    static bool isDecimal (const juce::String& word, bool pointRequired);

private:
    static juce::String withoutSign (const juce::String& word);
};
