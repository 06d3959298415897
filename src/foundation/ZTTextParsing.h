#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/*  Readers for the texts of preset attributes: note names, gains, colours, justification and tag
    lists, and a regular-expression search.

    They keep no state, log nothing and never throw: a text that cannot be read gives the fallback
    value each function names. They may run on any thread, but allocate, so not on the audio thread.
*/

/** A MIDI note number from a text holding a note name ("C3", "eb-1") or a number ("60").
    A text with any letter a to g (either case) is read as a name by noteNameToMidiNote, anything
    else as an integer (0 without digits). The result is not clamped to 0..127. */
int parseMidiNote (const juce::String& text);

/** A note name with an optional octave to a note number: (octave + 2) x 12 + pitch class, so C3
    is 60 and C-2 is 0. Without an octave the octave is 1; a text starting with a digit or "-" is
    read as a plain number; a name that is no note (E#, Cb, H...) gives -1. */
int noteNameToMidiNote (const juce::String& text);

/** A gain text to a linear factor. "-6dB" or "-6 dB" (capital B) is a level in decibels, clamped
    to -100..24 dB, where -100 dB gives exactly 0; any other text is the factor itself, unclamped. */
double gainTextToLinear (const juce::String& text);

/** A gain text to decibels: a level with "dB" is clamped to -100..24 dB; a linear factor gives
    20 x log10 (factor), never below -100 (a factor of 0 or less gives -100). */
double gainTextToDecibels (const juce::String& text);

/** A colour from a web colour name ("red", "Grey"), "#RRGGBB" (opaque), or AARRGGBB hexadecimal
    digits with or without "#". Non-hexadecimal characters are skipped, so six bare digits are
    fully transparent. */
juce::Colour parseColour (const juce::String& text);

/** Every hexadecimal digit of the text in order as one alpha-red-green-blue number, with no
    colour names and no "#RRGGBB" rule: only the last eight digits count, and six digits
    ("#202020") give alpha 0. The rule of the page's and the controls' colour attributes. */
juce::Colour colourFromHexDigits (const juce::String& text);

/** Justification from the exact words "top"/"bottom" and "left"/"right"; any other word centres
    on that axis. */
juce::Justification parseJustification (const juce::String& verticalText, const juce::String& horizontalText);

/** The names of a tag list ("pads, \"a, b\""): split at commas outside double quotes, quoted parts
    keeping their quotes, untrimmed. The one rule for every reader of a tag list, so that a binding
    and the element it is matched against name the same tags. */
juce::StringArray splitTagNames (const juce::String& text);

/** The first match of an ECMAScript regular expression anywhere in the text: the whole match, then
    each capture group (empty when it took no part). No match, or an invalid pattern, gives an
    empty array. */
juce::StringArray regexSearchGroups (const juce::String& pattern, const juce::String& text);

/** Whether the bytes up to the first zero byte are well-formed UTF-8: no stray or missing
    continuation bytes, no overlong forms, no surrogates and nothing above U+10FFFF. */
bool isWellFormedUtf8 (const char* text);

/** Text from bytes that came from outside (a file, a host's block). With a UTF-16 byte-order
    mark they are UTF-16; otherwise UTF-8 (a byte-order mark dropped), where every byte that is
    no part of a well-formed sequence becomes U+FFFD. The framework's text code assumes
    well-formed UTF-8 and reads past the end of malformed text; this never hands it any. The text
    ends at the first zero byte. */
juce::String textFromOutsideBytes (const void* data, size_t size);

/** The text of a stream from outside (a server's answer) read to its end through
    textFromOutsideBytes, or nothing when it holds more than `maxBytes`: reading stops there,
    so an answer without end cannot fill the memory. */
std::optional<juce::String> textFromOutsideStream (juce::InputStream& stream, size_t maxBytes);

/** As above, also giving up once the reading has taken `maxMilliseconds`: a server that sends
    its answer a few bytes at a time never holds the reader longer than that (and one small
    read). */
std::optional<juce::String> textFromOutsideStream (juce::InputStream& stream, size_t maxBytes, int maxMilliseconds);

/** Reads the stream to its end into `bytes` in small reads, within both limits. False when the
    answer holds more than `maxBytes` or did not end within `maxMilliseconds` (what was read
    stays in `bytes`). */
bool readOutsideStreamWithinLimits (juce::InputStream& stream, juce::MemoryBlock& bytes, size_t maxBytes,
                                    int maxMilliseconds);

/** A document parsed from text that came from outside. Processing instructions after the
    document's start (all but the leading XML declaration) are dropped first: the framework's
    parser never returns from one that is followed by text inside an element, and no document of
    this program uses them. Null when the text is no document. */
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, juce::String* parseError = nullptr);

/** A document read from a file that came from outside, through textFromOutsideBytes and
    parseOutsideXml: the one way to parse such a file. Null when the file cannot be read, is
    larger than `maxBytes` or holds no document; `parseError`, when given, then says why. */
std::unique_ptr<juce::XmlElement> parseOutsideXmlFile (const juce::File& file, juce::String* parseError = nullptr,
                                                       juce::int64 maxBytes = 64 * 1024 * 1024);
