#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** Which scale degree each key plays, in the Scala keyboard-mapping format (.kbm): the size
    of a repeating pattern of keys (0 for one key per scale degree), the first and last keys
    that are retuned, the middle key that plays degree 0, the reference key and its frequency,
    the degree one pattern spans, and per key of the pattern its degree or "x" for an unmapped
    key (missing entries at the end are unmapped). Lines that begin with "!" are comments. */
class ZTKeyboardMapping
{
public:
    /** Reads Scala keyboard-mapping text; throws Tunings::TuningError saying what is wrong. */
    static ZTKeyboardMapping parse (const juce::String& text);

    /** One key per degree with key 60 on degree 0 at its equal-tempered 261.6256 Hz. */
    static ZTKeyboardMapping standard();

    /** The standard keyboard with one key tuned to the given frequency instead. */
    static ZTKeyboardMapping withKeyTunedTo (int key, double frequency);

    /** The degree a key plays, or nothing when it is unmapped or outside the retuned keys. */
    std::optional<int> degreeForKey (int key, int scaleSize) const;

    /** As degreeForKey, ignoring the range of retuned keys (for the reference key). */
    std::optional<int> patternDegreeForKey (int key, int scaleSize) const;

    int getReferenceKey() const noexcept { return referenceKey; }
    double getReferenceFrequency() const noexcept { return referenceFrequency; }
    int getMiddleKey() const noexcept { return middleKey; }

private:
    ZTKeyboardMapping() = default;

    void readHeaderField (int field, const juce::String& word, const juce::String& where);
    void readEntry (const juce::String& word, const juce::String& where);

    static constexpr int unmappedEntry = -1;

    int patternSize = 0;
    int firstKey = -256;
    int lastKey = 255;
    int middleKey = 60;
    int referenceKey = 60;
    double referenceFrequency = 261.62556530059862;
    int octaveDegree = 0;
    std::vector<int> entries;
};
