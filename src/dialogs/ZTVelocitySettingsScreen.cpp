/*
 * Edits the processor's velocity record in five inputs and plots the result beside them. An edited
 * input arrives in `valueChanged`, which writes the matching field of the record and repaints; the
 * graph's function reads the same record, so it needs no copy of the settings.
 * `setInputsFromRecord` goes the other way, silently, when the page is built and after a reset.
 * Edits last only in the running processor until one of the two buttons saves them.
 */
#include "ZTVelocitySettingsScreen.h"

#include "dialogs/ZTPerInstrumentUserSettingsModal.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
struct InputSetUp
{
    const char* caption;
    double minimum, maximum, resetValue;
    int decimals;
};

// The decimals change only how the slider writes its value, not the values it can take;
// `valueChanged` does the cut to whole numbers.
void setUpInput (juce::Component& page, ZTNumericInput& input, const InputSetUp& setUp,
                 ZTNumericInput::Listener* listener)
{
    input.setCaption (setUp.caption);
    input.setFontHeight (20);
    input.setNormalisableRange ({setUp.minimum, setUp.maximum});
    input.getSlider ().setNumDecimalPlacesToDisplay (setUp.decimals);
    input.setDoubleClickReturnValue (setUp.resetValue);
    input.addListener (listener);
    page.addAndMakeVisible (input);
}
} // namespace

ZTVelocitySettingsScreen::ZTVelocitySettingsScreen (ZTAudioProcessor& p) : processor (p)
{
    ZTSettingsLook::styleTitle (title);
    addAndMakeVisible (title);

    setUpInput (*this, outLow, {"OUT LOW", 0, 127, 0, 0}, this);
    setUpInput (*this, outHigh, {"OUT HIGH", 0, 127, 127, 0}, this);
    setUpInput (*this, compression, {"COMPRESSION", -1, 1, 0, 2}, this);
    setUpInput (*this, drive, {"DRIVE", -1, 1, 0, 2}, this);
    setUpInput (*this, random, {"RANDOM", 0, 64, 0, 0}, this);
    // Comes after the ranges are set, so that each value from the record meets its input's final
    // limits.
    setInputsFromRecord ();

    auto& record = processor.getVelocityPreprocessor ();
    // The record is captured by reference, so an edit never has to set the function again. The
    // cast drops the fraction, as velocities are whole: a plot position of 63.7 is processed as
    // 63.
    graph.setFunction ([&record, this] (float x) { return (float)record.process ((int)x, spread); });
    graph.inputMin = 0.0f;
    graph.inputMax = 127.0f;
    graph.outputMin = 0.0f;
    graph.outputMax = 127.0f;
    graph.drawAsLine = true;
    graph.xAxisLabel = "Input";
    graph.yAxisLabel = "Output";
    addAndMakeVisible (graph);

    saveButton.setTooltip (
        "Saves the current velocity preprocessor settings\nso that they are used as default settings "
        "when the plugin is started up.");
    saveButton.onClick = [this] { processor.getProgramSettings ().saveVelocityPreprocessorSettings (); };
    resetButton.setTooltip ("Resets the velocity preprocessor settings to their factory defaults.");
    resetButton.onClick = [this] { restoreFactorySettings (); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (resetButton);
}

// Members are destroyed after this body has run, so the inputs are still there to be unregistered
// from.
ZTVelocitySettingsScreen::~ZTVelocitySettingsScreen ()
{
    for (auto* input : {&outLow, &outHigh, &compression, &drive, &random})
        input->removeListener (this);
}

// No notification is sent: otherwise each input would call `valueChanged` and write its value
// straight back into the record. The fields are loaded one by one, so the five values are not a
// single snapshot.
void ZTVelocitySettingsScreen::setInputsFromRecord ()
{
    const auto& record = processor.getVelocityPreprocessor ();
    outLow.setValue (record.outLow.load (), juce::dontSendNotification);
    outHigh.setValue (record.outHigh.load (), juce::dontSendNotification);
    compression.setValue (record.compression.load (), juce::dontSendNotification);
    drive.setValue (record.drive.load (), juce::dontSendNotification);
    random.setValue (record.random.load (), juce::dontSendNotification);
}

void ZTVelocitySettingsScreen::restoreFactorySettings ()
{
    auto& record = processor.getVelocityPreprocessor ();
    record.outLow = 0;
    record.outHigh = 127;
    record.drive = 0.0f;
    record.compression = 0.0f;
    record.random = 0;
    // The record must be reset first, as the inputs take their values from it. They change
    // silently, so the repaint has to be asked for here.
    setInputsFromRecord ();
    repaint ();
    // Also replaces the saved user default, so the factory values are what the next start finds.
    processor.getProgramSettings ().saveVelocityPreprocessorSettings ();
}

// Tells the inputs apart by address; one that is none of the five changes no field.
void ZTVelocitySettingsScreen::valueChanged (ZTNumericInput* input, double value)
{
    auto& record = processor.getVelocityPreprocessor ();
    // The inputs hold their values inside their ranges already; the record is clamped again
    // so that nothing reaches the audio thread beyond its limits.
    const auto whole = [value] (int lo, int hi) { return juce::jlimit (lo, hi, (int)value); };
    const auto fraction = [value] { return juce::jlimit (-1.0f, 1.0f, (float)value); };
    // The cast in `whole` cuts towards zero before the clamp: 63.9 is stored as 63. COMPRESSION
    // and DRIVE keep their fraction.
    if (input == &outLow)
        record.outLow = whole (0, 127);
    else if (input == &outHigh)
        record.outHigh = whole (0, 127);
    else if (input == &compression)
        record.compression = fraction ();
    else if (input == &drive)
        record.drive = fraction ();
    else if (input == &random)
        record.random = whole (0, 64);
    // Repainting the page redraws its children too, and so the curve.
    repaint ();
}

void ZTVelocitySettingsScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ZTSettingsLook::pageColour));
}

void ZTVelocitySettingsScreen::resized ()
{
    constexpr int inputRowHeight = 40;
    auto area = getLocalBounds ();
    title.setBounds (area.removeFromTop (25));

    // The first call takes a strip 200 wide over the full height, the second only its top 200. The
    // space under the graph therefore stays empty, and the inputs get all that is right of the
    // strip.
    graph.setBounds (area.removeFromLeft (200).removeFromTop (200));
    auto column = area.reduced (6, 0);
    const auto pair = [] (juce::Rectangle<int> row, juce::Component& left, juce::Component& right)
    {
        // `row` is a copy, so cutting it leaves the caller's column alone. Of an odd width the
        // right half gets the spare pixel.
        left.setBounds (row.removeFromLeft (row.getWidth () / 2).reduced (3, 1));
        right.setBounds (row.reduced (3, 1));
    };
    pair (column.removeFromTop (inputRowHeight), outLow, outHigh);
    pair (column.removeFromTop (inputRowHeight), compression, drive);
    random.setBounds (
        column.removeFromTop (inputRowHeight).withSizeKeepingCentre (100, inputRowHeight).reduced (3, 1));
    // 40 less 4 above and below, then 1 more on each side in `pair`, gives buttons 30 high.
    pair (column.removeFromBottom (inputRowHeight).reduced (0, 4), saveButton, resetButton);
}
