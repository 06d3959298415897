// The sample details panel and its waveform in a real window: what it shows of the first
// selected sample, each field's edit written to every selected sample and heard, and the
// waveform drawn from its summary with the start and loop marked.
#include "ZTSampleEditorTestSupport.h"
#include "support/ZTChooserTestSupport.h"

using namespace ZTSampleEditorTest;

namespace
{
// Each test begins with both samples selected, so the panel shows the values of sample (0, 0)
// while an edit goes to both. Tests about one sample narrow the selection first.
class DetailsInWindow : public EditorFixture
{
public:
    // The order matters: the base fixture comes first, then the files the preset names, then the
    // editor on the loaded preset, and last the selection, which goes through the open editor.
    void SetUp () override
    {
        EditorFixture::SetUp ();
        writeSine ("a.wav", 441.0, 44100);
        writeSine ("b.wav", 882.0, 44100);
        loadPreset (
            {{{"a.wav", 441.0, "loNote='60' hiNote='72'"}, {"b.wav", 882.0, "loNote='80' hiNote='90'"}}});
        openEditor ();
        selectSamples ({0, 1});
    }

    // Looked up through the editor at each call, so it stays right after the editor is closed and
    // opened again. It must not be called while editor is null.
    ZTSampleEditorSampleDetails& details () { return editor->getSampleList ().getDetails (); }

    // Selects through the mapper's stage, as a user would, then pumps the window so that the panel
    // has followed before the test reads it.
    void selectSamples (const juce::Array<int>& indexes)
    {
        editor->getSampleList ().getMapperBox ().getStage ().setSelectedRegions (indexes,
                                                                                 juce::sendNotification);
        ZTUiTest::DesktopWindow::pump ();
    }

    // The synchronous notification makes the field write before setValue returns. A JUCE slider
    // sends nothing when the value is unchanged, so an edit must differ from the value shown to
    // have an effect.
    void edit (ZTNumericInput& input, double value)
    {
        input.getSlider ().setValue (value, juce::sendNotificationSync);
        settle ();
    }

    // Takes a half-open range and passes on a start and a length: 1024 to 6000 measures 4976
    // samples from 1024.
    double rmsOf (const juce::AudioBuffer<float>& out, int channel, int from, int to)
    {
        return ZTTestSignals::rms (out, channel, from, to - from);
    }

    bool waitForWaveform ()
    {
        return ZTRunMessageLoopUntil ([this] { return details ().getWaveform ().isSummaryReady (); });
    }
};

// One row of the edit table: the field to move, the value it is given and what each selected
// sample must then hold.
struct FieldEdit
{
    const char* name;
    // A pointer to the getter rather than to the input, so the field is looked up on the current
    // panel when the row runs.
    ZTNumericInput& (ZTSampleEditorSampleDetails::*input) ();
    double value;
    // Held by reference, so the identifier must outlive the table.
    const juce::Identifier& attribute;
    // Kept apart from value because a field may store another unit than it shows: a volume of -100
    // dB is stored as gain 0.
    juce::var stored;
};
} // namespace

TEST_F (DetailsInWindow, ShowsTheFirstSamplesValuesAndItsFile)
{
    // The waveform is drawn from its summary, so the snapshot below needs it ready.
    ASSERT_TRUE (waitForWaveform ());
    EXPECT_EQ (details ().getSampleText (), "a.wav");
    EXPECT_EQ (details ().getPitchTrackingText (), "Enabled");
    EXPECT_EQ (details ().getRootNoteInput ().getValue (), 60);
    EXPECT_EQ (details ().getSampleStartInput ().getValue (), 0);
    EXPECT_EQ (details ().getSampleEndInput ().getValue (), 44099);
    // Ends are inclusive, so a length is end - start + 1: 44099 - 0 + 1 = 44100. By the same rule
    // a loop from 0 to 0 has length 1.
    EXPECT_EQ (details ().getLengthInput ().getValue (), 44100);
    EXPECT_EQ (details ().getLoopEndInput ().getValue (), 0);
    EXPECT_EQ (details ().getLoopLengthInput ().getValue (), 1);
    EXPECT_EQ (details ().getCrossfadeInput ().getSlider ().getMaximum (), 0.1);
    EXPECT_EQ (details ().getLoopModeText (), "Looping");
    EXPECT_EQ (
        details ().getVolumeInput ().getSlider ().getTextFromValue (details ().getVolumeInput ().getValue ()),
        "0.00 dB");
    ZTUiTest::savePng (ZTUiTest::snapshot (details ()), "sample-details.png");

    // Clamped views of stored values beyond the file: an end past the file shows its last frame,
    // an end before the start shows the start.
    sample (0, 0).setProperty (ids::end, 500000, nullptr);
    // Read without settling: the panel has to reflect a changed property at once.
    EXPECT_EQ (details ().getSampleEndInput ().getValue (), 44099);
    sample (0, 0).setProperty (ids::start, 20, nullptr);
    sample (0, 0).setProperty (ids::end, 10, nullptr);
    // With start 20 and end 10 the end is shown as 20, which leaves a length of 20 - 20 + 1 = 1
    // rather than a negative one.
    EXPECT_EQ (details ().getSampleEndInput ().getValue (), 20);
    EXPECT_EQ (details ().getLengthInput ().getValue (), 1);
    sample (0, 0).setProperty (ids::volume, 0.5, nullptr);
    // A bare number is a linear gain: 20 * log10 (0.5) = -6.02 dB.
    EXPECT_EQ (
        details ().getVolumeInput ().getSlider ().getTextFromValue (details ().getVolumeInput ().getValue ()),
        "-6.02 dB");

    // Nothing selected: the panel is empty and its edits write nothing.
    selectSamples ({});
    EXPECT_TRUE (details ().getSamples ().isEmpty ());
    EXPECT_EQ (details ().getSampleText (), "");
    // The whole tree is compared as text, so a write to another sample or attribute would show up
    // too.
    const auto before = groupsTree ().toXmlString ();
    details ().getTuningInput ().getSlider ().setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (groupsTree ().toXmlString (), before);
}

TEST_F (DetailsInWindow, AVolumeIsShownInEitherFormThePresetWritesItAndLeftAsWritten)
{
    struct Case
    {
        const char* stored;
        const char* shown;
    };
    // Text ending in dB is taken as decibels, with or without a space; a bare number is a gain, so
    // 2 shows 6.02 dB. Gain 0 has no finite decibel value and shows the floor of -100 dB.
    const Case cases[] = {{"-14dB", "-14.00 dB"}, {"-16 dB", "-16.00 dB"}, {"0.5", "-6.02 dB"},
                          {"2", "6.02 dB"},       {"18dB", "18.00 dB"},    {"0", "-100.00 dB"}};
    auto& input = details ().getVolumeInput ();
    for (const auto& c : cases)
    {
        sample (0, 0).setProperty (ids::volume, c.stored, nullptr);
        settle ();
        EXPECT_EQ (input.getSlider ().getTextFromValue (input.getValue ()), juce::String (c.shown)) << c.stored;
        // Compared as text, because a write-back could keep the loudness and still change the
        // form, such as "-16 dB" into a gain.
        EXPECT_EQ (sample (0, 0)[ids::volume].toString (), c.stored) << "showing it wrote it back";
    }
    // The last case left gain 0 behind; the picture is meant to show a volume written in decibels.
    sample (0, 0).setProperty (ids::volume, "-14dB", nullptr);
    settle ();
    ZTUiTest::savePng (ZTUiTest::snapshot (details ()), "sample-details-volume-in-decibels.png");
}

TEST_F (DetailsInWindow, EveryFieldWritesToEverySelectedSample)
{
    // The rows run in order on the same samples, and their values stay for the steps after the
    // loop: start 100 and loop start 1000 are the bases for the two length edits.
    const FieldEdit edits[] = {
        {"root note", &ZTSampleEditorSampleDetails::getRootNoteInput, 50, ids::rootNote, 50},
        {"tuning", &ZTSampleEditorSampleDetails::getTuningInput, -2.5, ids::tuning, -2.5},
        {"seq position", &ZTSampleEditorSampleDetails::getSeqPositionInput, 3, ids::seqPosition, 3},
        {"pan", &ZTSampleEditorSampleDetails::getPanInput, -40, ids::pan, -40},
        {"sample start", &ZTSampleEditorSampleDetails::getSampleStartInput, 100, ids::start, 100},
        {"sample end", &ZTSampleEditorSampleDetails::getSampleEndInput, 30000, ids::end, 30000},
        {"loop start", &ZTSampleEditorSampleDetails::getLoopStartInput, 1000, ids::loopStart, 1000},
        {"loop end", &ZTSampleEditorSampleDetails::getLoopEndInput, 21000, ids::loopEnd, 21000},
        {"crossfade", &ZTSampleEditorSampleDetails::getCrossfadeInput, 500, ids::loopCrossfade, 500},
        {"volume", &ZTSampleEditorSampleDetails::getVolumeInput, -100, ids::volume, 0.0},
    };
    for (const auto& e : edits)
    {
        SCOPED_TRACE (e.name);
        edit ((details ().*e.input) (), e.value);
        for (int s = 0; s < 2; ++s)
            EXPECT_EQ (sample (0, s)[e.attribute], e.stored);
    }

    // Length and loop length move the ends: start 100 + 100 frames ends at 199.
    edit (details ().getLengthInput (), 100);
    EXPECT_EQ ((int)sample (0, 1)[ids::end], 199);
    // Moves the end from 199 back beyond the loop start at 1000 before the loop is edited.
    edit (details ().getSampleEndInput (), 40000);
    edit (details ().getLoopLengthInput (), 10);
    // The loop end is inclusive as well: 1000 + 10 - 1 = 1009.
    EXPECT_EQ ((int)sample (0, 1)[ids::loopEnd], 1009);

    // Typed beyond the field's range: held inside it.
    auto& tuning = details ().getTuningInput ().getSlider ();
    // Parses the text as typing would, without opening the text editor; the slider then holds 99
    // at its maximum of 36.
    tuning.setValue (tuning.getValueFromText ("99"), juce::sendNotificationSync);
    EXPECT_EQ ((double)sample (0, 1)[ids::tuning], 36.0);
    auto& start = details ().getSampleStartInput ().getSlider ();
    start.setValue (start.getValueFromText ("-50"), juce::sendNotificationSync);
    EXPECT_EQ ((int)sample (0, 1)[ids::start], 0);

    // Loop mode and pitch tracking toggle by clicks in the window.
    click (details ().getLoopModeButton ());
    EXPECT_EQ (sample (0, 1)[ids::loopEnabled], juce::var (false));
    EXPECT_EQ (details ().getLoopModeText (), "One-Shot");
    click (details ().getLoopModeButton ());
    EXPECT_EQ (sample (0, 0)[ids::loopEnabled], juce::var (true));
    click (details ().getPitchTrackingButton ());
    EXPECT_EQ ((int)sample (0, 1)[ids::pitchKeyTrack], 0);
    EXPECT_EQ (details ().getPitchTrackingText (), "Disabled");
}

TEST_F (DetailsInWindow, EachEditIsHeard)
{
    // One sample alone, so the edits below change just the sound that is measured.
    selectSamples ({0});
    // Note 64 is four semitones above root 60: 441 * 2^(4/12) is about 555.6 Hz.
    EXPECT_NEAR (pitchOf (64), 441.0 * std::pow (2.0, 4.0 / 12.0), 3.0);

    // Root note and tuning move the pitch.
    edit (details ().getRootNoteInput (), 52);
    // Root 52 puts note 64 a full octave up, 882 Hz; the tuning of -12 then takes that octave
    // back.
    EXPECT_NEAR (pitchOf (64), 882.0, 4.0);
    edit (details ().getTuningInput (), -12);
    EXPECT_NEAR (pitchOf (64), 441.0, 3.0);
    edit (details ().getTuningInput (), 0);
    // With root 64, note 64 plays the file at its own pitch, which the level and length checks
    // below build on.
    edit (details ().getRootNoteInput (), 64);

    // Pitch tracking off: every key plays the root's pitch.
    click (details ().getPitchTrackingButton ());
    settle ();
    // With tracking on, note 70 would be six semitones up, near 624 Hz, so 441 shows that the key
    // is ignored.
    EXPECT_NEAR (pitchOf (70), 441.0, 3.0);
    click (details ().getPitchTrackingButton ());

    // Volume -6 dB halves the level; pan far left leaves the right channel silent.
    const double full = loudnessOf (64);
    edit (details ().getVolumeInput (), -6.0206);
    EXPECT_NEAR (loudnessOf (64) / full, 0.5, 0.05);
    edit (details ().getVolumeInput (), 0.0);
    edit (details ().getPanInput (), -100);
    const auto panned = playNote (64);
    EXPECT_GT (rmsOf (panned, 0, 1024, 6000), 0.05);
    EXPECT_LT (rmsOf (panned, 1, 1024, 6000), 0.001);
    edit (details ().getPanInput (), 0);

    // A one-shot ends with its sample end; a loop keeps it going.
    edit (details ().getSampleEndInput (), 2999);
    click (details ().getLoopModeButton ()); // from "Looping" (no loop stored yet) to one-shot
    settle ();
    // The click toggles, so the stored mode is checked before the sound is judged by it.
    ASSERT_EQ (sample (0, 0)[ids::loopEnabled], juce::var (false));
    auto shortNote = playNote (64, 40);
    EXPECT_GT (rmsOf (shortNote, 0, 256, 1500), 0.05);
    EXPECT_LT (rmsOf (shortNote, 0, 6000, 10000), 0.001);

    edit (details ().getLoopStartInput (), 1000);
    // The loop spans 2000 frames, and the 200-frame crossfade fits in the 1000 frames before its
    // start.
    edit (details ().getLoopEndInput (), 2999);
    edit (details ().getCrossfadeInput (), 200);
    click (details ().getLoopModeButton ());
    settle ();
    ASSERT_EQ (sample (0, 0)[ids::loopEnabled], juce::var (true));
    auto looped = playNote (64, 40);
    EXPECT_GT (rmsOf (looped, 0, 6000, 10000), 0.05);
}

TEST_F (DetailsInWindow, AChosenFileReplacesTheSoundAndTheWaveform)
{
    ASSERT_TRUE (waitForWaveform ());
    selectSamples ({0});
    ZTAnsweringChooser chooser;
    // Set before the click, so the answer is there when the panel asks.
    chooser.answer = folder.getChildFile ("b.wav");
    click (details ().getSampleButton ());
    settle ();
    ASSERT_EQ (chooser.requests.size (), 1u);
    EXPECT_EQ (chooser.requests[0].patterns, "*.wav;*.aif;*.aiff;*.flac");
    // Choosing a file also stores the loop as off.
    EXPECT_EQ (sample (0, 0)[ids::loopEnabled], juce::var (false));
    EXPECT_EQ (details ().getSampleText (), "b.wav");
    EXPECT_NEAR (pitchOf (60), 882.0, 4.0);
    EXPECT_TRUE (ZTRunMessageLoopUntil (
        [this]
        {
            // The name is checked along with the summary, because the summary of a.wav was ready
            // already and readiness alone could be met by the old file.
            return details ().getWaveform ().getSourceFile ().getFileName () == "b.wav" &&
                   details ().getWaveform ().isSummaryReady ();
        }));

    // A dropped file does the same; a dropped text file is refused.
    EXPECT_FALSE (details ().isInterestedInFileDrag ({"/tmp/a.txt"}));
    // The text file comes first in the list, so the drop has to pass over it and take the audio
    // file behind it.
    details ().filesDropped ({"/tmp/a.txt", folder.getChildFile ("a.wav").getFullPathName ()}, 0, 0);
    settle ();
    EXPECT_NEAR (pitchOf (60), 441.0, 3.0);

    // Undo brings the other file back.
    editor->undo ();
    settle ();
    EXPECT_NEAR (pitchOf (60), 882.0, 4.0);
}

TEST_F (DetailsInWindow, RoundRobinPositionsChooseWhichSamplePlaysFirst)
{
    // Both samples share key 60 in a cycle of two, at positions 1 and 2, so successive notes
    // alternate between the files.
    for (int s = 0; s < 2; ++s)
    {
        sample (0, s).setProperty (ids::loNote, 60, nullptr);
        sample (0, s).setProperty (ids::hiNote, 60, nullptr);
        sample (0, s).setProperty (ids::seqMode, "round_robin", nullptr);
        sample (0, s).setProperty (ids::seqLength, 2, nullptr);
        sample (0, s).setProperty (ids::seqPosition, s + 1, nullptr);
    }
    settle ();
    // Each pitchOf plays a note and so moves the cycle on; the order of these calls is part of the
    // test.
    EXPECT_NEAR (pitchOf (60), 441.0, 3.0);
    EXPECT_NEAR (pitchOf (60), 882.0, 4.0);

    // The second note of each pair now comes from the first file.
    selectSamples ({0});
    // The positions are swapped one sample at a time, so for a moment both hold 2.
    edit (details ().getSeqPositionInput (), 2);
    selectSamples ({1});
    edit (details ().getSeqPositionInput (), 1);
    const double first = pitchOf (60), second = pitchOf (60);
    EXPECT_NE (std::round (first), std::round (second));
    // Accepts the pair in either order; what it requires is that two successive notes play both
    // files.
    EXPECT_TRUE ((std::abs (first - 882.0) < 4.0 && std::abs (second - 441.0) < 3.0) ||
                 (std::abs (first - 441.0) < 3.0 && std::abs (second - 882.0) < 4.0));
}

TEST_F (DetailsInWindow, TheDesktopsChooserLeavesTheEditorRunningAndAnswersOnlyWhileItsSamplesAreShown)
{
    ZTStandInDesktopChooser desktop (home.getTemporaryFolder ());
    const auto chosen = folder.getChildFile ("b.wav");
    constexpr int hung = ZTHungAfterMs;

    struct Case
    {
        const char* name;
        // Takes the fixture as an argument, since the table's lambdas capture nothing.
        std::function<void (DetailsInWindow&)> meanwhile; // what the user does while choosing
        bool answered;                                      // the choice reaches the sample
    };
    const Case cases[] = {
        {"answered", [] (DetailsInWindow&) {}, true},
        {"another sample selected", [] (DetailsInWindow& t) { t.selectSamples ({1}); }, false},
        {"the editor closed", [] (DetailsInWindow& t)
         {
             // The window goes before the editor it shows.
             t.window.reset ();
             t.editor.reset ();
             t.host.shown = nullptr;
         },
         false},
    };
    for (const auto& c : cases)
    {
        desktop.reset ();
        // A case may have closed the editor; the selection is also set anew, because a case may
        // have left another sample selected.
        if (editor == nullptr)
            openEditor ();
        selectSamples ({0});
        const auto pathBefore = sample (0, 0)[ids::path].toString ();

        click (details ().getSampleButton ());
        // The click returns while the chooser is still open, so the test waits for it to start
        // before acting behind its back.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return desktop.hasStarted (); }, hung)) << c.name;
        EXPECT_TRUE (desktop.getArguments ().contains ("--title=Select a WAV/AIFF file...")) << c.name;
        EXPECT_TRUE (details ().isChoosingFile ()) << c.name;

        c.meanwhile (*this);
        // The chooser must be gone before the choice is released, so the release tests an answer
        // that comes too late.
        if (! c.answered)
            EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return ! desktop.isRunning (); }, hung))
                << c.name << ": the chooser closes with what it was opened for";
        desktop.release (chosen);
        // Asked just in the answered case: after the editor is closed there is no panel to ask.
        if (c.answered)
            ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! details ().isChoosingFile (); }, hung)) << c.name;
        settle ();

        const auto expected = c.answered ? juce::String ("b.wav") : pathBefore; // kept beside the preset
        EXPECT_EQ (sample (0, 0)[ids::path].toString (), expected) << c.name;
        if (c.answered)
            EXPECT_NEAR (pitchOf (60), 882.0, 4.0) << c.name;
        if (c.answered)
        {
            // Puts the old file back for the next case. With b.wav still in place, a choice that
            // wrongly arrived would leave the same path and go unnoticed.
            editor->undo ();
            settle ();
        }
    }
}
