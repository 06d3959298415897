/*
 * Turns a scale and a keyboard mapping into a frequency and a fractional note for each key. The
 * constructor first writes the mapped keys, measured in cents from the reference key's degree, and
 * marks them in mapped. fillUnmappedKeys then relies on those marks to close the gaps, and the
 * notes are derived last so that filled keys get theirs too.
 */
#include "engine/ZTTuningTable.h"

#include "engine/TuningError.h"

#include <cmath>
#include <limits>

ZTTuningTable::ZTTuningTable (const ZTScalaScale& scale, const ZTKeyboardMapping& mapping)
{
    const int scaleSize = scale.getNumTones();
    const auto referenceDegree = mapping.patternDegreeForKey (mapping.getReferenceKey(), scaleSize);
    if (! referenceDegree.has_value())
        throw Tunings::TuningError ("the reference key " + juce::String (mapping.getReferenceKey())
                                    + " is unmapped, so no key can be given a frequency");

    const double referenceCents = scale.getDegreeCents (*referenceDegree);

    for (int key = lowestKey; key <= highestKey; ++key)
    {
        const auto degree = mapping.degreeForKey (key, scaleSize);
        if (! degree.has_value())
            continue;

        const double cents = scale.getDegreeCents (*degree) - referenceCents;
        // Skipped before mapped is set, so such a key later borrows a neighbour's frequency like
        // an unmapped one.
        if (std::isnan (cents))
            continue;

        // 1200 cents double the frequency: from a 440 Hz reference, +1200 gives 880 Hz and -1200
        // gives 220 Hz.
        double frequency = mapping.getReferenceFrequency() * std::exp2 (cents / 1200.0);
        // A huge interval can overflow to infinity or underflow to zero; the sign of the cents
        // tells which end to store.
        if (! std::isfinite (frequency) || frequency <= 0.0)
            frequency = cents > 0.0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::min();

        frequencies[index (key)] = frequency;
        mapped[index (key)] = true;
    }

    fillUnmappedKeys();

    for (size_t i = 0; i < frequencies.size(); ++i)
        tunedNotes[i] = static_cast<float> (noteForFrequency (frequencies[i]));
}

void ZTTuningTable::fillUnmappedKeys()
{
    int lastMapped = -1;
    for (int i = 0; i < numKeys; ++i)
    {
        if (mapped[(size_t) i])
            lastMapped = i;
        else if (lastMapped >= 0)
            frequencies[(size_t) i] = frequencies[(size_t) lastMapped];
    }

    if (lastMapped < 0)
        throw Tunings::TuningError ("the keyboard mapping maps no key");

    // Keys below the first mapped key take its frequency.
    int firstMapped = 0;
    // Ends within the array because the throw above has ruled out a table without a mapped key.
    while (! mapped[(size_t) firstMapped])
        ++firstMapped;
    for (int i = 0; i < firstMapped; ++i)
        frequencies[(size_t) i] = frequencies[(size_t) firstMapped];
}

double ZTTuningTable::noteForFrequency (double frequency) noexcept
{
    // Written so that a frequency that is not a number reads as the lowest one.
    const double limited = frequency > highestNoteFrequency ? highestNoteFrequency
                           : frequency >= lowestNoteFrequency ? frequency
                                                              : lowestNoteFrequency;
    // 880 Hz gives 81, and the 8 Hz floor gives about -0.38, so a note can be slightly negative.
    return 69.0 + 12.0 * std::log2 (limited / 440.0);
}
