/*
 * Keeps the list of playing zones in step with what the zones ask for now. updateContinuousSounds
 * compares each zone with the list, starts a player for one newly wanted and hands one no longer
 * wanted to stopContinuousSound. The list records what was started, not whether a player still
 * sounds.
 */
#include "engine/ZTContinuousSoundsMPESamplerVoice.h"

#include "engine/ZTMPESampler.h"
#include "engine/ZTSamplerSound.h"
#include "engine/ZTWavePlayer.h"

#include <algorithm>

ZTContinuousSoundsMPESamplerVoice::ZTContinuousSoundsMPESamplerVoice (ZTMPESampler& owner, int voiceNumber)
    : ZTMPESamplerVoice (owner, voiceNumber)
{
    velocity = 1.0f;
    continuousSounds.reserve (maxContinuousSounds);
}

void ZTContinuousSoundsMPESamplerVoice::updateContinuousSounds()
{
    // The status record counts the players this starts and stops too, not only those of notes.
    bool changed = false;

    for (auto* zone : engine.getSounds())
    {
        const auto wanted = zone->getTrigger() == ZTSamplerSound::continuousTrigger && zone->isEnabled();

        if (wanted && ! isPlayingContinuousSound (*zone))
        {
            auto* file = zone->getWaveCacheFile();
            // A zone turned away here stays unlisted, so the next call tries it again. The size
            // test keeps push_back inside the reserved capacity.
            if (file == nullptr || ! file->isOpened() || ! zone->isFileInfoReady()
                || continuousSounds.size() >= (size_t) maxContinuousSounds)
                continue;

            velocity = 1.0f;
            startWavePlayer (*zone, zone->getRootNote(), 0.0, false, 0.0f);
            continuousSounds.push_back (zone);
            changed = true;
        }
        else if (! wanted && isPlayingContinuousSound (*zone))
        {
            stopContinuousSound (*zone);
            changed = true;
        }
    }

    if (changed)
        engine.markStatusChanged();
}

void ZTContinuousSoundsMPESamplerVoice::stopContinuousSound (ZTSamplerSound& zone)
{
    // Stops every wave player of the engine on this zone, including any that another voice
    // started.
    for (auto* player : engine.getWavePlayers())
        if (player->getSound() == &zone)
            player->stopNote (false, 0.0f);

    continuousSounds.erase (std::remove (continuousSounds.begin(), continuousSounds.end(), &zone), continuousSounds.end());
}

bool ZTContinuousSoundsMPESamplerVoice::isPlayingContinuousSound (const ZTSamplerSound& zone) const noexcept
{
    return std::find (continuousSounds.begin(), continuousSounds.end(), &zone) != continuousSounds.end();
}

void ZTContinuousSoundsMPESamplerVoice::noteStopped (bool)
{
    // Each stop erases its zone from the list, so taking the last one until none remain needs no
    // iterator to survive the erase.
    while (! continuousSounds.empty())
        stopContinuousSound (*continuousSounds.back());
}
