/*
 * Passes program settings on to the sampler, and counts the voice shutdowns and buffer rebuilds it
 * asks for.
 */
#include "ZTEngineSettings.h"

ZTEngineSettings::ZTEngineSettings (ZTMPESampler& s, ZTTuningState& t, const ZTInstrument& i)
    : sampler (s), tuning (t), instrument (i)
{
}

void ZTEngineSettings::turnOffAllVoicesNow()
{
    ++voiceShutdowns;
    sampler.turnOffAllVoices (false);
}

void ZTEngineSettings::rebuildSampleBuffers()
{
    ++bufferRebuilds;
    if (sampler.getBuffersNeedRebuild())
    {
        sampler.rebuildBuffersIfNeeded(); // streaming, then preload buffers; clears the mark
        return;
    }
    // With no rebuild marked the buffers are still set up again, streaming before preload, so each
    // counted call does the work.
    sampler.initStreamingBuffers();
    sampler.initPreloadBuffers();
}

void ZTEngineSettings::setDisableEffectsWhenNotInUse (bool disable)
{
    // Kept here as well because the getter answers from this copy.
    disableEffectsWhenNotInUse = disable;
    sampler.setDisableEffectsWhenNotInUse (disable);
}

void ZTEngineSettings::setLegacyMidiMode (int pitchBendRange, juce::Range<int> channelRange)
{
    sampler.setLegacyMidiMode (pitchBendRange, channelRange);
}
