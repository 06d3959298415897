/*
 * Starts, stops and renders a fixed pool of sequence players, each found again by the name it was
 * started under. Changes to the sequences tree are turned into a fresh list of snapshots and
 * published, and the rendering side picks up the current list from there. Requests from other
 * threads pass through a queue that is emptied before the players render. Stop and start therefore
 * run in one place, whether they were posted or called directly.
 */
#include "engine/ZTSequenceManager.h"

ZTSequenceManager::ZTSequenceManager (ZTTempoManager& tempo, ZTRenderEpoch& renderEpoch)
    : tempoManager (tempo), snapshots (renderEpoch)
{
    players.reserve ((size_t) numPlayers);

    for (int i = 0; i < numPlayers; ++i)
        players.push_back (std::make_unique<ZTSequencePlayer> (tempoManager));

    tempoManager.addListener (this);
}

ZTSequenceManager::~ZTSequenceManager()
{
    tempoManager.removeListener (this);
    sequencesTree.removeListener (this);
    players.clear();
}

void ZTSequenceManager::setSequencesTree (const juce::ValueTree& noteSequences)
{
    sequencesTree.removeListener (this);
    sequencesTree = noteSequences;
    sequencesTree.addListener (this);
    publishSnapshots();
}

void ZTSequenceManager::publishSnapshots()
{
    // Any change rebuilds the whole list and publishes it as const, so a list already handed out
    // is never edited.
    snapshots.publish (std::make_shared<const std::vector<ZTSequenceSnapshot>> (
        ZTSequenceSnapshot::fromSequencesTree (sequencesTree)));
}

int ZTSequenceManager::getNumSequences() const noexcept
{
    const auto* current = snapshots.get();
    return current != nullptr ? (int) current->size() : 0;
}

int ZTSequenceManager::findPlayerIndex (const ZTSequenceName& name) const noexcept
{
    // Idle players are skipped, so a name left on one after a reset does not match.
    for (int i = 0; i < numPlayers; ++i)
        if (players[(size_t) i]->getState() != ZTSequencePlayer::idle && players[(size_t) i]->getName() == name)
            return i;

    return -1;
}

void ZTSequenceManager::setSequencePlaying (const Request& request) noexcept
{
    const auto* current = snapshots.get();
    if (current == nullptr || request.sequenceIndex < 0 || request.sequenceIndex >= (int) current->size())
        return;

    // Whatever plays under the name ends first, so a repeated start begins afresh.
    const int running = findPlayerIndex (request.name);
    if (running >= 0)
    {
        auto& player = *players[(size_t) running];
        player.stop();
        // Frees the name at once, so a later search cannot find this player even if it is not idle
        // yet.
        player.setName ({});
    }

    if (! request.play)
        return;

    // The first idle player in pool order takes the sequence; if none is idle, the start is
    // dropped.
    for (auto& player : players)
    {
        if (player->getState() == ZTSequencePlayer::idle)
        {
            player->start (request.sequenceIndex, (*current)[(size_t) request.sequenceIndex], request.playbackRate,
                           request.transpose, request.velocityFactor, request.loopMode, request.startOffset,
                           request.followTempo);
            player->setName (request.name);
            return;
        }
    }
}

void ZTSequenceManager::stopAllSequences() noexcept
{
    for (auto& player : players)
    {
        player->stop();
        player->setName ({});
    }
}

void ZTSequenceManager::resetAllNow() noexcept
{
    // No MIDI buffer is at hand here, so renderNextBlock ends the cut notes through
    // endNotesCutByReset.
    for (auto& player : players)
        player->reset();
}

void ZTSequenceManager::playStateChanged (bool isPlaying)
{
    if (! isPlaying)
        stopAllSequences();
}

void ZTSequenceManager::postSequencePlaying (const Request& request)
{
    post ({ Command::startOrStop, request });
}

void ZTSequenceManager::postStopAllSequences()
{
    post ({ Command::stopAll, {} });
}

void ZTSequenceManager::resetAll()
{
    post ({ Command::reset, {} });
}

void ZTSequenceManager::post (const Command& command)
{
    // AbstractFifo allows one writer at a time, so posting threads must take turns.
    std::lock_guard<std::mutex> lock (postLock);
    // The slot becomes visible to the reader when this scope ends, after the command has been
    // copied in. One slot always stays free, so 511 commands can wait.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
        queue[(size_t) scope.startIndex1] = command;
}

void ZTSequenceManager::carryOutPostedCommands() noexcept
{
    // The count is taken once, so commands posted during this pass wait for the next call.
    const auto scope = fifo.read (fifo.getNumReady());

    scope.forEach ([this] (int index) {
        const auto& command = queue[(size_t) index];

        switch (command.kind)
        {
            case Command::startOrStop: setSequencePlaying (command.request); break;
            case Command::stopAll: stopAllSequences(); break;
            case Command::reset: resetAllNow(); break;
        }
    });
}

void ZTSequenceManager::renderNextBlock (juce::MidiBuffer& midi, int numSamples) noexcept
{
    carryOutPostedCommands();

    // The notes a reset cut end first, ahead of every player's notes of this block.
    for (auto& player : players)
        player->endNotesCutByReset (midi);

    // Fetched once, so every player renders this block from the same list.
    const auto* current = snapshots.get();
    for (auto& player : players)
        player->renderNextBlock (midi, numSamples, current);
}
