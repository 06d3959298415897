#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstring>

/*  The name under which a note sequence plays, so that the trigger that started it can stop or
    restart it: "MIDI_NOTE_<note>_SEQUENCE_<index>" for a key, the binding's player identifier
    otherwise.

    A fixed buffer rather than a juce::String: names are built and compared on the audio thread,
    which must not allocate. A longer text is cut to the buffer's capacity (the identifiers the
    program makes are far shorter). Any thread; never allocates.
*/
class ZTSequenceName
{
public:
    static constexpr int capacity = 96; // bytes, including the terminating zero

    ZTSequenceName() noexcept { text[0] = 0; }

    /** The name of the sequence `sequenceIndex` started by the key `note`. */
    static ZTSequenceName forNote (int note, int sequenceIndex) noexcept
    {
        ZTSequenceName name;
        name.append ("MIDI_NOTE_");
        name.appendNumber (note);
        name.append ("_SEQUENCE_");
        name.appendNumber (sequenceIndex);
        return name;
    }

    /** A name from a text, such as a binding's player identifier. */
    static ZTSequenceName fromText (const juce::String& identifier) noexcept
    {
        ZTSequenceName name;
        identifier.copyToUTF8 (name.text.data(), (size_t) capacity);
        name.length = (int) std::strlen (name.text.data());
        return name;
    }

    const char* c_str() const noexcept { return text.data(); }
    bool isEmpty() const noexcept { return length == 0; }

    bool operator== (const ZTSequenceName& other) const noexcept
    {
        return length == other.length && std::memcmp (text.data(), other.text.data(), (size_t) length) == 0;
    }

    bool operator!= (const ZTSequenceName& other) const noexcept { return ! operator== (other); }

private:
    void append (const char* piece) noexcept
    {
        while (*piece != 0 && length < capacity - 1)
            text[(size_t) length++] = *piece++;

        text[(size_t) length] = 0;
    }

    void appendNumber (int number) noexcept
    {
        char digits[16];
        int numDigits = 0;
        auto magnitude = number < 0 ? -(long long) number : (long long) number;

        do
        {
            digits[numDigits++] = (char) ('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);

        if (number < 0)
            digits[numDigits++] = '-';

        char reversed[17];
        for (int i = 0; i < numDigits; ++i)
            reversed[i] = digits[numDigits - 1 - i];

        reversed[numDigits] = 0;
        append (reversed);
    }

    std::array<char, capacity> text {};
    int length = 0;
};
