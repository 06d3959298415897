#pragma once

#include "engine/ZTSoundPlayer.h"

/**
    A player of the engine's oscillator pool. The pool keeps its 100 players from construction
    on; the program builds no oscillator sounds yet, so a player is never started and renders
    nothing. It answers what the engine asks of every pool member: its note, whether it is free,
    its preparation and reset.

    Threads: prepareToPlay off the audio thread; reset on the audio thread or while nothing plays.
*/
class ZTOscillatorPlayer : public ZTSoundPlayer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZTOscillatorPlayer>;

    ZTOscillatorPlayer (ZTPlayerHost& host, ZTTempoManager& tempo, int index);

    void prepareToPlay (double newSampleRate, int maxBlockSize);

    /** Makes the player free. */
    void reset() override;

    /** Note-off: the player ends at once (no oscillator sound is built yet). */
    void stopNote (bool allowTailOff);
};
