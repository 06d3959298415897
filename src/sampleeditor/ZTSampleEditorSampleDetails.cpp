/*
 * Shows the first selected sample's file, pitch, playback range, level and loop settings, and
 * writes edits to every selected sample through the undo manager. Incoming values pass through
 * refreshProperty; those that bound one another are first mirrored in plain ints, from which
 * updateRanges recomputes all linked fields and the waveform markers together. User edits run from
 * valueChanged or buttonClicked to setPropertyOnSamples, which writes and then refreshes. The
 * waveform and file name come from the attached sound's wave cache file, so the sound has to be
 * set before the properties are refreshed.
 */
#include "ZTSampleEditorSampleDetails.h"

#include "ZTSampleEditorRegionEditBar.h"
#include "engine/ZTWaveCacheFile.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"

namespace ids = ZTIdentifiers;

namespace
{
const juce::Colour fieldBackground (0xbf000000);
// Bottom of the Volume field and also the point at which valueChanged stores a gain of exactly 0.
constexpr double minimumDecibels = -100.0;

// The same formats in two notations: bare extensions for hasFileExtension and wildcards for the
// chooser. Change both together, or dropping and browsing will accept different files.
const char* const sampleExtensions = "wav;aif;aiff;flac";
const char* const sampleFilePatterns = "*.wav;*.aif;*.aiff;*.flac";

/** The text after the last separator of a path of either kind. */
juce::String fileNameOf (const juce::String& path)
{
    // A separator that isn't found leaves the string whole, so the two cuts can be chained:
    // "kits\drums/kick.wav" becomes "drums/kick.wav" and then "kick.wav".
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}
} // namespace

ZTSampleEditorSampleDetails::ZTSampleEditorSampleDetails (juce::UndoManager* undo) : undoManager (undo)
{
    using namespace ZTSampleEditorFields;
    waveform.setBackgroundColour (juce::Colour::greyLevel (0.1f).withAlpha ((juce::uint8)230));
    addAndMakeVisible (waveform);

    for (auto [button, caption] :
         {std::pair{&sampleButton, "Sample"}, std::pair{&pitchTrackingButton, "Pitch Tracking"},
          std::pair{&loopModeButton, "Loop Mode"}})
    {
        button->setFirstText (caption);
        button->setColour (juce::TextButton::buttonColourId, fieldBackground);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    setUpNoteField (rootNoteInput, "Root Note");
    setUpNumberField (tuningInput, "Tuning", -36, 36, 0.01);
    // Replaces the whole-number text installed by setUpNumberField just before, so that steps of
    // 0.01 are visible.
    tuningInput.setTextFromValueFunction ([] (double value) { return juce::String (value, 2); });
    tuningInput.setTextValueSuffix (" st");
    setUpNumberField (seqPositionInput, "Seq Position", 1, 99, 1);
    // The ranges that depend on the file are placeholders until updateRanges knows its length.
    setUpNumberField (sampleStartInput, "Sample Start", 0, 0, 1);
    setUpNumberField (sampleEndInput, "Sample End (Inclusive)", 0, 0, 1);
    setUpNumberField (lengthInput, "Length", 0, 0, 1);
    // A step of 0 means no snapping, so a level converted from a stored gain isn't rounded to a
    // grid.
    setUpNumberField (volumeInput, "Volume", minimumDecibels, 12, 0);
    volumeInput.setTextFromValueFunction ([] (double value) { return juce::String (value, 2); });
    volumeInput.setTextValueSuffix (" dB");
    volumeInput.setDoubleClickReturnValue (0.0);
    setUpNumberField (panInput, "Pan", -100, 100, 1);
    setUpNumberField (loopStartInput, "Loop Start", 0, 0, 1);
    setUpNumberField (loopEndInput, "Loop End (Inclusive)", 0, 0, 1);
    setUpNumberField (loopLengthInput, "Loop Length", 0, 0, 1);
    setUpNumberField (crossfadeInput, "Crossfade", 0, 0.1, 1);

    for (auto* input :
         {&rootNoteInput, &tuningInput, &seqPositionInput, &sampleStartInput, &sampleEndInput, &lengthInput,
          &volumeInput, &panInput, &loopStartInput, &loopEndInput, &loopLengthInput, &crossfadeInput})
    {
        // Has to follow the set-up calls, which put the caption beside the value.
        input->setLayout (ZTNumericInput::captionAbove);
        input->addListener (this);
        addAndMakeVisible (*input);
    }
    clearSamples ();
}

ZTSampleEditorSampleDetails::~ZTSampleEditorSampleDetails ()
{
    // Unregisters from the sound, which is reference counted and may live on after the panel.
    setSound (nullptr);
}

// Keeps exactly one registration: setting the same sound again returns early, and the old sound is
// left before its reference is dropped. Null detaches.
void ZTSampleEditorSampleDetails::setSound (ZTSamplerSound::Ptr newSound)
{
    if (newSound == sound)
        return;
    if (sound != nullptr)
        sound->removeListener (this);
    sound = std::move (newSound);
    if (sound != nullptr)
        sound->addListener (this);
}

// Keeps a copy of the text in store because buttonClicked later reads loopModeText to learn which
// mode is on display.
void ZTSampleEditorSampleDetails::setButtonText (ZTDualTextButton& button, juce::String& store,
                                                 const juce::String& text)
{
    store = text;
    button.setSecondText (text);
    button.repaint ();
}

void ZTSampleEditorSampleDetails::setSamples (const juce::Array<juce::ValueTree>& selected,
                                              ZTSamplerSound::Ptr newSound)
{
    if (selected == samples)
        return;
    // The order matters. clearSamples resets the mirrors, which refreshProperty leaves untouched
    // for absent properties, so the last sample's numbers can't show through. It also drops the
    // sound, so the new one is set after it, and before refreshAll, whose path step reads the
    // sound's file.
    clearSamples ();
    setSound (std::move (newSound));
    samples = selected;
    if (!samples.isEmpty ())
        refreshAll ();
}

void ZTSampleEditorSampleDetails::clearSamples ()
{
    fileChooser.close (); // its answer was for the samples selected when it opened
    samples.clear ();
    // -1 stands for "not known" in all the mirrors. A fileLength of -1 also keeps updateRanges
    // from doing anything until a length arrives.
    fileLength = -1;
    fileSampleRate = -1.0;
    fileLoopStart = fileLoopEnd = -1;
    startValue = endValue = loopStartValue = loopEndValue = loopEnabledValue = crossfadeValue = -1;
    setSound (nullptr);
    setButtonText (sampleButton, sampleText, {});
    setButtonText (pitchTrackingButton, pitchTrackingText, {});
    setButtonText (loopModeButton, loopModeText, {});
    // Set without notification, since a notified change would come back through valueChanged as if
    // the user had made it.
    for (auto [input, value] :
         {std::pair{&rootNoteInput, 48.0}, std::pair{&tuningInput, 0.0}, std::pair{&seqPositionInput, 1.0},
          std::pair{&sampleStartInput, 0.0}, std::pair{&sampleEndInput, 0.0}, std::pair{&lengthInput, 0.0},
          std::pair{&volumeInput, 0.0}, std::pair{&panInput, 0.0}, std::pair{&loopStartInput, 0.0},
          std::pair{&loopEndInput, 0.0}, std::pair{&loopLengthInput, 0.0}, std::pair{&crossfadeInput, 0.0}})
        input->setValue (value, juce::dontSendNotification);
    waveform.clearSource ();
    waveform.setLoopVisible (false);
}

void ZTSampleEditorSampleDetails::refreshAll ()
{
    // The file length comes first because updateRanges returns early without it. The mirrored
    // properties each trigger a recalculation from partly loaded values, but later ones overwrite
    // the earlier results, so the last pass sees everything.
    for (auto* name :
         {&ids::_fileLength, &ids::_fileSampleRate, &ids::_fileLoopStart, &ids::_fileLoopEnd, &ids::start,
          &ids::end, &ids::loopStart, &ids::loopEnd, &ids::loopEnabled, &ids::loopCrossfade, &ids::pan,
          &ids::path, &ids::pitchKeyTrack, &ids::rootNote, &ids::seqPosition, &ids::tuning, &ids::volume})
        refreshProperty (*name);
    waveform.repaint ();
}

void ZTSampleEditorSampleDetails::propertyChanged (const juce::ValueTree& tree,
                                                   const juce::Identifier& property)
{
    // The contains test isn't redundant: getFirst on an empty array gives an invalid tree, and two
    // invalid trees compare equal.
    if (samples.contains (tree) && tree == samples.getFirst ())
        refreshProperty (property);
}

// Brings one property of the first sample onto the panel without writing to any sample. It can be
// repeated freely, which matters because one edit may arrive here both from setPropertyOnSamples
// and from propertyChanged.
void ZTSampleEditorSampleDetails::refreshProperty (const juce::Identifier& name)
{
    const auto first = samples.isEmpty () ? juce::ValueTree () : samples.getFirst ();
    const bool present = first.hasProperty (name);
    const auto value = first[name];

    // Pairs a property with the int that mirrors it; the reference lets one loop serve all of
    // them.
    struct Mirror
    {
        const juce::Identifier& name;
        int& member;
    };
    const Mirror mirrors[] = {{ids::_fileLength, fileLength},
                              {ids::_fileLoopStart, fileLoopStart},
                              {ids::_fileLoopEnd, fileLoopEnd},
                              {ids::start, startValue},
                              {ids::end, endValue},
                              {ids::loopStart, loopStartValue},
                              {ids::loopEnd, loopEndValue},
                              {ids::loopCrossfade, crossfadeValue}};
    for (const auto& mirror : mirrors)
        if (mirror.name == name)
        {
            if (present)
            {
                // Only a property that is present changes its mirror. The linked fields are then
                // recomputed as a group, as a new start, for example, can also move the end and
                // the loop.
                mirror.member = (int)value;
                updateRanges ();
            }
            return;
        }

    if (name == ids::loopEnabled)
    {
        // Three states: 1 on, 0 off, -1 not stored. updateRanges treats the last differently from
        // an explicit off.
        loopEnabledValue = present ? ((bool)value ? 1 : 0) : -1;
        updateRanges ();
    }
    else if (name == ids::_fileSampleRate)
    {
        if (present)
        {
            fileSampleRate = (double)value;
            waveform.setSampleRate (fileSampleRate);
        }
    }
    else if (name == ids::path)
    {
        if (present)
            reloadWaveform ();
    }
    else if (name == ids::pitchKeyTrack)
    {
        // An absent value counts as full tracking, the same default that buttonClicked uses when
        // it toggles.
        const double tracking = present ? (double)value : 1.0;
        setButtonText (pitchTrackingButton, pitchTrackingText, tracking > 0.0 ? "Enabled" : "Disabled");
    }
    else if (name == ids::rootNote)
        rootNoteInput.setValue (present ? (double)(int)value : 48.0, juce::dontSendNotification);
    else if (name == ids::seqPosition)
        seqPositionInput.setValue (present ? (double)(int)value : 1.0, juce::dontSendNotification);
    else if (name == ids::tuning)
        tuningInput.setValue (present ? (double)value : 0.0, juce::dontSendNotification);
    else if (name == ids::pan)
        panInput.setValue (present ? (double)value : 0.0, juce::dontSendNotification);
    else if (name == ids::volume)
        // Presets write a sample's volume as a linear gain or as a level such as "-14dB"; the
        // engine reads both, and so must the field. One beyond the field's range shows as it is.
        volumeInput.showValue (present ? gainTextToDecibels (value.toString ()) : 0.0);
}

// Derives the linked fields from the mirrors, each limited by those before it. With a length of
// 1000, start 100 and no end, the end becomes 999 and Length 900. File loop points 200 and 499,
// with none stored on the sample, give a loop length of 300.
void ZTSampleEditorSampleDetails::updateRanges ()
{
    using ZTSampleEditorFields::setRange;
    const int length = fileLength;
    if (length == -1)
        return;

    const int s = juce::jmax (startValue, 0);
    setRange (sampleStartInput, 0, length - 1);
    int e = endValue >= 0 ? endValue : length;
    // Ends are inclusive, so the last usable one is length - 1. An end before the start is pulled
    // up to it: start 100 with end 50 shows 100 and a length of 1.
    e = e < s ? s : juce::jmin (e, length - 1);
    setRange (sampleEndInput, s, length - 1);
    const int playedLength = juce::jlimit (0, length, e - s + 1);
    setRange (lengthInput, 0, length);

    // The sample's own loop point wins over the file's, and 0 is the last resort. The result is
    // then held to the playback end, which is why e has to be settled first.
    int ls = loopStartValue >= 0 ? loopStartValue : (fileLoopStart >= 0 ? fileLoopStart : 0);
    ls = juce::jmin (ls, e);
    setRange (loopStartInput, 0, e);
    int le = loopEndValue >= 0 ? loopEndValue : (fileLoopEnd >= 0 ? fileLoopEnd : ls);
    le = le < ls ? ls : juce::jmin (le, e);
    setRange (loopEndInput, ls, e);
    const int loopLength = juce::jlimit (0, e + 1, le - ls + 1);
    setRange (loopLengthInput, 0, e + 1);

    // A fade can be no longer than the loop, nor than the audio ahead of the loop start. A loop of
    // 300 starting at 200 allows 200, so a stored crossfade of 500 shows as 200.
    const int maxFade = juce::jmin (loopLength, ls);
    if (maxFade == 0)
        crossfadeInput.setNormalisableRange ({0.0, 0.1, 1.0});
    else
        setRange (crossfadeInput, 0, maxFade);
    const int fade = crossfadeValue < 0 ? 0 : juce::jmin (crossfadeValue, maxFade);
    const bool looping = loopEnabledValue == 1 || (loopEnabledValue == -1 && loopLength > 0);

    // Values go in after all the ranges are set, so each is judged against its new limits rather
    // than the old ones.
    sampleStartInput.setValue (s, juce::dontSendNotification);
    sampleEndInput.setValue (e, juce::dontSendNotification);
    lengthInput.setValue (playedLength, juce::dontSendNotification);
    loopStartInput.setValue (ls, juce::dontSendNotification);
    loopEndInput.setValue (le, juce::dontSendNotification);
    loopLengthInput.setValue (loopLength, juce::dontSendNotification);
    // What is shown is never written back by a refresh: a crossfade shortened to fit the loop
    // stays stored as the user wrote it.
    crossfadeInput.setValue (fade, juce::dontSendNotification);
    setButtonText (loopModeButton, loopModeText, looping ? "Looping" : "One-Shot");

    waveform.setStartMarker (s);
    waveform.setLoopVisible (looping);
    waveform.setLoopStart (ls);
    waveform.setLoopEnd (le);
}

// Writes to every selected sample but refreshes once, from the first. The refresh also corrects
// the display when the typed value had to be limited by a linked field.
void ZTSampleEditorSampleDetails::setPropertyOnSamples (const juce::Identifier& name, const juce::var& value)
{
    for (auto& sample : samples)
        sample.setProperty (name, value, undoManager);
    refreshProperty (name);
}

void ZTSampleEditorSampleDetails::valueChanged (ZTNumericInput* input, double newValue)
{
    struct Write
    {
        ZTNumericInput* input;
        const juce::Identifier& name;
    };
    // Fields whose value is stored as a whole number under a single property; the cast drops any
    // fraction.
    const Write integerFields[] = {
        {&sampleStartInput, ids::start},       {&sampleEndInput, ids::end},
        {&loopStartInput, ids::loopStart},     {&loopEndInput, ids::loopEnd},
        {&crossfadeInput, ids::loopCrossfade}, {&panInput, ids::pan},
        {&rootNoteInput, ids::rootNote},       {&seqPositionInput, ids::seqPosition}};
    for (const auto& field : integerFields)
        if (field.input == input)
            return setPropertyOnSamples (field.name, (int)newValue);

    if (input == &tuningInput)
        setPropertyOnSamples (ids::tuning, newValue);
    else if (input == &lengthInput)
        sampleEndInput.setValue (sampleStartInput.getValue () + newValue - 1.0, juce::sendNotificationSync);
    else if (input == &loopLengthInput)
        loopEndInput.setValue (loopStartInput.getValue () + newValue - 1.0, juce::sendNotificationSync);
    else if (input == &volumeInput)
        // Stored as a linear gain, the form presets keep; -100 dB is silence.
        setPropertyOnSamples (ids::volume,
                              newValue <= minimumDecibels ? 0.0 : juce::Decibels::decibelsToGain (newValue));
}

void ZTSampleEditorSampleDetails::buttonClicked (juce::Button* button)
{
    if (button == &sampleButton)
        chooseSampleFile ();
    else if (button == &pitchTrackingButton)
    {
        // The first sample decides the new state and all samples receive it, so a mixed selection
        // becomes uniform. With nothing stored the first click writes 0.
        const auto first = samples.isEmpty () ? juce::ValueTree () : samples.getFirst ();
        const double tracking =
            first.hasProperty (ids::pitchKeyTrack) ? (double)first[ids::pitchKeyTrack] : 1.0;
        setPropertyOnSamples (ids::pitchKeyTrack, tracking > 0.0 ? 0 : 1);
    }
    else if (button == &loopModeButton)
        setPropertyOnSamples (ids::loopEnabled, loopModeText != "Looping");
}

// Judges by the extension alone, ignoring case and without touching the disk, so it is cheap
// enough to call during a drag.
bool ZTSampleEditorSampleDetails::isSampleFileName (const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath (path).hasFileExtension (sampleExtensions);
}

void ZTSampleEditorSampleDetails::chooseSampleFile ()
{
    // The chooser answers later, while the editor keeps running; the chooser is a member, so a
    // panel closed meanwhile never hears the answer.
    fileChooser.show ({"Select a WAV/AIFF file...", {}, sampleFilePatterns, ZTNativeChooser::Kind::openFile, this},
                      [this] (const juce::File& chosen)
                      {
                          // An empty File means there is nothing to apply, and the samples stay as
                          // they are.
                          if (chosen != juce::File ())
                              setSampleFile (chosen);
                      });
}

// Switches looping off along with the new path, while stored start, end and loop points are kept.
// The file name is set last because writing the path runs reloadWaveform, which labels the button
// from the sound's present file or with the load error.
void ZTSampleEditorSampleDetails::setSampleFile (const juce::File& file)
{
    if (samples.isEmpty ())
        return;
    setPropertyOnSamples (ids::path, file.getFullPathName ());
    setPropertyOnSamples (ids::loopEnabled, false);
    setButtonText (sampleButton, sampleText, file.getFileName ());
}

// One usable file among those dragged is enough; filesDropped picks it out later.
bool ZTSampleEditorSampleDetails::isInterestedInFileDrag (const juce::StringArray& files)
{
    return std::any_of (files.begin (), files.end (),
                        [] (const juce::String& f) { return isSampleFileName (f); });
}

void ZTSampleEditorSampleDetails::filesDropped (const juce::StringArray& files, int, int)
{
    // Takes the first existing sample file and ignores the rest: dropping notes.txt, a.wav and
    // b.wav loads a.wav.
    for (const auto& path : files)
        if (isSampleFileName (path) && juce::File (path).existsAsFile ())
            return setSampleFile (juce::File (path));
}

void ZTSampleEditorSampleDetails::soundNeedsPreparing (ZTSamplerSound* preparedSound)
{
    // Told on the message thread once the file's facts are on the element.
    if (preparedSound == sound.get ())
        reloadWaveform ();
}

// Follows the sound's open cache file, not the path property, so it runs again when the sound
// reports new facts. An absent sound counts as a load error here too.
void ZTSampleEditorSampleDetails::reloadWaveform ()
{
    auto* file = sound != nullptr ? sound->getWaveCacheFile () : nullptr;
    if (file != nullptr && file->isOpened ())
    {
        // The same file isn't set again, which spares the waveform a needless reload.
        if (waveform.getSourceFile () != file->getFile ())
            waveform.setSource (file->getFile ());
        setButtonText (sampleButton, sampleText, fileNameOf (file->getFile ().getFullPathName ()));
    }
    else
    {
        waveform.clearSource ();
        setButtonText (sampleButton, sampleText, "Load error...");
    }
}

void ZTSampleEditorSampleDetails::resized ()
{
    auto makeRow = [] (std::initializer_list<juce::Component*> items)
    {
        juce::FlexBox row;
        row.flexWrap = juce::FlexBox::Wrap::noWrap;
        row.alignItems = juce::FlexBox::AlignItems::stretch;
        int i = 0;
        // Puts a gap of 1 to the right of each item except the last, so five items get four gaps.
        // The count i is raised inside the margin expression.
        for (auto* item : items)
            row.items.add (juce::FlexItem (*item).withFlex (1.0f).withMinWidth (100.0f).withMargin (
                {0, ++i < (int)items.size () ? 1.0f : 0.0f, 0, 0}));
        return row;
    };
    auto first =
        makeRow ({&sampleButton, &pitchTrackingButton, &rootNoteInput, &tuningInput, &seqPositionInput});
    auto second = makeRow ({&sampleStartInput, &sampleEndInput, &lengthInput, &volumeInput, &panInput});
    auto third =
        makeRow ({&loopStartInput, &loopEndInput, &loopLengthInput, &loopModeButton, &crossfadeInput});

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.flexWrap = juce::FlexBox::Wrap::noWrap;
    column.alignItems = juce::FlexBox::AlignItems::stretch;
    // Takes the row by reference because the FlexItem stores its address; first, second and third
    // must outlive performLayout. Rows stop growing at 49, which leaves further height to the
    // waveform.
    auto rowItem = [] (juce::FlexBox& row)
    { return juce::FlexItem (row).withFlex (0.5f).withMinHeight (30.0f).withMaxHeight (49.0f); };
    column.items.add (rowItem (first));
    column.items.add (juce::FlexItem (waveform).withFlex (1.0f).withMinHeight (30.0f));
    column.items.add (rowItem (second));
    column.items.add (rowItem (third));
    column.performLayout (getLocalBounds ());
}
