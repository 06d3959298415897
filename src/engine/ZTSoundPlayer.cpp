/*
 * Passes a player's counted sound reference through a fixed queue: holding takes a count,
 * releasing moves it into a slot and collecting gives it back.
 */
#include "engine/ZTSoundPlayer.h"

ZTSoundPlayer::ZTSoundPlayer (ZTPlayerHost& playerHost, ZTTempoManager& tempoManager, int poolIndex)
    : host (playerHost), tempo (tempoManager), index (poolIndex)
{
    leftGain.reset (rampSteps);
    rightGain.reset (rampSteps);
}

ZTSoundPlayer::~ZTSoundPlayer()
{
    if (sound != nullptr)
        sound->decReferenceCount();

    collectReleasedSounds();
}

void ZTSoundPlayer::holdSound (juce::SynthesiserSound* newSound) noexcept
{
    releaseSound();
    sound = newSound;

    if (sound != nullptr)
        sound->incReferenceCount();
}

void ZTSoundPlayer::queueRelease (juce::SynthesiserSound* released) noexcept
{
    if (released == nullptr)
        return;

    // The slot becomes readable when scope is destroyed, after the pointer has been stored.
    const auto scope = releaseQueue.write (1);

    if (scope.blockSize1 > 0)
        releasedSounds[(size_t) scope.startIndex1] = released;
    else
        released->decReferenceCount(); // the queue is full: the engine has not collected for a long time
}

void ZTSoundPlayer::collectReleasedSounds()
{
    const auto scope = releaseQueue.read (releaseQueue.getNumReady());
    scope.forEach ([this] (int i) { std::exchange (releasedSounds[(size_t) i], nullptr)->decReferenceCount(); });
}

void ZTSoundPlayer::detachFromVoice()
{
    // voice is cleared before the call, so a nested detach cannot call the voice again. If that
    // call already freed the player, the reset below is skipped.
    if (auto* current = std::exchange (voice, nullptr))
        current->removePlayer (*this);

    if (! isFree())
        reset();
}
