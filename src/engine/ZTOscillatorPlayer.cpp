#include "engine/ZTOscillatorPlayer.h"

ZTOscillatorPlayer::ZTOscillatorPlayer (ZTPlayerHost& host, ZTTempoManager& tempo, int index)
    : ZTSoundPlayer (host, tempo, index)
{
}

void ZTOscillatorPlayer::prepareToPlay (double newSampleRate, int maxBlockSize)
{
    juce::ignoreUnused (maxBlockSize);
    if (newSampleRate > 0.0)
    {
        sampleRate = newSampleRate;
        ampEnvelope.setSampleRate (newSampleRate);
    }
}

void ZTOscillatorPlayer::reset()
{
    note = -1;
    releaseSound();
    ampEnvelope.reset();
    voice = nullptr;
}

void ZTOscillatorPlayer::stopNote (bool allowTailOff)
{
    juce::ignoreUnused (allowTailOff);
    detachFromVoice();
}
