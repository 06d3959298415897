/*
 * Builds the tabs of the MIDI settings dialog and creates a page by name when one is asked for.
 * The Main page loads the stored values into its controls as it is built, then writes each change
 * straight to the instrument or the program settings, so there is no apply step. Its MPE toggle
 * decides which rows appear: updateMpeDependentRows sets their visibility and resized their
 * places, and a change of mode needs both.
 */
#include "ZTPerInstrumentUserSettingsModal.h"

#include "dialogs/ZTAdvancedMPESettingsScreen.h"
#include "dialogs/ZTVelocitySettingsScreen.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
constexpr int titleRowHeight = 25;
constexpr int rowHeight = 30;
constexpr int labelWidth = 210;

juce::String mpeChannelsText (double value)
{
    // The value counts member channels, which start at channel 2, so 15 reads "Channels: 2 - 16"
    // and 1 reads "Channels: 2 - 2".
    return "Channels: 2 - " + juce::String ((int)value + 1);
}

juce::String inputChannelText (double value)
{
    return (int)value == 0 ? juce::String ("All Channels") : "Channel " + juce::String ((int)value);
}

/** The number typed into a box whose text carries words ("Channel 10", "Channels: 2 - 16"). */
double leadingNumberIn (const juce::String& text)
{
    // "Channel 10" is cut to "10" and gives 10; text without digits gives 0. "Channels: 2 - 16"
    // would become "2-16" and give 2, so the MPE box cuts its text before calling this.
    return text.retainCharacters ("-0123456789.").getDoubleValue ();
}
} // namespace

// Ranges are set before values, since a slider cuts a value to its current range, and listeners
// are added after the values. The instrument is fetched once here, while the program settings are
// fetched again for each change.
ZTMainMIDISettingsScreen::ZTMainMIDISettingsScreen (ZTAudioProcessor& p)
    : processor (p), instrument (&p.getInstrument ())
{
    ZTSettingsLook::styleTitle (title);
    addAndMakeVisible (title);
    for (auto* label :
         {&tuningLabel, &mpeLabel, &mpeChannelsLabel, &inputChannelLabel, &pitchBendLabel, &noteBendLabel})
    {
        ZTSettingsLook::styleLabel (*label);
        // Added hidden: the rows common to both modes are made visible at the end of the
        // constructor, the others by updateMpeDependentRows.
        addChildComponent (*label);
    }
    for (auto* slider : std::initializer_list<juce::Slider*>{
             &tuningSlider, &mpeChannelsSlider, &inputChannelSlider, &pitchBendSlider, &noteBendSlider})
    {
        ZTSettingsLook::styleHorizontalSlider (*slider);
        addChildComponent (*slider);
    }
    mpeToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    mpeToggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::white);
    mpeToggle.addListener (this);
    addChildComponent (mpeToggle);

    // An interval of 0 lets the slider hold fractions, so whole steps come from the snap mode and
    // not from the range.
    tuningSlider.setRange (-36.0, 36.0, 0.0);
    tuningSlider.setNumDecimalPlacesToDisplay (2);
    // A double click, or a single click with Alt held, returns the tuning to 0.
    tuningSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    tuningSlider.setSnapMode (ZTSlider::wholeNumbers);
    tuningSlider.setDefeatSnapWithShift (true);
    tuningSlider.setValue (instrument->getGlobalTuning (), juce::dontSendNotification);

    mpeChannelsSlider.setRange (1.0, 15.0, 1.0);
    mpeChannelsSlider.textFromValueFunction = mpeChannelsText;
    // "Channels: 2 - 16" names the last channel; typed text names the member count as shown.
    mpeChannelsSlider.valueFromTextFunction = [] (const juce::String& text)
    {
        // For "Channels: 2 - 16" the part after the last dash gives 16, and 16 - 1 = 15 members. A
        // plain "8" has no dash and gives 8.
        const auto last = text.fromLastOccurrenceOf ("-", false, false);
        return text.contains ("-") ? leadingNumberIn (last) - 1.0 : leadingNumberIn (text);
    };
    inputChannelSlider.setRange (0.0, 16.0, 1.0);
    inputChannelSlider.textFromValueFunction = inputChannelText;
    inputChannelSlider.valueFromTextFunction = [] (const juce::String& text)
    { return text.containsIgnoreCase ("all") ? 0.0 : leadingNumberIn (text); };
    // The value bubble appears while dragging, not on hovering, and is placed inside this page
    // instead of on the desktop.
    for (auto* slider : {&mpeChannelsSlider, &inputChannelSlider})
        slider->setPopupDisplayEnabled (true, false, this);
    for (auto* slider : {&pitchBendSlider, &noteBendSlider})
    {
        slider->setRange (0.0, 48.0, 1.0);
        slider->setNumDecimalPlacesToDisplay (0);
    }

    auto& settings = processor.getProgramSettings ();
    mpeToggle.setToggleState (settings.isMpeEnabled (), juce::dontSendNotification);
    pitchBendSlider.setValue (settings.getMasterPitchBendRange (), juce::dontSendNotification);
    noteBendSlider.setValue (settings.getNotePitchBendRange (), juce::dontSendNotification);
    // Set with a notification, as the two channel values always were: the values shown, cut to
    // the slider's range, are written back once the page is up.
    mpeChannelsSlider.setValue (settings.getNumMPEChannels (), juce::sendNotificationAsync);
    // The notification waits for the message loop, by which time the listeners below are in place.
    // A stored MPE count of 20 is shown as 15 and written back as 15; a value the slider already
    // holds sends nothing.
    inputChannelSlider.setValue (settings.getMidiInputChannel (), juce::sendNotificationAsync);
    // Setting a value the slider already holds, such as input channel 0, does not rewrite its box,
    // so the text functions are applied explicitly.
    mpeChannelsSlider.updateText ();
    inputChannelSlider.updateText ();

    // The tuning slider is registered through ZTSlider's listener type and the other four through
    // juce::Slider; the destructor removes each in the same way.
    tuningSlider.addListener (static_cast<ZTSlider::Listener*> (this));
    for (auto* slider : std::initializer_list<juce::Slider*>{&mpeChannelsSlider, &inputChannelSlider,
                                                             &pitchBendSlider, &noteBendSlider})
        slider->addListener (this);

    addAndMakeVisible (tuningLabel);
    addAndMakeVisible (tuningSlider);
    addAndMakeVisible (mpeLabel);
    addAndMakeVisible (mpeToggle);
    addAndMakeVisible (pitchBendLabel);
    addAndMakeVisible (pitchBendSlider);
    updateMpeDependentRows ();
}

ZTMainMIDISettingsScreen::~ZTMainMIDISettingsScreen ()
{
    tuningSlider.removeListener (static_cast<ZTSlider::Listener*> (this));
    for (auto* slider : std::initializer_list<juce::Slider*>{&mpeChannelsSlider, &inputChannelSlider,
                                                             &pitchBendSlider, &noteBendSlider})
        slider->removeListener (this);
}

void ZTMainMIDISettingsScreen::updateMpeDependentRows ()
{
    // Without MPE only one bend range is shown, so its label drops "Global", and the input channel
    // row stands in for the MPE channels row. Only text and visibility change here; the rows move
    // in resized.
    const bool mpe = mpeToggle.getToggleState ();
    pitchBendLabel.setText (mpe ? "Global Pitch Bend Range:" : "Pitch Bend Range:",
                            juce::dontSendNotification);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&mpeChannelsLabel, &mpeChannelsSlider,
                                                                      &noteBendLabel, &noteBendSlider})
        c->setVisible (mpe);
    inputChannelLabel.setVisible (!mpe);
    inputChannelSlider.setVisible (!mpe);
}

juce::StringArray ZTMainMIDISettingsScreen::getVisibleRowLabels () const
{
    juce::Array<const ZTLabel*> rows{&tuningLabel,       &mpeLabel,       &mpeChannelsLabel,
                                     &inputChannelLabel, &pitchBendLabel, &noteBendLabel};
    // Sorting by position makes the answer follow the last layout. Hidden labels may keep old
    // positions, but they are left out below without disturbing the order of the rest.
    std::sort (rows.begin (), rows.end (), [] (auto* a, auto* b) { return a->getY () < b->getY (); });
    juce::StringArray texts;
    for (auto* label : rows)
        if (label->isVisible ())
            texts.add (label->getText ());
    return texts;
}

void ZTMainMIDISettingsScreen::buttonClicked (juce::Button* button)
{
    if (button != &mpeToggle)
        return;
    processor.getProgramSettings ().setMpeEnabled (mpeToggle.getToggleState ()); // stores, applies, saves
    updateMpeDependentRows ();
    // The page keeps its size when the mode changes, so no layout would follow by itself.
    resized ();
}

void ZTMainMIDISettingsScreen::sliderValueChanged (juce::Slider* slider)
{
    auto& settings = processor.getProgramSettings ();
    // Exact for the four sliders that move in steps of 1. The tuning branch reads its slider
    // again, since a tuning of 0.25 would be cut to 0 here.
    const auto whole = (int)slider->getValue ();
    if (slider == &tuningSlider)
        instrument->setGlobalTuning ((float)tuningSlider.getValue (), true);
    else if (slider == &mpeChannelsSlider)
        settings.setNumMPEChannels (whole);
    else if (slider == &inputChannelSlider)
        settings.setMidiInputChannel (whole);
    else if (slider == &pitchBendSlider)
        settings.setMasterPitchBendRange (whole);
    else if (slider == &noteBendSlider)
        settings.setNotePitchBendRange (whole);
}

void ZTMainMIDISettingsScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ZTSettingsLook::pageColour));
}

void ZTMainMIDISettingsScreen::resized ()
{
    auto area = getLocalBounds ();
    title.setBounds (area.removeFromTop (titleRowHeight));

    // Each call takes the next strip off the shared `area`, so the order of the calls is the order
    // of the rows. With MPE on, the title and five rows need 25 + 5 * 30 = 175 pixels; with it
    // off, four rows need 145.
    const auto placeRow = [&area] (ZTLabel& label, juce::Component& control)
    {
        auto row = area.removeFromTop (rowHeight);
        label.setBounds (row.removeFromLeft (labelWidth));
        control.setBounds (row);
    };

    const bool mpe = mpeToggle.getToggleState ();
    placeRow (tuningLabel, tuningSlider);
    placeRow (mpeLabel, mpeToggle);
    if (mpe)
        placeRow (mpeChannelsLabel, mpeChannelsSlider);
    else
        placeRow (inputChannelLabel, inputChannelSlider);
    placeRow (pitchBendLabel, pitchBendSlider);
    if (mpe)
        placeRow (noteBendLabel, noteBendSlider);
}

//==============================================================================
ZTPerInstrumentUserSettingsPanel::ZTPerInstrumentUserSettingsPanel (ZTAudioProcessor& p,
                                                                    ZTPerInstrumentUserSettingsModal* d)
    : ZTSettingsTabPanel (Geometry{10, 15, 70}), processor (p), dialog (d)
{
    // These names are also the keys that createComponentForPage compares, so a renamed tab must be
    // changed in both places.
    addSettingsPage ("Main", *ZTSettingsIcons::createDrawable (ZTSettingsIcons::Icon::midiWord));
    addSettingsPage ("Velocity", *ZTSettingsIcons::createDrawable (ZTSettingsIcons::Icon::curve));
    addSettingsPage ("MPE", *ZTSettingsIcons::createDrawable (ZTSettingsIcons::Icon::mpeCurve));
}

ZTPerInstrumentUserSettingsPanel::~ZTPerInstrumentUserSettingsPanel ()
{
    // The page goes while this panel is still whole, before the base class destructor runs.
    destroyCurrentPage ();
}

std::unique_ptr<juce::Component>
ZTPerInstrumentUserSettingsPanel::createComponentForPage (const juce::String& name)
{
    if (name == "Main")
        return std::make_unique<ZTMainMIDISettingsScreen> (processor);
    if (name == "Velocity")
        return std::make_unique<ZTVelocitySettingsScreen> (processor);
    // This page is also given the dialog, so it must not outlive it.
    if (name == "MPE")
        return std::make_unique<ZTAdvancedMPESettingsScreen> (processor, dialog);
    // A name that matches no tab yields no page.
    return nullptr;
}

//==============================================================================
ZTPerInstrumentUserSettingsModal::ZTPerInstrumentUserSettingsModal (ZTAudioProcessor& p) : processor (p)
{
    // The dialog is still being constructed here; the panel's constructor only stores the pointer
    // it is given.
    setPanel (std::make_unique<ZTPerInstrumentUserSettingsPanel> (processor, this));
}

ZTPerInstrumentUserSettingsModal::~ZTPerInstrumentUserSettingsModal ()
{
    // The panel points back at this dialog, so it is destroyed before the dialog's own part is
    // gone.
    destroyPanel ();
}
