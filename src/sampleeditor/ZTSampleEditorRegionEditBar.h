#pragma once

#include "ui/ZTNumericInput.h"

#include <juce_data_structures/juce_data_structures.h>

/**
    The bar above the mapper where the root note, the key range and the velocity range of the
    selected samples are typed or dragged. It shows the first sample's values and writes an edit
    to every selected sample, through the undo manager; it follows changes made elsewhere by
    listening to the samples. Message thread only.
*/
class ZTSampleEditorRegionEditBar : public juce::Component,
                                    private ZTNumericInput::Listener,
                                    private juce::ValueTree::Listener
{
public:
    explicit ZTSampleEditorRegionEditBar (juce::UndoManager* undoManager);
    ~ZTSampleEditorRegionEditBar () override;

    void setSamples (const juce::Array<juce::ValueTree>& selected);
    const juce::Array<juce::ValueTree>& getSamples () const noexcept { return samples; }

    ZTNumericInput& getRootNoteInput () noexcept { return rootNoteInput; }
    ZTNumericInput& getLowNoteInput () noexcept { return lowNoteInput; }
    ZTNumericInput& getHiNoteInput () noexcept { return hiNoteInput; }
    ZTNumericInput& getLowVelInput () noexcept { return lowVelInput; }
    ZTNumericInput& getHiVelInput () noexcept { return hiVelInput; }

    void resized () override;

    /** The sample list passes every change of a listed sample on (the bar hears them itself too). */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    void valueChanged (ZTNumericInput*, double newValue) override;
    void refreshField (const juce::Identifier& property);
    void stopListening ();
    juce::Identifier propertyOf (const ZTNumericInput* input) const;

    juce::Array<juce::ValueTree> samples;
    juce::UndoManager* undoManager;
    ZTNumericInput rootNoteInput, lowNoteInput, hiNoteInput, lowVelInput, hiVelInput;
    bool writing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleEditorRegionEditBar)
};

/** How the editor's note and number fields read and write their text. */
namespace ZTSampleEditorFields
{
void setUpNoteField (ZTNumericInput& input, const juce::String& caption);
void setUpNumberField (ZTNumericInput& input, const juce::String& caption, double start, double end,
                       double step);
void setRange (ZTNumericInput& input, double start, double end, double step = 1.0);
} // namespace ZTSampleEditorFields
