#pragma once

#include "ZTWaveformComponent.h"
#include "dialogs/ZTNativeChooser.h"
#include "engine/ZTSamplerSound.h"
#include "ui/ZTDualTextButton.h"
#include "ui/ZTNumericInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The panel under the mapper: the file, pitch tracking, root note, tuning, round-robin
    position, played range, volume, pan, loop and crossfade of the selected samples, with the
    file's waveform. It shows the first selected sample and writes an edit to every selected
    sample through the undo manager; the sounds follow their elements, so each edit is heard.
    Message thread only.
*/
class ZTSampleEditorSampleDetails : public juce::Component,
                                    private juce::Button::Listener,
                                    private ZTNumericInput::Listener,
                                    private ZTSamplerSound::Listener,
                                    public juce::FileDragAndDropTarget
{
public:
    explicit ZTSampleEditorSampleDetails (juce::UndoManager* undoManager);
    ~ZTSampleEditorSampleDetails () override;

    void setSamples (const juce::Array<juce::ValueTree>& selected, ZTSamplerSound::Ptr sound);
    void clearSamples ();
    const juce::Array<juce::ValueTree>& getSamples () const noexcept { return samples; }

    /** The sample list passes on every attribute change of a `sample` element. */
    void propertyChanged (const juce::ValueTree& tree, const juce::Identifier& property);

    /** The names of the sample files the editor takes (by extension), from a chooser, a drop
        or a folder of samples. */
    static bool isSampleFileName (const juce::String& path);
    bool isChoosingFile () const noexcept { return fileChooser.isOpen (); }

    ZTWaveformComponent& getWaveform () noexcept { return waveform; }
    ZTDualTextButton& getSampleButton () noexcept { return sampleButton; }
    ZTDualTextButton& getPitchTrackingButton () noexcept { return pitchTrackingButton; }
    ZTDualTextButton& getLoopModeButton () noexcept { return loopModeButton; }
    ZTNumericInput& getRootNoteInput () noexcept { return rootNoteInput; }
    ZTNumericInput& getTuningInput () noexcept { return tuningInput; }
    ZTNumericInput& getSeqPositionInput () noexcept { return seqPositionInput; }
    ZTNumericInput& getSampleStartInput () noexcept { return sampleStartInput; }
    ZTNumericInput& getSampleEndInput () noexcept { return sampleEndInput; }
    ZTNumericInput& getLengthInput () noexcept { return lengthInput; }
    ZTNumericInput& getVolumeInput () noexcept { return volumeInput; }
    ZTNumericInput& getPanInput () noexcept { return panInput; }
    ZTNumericInput& getLoopStartInput () noexcept { return loopStartInput; }
    ZTNumericInput& getLoopEndInput () noexcept { return loopEndInput; }
    ZTNumericInput& getLoopLengthInput () noexcept { return loopLengthInput; }
    ZTNumericInput& getCrossfadeInput () noexcept { return crossfadeInput; }

    const juce::String& getSampleText () const noexcept { return sampleText; }
    const juce::String& getPitchTrackingText () const noexcept { return pitchTrackingText; }
    const juce::String& getLoopModeText () const noexcept { return loopModeText; }

    void setSampleFile (const juce::File& file);

    void resized () override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void buttonClicked (juce::Button*) override;
    void valueChanged (ZTNumericInput*, double newValue) override;
    void soundNeedsPreparing (ZTSamplerSound* sound) override;

    void refreshAll ();
    void refreshProperty (const juce::Identifier& name);
    void updateRanges ();
    void setPropertyOnSamples (const juce::Identifier& name, const juce::var& value);
    void chooseSampleFile ();
    void reloadWaveform ();
    void setSound (ZTSamplerSound::Ptr newSound);
    void setButtonText (ZTDualTextButton& button, juce::String& store, const juce::String& text);

    juce::Array<juce::ValueTree> samples;
    juce::UndoManager* undoManager;
    ZTSamplerSound::Ptr sound;
    int fileLength = -1;
    double fileSampleRate = -1.0;
    int fileLoopStart = -1, fileLoopEnd = -1;
    int startValue = -1, endValue = -1, loopStartValue = -1, loopEndValue = -1;
    int loopEnabledValue = -1;
    int crossfadeValue = -1;

    ZTWaveformComponent waveform;
    ZTDualTextButton sampleButton, pitchTrackingButton;
    ZTNumericInput rootNoteInput, tuningInput, seqPositionInput, sampleStartInput, sampleEndInput,
        lengthInput, volumeInput, panInput;
    ZTDualTextButton loopModeButton;
    ZTNumericInput loopStartInput, loopEndInput, loopLengthInput, crossfadeInput;
    juce::String sampleText, pitchTrackingText, loopModeText;
    ZTNativeChooser fileChooser; // last, so it closes before anything its answer would touch

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleEditorSampleDetails)
};
