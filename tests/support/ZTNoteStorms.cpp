#include "support/ZTNoteStorms.h"

namespace
{
juce::MidiMessage on (int key) { return juce::MidiMessage::noteOn (1, key, (juce::uint8) 100); }
juce::MidiMessage off (int key) { return juce::MidiMessage::noteOff (1, key); }
juce::MidiMessage pedal (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); }

/** 64 notes at once, twice (the second chord a key higher, so half of it retriggers), on
    far fewer voices: every note past the fifteenth steals one. */
ZTNoteStorm moreNotesThanVoices (int blockSize)
{
    ZTNoteStorm storm { "MoreNotesThanVoices", 12 * blockSize, {} };
    for (int key = 30; key < 94; ++key)
        storm.events.push_back ({ 0, on (key) });
    for (int key = 31; key < 95; ++key)
        storm.events.push_back ({ 3 * blockSize + key, on (key) });
    for (int key = 30; key < 95; ++key)
        storm.events.push_back ({ 6 * blockSize, off (key) });
    return storm;
}

/** All 128 keys go down within one block and are held together before they are let go. */
ZTNoteStorm everyKeyHeld (int blockSize)
{
    ZTNoteStorm storm { "EveryKeyHeld", 10 * blockSize, {} };
    for (int key = 0; key < 128; ++key)
        storm.events.push_back ({ key * blockSize / 128, on (key) });
    for (int key = 0; key < 128; ++key)
        storm.events.push_back ({ 5 * blockSize + key * blockSize / 128, off (key) });
    return storm;
}

/** The pedal goes down and up every 16 samples while notes start and end under it; at the end
    it comes up for good. */
ZTNoteStorm sustainPedalStorm (int blockSize)
{
    ZTNoteStorm storm { "SustainPedalStorm", 12 * blockSize, {} };
    const auto stormLength = 8 * blockSize;
    for (int t = 0, i = 0; t < stormLength; t += 16, ++i)
    {
        storm.events.push_back ({ t, pedal (i % 2 == 0) });
        if (i % 2 == 0)
            storm.events.push_back ({ t, on (36 + (i / 2) % 60) });
        if (i % 3 == 0)
            storm.events.push_back ({ t, off (36 + (i / 3) % 60) });
    }
    storm.events.push_back ({ stormLength, pedal (false) });
    for (int key = 36; key < 96; ++key)
        storm.events.push_back ({ stormLength, off (key) });
    return storm;
}
} // namespace

void ZTNoteStorm::fill (juce::MidiBuffer& midi, int start, int count) const
{
    midi.clear();
    for (const auto& event : events)
        if (event.position >= start && event.position < start + count)
            midi.addEvent (event.message, event.position - start);
}

std::vector<ZTNoteStorm> ZTNoteStorm::all (int blockSize)
{
    return { moreNotesThanVoices (blockSize), everyKeyHeld (blockSize), sustainPedalStorm (blockSize) };
}
