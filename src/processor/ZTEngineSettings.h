#pragma once

#include "engine/ZTTuningState.h"
#include "model/ZTInstrument.h"
#include "processor/ZTProgramSettings.h"

/** The engine state that the program settings drive, as the processor holds it: engine mode,
    buffer sizes, voice pool size, the effects switch, the MPE note tracker and the MTS-ESP
    switch. The sampler reads its configuration from here.

    Threads: changed on the message thread; the MPE tracker has its own lock. */
class ZTEngineSettings : public ZTProgramSettings::Target
{
public:
    static constexpr int defaultVoicePool = 100;
    static constexpr int minimumAutomaticBufferSize = 16384;
    static constexpr int automaticBlocksPerBuffer = 32;

    /** Only the addresses are kept; neither is used before the settings are applied. */
    ZTEngineSettings (ZTTuningState& tuning, const ZTInstrument& instrument);

    int getEngineMode() const override { return engineMode; }
    void setEngineMode (int mode) override { engineMode = mode; buffersNeedRebuilding = true; }
    int getReadBufferSize() const override { return readBufferSize; }
    void setReadBufferSize (int frames) override { readBufferSize = frames; buffersNeedRebuilding = true; }
    int getPreloadBufferSize() const override { return preloadBufferSize; }
    void setPreloadBufferSize (int frames) override { preloadBufferSize = frames; buffersNeedRebuilding = true; }
    void setAutoEngineMode (bool automatic) override { autoMode = automatic; buffersNeedRebuilding = true; }
    void updateAutoEngineMode() override;
    void turnOffAllVoicesNow() override { ++voiceShutdowns; }
    void rebuildSampleBuffers() override { ++bufferRebuilds; buffersNeedRebuilding = false; }
    void setMaxVoices (int voices) override { maxVoices = voices; }
    void setDisableEffectsWhenNotInUse (bool disable) override { disableEffectsWhenNotInUse = disable; }
    void setMpeZoneLayout (const juce::MPEZoneLayout& layout) override;
    void setLegacyMidiMode (int pitchBendRange, juce::Range<int> channelRange) override;
    void setMpeEnabled (bool enabled) override { mpeEnabled = enabled; }
    void setSelectSamplesBasedOnAdjustedTuning (bool enabled) override { selectByAdjustedTuning = enabled; }
    void setMtsClientEnabled (bool enabled) override { tuning.setMTSClientEnabled (enabled); }
    int getInstrumentPitchBendRange() const override { return instrument.getPitchBendRange(); }

    /** The block size the automatic buffer sizes follow. */
    void setBlockSize (int samples) { blockSize = samples; }

    bool isAutoMode() const { return autoMode; }
    juce::MPEZoneLayout getZoneLayout() const { return mpeInstrument.getZoneLayout(); }
    bool isLegacyModeEnabled() const { return mpeInstrument.isLegacyModeEnabled(); }
    juce::Range<int> getLegacyModeChannelRange() const { return mpeInstrument.getLegacyModeChannelRange(); }
    int getLegacyModePitchbendRange() const { return mpeInstrument.getLegacyModePitchbendRange(); }
    bool isMpeEnabled() const { return mpeEnabled; }
    bool getSelectSamplesBasedOnAdjustedTuning() const { return selectByAdjustedTuning; }
    int getMaxVoices() const { return maxVoices; }
    bool getDisableEffectsWhenNotInUse() const { return disableEffectsWhenNotInUse; }
    bool isMtsClientEnabled() const { return tuning.isMTSClientEnabled(); }
    bool needsBufferRebuild() const { return buffersNeedRebuilding; }
    int getNumBufferRebuilds() const { return bufferRebuilds; }
    int getNumVoiceShutdowns() const { return voiceShutdowns; }

private:
    int engineMode = ZTProgramSettings::engineModeDiskStreaming;
    int readBufferSize = minimumAutomaticBufferSize;
    int preloadBufferSize = minimumAutomaticBufferSize;
    bool autoMode = true;
    bool buffersNeedRebuilding = false;
    int blockSize = 512;
    int maxVoices = defaultVoicePool;
    bool disableEffectsWhenNotInUse = false;
    int bufferRebuilds = 0, voiceShutdowns = 0;
    bool mpeEnabled = false, selectByAdjustedTuning = false;
    juce::MPEInstrument mpeInstrument;
    ZTTuningState& tuning;
    const ZTInstrument& instrument;
};
