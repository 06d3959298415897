#pragma once

#include "processor/ZTEngineStatus.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The two-bar output level meter: the last block's peaks as read every 100 ms, no smoothing,
    with a red mark at full scale. Reads the status record's atomics; repaints only on change. */
class ZTVolumeMeter : public juce::Component, private juce::Timer
{
public:
    explicit ZTVolumeMeter (const ZTEngineStatus* status);

    void paint (juce::Graphics&) override;

private:
    void timerCallback () override;

    const ZTEngineStatus* status;
    float shownLeft = 0.0f, shownRight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTVolumeMeter)
};

/** A translucent overlay with the wave players in use against the voice limit. It takes no mouse
    clicks, so the controls under it stay usable; its timer runs only while it is shown. */
class ZTVoiceCountOverlay : public juce::Component, private juce::Timer
{
public:
    explicit ZTVoiceCountOverlay (const ZTEngineStatus* status);

    void setMaxVoices (int newMaxVoices);
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;

    juce::String getText () const;
    bool isCounting () const { return isTimerRunning (); }

private:
    void timerCallback () override;

    int maxVoices = 100;
    const ZTEngineStatus* status;
    int shownCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTVoiceCountOverlay)
};
