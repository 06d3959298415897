// A knob of a preset made here, bound to the cutoff of a low-pass filter: turning it in a window
// changes what the processor plays, through the preset tree and the instrument's bindings only.
#include "ZTControlTestSupport.h"

#include "foundation/ZTIdentifiers.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTHeldNoteLevel.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "ui/ZTLabeledKnob.h"

namespace id = ZTIdentifiers;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
// A tenth of the sample rate, so ten samples a cycle. It lies far above the knob's starting cutoff
// of 150 Hz and well below its maximum of 20000 Hz, so the two ends of the knob give clearly
// different levels.
constexpr double toneFrequency = 4410.0;

// The knob and the effect both start at 150, so the filter is closed before anything is turned.
// The binding reaches the filter through effectIndex 0, the first entry under effects; another
// effect placed before it would take the binding over.
std::unique_ptr<juce::XmlElement> filteredTonePreset()
{
    auto preset = juce::parseXML (R"(
<Zentaro>
  <ui><tab>
    <labeledKnob label="Cutoff" minValue="100" maxValue="20000" value="150">
      <binding level="instrument" type="effect" parameter="FX_FILTER_FREQUENCY" effectIndex="0"/>
    </labeledKnob>
  </tab></ui>
  <effects><effect type="lowpass" frequency="150"/></effects>
  <groups><group><sample path="tone.wav" rootNote="60" loNote="0" hiNote="127"/></group></groups>
</Zentaro>)");
    return preset;
}

float rmsOfPlayedTone (ZTAudioProcessor& processor) { return ZTHeldNoteLevel (processor, blockSize); }
} // namespace

TEST (ZTLabeledKnobSound, TurningTheCutoffKnobOpensTheFilter)
{
    const ZTScopedTemporaryHome home;
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    const auto folder = home.getTemporaryFolder().getChildFile ("preset");
    folder.createDirectory();
    ZTTestSine tone;
    tone.frequency = toneFrequency;
    tone.lengthInSamples = (int) sampleRate * 2;
    writeSineFile (folder.getChildFile ("tone.wav"), tone);

    ZTAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    auto preset = filteredTonePreset();
    ASSERT_NE (preset, nullptr);
    // The folder path is passed along because the preset names its sample only as "tone.wav".
    ASSERT_TRUE (processor.getFileManager().loadStateFromXML (preset, {}, {}, {}, "Filtered", folder.getFullPathName(), 3));
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! processor.getFileManager().isLoadInProgress(); }));

    // Follows ui, tab and labeledKnob. A ValueTree is a handle to shared data, so the knob built
    // from this element writes into the processor's own preset.
    auto element = processor.getPresetTree().getChildWithName (id::ui).getChild (0).getChild (0);
    ASSERT_TRUE (element.hasType (id::labeledKnob));
    bool showBoxes = false;
    ZTLabeledKnob knob (&showBoxes);
    knob.buildFromElement (element, &processor.getFileManager());
    // A drag of 100 pixels covers the whole range, so the 150 pixels upwards below overshoot it
    // from any starting value.
    knob.setMouseDragSensitivity (100);
    knob.setSize (110, 130);
    ZTUiTest::DesktopWindow window (knob);
    ZTUiTest::DesktopWindow::pump();

    const auto closed = rmsOfPlayedTone (processor);
    // Clears what loading may have recorded, so the undo loop at the end takes back only steps
    // made from here on.
    processor.getUndoManager().clearUndoHistory();

    const auto centre = knob.getSlider().getBounds().getCentre().toFloat();
    window.drag (centre, centre - juce::Point<float> (0.0f, 150.0f));
    EXPECT_DOUBLE_EQ ((double) element[id::value], 20000.0) << "a drag past the range ends at the maximum";
    const auto open = rmsOfPlayedTone (processor);

    EXPECT_GT (open, 0.1f) << "the open filter lets the tone through";
    // A twentieth of the open level is about 26 dB down.
    EXPECT_LT (closed, open * 0.05f) << "the closed filter holds the tone back";
    // Whatever the bindings record, the knob's own write is no undo step.
    while (processor.getUndoManager().undo())
        ;
    EXPECT_DOUBLE_EQ ((double) element[id::value], 20000.0);
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::saveScreen ("knob-cutoff-opened.png");
}
