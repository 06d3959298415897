#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A scale in the Scala text format (.scl): a description, a note count and one pitch per
    note above the implicit 1/1, given in cents (a number with a decimal point) or as a ratio
    ("3/2", or a whole number). The last pitch is the period after which the scale repeats.
    Lines that begin with "!" are comments. */
class ZTScalaScale
{
public:
    struct Tone
    {
        double cents = 0.0;
        juce::String text;  ///< as written in the file
    };

    /** Reads Scala scale text; throws Tunings::TuningError saying what is wrong. */
    static ZTScalaScale parse (const juce::String& text);

    /** Twelve-tone equal temperament: 100, 200 ... 1200 cents. */
    static ZTScalaScale twelveToneEqual();

    const juce::String& getDescription() const noexcept { return description; }
    const std::vector<Tone>& getTones() const noexcept { return tones; }
    int getNumTones() const noexcept { return (int) tones.size(); }
    double getPeriodCents() const noexcept { return tones.back().cents; }

    /** Cents above the 1/1 of any scale degree, degree 0 being the 1/1 and every
        getNumTones() degrees one period further (negative degrees lie below). */
    double getDegreeCents (int degree) const noexcept;

private:
    ZTScalaScale() = default;

    static int parseNoteCount (const juce::String& line, int lineNumber);
    static Tone parseTone (const juce::String& line, int lineNumber);

    juce::String description;
    std::vector<Tone> tones;
};
