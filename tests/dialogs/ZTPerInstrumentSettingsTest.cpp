// The per-instrument settings dialog in a real window over a real processor: the Main page's
// tuning, MIDI and MPE reception and pitch-bend ranges heard through processBlock, and the
// Velocity page's curve measured on the drawn graph against the pre-processor itself.
#include "dialogs/ZTSettingsTestSupport.h"

#include "dialogs/ZTGenericGraph.h"
#include "dialogs/ZTPerInstrumentUserSettingsModal.h"
#include "dialogs/ZTVelocitySettingsScreen.h"
#include "foundation/ZTIdentifiers.h"

namespace
{
using ZTSettingsTest::blockSize;
using ZTSettingsTest::sampleRate;

class PerInstrumentSettingsInWindow : public ZTSettingsTest::SettingsScreenTest
{
public:
    void openDialog ()
    {
        dialog = open<ZTPerInstrumentUserSettingsModal> (ZTPerInstrumentUserSettingsModal::defaultWidth,
                                                         ZTPerInstrumentUserSettingsModal::defaultHeight);
    }

    ZTSettingsTabPanel& panel () { return *dialog->getPanel (); }

    template <typename PageType> PageType& page (const juce::String& name)
    {
        if (panel ().getCurrentPageName () != name)
            clickOn (*panel ().getTab (name));
        auto* shown = dynamic_cast<PageType*> (panel ().getCurrentPage ());
        EXPECT_NE (shown, nullptr) << name;
        return *shown;
    }

    ZTMainMIDISettingsScreen& mainPage () { return page<ZTMainMIDISettingsScreen> ("Main"); }
    ZTVelocitySettingsScreen& velocityPage () { return page<ZTVelocitySettingsScreen> ("Velocity"); }

    /** The pitch of a note held for a while, after the events that shape it. */
    double pitchOf (const juce::MidiBuffer& midi, int channel = 1)
    {
        auto heard = render (24, midi);
        render (2, events ({juce::MidiMessage::allNotesOff (channel)}));
        render (8);
        return ZTTestSignals::zeroCrossingFrequency (heard, 0, 8 * blockSize, 16 * blockSize, sampleRate);
    }

    /** The level of note 60 at a velocity, once its attack has passed. */
    float levelAt (juce::uint8 velocity)
    {
        auto heard = render (16, events ({juce::MidiMessage::noteOn (1, 60, velocity)}));
        render (2, events ({juce::MidiMessage::noteOff (1, 60)}));
        render (8);
        return heard.getMagnitude (0, 8 * blockSize, 8 * blockSize);
    }

    std::shared_ptr<ZTPerInstrumentUserSettingsModal> dialog;
};

juce::MidiBuffer noteWithBend (int channel, int bendValue, int note = 60)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (channel, bendValue), 0);
    midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8)100), 1);
    return midi;
}
} // namespace

TEST_F (PerInstrumentSettingsInWindow, MainPageRowsFollowTheMpeSwitch)
{
    openDialog ();
    EXPECT_EQ (panel ().getCurrentPageName (), "Main");
    EXPECT_EQ (panel ().getNumTabs (), 3);
    EXPECT_EQ (panel ().getTab ("Main")->getBounds (), juce::Rectangle<int> (0, 10, 70, 70));
    EXPECT_EQ (panel ().getCurrentPage ()->getBounds (), juce::Rectangle<int> (75, 0, 570 - 90, 278));

    auto& main = mainPage ();
    EXPECT_EQ (main.getVisibleRowLabels (),
               juce::StringArray ({"Global Tuning:", "MPE:", "MIDI Input Channel:", "Pitch Bend Range:"}));
    EXPECT_EQ (main.getInputChannelSlider ().getTextFromValue (main.getInputChannelSlider ().getValue ()),
               "All Channels");
    EXPECT_EQ (main.getInputChannelSlider ().getTextFromValue (10), "Channel 10");
    EXPECT_EQ (main.getMpeChannelsSlider ().getTextFromValue (15), "Channels: 2 - 16");
    EXPECT_EQ (main.getMpeChannelsSlider ().getTextFromValue (1), "Channels: 2 - 2");
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "instrument-settings-main.png");
    ZTUiTest::saveScreen ("instrument-settings-main-screen.png");

    clickOn (main.getMpeToggle ());
    EXPECT_EQ (main.getVisibleRowLabels (),
               juce::StringArray ({"Global Tuning:", "MPE:", "MPE Channels:", "Global Pitch Bend Range:",
                                   "Note-level Pitch Bend Range:"}));
    EXPECT_EQ (onDisk ("mpeEnabled"), "1");
    EXPECT_TRUE (processor.getEngineSettings ().isMpeEnabled ());
    EXPECT_EQ (processor.getEngineSettings ().getZoneLayout ().getLowerZone ().numMemberChannels, 15);
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "instrument-settings-main-mpe.png");

    // Rows that were hidden are laid out where the hidden ones were.
    EXPECT_EQ (main.getMpeChannelsSlider ().getY (), 25 + 2 * 30);
    clickOn (main.getMpeToggle ());
    EXPECT_EQ (onDisk ("mpeEnabled"), "0");
    EXPECT_TRUE (processor.getEngineSettings ().isLegacyModeEnabled ());
    EXPECT_EQ (main.getInputChannelSlider ().getY (), 25 + 2 * 30);
}

TEST_F (PerInstrumentSettingsInWindow, TuningAndSingleChannelSettingsAreHeard)
{
    loadSinePreset ();
    openDialog ();
    auto& main = mainPage ();
    const auto note = [] (int channel)
    { return events ({juce::MidiMessage::noteOn (channel, 60, (juce::uint8)100)}); };
    ASSERT_NEAR (pitchOf (note (1)), 441.0, 3.0);

    // Global tuning: into the preset, never into the settings file; typed beyond its ends, held there.
    struct Tuning
    {
        const char* typed;
        double semitones;
    };
    for (const auto& t : {Tuning{"12", 12.0}, Tuning{"0.25", 0.25}, Tuning{"99", 36.0}, Tuning{"-7", -7.0}})
    {
        typeIntoSlider (main.getTuningSlider (), t.typed);
        EXPECT_NEAR ((double)processor.getPresetTree ().getChildWithName (
                         ZTIdentifiers::groups)[ZTIdentifiers::globalTuning],
                     t.semitones, 1.0e-6)
            << t.typed;
        if (t.semitones <= 12.0)
            EXPECT_NEAR (pitchOf (note (1)), 441.0 * std::pow (2.0, t.semitones / 12.0), 4.0) << t.typed;
    }
    EXPECT_EQ (onDisk ("globalTuning"), "absent");
    doubleClickOn (main.getTuningSlider ());
    EXPECT_FLOAT_EQ (processor.getInstrument ().getGlobalTuning (), 0.0f);
    ASSERT_NEAR (pitchOf (note (1)), 441.0, 3.0);

    // One input channel: notes on others go unheard.
    typeIntoSlider (main.getInputChannelSlider (), "5");
    EXPECT_EQ (onDisk ("midiInputChannel"), "5");
    EXPECT_EQ (main.getInputChannelSlider ().getTextFromValue (main.getInputChannelSlider ().getValue ()),
               "Channel 5");
    EXPECT_LT (render (12, note (1)).getMagnitude (0, 0, 12 * blockSize), 1.0e-6f);
    EXPECT_NEAR (pitchOf (note (5), 5), 441.0, 3.0);
    typeIntoSlider (main.getInputChannelSlider (), "40");
    EXPECT_EQ (onDisk ("midiInputChannel"), "16") << "typed beyond the end, the last channel";
    typeIntoSlider (main.getInputChannelSlider (), "0");
    EXPECT_EQ (onDisk ("midiInputChannel"), "0");

    // The pitch-bend range: a full bend up moves by that many semitones.
    typeIntoSlider (main.getPitchBendSlider (), "12");
    EXPECT_EQ (onDisk ("masterPitchBendRange"), "12");
    EXPECT_NEAR (pitchOf (noteWithBend (1, 16383)), 441.0 * std::pow (2.0, 12.0 * 8191.0 / 8192.0 / 12.0),
                 6.0);
    typeIntoSlider (main.getPitchBendSlider (), "500");
    EXPECT_EQ (onDisk ("masterPitchBendRange"), "48");
    render (2, events ({juce::MidiMessage::pitchWheel (1, 8192)}));
}

TEST_F (PerInstrumentSettingsInWindow, OpeningThePageKeepsAHeldMpeNoteSounding)
{
    loadSinePreset ();
    processor.getProgramSettings ().setMpeEnabled (true);
    render (12, noteWithBend (2, 8192));
    openDialog ();
    ZTUiTest::DesktopWindow::pump (100); // the channel values are written back once
    const auto heard = render (8);
    EXPECT_GT (heard.getMagnitude (0, 0, 8 * blockSize), 0.05f) << "the note still sounds";
    EXPECT_EQ (onDisk ("numMPEChannels"), "15") << "the value shown is written back";
    render (2, events ({juce::MidiMessage::noteOff (2, 60)}));
}

TEST_F (PerInstrumentSettingsInWindow, MpeReceptionAndNoteBendRangeAreHeard)
{
    loadSinePreset ();
    openDialog ();
    auto& main = mainPage ();
    clickOn (main.getMpeToggle ());
    typeIntoSlider (main.getPitchBendSlider (), "3");
    typeIntoSlider (main.getNoteBendSlider (), "24");
    EXPECT_EQ (onDisk ("notePitchBendRange"), "24");
    EXPECT_EQ (onDisk ("masterPitchBendRange"), "3");

    // A member channel's own bend moves its note by the note-level range: +12 is half of 24.
    EXPECT_NEAR (pitchOf (noteWithBend (2, 8192 + 4096), 2), 882.0, 6.0);
    // The zone's master channel bends by the global range.
    auto masterBend = noteWithBend (2, 8192);
    masterBend.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 2);
    EXPECT_NEAR (pitchOf (masterBend, 2), 441.0 * std::pow (2.0, 3.0 * 8191.0 / 8192.0 / 12.0), 4.0);
    render (2, events ({juce::MidiMessage::pitchWheel (1, 8192)}));

    // One member channel: the zone shrinks at once.
    typeIntoSlider (main.getMpeChannelsSlider (), "1");
    EXPECT_EQ (onDisk ("numMPEChannels"), "1");
    EXPECT_EQ (main.getMpeChannelsSlider ().getTextFromValue (main.getMpeChannelsSlider ().getValue ()),
               "Channels: 2 - 2");
    EXPECT_EQ (processor.getEngineSettings ().getZoneLayout ().getLowerZone ().numMemberChannels, 1);
    EXPECT_NEAR (pitchOf (noteWithBend (2, 8192 + 4096), 2), 882.0, 6.0);
}

namespace
{
/** The rows of the graph's picture where the curve's yellow was drawn in a column. */
juce::Range<int> yellowRowsIn (const juce::Image& image, int column)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight (); ++y)
    {
        const auto pixel = image.getPixelAt (column, y);
        // Yellow, also where the line's edge only half covers the pixel; grey and white are not.
        if (pixel.getRed () - pixel.getBlue () > 60 && pixel.getGreen () - pixel.getBlue () > 60)
        {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    return top < 0 ? juce::Range<int> () : juce::Range<int> (top, bottom + 1);
}

/** Where the graph puts an output velocity, in its own pixels. */
int rowForVelocity (const ZTGenericGraph& graph, int velocity)
{
    const auto h = graph.getHeight ();
    return (int)((float)velocity * (float)(20 - h) / 127.0f + (float)(h - 10));
}
} // namespace

TEST_F (PerInstrumentSettingsInWindow, VelocityGraphDrawsThePreprocessorsOwnCurve)
{
    openDialog ();
    auto* velocity = &velocityPage ();
    auto& record = processor.getVelocityPreprocessor ();

    struct Case
    {
        const char* name;
        // typed into OUT LOW, OUT HIGH, COMPRESSION, DRIVE: beyond every clamp in some cases
        const char* outLow;
        const char* outHigh;
        const char* compression;
        const char* drive;
        int expectedLow, expectedHigh;
        float expectedCompression, expectedDrive;
    };
    const Case cases[] = {
        {"factory", "0", "127", "0", "0", 0, 127, 0.0f, 0.0f},
        {"narrowed", "20", "100", "0.5", "-0.7", 20, 100, 0.5f, -0.7f},
        {"falling", "127", "0", "-0.4", "0.3", 127, 0, -0.4f, 0.3f},
        {"beyond every clamp", "-50", "900", "-9", "12", 0, 127, -1.0f, 1.0f},
        {"expanded and driven", "5", "120", "1", "1", 5, 120, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        typeIntoNumericInput (velocity->getOutLowInput (), c.outLow);
        typeIntoNumericInput (velocity->getOutHighInput (), c.outHigh);
        typeIntoNumericInput (velocity->getCompressionInput (), c.compression);
        typeIntoNumericInput (velocity->getDriveInput (), c.drive);
        ASSERT_EQ (record.outLow.load (), c.expectedLow);
        ASSERT_EQ (record.outHigh.load (), c.expectedHigh);
        ASSERT_NEAR (record.compression.load (), c.expectedCompression, 1.0e-6f);
        ASSERT_NEAR (record.drive.load (), c.expectedDrive, 1.0e-6f);
        EXPECT_DOUBLE_EQ (velocity->getOutHighInput ().getValue (), c.expectedHigh)
            << "the input shows the held value";

        // Every input velocity 1..127, on the drawn picture: the yellow of the curve covers
        // the row where the pre-processor's own output for it lies.
        ZTUiTest::DesktopWindow::pump ();
        auto& graph = velocity->getGraph ();
        const auto image = ZTUiTest::snapshot (graph);
        const auto points = graph.getCurvePoints ();
        ASSERT_EQ (points.size (), 128);
        EXPECT_EQ (points.getFirst ().x, 10);
        EXPECT_EQ (points.getLast ().x, graph.getWidth () - 10);
        int misses = 0;
        for (int input = 1; input <= 127; ++input)
        {
            const auto expectedRow = rowForVelocity (graph, record.processWithoutSpread (input));
            EXPECT_EQ (points[input].y, expectedRow) << "input " << input;
            const auto drawn = yellowRowsIn (image, points[input].x);
            if (!drawn.expanded (1).contains (expectedRow))
                ++misses;
        }
        EXPECT_EQ (misses, 0) << "drawn curve off the pre-processor's output";
        ZTUiTest::savePng (ZTUiTest::snapshot (parent),
                           juce::String ("instrument-settings-velocity-") +
                               juce::String (c.name).replaceCharacter (' ', '-') + ".png");
    }
    ZTUiTest::saveScreen ("instrument-settings-velocity-screen.png");

    // Random spread: typed beyond its end it holds 64; the drawn points scatter around the curve.
    typeIntoNumericInput (velocity->getRandomInput (), "1000");
    EXPECT_EQ (record.random.load (), 64);
    typeIntoNumericInput (velocity->getRandomInput (), "6");
    const auto scattered = velocity->getGraph ().getCurvePoints ();
    int off = 0;
    for (int input = 1; input <= 127; ++input)
    {
        const auto centre = rowForVelocity (velocity->getGraph (), record.processWithoutSpread (input));
        off += scattered[input].y != centre ? 1 : 0;
        EXPECT_LE (std::abs (scattered[input].y - centre), 12) << input;
    }
    EXPECT_GT (off, 0) << "the spread shows";

    // A double-click returns an input to its reset value.
    doubleClickOn (velocity->getOutLowInput ().getCaption ());
    EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return record.outLow.load () == 0; }));
    doubleClickOn (velocity->getOutHighInput ().getCaption ());
    EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return record.outHigh.load () == 127; }));
}

TEST_F (PerInstrumentSettingsInWindow, VelocityChangesAreHeardAndSavedOnlyWhenAsked)
{
    loadSinePreset ();
    const auto full = levelAt (127), half = levelAt (64);
    ASSERT_GT (full, half * 1.2f) << "the zone follows velocity";
    openDialog ();
    auto* velocity = &velocityPage ();
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "instrument-settings-velocity.png");

    // OUT HIGH 64: the loudest note plays as velocity 64 did; nothing written yet.
    typeIntoNumericInput (velocity->getOutHighInput (), "64");
    EXPECT_NEAR (levelAt (127), half, half * 0.02f);
    EXPECT_EQ (onDisk ("velocityPreprocessorOutHigh"), "absent");

    // Unsaved values outlive the page and the dialog.
    clickOn (dialog->getCloseButton ());
    openDialog ();
    velocity = &velocityPage ();
    EXPECT_DOUBLE_EQ (velocity->getOutHighInput ().getValue (), 64.0);

    typeIntoNumericInput (velocity->getDriveInput (), "0.5");
    clickOn (velocity->getSaveButton ());
    EXPECT_EQ (onDisk ("velocityPreprocessorOutHigh"), "64");
    EXPECT_EQ (onDisk ("velocityPreprocessorOutLow"), "0");
    EXPECT_DOUBLE_EQ (onDisk ("velocityPreprocessorDrive").getDoubleValue (), 0.5);

    // Factory settings: inputs, record, sound and the stored user default all go back.
    clickOn (velocity->getResetButton ());
    EXPECT_DOUBLE_EQ (velocity->getOutHighInput ().getValue (), 127.0);
    EXPECT_DOUBLE_EQ (velocity->getDriveInput ().getValue (), 0.0);
    EXPECT_EQ (processor.getVelocityPreprocessor ().outHigh.load (), 127);
    EXPECT_EQ (onDisk ("velocityPreprocessorOutHigh"), "127");
    EXPECT_DOUBLE_EQ (onDisk ("velocityPreprocessorDrive").getDoubleValue (), 0.0);
    EXPECT_NEAR (levelAt (127), full, full * 0.02f);
}
