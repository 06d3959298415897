#include "ZTRandomNoteTest.h"

#include <algorithm>

ZTRandomNoteTest::ZTRandomNoteTest (juce::MidiKeyboardState& keyboard, juce::Random& randomToUse,
                                    std::function<bool (int)> mapped)
    : keyboardState (keyboard), random (randomToUse), isNoteMapped (std::move (mapped))
{
}

void ZTRandomNoteTest::reset()
{
    rememberedNotes.fill (0);
}

void ZTRandomNoteTest::tick()
{
    keyboardState.noteOff (channel, rememberedNotes.front(), 0.0f);
    std::rotate (rememberedNotes.begin(), rememberedNotes.begin() + 1, rememberedNotes.end());

    const int note = drawNote();
    rememberedNotes.back() = note;
    keyboardState.noteOn (channel, note, velocity);
}

void ZTRandomNoteTest::releaseAll()
{
    keyboardState.allNotesOff (channel);
}

int ZTRandomNoteTest::drawNote()
{
    // Notes 36 to 83 of the scale. A held note is drawn again unless a sound answers it; with at
    // most fifteen held among 28 candidates this always ends.
    for (;;)
    {
        const int degree = scaleDegrees[(size_t) random.nextInt ((int) scaleDegrees.size())];
        const int octave = random.nextInt (4);
        const int note = 36 + 12 * octave + degree;
        if (! keyboardState.isNoteOn (channel, note) || isNoteMapped (note))
            return note;
    }
}
