#pragma once

#include "engine/ZTMPESamplerVoice.h"

/**
    The engine's voice for zones whose trigger is "continuous": every enabled continuous zone
    whose file is ready plays at its root note with velocity 1, independent of notes, until it
    is disabled, its trigger changes or the engine turns every voice off (the next block starts
    it again). A zone whose player has ended stays listed and does not restart until it has been
    stopped and enabled again.

    Audio thread (updateContinuousSounds once per block, before the MIDI is applied); the list
    has room for every zone the engine can hold without allocating up to its capacity.
*/
class ZTContinuousSoundsMPESamplerVoice : public ZTMPESamplerVoice
{
public:
    static constexpr int maxContinuousSounds = 1024;

    ZTContinuousSoundsMPESamplerVoice (ZTMPESampler& engine, int number);

    void updateContinuousSounds();
    void stopContinuousSound (ZTSamplerSound& zone);
    bool isPlayingContinuousSound (const ZTSamplerSound& zone) const noexcept;

    /** Stops every listed zone at once, whatever allowTailOff says, and empties the list. */
    void noteStopped (bool allowTailOff) override;

private:
    std::vector<ZTSamplerSound*> continuousSounds;
};
