// The on-screen keyboard: key colours from the preset or from the notes some sound answers, notes
// played with the mouse in a real window through the processor's keyboard state, Z and X.
#include "ZTPerformanceViewTestSupport.h"

#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTMidiKeyboardComponent.h"

using Keyboard = ZTMidiKeyboardComponent;

namespace
{
// Malformed XML yields an invalid tree rather than an error, so a typing slip in a test's markup
// shows up only as unexpected colours.
juce::ValueTree uiFrom (const char* xml)
{
    return juce::ValueTree::fromXml (xml);
}

/** A keyboard whose held keys and modifiers are the test's, as the windowing system would say. */
struct TestKeyboard : public Keyboard
{
    using Keyboard::Keyboard;
    // Both overrides answer from the members below, so the real keyboard's state cannot influence
    // a test.
    bool isKeyHeld (int keyCode) const override { return heldKeys.contains (keyCode); }
    juce::ModifierKeys heldModifiers () const override { return modifiers; }

    // The key joins the list before keyStateChanged is called, because the component asks
    // isKeyHeld for the current state and would otherwise not find the key down.
    void hold (int keyCode)
    {
        // Kept free of duplicates, so the single removal in letGo is enough to release the key.
        heldKeys.addIfNotAlreadyThere (keyCode);
        keyStateChanged (true);
    }
    void letGo (int keyCode)
    {
        heldKeys.removeFirstMatchingValue (keyCode);
        keyStateChanged (false);
    }
    // A full press and release, which the component should count as one octave step.
    void tap (int keyCode)
    {
        hold (keyCode);
        letGo (keyCode);
    }

    juce::Array<int> heldKeys;
    juce::ModifierKeys modifiers;
};

// Plays the part of the instrument's "does a sound answer this note" question, so the colour rules
// can be tested without loading a preset.
bool isMappedBetween60And64 (int note)
{
    return note >= 60 && note <= 64;
}
} // namespace

// Note 60 counts as mapped here, so a result of noColour for it shows that the mapped-note tint
// was not used as a fallback.
TEST (ZTMidiKeyboard, KeyColoursComeFromThePresetsRangesOrFromTheMappedNotes)
{
    struct Case
    {
        const char* ui;
        int note;
        juce::uint32 colour;
    };
    // Mapped notes are tinted only when the preset has no color element; even a disabled, fully
    // transparent or rangeless one turns the tint off. Ranges include both ends: C3 is 60 and B3
    // is 71, so 72 is outside. Where ranges overlap the first one listed wins, so 66 is green and
    // 75, which lies only in the second, is blue. Six colour digits are taken as opaque.
    const Case cases[] = {
        {"<ui/>", 60, Keyboard::mappedNoteColour},
        {"<ui/>", 59, Keyboard::noColour},
        {"<ui><keyboard><color loNote='0' hiNote='127' color='FFFF0000' enabled='0'/></keyboard></ui>", 60,
         Keyboard::noColour},
        {"<ui><keyboard><color loNote='C3' hiNote='B3' color='#FF0000'/></keyboard></ui>", 60, 0xffff0000},
        {"<ui><keyboard><color loNote='C3' hiNote='B3' color='#FF0000'/></keyboard></ui>", 71, 0xffff0000},
        {"<ui><keyboard><color loNote='C3' hiNote='B3' color='#FF0000'/></keyboard></ui>", 72,
         Keyboard::noColour},
        {"<ui><keyboard><color loNote='60' hiNote='70' color='#00FF00'/><color loNote='65' hiNote='80' "
         "color='#0000FF'/></keyboard></ui>",
         66, 0xff00ff00},
        {"<ui><keyboard><color loNote='60' hiNote='70' color='#00FF00'/><color loNote='65' hiNote='80' "
         "color='#0000FF'/></keyboard></ui>",
         75, 0xff0000ff},
        {"<ui><keyboard><color loNote='0' hiNote='127' color='00FFFFFF'/></keyboard></ui>", 60,
         Keyboard::noColour},
        {"<ui><keyboard><color color='#FF0000'/><other loNote='0' hiNote='127'/></keyboard></ui>", 60,
         Keyboard::noColour},
    };
    for (const auto& c : cases)
    {
        const auto colours = Keyboard::keyColoursFor (uiFrom (c.ui), isMappedBetween60And64);
        EXPECT_EQ (colours[(size_t)c.note].getARGB (), c.colour) << c.ui << " note " << c.note;
    }
}

TEST (ZTMidiKeyboard, ZAndXStepTheOctaveOncePerPressWithinItsRange)
{
    juce::MidiKeyboardState state;
    TestKeyboard keyboard (state, juce::KeyboardComponentBase::horizontalKeyboard);
    EXPECT_EQ (keyboard.getComputerKeyboardOctave (), 6);
    keyboard.hold ('z');
    // Further key-state changes arrive while Z stays down, as they would when other keys move. The
    // octave may change only when Z goes from up to down.
    for (int i = 0; i < 10; ++i)
        keyboard.keyStateChanged (true);
    EXPECT_EQ (keyboard.getComputerKeyboardOctave (), 5) << "holding Z is one step";
    keyboard.letGo ('z');
    // Five taps go from 5 to 0 and the other three must do nothing. The capital letter has to work
    // like the small one.
    for (int i = 0; i < 8; ++i)
        keyboard.tap ('Z');
    EXPECT_EQ (keyboard.getComputerKeyboardOctave (), 0) << "never below 0";
    // Ten taps climb from 0 to 10, and four more test the upper limit.
    for (int i = 0; i < 14; ++i)
        keyboard.tap ('x');
    EXPECT_EQ (keyboard.getComputerKeyboardOctave (), 10) << "never above 10";

    for (auto modifier : {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                          juce::ModifierKeys::altModifier})
    {
        // The octave stands at 10, where a plain Z would step down to 9, so a modified Z that
        // slipped through would be noticed.
        keyboard.modifiers = juce::ModifierKeys (modifier);
        keyboard.tap ('z');
        EXPECT_EQ (keyboard.getComputerKeyboardOctave (), 10) << "a modified Z is no octave step";
        EXPECT_TRUE (keyboard.keyPressed (juce::KeyPress ('z', keyboard.modifiers, 'z')))
            << "but it is consumed";
    }
    // Without this reset the leftover Alt would block the step by itself, and the check of
    // respondsToComputerKeyboard below would prove nothing.
    keyboard.modifiers = {};

    keyboard.respondsToComputerKeyboard = false;
    keyboard.tap ('z');
    EXPECT_EQ (keyboard.getComputerKeyboardOctave (), 10);
    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress ('z')));
    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress ('a'))) << "note keys go on to other components";
}

TEST (ZTMidiKeyboard, PlaysThroughTheProcessorAndTintsTheMappedKeysInAWindow)
{
    // Declared first and so destroyed last: the folder the preset is loaded from outlives the
    // processor.
    const ZTScopedTemporaryHome home;
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    ZTAudioProcessor processor;
    ASSERT_TRUE (ZTPerformanceTest::loadTonePreset (
        processor, home.getTemporaryFolder ().getChildFile ("preset"), 60, 64, 44100));
    ASSERT_TRUE (processor.getInstrument ().isNoteMapped (61));

    // The keyboard works on the processor's own state object, so the processor has to outlive it.
    Keyboard keyboard (processor.getKeyboardState (), juce::KeyboardComponentBase::horizontalKeyboard);
    keyboard.setSize (700, 80);
    // Brings the keys examined below, notes 50 to 62, into view.
    keyboard.setLowestVisibleKey (48);
    // The same colour rules as in the table test, this time asking the real instrument which notes
    // are mapped.
    keyboard.keyColours =
        Keyboard::keyColoursFor (processor.getPresetTree ().getChildWithName ("ui"),
                                 [&] (int note) { return processor.getInstrument ().isNoteMapped (note); });
    ZTUiTest::DesktopWindow window (keyboard);
    ZTUiTest::DesktopWindow::pump (100);

    const auto picture = ZTUiTest::snapshot (keyboard);
    ZTUiTest::savePng (picture, "keyboard-mapped-notes.png");
    // On an 80 pixel high keyboard, 25 below the centre is row 65, in the part of a white key that
    // the black keys do not reach.
    const auto lowerHalf = [&] (int note)
    { return keyboard.getRectangleForKey (note).getCentre ().translated (0.0f, 25.0f).toInt (); };
    const auto mappedWhite = picture.getPixelAt (lowerHalf (60).x, lowerHalf (60).y);
    const auto plainWhite = picture.getPixelAt (lowerHalf (57).x, lowerHalf (57).y);
    // Comparing blue with red makes the test indifferent to grey shading, which changes both
    // alike.
    EXPECT_GT (mappedWhite.getBlue () - mappedWhite.getRed (), 25) << "a mapped white key is tinted blue";
    EXPECT_LT (std::abs (plainWhite.getBlue () - plainWhite.getRed ()), 8) << "an unmapped one is not";
    const auto blackCentre = keyboard.getRectangleForKey (61).getCentre ().toInt ();
    // The tint ad, d8, e6 divided by three is 57, 72, 76 in decimal. Twelve pixels below the
    // centre is still inside the lighter strip, hence the brighter().
    EXPECT_LE (ZTUiTest::channelDistance (picture.getPixelAt (blackCentre.x, blackCentre.y + 12),
                                          juce::Colour (0xad / 3, 0xd8 / 3, 0xe6 / 3).brighter ()),
               3)
        << "a mapped black key shows the tint's thirds, brightened in its highlight strip";

    // A click on note 62 plays it through the processor's keyboard state, and the engine sounds.
    const auto key = keyboard.getRectangleForKey (62).getCentre ().translated (0.0f, 20.0f);
    window.move (key);
    window.press (key);
    EXPECT_TRUE (processor.getKeyboardState ().isNoteOn (1, 62));
    juce::AudioBuffer<float> buffer (2, 512);
    float peak = 0.0f;
    // The MIDI buffer is empty in every block, so any sound must come from the key held in the
    // keyboard state. Taking the peak over 8 * 512 = 4096 samples allows the note some time to
    // rise.
    for (int b = 0; b < 8; ++b)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512));
    }
    EXPECT_GT (peak, 0.01f) << "the clicked key is heard";
    ZTUiTest::DesktopWindow::pump (60);
    ZTUiTest::saveScreen ("keyboard-key-down.png");
    // The key is released only after the audio and the picture of the held key have been taken.
    window.release (key);
    EXPECT_FALSE (processor.getKeyboardState ().isNoteOn (1, 62));

    // Note 50 is a white key outside the mapped range, so it has no tint and the blue found below
    // comes from the highlight alone.
    keyboard.highlightedNotes[50] = true;
    keyboard.repaint ();
    const auto highlighted = ZTUiTest::snapshot (keyboard);
    const auto at = lowerHalf (50);
    EXPECT_GT (highlighted.getPixelAt (at.x, at.y).getBlue () - highlighted.getPixelAt (at.x, at.y).getRed (),
               60)
        << "a highlighted key shows the highlight overlay";
    ZTUiTest::savePng (highlighted, "keyboard-highlighted.png");
}

TEST (ZTMidiKeyboard, TheTopKeyClosesWithALineAndBlackKeysDarkenTheirColour)
{
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    juce::MidiKeyboardState state;
    Keyboard keyboard (state, juce::KeyboardComponentBase::horizontalKeyboard);
    // With the scroll buttons gone, the last key's right edge is not covered or shifted by them.
    keyboard.setScrollButtonsVisible (false);
    keyboard.setSize (300, 80);
    ZTUiTest::DesktopWindow window (keyboard);
    keyboard.setAvailableRange (108, 127); // without scroll buttons the range decides what is shown
    // Note 121 is a black key. White makes the darkening easy to read, because all three channels
    // should come out equal.
    keyboard.keyColours[121] = juce::Colours::white;
    ZTUiTest::DesktopWindow::pump ();
    const auto picture = ZTUiTest::snapshot (keyboard);
    ZTUiTest::savePng (picture, "keyboard-top-keys.png");

    const auto separator = keyboard.findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId);
    const auto top = keyboard.getRectangleForKey (127);
    // The first column to the right of the top key, taken 20 pixels below its centre.
    const juce::Point<int> closing ((int)top.getRight (), (int)top.getCentreY () + 20);
    const auto beside = picture.getPixelAt (closing.x + 2, closing.y);
    // The expected colour is worked out from the neighbouring pixel and the separator colour, so
    // it holds for a translucent line over any background.
    EXPECT_LE (ZTUiTest::channelDistance (picture.getPixelAt (closing.x, closing.y),
                                          beside.overlaidWith (separator)),
               8)
        << "a line closes the key of note 127";

    const auto black = keyboard.getRectangleForKey (121);
    // Two pixels above the key's lower end, below the highlight strip, the plain colour shows: 255
    // / 3 = 85, which is 0x55.
    const auto lowEdge = picture.getPixelAt ((int)black.getCentreX (), (int)black.getBottom () - 2);
    EXPECT_LE (ZTUiTest::channelDistance (lowEdge, juce::Colour (0xff555555)), 3)
        << "opaque white on a black key is its thirds";
}
