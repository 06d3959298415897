#pragma once

#include "engine/ZTSequencePlayer.h"
#include "engine/ZTSequenceSnapshot.h"
#include "engine/ZTTempoManager.h"
#include "foundation/ZTPublished.h"
#include "foundation/ZTRenderEpoch.h"
#include "model/ZTSequenceControl.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

/*  The pool of 128 note-sequence players and the names they play under, so that the trigger that
    started a sequence can stop or restart it.

    Threads:
    - Audio thread: renderNextBlock (inside a block of the render epoch), setSequencePlaying and
      stopAllSequences from note bindings, and the tempo manager's notifications. Nothing here
      allocates or locks; names are found by comparing the players' fixed name buffers.
    - Message thread: setSequencesTree reads the `noteSequences` element into snapshots and
      publishes them (again whenever the element changes); the players only ever read snapshots.
    - Any thread but the audio thread: postSequencePlaying, postStopAllSequences and resetAll
      queue their request; the audio thread carries the queue out at the start of its next
      block (carryOutPostedCommands, else renderNextBlock), before the players render, in the
      order posted. A full queue drops the request (it holds far more than one block's worth of
      control changes).
*/
class ZTSequenceManager : public ZTTempoManager::Listener,
                          public ZTSequenceControl,
                          private juce::ValueTree::Listener
{
public:
    static constexpr int numPlayers = 128;

    /** Creates the players, each registering with the tempo manager, then registers itself. */
    ZTSequenceManager (ZTTempoManager& tempoManager, ZTRenderEpoch& renderEpoch);
    ~ZTSequenceManager() override;

    /** Message thread: the sequences to play from now on; followed until replaced. */
    void setSequencesTree (const juce::ValueTree& noteSequences) override;

    /** Audio thread: carries out posted requests, then every player renders, in pool order. */
    void renderNextBlock (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Audio thread: carries out the requests posted so far. The processor calls it before the
        block's note bindings, so a reset posted at the end of a load never undoes a sequence
        that a note of the first block after it starts. */
    void carryOutPostedCommands() noexcept;

    // ZTSequenceControl
    void setSequencePlaying (const Request& request) noexcept override;
    void stopAllSequences() noexcept override;
    void postSequencePlaying (const Request& request) override;
    void postStopAllSequences() override;

    /** Any thread but the audio thread: every player back to idle and every name forgotten, at
        the start of the next block; the notes they were sounding end at that block's sample 0. */
    void resetAll();

    /** Stopping the host's transport stops every sequence. */
    void playStateChanged (bool isPlaying) override;

    /** The player that plays under a name, or -1. Audio thread. */
    int findPlayerIndex (const ZTSequenceName& name) const noexcept;

    const ZTSequencePlayer& getPlayer (int index) const noexcept { return *players[(size_t) index]; }

    /** The number of sequences of the current snapshot. Audio or message thread. */
    int getNumSequences() const noexcept;

private:
    struct Command
    {
        enum Kind
        {
            startOrStop,
            stopAll,
            reset
        };

        Kind kind = startOrStop;
        Request request;
    };

    void post (const Command& command);
    void resetAllNow() noexcept;
    void publishSnapshots();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { publishSnapshots(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { publishSnapshots(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { publishSnapshots(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { publishSnapshots(); }

    ZTTempoManager& tempoManager;
    std::vector<std::unique_ptr<ZTSequencePlayer>> players;
    ZTPublished<std::vector<ZTSequenceSnapshot>> snapshots;
    juce::ValueTree sequencesTree;

    static constexpr int queueSize = 512;
    std::mutex postLock; // orders posting threads; never taken by the audio thread
    juce::AbstractFifo fifo { queueSize };
    std::array<Command, queueSize> queue;

    JUCE_DECLARE_NON_COPYABLE (ZTSequenceManager)
};
