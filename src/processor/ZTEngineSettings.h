#pragma once

#include "engine/ZTMPESampler.h"
#include "engine/ZTTuningState.h"
#include "model/ZTInstrument.h"
#include "processor/ZTProgramSettings.h"

/** Where the program settings take effect: the engine (mode, buffer sizes, voice pool, effects
    switch, MIDI layout, the settings its audio thread reads), the tuning state (MTS-ESP) and the
    instrument (its pitch-bend range is the default master range).

    Threads: message thread; the engine takes its own lock for each change. */
class ZTEngineSettings : public ZTProgramSettings::Target
{
public:
    /** Only the addresses are kept; none is used before the settings are applied. */
    ZTEngineSettings (ZTMPESampler& sampler, ZTTuningState& tuning, const ZTInstrument& instrument);

    int getEngineMode() const override { return sampler.getEngineModeSetting(); }
    void setEngineMode (int mode) override { sampler.setEngineMode (mode); }
    int getReadBufferSize() const override { return sampler.getReadBufferSize(); }
    void setReadBufferSize (int frames) override { sampler.setReadBufferSize (frames); }
    int getPreloadBufferSize() const override { return sampler.getPreloadBufferSize(); }
    void setPreloadBufferSize (int frames) override { sampler.setPreloadBufferSize (frames); }
    void setAutoEngineMode (bool automatic) override { sampler.setAutoEngineMode (automatic); }
    void updateAutoEngineMode() override { sampler.updateAutoEngineMode(); }
    void turnOffAllVoicesNow() override;
    void rebuildSampleBuffers() override;
    void setMaxVoices (int voices) override { sampler.setMaxVoices (voices); }
    void setDisableEffectsWhenNotInUse (bool disable) override;
    void setMpeZoneLayout (const juce::MPEZoneLayout& layout) override { sampler.setMpeZoneLayout (layout); }
    void setLegacyMidiMode (int pitchBendRange, juce::Range<int> channelRange) override;
    void setMpeEnabled (bool enabled) override { sampler.setMpeEnabled (enabled); }
    void setSelectSamplesBasedOnAdjustedTuning (bool enabled) override { sampler.setSelectSamplesBasedOnAdjustedTuning (enabled); }
    void setMtsClientEnabled (bool enabled) override { tuning.setMTSClientEnabled (enabled); }
    int getInstrumentPitchBendRange() const override { return instrument.getPitchBendRange(); }

    bool isAutoMode() const { return sampler.isAutoEngineMode(); }
    int getMaxVoices() const { return sampler.getMaxVoices(); }
    bool getDisableEffectsWhenNotInUse() const { return disableEffectsWhenNotInUse; }
    bool isMtsClientEnabled() const { return tuning.isMTSClientEnabled(); }
    bool needsBufferRebuild() const { return sampler.getBuffersNeedRebuild(); }
    juce::MPEZoneLayout getZoneLayout() const { return sampler.getZoneLayout(); }
    bool isLegacyModeEnabled() const { return sampler.isLegacyModeEnabled(); }
    juce::Range<int> getLegacyModeChannelRange() const { return sampler.getLegacyModeChannelRange(); }
    int getLegacyModePitchbendRange() const { return sampler.getLegacyModePitchbendRange(); }
    bool isMpeEnabled() const { return sampler.isMpeEnabled(); }
    bool getSelectSamplesBasedOnAdjustedTuning() const { return sampler.getSelectSamplesBasedOnAdjustedTuning(); }

    /** How often the settings rebuilt the sample buffers and stopped every voice. */
    int getNumBufferRebuilds() const { return bufferRebuilds; }
    int getNumVoiceShutdowns() const { return voiceShutdowns; }

private:
    ZTMPESampler& sampler;
    ZTTuningState& tuning;
    const ZTInstrument& instrument;
    bool disableEffectsWhenNotInUse = false;
    int bufferRebuilds = 0, voiceShutdowns = 0;
};
