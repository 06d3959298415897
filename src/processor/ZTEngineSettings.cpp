#include "ZTEngineSettings.h"

ZTEngineSettings::ZTEngineSettings (ZTTuningState& t, const ZTInstrument& i) : tuning (t), instrument (i)
{
    // The engine starts with an MPE zone layout; the settings then choose the mode.
    juce::MPEZoneLayout layout;
    layout.setLowerZone (15);
    mpeInstrument.setZoneLayout (layout);
}

void ZTEngineSettings::updateAutoEngineMode()
{
    if (! autoMode)
        return;
    if (engineMode != ZTProgramSettings::engineModeDiskStreaming)
    {
        engineMode = ZTProgramSettings::engineModeDiskStreaming;
        turnOffAllVoicesNow();
    }
    readBufferSize = preloadBufferSize = juce::jmax (minimumAutomaticBufferSize, automaticBlocksPerBuffer * blockSize);
    buffersNeedRebuilding = true;
}

void ZTEngineSettings::setMpeZoneLayout (const juce::MPEZoneLayout& layout)
{
    mpeInstrument.setZoneLayout (layout); // also ends single-channel mode
    mpeInstrument.setPitchbendTrackingMode (juce::MPEInstrument::lastNotePlayedOnChannel);
}

void ZTEngineSettings::setLegacyMidiMode (int pitchBendRange, juce::Range<int> channelRange)
{
    if (mpeInstrument.isLegacyModeEnabled())
    {
        mpeInstrument.setLegacyModeChannelRange (channelRange);
        mpeInstrument.setLegacyModePitchbendRange (pitchBendRange);
    }
    else
    {
        mpeInstrument.enableLegacyMode (pitchBendRange, channelRange); // also clears the zones
    }
    mpeInstrument.setPitchbendTrackingMode (juce::MPEInstrument::allNotesOnChannel);
}
