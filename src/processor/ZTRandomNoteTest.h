#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

/** The random-notes test mode: plays random notes of a major scale on the on-screen keyboard,
    one per tick, holding at most fifteen at once, so the engine can be exercised without a
    keyboard. The notes reach the next audio block like notes played on the on-screen keyboard.
    Message thread. */
class ZTRandomNoteTest
{
public:
    static constexpr int channel = 1;
    static constexpr int numHeldNotes = 15;
    static constexpr float velocity = 100.0f / 127.0f;
    static constexpr int tickIntervalMs = 250;

    /** `isNoteMapped` tells whether some sound answers a note. */
    ZTRandomNoteTest (juce::MidiKeyboardState& keyboardState, juce::Random& random, std::function<bool (int)> isNoteMapped);

    /** Forgets the remembered notes (they read as note 0, which nothing holds). */
    void reset();

    /** Releases the oldest remembered note and presses a new one. */
    void tick();

    /** Releases every note on the test's channel. */
    void releaseAll();

private:
    static constexpr int lowestNote = 36;
    static constexpr int numOctaves = 4;

    int drawNote();
    bool canPress (int note) const;
    bool anyCandidateCanBePressed() const;

    juce::MidiKeyboardState& keyboardState;
    juce::Random& random;
    std::function<bool (int)> isNoteMapped;
    std::array<int, numHeldNotes> rememberedNotes {}; // oldest first
    static constexpr std::array<int, 7> scaleDegrees { 0, 2, 4, 5, 7, 9, 11 };
};
