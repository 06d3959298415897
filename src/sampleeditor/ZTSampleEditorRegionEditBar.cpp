/*
 * Ties five numeric fields to the selected sample trees in both directions. setSamples moves the
 * listener registrations to the new selection and sends the five properties through refreshField,
 * which shows the first sample's value and narrows the range of the opposite field. A typed or
 * dragged value goes through valueChanged into the samples and back through refreshField, while a
 * change made elsewhere enters at valueTreePropertyChanged and ends in the same step. The field
 * helpers at the top are shared with the sample details panel, which calls them too.
 */
#include "ZTSampleEditorRegionEditBar.h"

#include "ZTSampleEditorIcons.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"

namespace ids = ZTIdentifiers;

namespace ZTSampleEditorFields
{
namespace
{
void setUpCommon (ZTNumericInput& input, const juce::String& caption)
{
    input.setCaption (caption);
    input.setFontHeight (17);
    input.setCaptionColour (juce::Colours::white);
    input.setLayout (ZTNumericInput::captionBeside);
    input.setBackgroundColour (juce::Colour (0xbf000000));
}
} // namespace

// An end below start is raised to start, so callers may pass a computed end without checking it: 5
// to 3 becomes 5 to 5.
void setRange (ZTNumericInput& input, double start, double end, double step)
{
    input.setNormalisableRange (juce::NormalisableRange<double> (start, juce::jmax (start, end), step));
}

void setUpNoteField (ZTNumericInput& input, const juce::String& caption)
{
    setUpCommon (input, caption);
    setRange (input, 0, 127, 1);
    input.setTextFromValueFunction ([] (double value)
                                    { return ZTSampleEditorText::noteWithNumber ((int)value); });
    input.setValueFromTextFunction ([] (const juce::String& text) { return (double)parseMidiNote (text); });
}

// The text shows whole numbers only, since the value is cast to int, though typed decimals are
// still parsed. A caller that needs decimals replaces the text function after this call, because
// this one would overwrite it.
void setUpNumberField (ZTNumericInput& input, const juce::String& caption, double start, double end,
                       double step)
{
    setUpCommon (input, caption);
    setRange (input, start, end, step);
    input.setTextFromValueFunction ([] (double value) { return juce::String ((int)value); });
    input.setValueFromTextFunction ([] (const juce::String& text) { return text.trim ().getDoubleValue (); });
}
} // namespace ZTSampleEditorFields

namespace
{
// Holds a reference, not a copy, so the identifier it names must outlive the table.
struct FieldDefault
{
    const juce::Identifier& property;
    int fallback;
};
} // namespace

ZTSampleEditorRegionEditBar::ZTSampleEditorRegionEditBar (juce::UndoManager* undo) : undoManager (undo)
{
    using namespace ZTSampleEditorFields;
    setUpNoteField (rootNoteInput, "Root Note");
    setUpNoteField (lowNoteInput, "Low Note");
    setUpNoteField (hiNoteInput, "Hi Note");
    setUpNumberField (lowVelInput, "Low Vel", 1, 127, 1);
    setUpNumberField (hiVelInput, "Hi Vel", 1, 127, 1);
    for (auto* input : {&rootNoteInput, &lowNoteInput, &hiNoteInput, &lowVelInput, &hiVelInput})
    {
        input->addListener (this);
        addAndMakeVisible (*input);
    }
    rootNoteInput.setValue (48, juce::dontSendNotification);
    hiNoteInput.setValue (127, juce::dontSendNotification);
    hiVelInput.setValue (127, juce::dontSendNotification);
}

// The trees keep a raw pointer to this listener, so it is taken off before the bar goes.
ZTSampleEditorRegionEditBar::~ZTSampleEditorRegionEditBar ()
{
    stopListening ();
}

void ZTSampleEditorRegionEditBar::stopListening ()
{
    for (auto& sample : samples)
        sample.removeListener (this);
}

void ZTSampleEditorRegionEditBar::setSamples (const juce::Array<juce::ValueTree>& selected)
{
    // Compares order as well as content, because the first sample is the one shown.
    if (selected == samples)
        return;

    stopListening ();
    samples.clear ();
    rootNoteInput.setValue (48, juce::dontSendNotification);
    lowNoteInput.setValue (0, juce::dontSendNotification);
    hiNoteInput.setValue (127, juce::dontSendNotification);
    lowVelInput.setValue (0, juce::dontSendNotification);
    hiVelInput.setValue (127, juce::dontSendNotification);

    samples = selected;
    // Must iterate by reference: a ValueTree's listeners belong to that one ValueTree object and
    // aren't copied with it, so registering on a loop copy would end with the iteration.
    // stopListening relies on the same array elements.
    for (auto& sample : samples)
        sample.addListener (this);

    if (!samples.isEmpty ())
    {
        using namespace ZTSampleEditorFields;
        // The last selection may have left these narrowed, for instance Hi Note at 60 to 127 after
        // a low note of 60. They are opened fully first so that the new sample's values aren't
        // held to the old limits.
        setRange (lowNoteInput, 0, 127);
        setRange (hiNoteInput, 0, 127);
        setRange (lowVelInput, 1, 127);
        setRange (hiVelInput, 1, 127);
        for (auto* property : {&ids::loNote, &ids::hiNote, &ids::loVel, &ids::hiVel, &ids::rootNote})
            refreshField (*property);
    }
}

// Properties outside the table are ignored, as the listener hears about every property of a
// sample. A missing property, or an empty selection, shows the fallback. With loNote at 60 the Hi
// Note range becomes 60 to 127; at 127 the opposite range is left alone, since it would have no
// width.
void ZTSampleEditorRegionEditBar::refreshField (const juce::Identifier& property)
{
    using namespace ZTSampleEditorFields;
    static const FieldDefault defaults[] = {
        {ids::loNote, 0}, {ids::hiNote, 127}, {ids::loVel, 1}, {ids::hiVel, 127}, {ids::rootNote, 48}};
    int fallback = 0;
    bool known = false;
    for (const auto& entry : defaults)
        if (entry.property == property)
        {
            fallback = entry.fallback;
            known = true;
        }
    if (!known)
        return;

    const auto first = samples.isEmpty () ? juce::ValueTree () : samples.getFirst ();
    const int value = first.hasProperty (property) ? (int)first[property] : fallback;

    if (property == ids::loNote)
    {
        const int shown = juce::jlimit (0, 127, value);
        lowNoteInput.setValue (shown, juce::dontSendNotification);
        if (shown < 127)
            setRange (hiNoteInput, shown, 127);
    }
    else if (property == ids::hiNote)
    {
        const int shown = juce::jlimit (0, 127, value);
        hiNoteInput.setValue (shown, juce::dontSendNotification);
        if (shown > 0)
            setRange (lowNoteInput, 0, shown);
    }
    else if (property == ids::loVel)
    {
        const int shown = juce::jlimit (1, 127, value);
        lowVelInput.setValue (shown, juce::dontSendNotification);
        if (shown < 127)
            setRange (hiVelInput, shown, 127);
    }
    else if (property == ids::hiVel)
    {
        const int shown = juce::jlimit (1, 127, value);
        hiVelInput.setValue (shown, juce::dontSendNotification);
        if (shown > 1)
            setRange (lowVelInput, 1, shown);
    }
    else
    {
        rootNoteInput.setValue (juce::jlimit (1, 127, value), juce::dontSendNotification);
    }
}

juce::Identifier ZTSampleEditorRegionEditBar::propertyOf (const ZTNumericInput* input) const
{
    if (input == &lowNoteInput)
        return ids::loNote;
    if (input == &hiNoteInput)
        return ids::hiNote;
    if (input == &lowVelInput)
        return ids::loVel;
    if (input == &hiVelInput)
        return ids::hiVel;
    return ids::rootNote;
}

void ZTSampleEditorRegionEditBar::valueChanged (ZTNumericInput* input, double newValue)
{
    const auto property = propertyOf (input);
    const int value = (int)newValue;
    {
        // The bar refreshes the field itself once, below, rather than once per sample.
        const juce::ScopedValueSetter<bool> selfWrite (writing, true);
        // Excluding this listener stops the direct callback, and the writing flag stops the same
        // change when the sample list passes it on by calling valueTreePropertyChanged. An undo
        // happens later, with the flag down, so the field follows it.
        for (auto& sample : samples)
            sample.setPropertyExcludingListener (this, property, value, undoManager);
    }
    refreshField (property);
}

void ZTSampleEditorRegionEditBar::valueTreePropertyChanged (juce::ValueTree& tree,
                                                            const juce::Identifier& property)
{
    // The membership test also drops changes to child trees, which a ValueTree listener receives
    // along with those of the tree itself.
    if (!writing && samples.contains (tree))
        refreshField (property);
}

void ZTSampleEditorRegionEditBar::resized ()
{
    juce::FlexBox row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignItems = juce::FlexBox::AlignItems::stretch;
    for (auto* input : {&rootNoteInput, &lowNoteInput, &hiNoteInput, &lowVelInput, &hiVelInput})
        row.items.add (
            juce::FlexItem (*input).withFlex (1.0f).withMinWidth (100.0f).withMargin ({0, 1, 0, 0}));

    // The column item only points at the row, so the row has to stay alive until performLayout has
    // run.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (row).withFlex (0.5f).withMinHeight (30.0f).withMaxHeight (49.0f));
    column.performLayout (getLocalBounds ());
}
