#pragma once

#include "model/ZTSequenceName.h"

#include <juce_data_structures/juce_data_structures.h>

/*  What the binding application needs of the note-sequence players, which live in the engine
    above the model: the engine's sequence manager implements it.

    Bindings of notes run on the audio thread and start or stop a sequence there at once, so its
    first step falls on the note's sample position. Bindings of controls and controllers run on
    the message thread and post their request, which the players take up at the start of the next
    block; the message thread never touches a player.
*/
class ZTSequenceControl
{
public:
    /** One start or stop of the sequence `sequenceIndex` (its position among the `sequence`
        children of `noteSequences`) under a name. A start stops what plays under that name
        first; a stop (play false) only does that. */
    struct Request
    {
        int sequenceIndex = -1;
        bool play = false;
        ZTSequenceName name;
        float playbackRate = 1.0f;
        int transpose = 0;
        float velocityFactor = 1.0f;
        int loopMode = 1;
        int startOffset = 0;
        bool followTempo = true;
    };

    virtual ~ZTSequenceControl() = default;

    /** Audio thread, between the note pre-pass and the players' rendering. Never allocates. */
    virtual void setSequencePlaying (const Request& request) noexcept = 0;

    /** Audio thread: every playing sequence stops (its notes end in the next block). */
    virtual void stopAllSequences() noexcept = 0;

    /** Any other thread: the same, taken up by the audio thread at its next block. */
    virtual void postSequencePlaying (const Request& request) = 0;
    virtual void postStopAllSequences() = 0;

    /** Message thread: the `noteSequences` element whose sequences play from now on. */
    virtual void setSequencesTree (const juce::ValueTree& noteSequences) = 0;
};
