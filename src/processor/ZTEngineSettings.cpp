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
