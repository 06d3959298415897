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

bool ZTRandomNoteTest::canPress (int note) const
{
    return ! keyboardState.isNoteOn (channel, note) || isNoteMapped (note);
}

bool ZTRandomNoteTest::anyCandidateCanBePressed() const
{
    for (int octave = 0; octave < numOctaves; ++octave)
        for (const int degree : scaleDegrees)
            if (canPress (lowestNote + 12 * octave + degree))
                return true;
    return false;
}

int ZTRandomNoteTest::drawNote()
{
    // Notes 36 to 83 of the scale. A held note is drawn again unless a sound answers it. The
    // user may hold every candidate on the keyboard too: then no draw could end, and the note
    // drawn first is pressed again.
    const auto drawOnce = [this]
    {
        const int degree = scaleDegrees[(size_t) random.nextInt ((int) scaleDegrees.size())];
        const int octave = random.nextInt (numOctaves);
        return lowestNote + 12 * octave + degree;
    };

    const int first = drawOnce();
    if (canPress (first) || ! anyCandidateCanBePressed())
        return first;

    for (;;)
        if (const int note = drawOnce(); canPress (note))
            return note;
}
