#include "ZTNoteVelocity.h"

#include <juce_core/juce_core.h>

int ZTNoteVelocity::to14Bit (int midiVelocity) noexcept
{
    const auto v = juce::jlimit (0, 127, midiVelocity);
    return v <= 64 ? v * 128 : 8192 + (v - 64) * 8191 / 63;
}

ZTNoteVelocity ZTNoteVelocity::fromMidi (int velocity) noexcept
{
    const auto v = juce::jlimit (0, 127, velocity);
    return { v, (float) to14Bit (v) / 16383.0f };
}

ZTNoteVelocity ZTNoteVelocity::fromScaled (float velocity) noexcept
{
    const auto value = juce::roundToInt (juce::jlimit (0.0f, 1.0f, velocity) * 16383.0f);
    return { value >> 7, velocity };
}
