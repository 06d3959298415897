#pragma once

#include "dialogs/ZTGenericGraph.h"
#include "ui/ZTLabel.h"
#include "ui/ZTNumericInput.h"
#include "ui/ZTTextButton.h"

class ZTAudioProcessor;

/** The "Velocity" page: the processor's velocity pre-processor, edited in five inputs and
    plotted input against output. Edits act on the running processor at once; only "Save as
    User Default" and "Restore Factory Settings" write the settings file. */
class ZTVelocitySettingsScreen : public juce::Component, public ZTNumericInput::Listener
{
public:
    explicit ZTVelocitySettingsScreen (ZTAudioProcessor& processor);
    ~ZTVelocitySettingsScreen () override;

    ZTNumericInput& getOutLowInput () noexcept { return outLow; }
    ZTNumericInput& getOutHighInput () noexcept { return outHigh; }
    ZTNumericInput& getCompressionInput () noexcept { return compression; }
    ZTNumericInput& getDriveInput () noexcept { return drive; }
    ZTNumericInput& getRandomInput () noexcept { return random; }
    ZTGenericGraph& getGraph () noexcept { return graph; }
    juce::TextButton& getSaveButton () noexcept { return saveButton; }
    juce::TextButton& getResetButton () noexcept { return resetButton; }

    void valueChanged (ZTNumericInput*, double value) override;
    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void setInputsFromRecord ();
    void restoreFactorySettings ();

    ZTAudioProcessor& processor;
    // The graph's own draws: the audio thread's generator belongs to the voices.
    juce::Random spread;

    ZTLabel title{"MIDI Velocity Settings", "MIDI Velocity Settings"};
    ZTNumericInput outLow, outHigh, compression, drive, random;
    ZTGenericGraph graph;
    ZTTextButton saveButton{"Save as User Default"}, resetButton{"Restore Factory Settings"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTVelocitySettingsScreen)
};
