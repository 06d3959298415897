#pragma once

#include "dialogs/ZTSettingsDialog.h"
#include "ui/ZTSlider.h"

class ZTAudioProcessor;
class ZTInstrument;
class ZTPerInstrumentUserSettingsModal;

/** The "Main" page: the instrument's global tuning (kept in the preset) and how MIDI is
    received, MPE or one channel, with the pitch-bend ranges (kept in the program settings and
    applied to the engine at once). */
class ZTMainMIDISettingsScreen : public juce::Component,
                                 public juce::Button::Listener,
                                 public ZTSlider::Listener
{
public:
    explicit ZTMainMIDISettingsScreen (ZTAudioProcessor& processor);
    ~ZTMainMIDISettingsScreen () override;

    ZTSlider& getTuningSlider () noexcept { return tuningSlider; }
    juce::ToggleButton& getMpeToggle () noexcept { return mpeToggle; }
    ZTSlider& getMpeChannelsSlider () noexcept { return mpeChannelsSlider; }
    ZTSlider& getInputChannelSlider () noexcept { return inputChannelSlider; }
    juce::Slider& getPitchBendSlider () noexcept { return pitchBendSlider; }
    juce::Slider& getNoteBendSlider () noexcept { return noteBendSlider; }
    ZTLabel& getPitchBendLabel () noexcept { return pitchBendLabel; }

    /** The labels of the rows shown, top to bottom (the title left out). */
    juce::StringArray getVisibleRowLabels () const;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void updateMpeDependentRows ();

    ZTAudioProcessor& processor;
    ZTInstrument* instrument;

    ZTLabel title{"MIDI Settings", "MIDI Settings"};
    ZTLabel tuningLabel{"Global Tuning", "Global Tuning:"};
    ZTSlider tuningSlider;
    ZTLabel mpeLabel{{}, "MPE:"};
    juce::ToggleButton mpeToggle{"Enabled"};
    ZTLabel mpeChannelsLabel{{}, "MPE Channels:"};
    ZTSlider mpeChannelsSlider;
    ZTLabel inputChannelLabel{{}, "MIDI Input Channel:"};
    ZTSlider inputChannelSlider;
    ZTLabel pitchBendLabel{"Global Pitch Bend Range", "Global Pitch Bend Range:"};
    juce::Slider pitchBendSlider;
    ZTLabel noteBendLabel{"Note-level Pitch Bend Range", "Note-level Pitch Bend Range:"};
    juce::Slider noteBendSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTMainMIDISettingsScreen)
};

/** The tabs of the per-instrument settings dialog: "Main", "Velocity" and "MPE". */
class ZTPerInstrumentUserSettingsPanel : public ZTSettingsTabPanel
{
public:
    ZTPerInstrumentUserSettingsPanel (ZTAudioProcessor& processor, ZTPerInstrumentUserSettingsModal* dialog);
    ~ZTPerInstrumentUserSettingsPanel () override;

protected:
    std::unique_ptr<juce::Component> createComponentForPage (const juce::String& name) override;

private:
    ZTAudioProcessor& processor;
    ZTPerInstrumentUserSettingsModal* dialog;
};

/** How incoming MIDI reaches the loaded instrument, shown from the main menu's "MIDI Input
    Settings..." at 570 x 278. */
class ZTPerInstrumentUserSettingsModal : public ZTSettingsModal
{
public:
    static constexpr int defaultWidth = 570;
    static constexpr int defaultHeight = 278;

    explicit ZTPerInstrumentUserSettingsModal (ZTAudioProcessor& processor);
    ~ZTPerInstrumentUserSettingsModal () override;

private:
    ZTAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTPerInstrumentUserSettingsModal)
};

/** The background every page of the per-instrument dialog fills itself with. */
namespace ZTSettingsLook
{
static constexpr juce::uint32 pageColour = 0xf7555555;
}
