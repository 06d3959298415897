#pragma once

#include <juce_core/juce_core.h>

/*  The one reader for JSON that came from outside (the store's answers, the version lookup).

    The framework's JSON parser recurses once per nesting level, so a body of a few hundred
    kilobytes of "[" overflows the stack; and its number readers overflow their integers on a
    number of more than 18 digits or an exponent of more than 9. This reader checks the text in
    one pass before the framework sees it: a document nested deeper than the limit is refused,
    and every number the framework could not read safely is rewritten into a short form of the
    same value (an exponent beyond the range of a double becomes infinity or zero, as it would).
*/
namespace ZTOutsideJson
{
/** Far beyond any answer of the store, far below what the stack of any thread can take. */
constexpr int maxDepth = 64;

/** The parsed document, or a void var when the text is no JSON or is nested deeper than
    maxDepth. */
juce::var parse (const juce::String& text);

/** A value of a parsed document as a whole number, saturated at the type's limits (a double
    beyond them, or infinity, would be undefined to convert); NaN and non-numbers give what the
    framework gives for them, never undefined behaviour. */
juce::int64 toInt64 (const juce::var& value);
int toInt (const juce::var& value);
/** A value as a float, saturated at the largest float. */
float toFloat (const juce::var& value);

/** A number text from outside (an attribute of a file), read as the framework's
    getDoubleValue reads it, without the overflow of its exponent. */
double readDouble (const juce::String& text);
} // namespace ZTOutsideJson
