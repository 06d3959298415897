/*
 * Turns attribute values into numbers, booleans and decay fractions by way of their text, so a
 * property stored as a number and one stored as a string read alike. Text without a number falls
 * back to 0 instead of failing.
 */
#include "engine/ZTSoundAttributeText.h"

#include "foundation/ZTIdentifiers.h"

#include <cmath>
#include <limits>

namespace ids = ZTIdentifiers;

double ZTSoundAttributeText::toNumber (const juce::var& value)
{
    return value.toString().getDoubleValue();
}

int ZTSoundAttributeText::toInt (const juce::var& value)
{
    // Read as a double and saturated: a text beyond the range of int (a fuzzed "-2147483649")
    // must not overflow on its way in.
    const auto number = toNumber (value);
    // Infinity and NaN become 0, not a limit of int.
    if (! std::isfinite (number))
        return 0;

    // Truncates toward zero: -3.7 gives -3, and 3000000000 gives 2147483647.
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               std::trunc (number));
}

bool ZTSoundAttributeText::toBool (const juce::var& value)
{
    auto text = value.toString().trim();
    if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
        return true;

    return text.getDoubleValue() != 0.0;
}

float ZTSoundAttributeText::releaseTriggerDecayFrom (const juce::String& text)
{
    if (text.contains ("dB"))
    {
        auto decibels = juce::jlimit (-100.0, 24.0, text.upToFirstOccurrenceOf ("dB", false, false).getDoubleValue());
        // Both 6dB and -6dB end as -6: a gain of about 0.501, so about 0.499 is lost per second.
        if (decibels > 0.0)
            decibels = -decibels;

        // The formula alone would leave 0.00001 at -100 dB; the special case makes the loss
        // exactly 1.
        auto gain = decibels <= -100.0 ? 0.0 : std::pow (10.0, decibels / 20.0);
        return (float) juce::jmax (0.0, 1.0 - gain);
    }

    // A fraction above 1 would make the held gain (1 - decay)^seconds negative or NaN.
    return juce::jlimit (0.0f, 1.0f, (float) std::abs (text.getDoubleValue()));
}

const juce::Identifier& ZTSoundAttributeText::outputTargetId (int index)
{
    // The index is not checked here, so callers must keep it within 0..7.
    static const juce::Identifier* names[] = { &ids::output1Target, &ids::output2Target, &ids::output3Target,
                                               &ids::output4Target, &ids::output5Target, &ids::output6Target,
                                               &ids::output7Target, &ids::output8Target };
    return *names[index];
}

const juce::Identifier& ZTSoundAttributeText::outputVolumeId (int index)
{
    static const juce::Identifier* names[] = { &ids::output1Volume, &ids::output2Volume, &ids::output3Volume,
                                               &ids::output4Volume, &ids::output5Volume, &ids::output6Volume,
                                               &ids::output7Volume, &ids::output8Volume };
    return *names[index];
}
