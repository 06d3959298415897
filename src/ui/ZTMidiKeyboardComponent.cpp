/*
 * Draws a piano keyboard with one colour per note and lets Z and X move the base octave of the
 * computer-keyboard notes. keyColoursFor turns a preset's ranges, or a test for mapped notes, into
 * 128 colours; once stored in keyColours they are read by the two note-drawing methods, which add
 * pressed, hover and highlight colours on top. Key handling is split: keyPressed only consumes Z
 * and X, while keyStateChanged polls the held keys and steps the octave through one latch per
 * direction. Writing keyColours or highlightedNotes does not repaint, so the writer must.
 */
#include "ZTMidiKeyboardComponent.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"

namespace id = ZTIdentifiers;

ZTMidiKeyboardComponent::ColouredKeyRange::ColouredKeyRange (const juce::ValueTree& colourElement)
    : element (colourElement)
{
    // The default also goes through toString, so a missing attribute takes the same parser as a
    // written one.
    loNote = parseMidiNote (colourElement.getProperty (id::loNote, -1).toString ());
    hiNote = parseMidiNote (colourElement.getProperty (id::hiNote, -1).toString ());
    const auto text = colourElement.getProperty (id::color, "00FFFFFF").toString ();
    // The comparison is on the exact text, so only this spelling bypasses parseColour. noColour is
    // white with zero alpha, the value drawBlackNote tests for to keep its ordinary fill.
    colour = text == "00FFFFFF" ? juce::Colour (noColour) : parseColour (text);
    enabled = (bool)colourElement.getProperty (id::enabled, true);
}

std::array<juce::Colour, 128>
ZTMidiKeyboardComponent::keyColoursFor (const juce::ValueTree& uiElement,
                                        const std::function<bool (int)>& isNoteMapped)
{
    std::vector<ColouredKeyRange> ranges;
    for (const auto& child : uiElement.getChildWithName (id::keyboard))
        if (child.hasType (id::color))
            ranges.emplace_back (child);

    std::array<juce::Colour, 128> colours;
    // A default juce::Colour is transparent black, which drawWhiteNote would turn into dark keys,
    // so each entry starts as noColour instead.
    colours.fill (juce::Colour (noColour));
    for (int note = 0; note < 128; ++note)
    {
        // One declared range, even a disabled one, switches off the tint for mapped notes.
        if (ranges.empty ())
        {
            if (isNoteMapped != nullptr && isNoteMapped (note))
                colours[(size_t)note] = juce::Colour (mappedNoteColour);
            continue;
        }
        // The first enabled match wins: with 36-60 red before 48-72 blue, note 50 is red and note
        // 65 blue. A match whose colour is noColour also ends the search, so it keeps later ranges
        // off its keys.
        for (const auto& range : ranges)
            if (range.enabled && range.loNote <= note && note <= range.hiNote)
            {
                colours[(size_t)note] = range.colour;
                break;
            }
    }
    return colours;
}

ZTMidiKeyboardComponent::ZTMidiKeyboardComponent (juce::MidiKeyboardState& state, Orientation orientation)
    : juce::MidiKeyboardComponent (state, orientation)
{
    keyColours.fill (juce::Colour (noColour));
    // Note 60 is labelled C3.
    setOctaveForMiddleC (3);
    // The base class counts its key notes from 12 times this octave, so 6 starts them at note 72.
    setKeyPressBaseOctave (computerKeyboardOctave);
    setWantsKeyboardFocus (true);
    repaint ();
}

void ZTMidiKeyboardComponent::showNoteRange (int lowNote, int highNote)
{
    if (lowNote == highNote)
        return;
    const auto rangeOctaves = (double)(highNote - lowNote) / 12.0;
    const auto keyWidth = juce::jmax (1.0f, getKeyWidth ());
    // Seven white keys make an octave: 560 pixels at 16 per key show 35 keys, or 5 octaves. The
    // range 48-72 spans 2, so the spare 3 octaves are 36 notes, half of them go below, and the
    // view starts at note 30. A range wider than the view starts at its own low note.
    const auto visibleOctaves = (double)(int)((float)getWidth () / keyWidth) / 7.0;
    if (rangeOctaves < visibleOctaves)
        lowNote -= (int)(12.0 * (visibleOctaves - rangeOctaves)) / 2;
    setLowestVisibleKey (juce::jlimit (0, 127, lowNote));
}

bool ZTMidiKeyboardComponent::keyPressed (const juce::KeyPress& key)
{
    if (!respondsToComputerKeyboard)
        return false;
    const auto code = key.getKeyCode ();
    // Consumed here so the event travels no further; the octave step itself comes from
    // keyStateChanged.
    if (code == 'Z' || code == 'z' || code == 'X' || code == 'x')
        return true;
    return juce::MidiKeyboardComponent::keyPressed (key);
}

bool ZTMidiKeyboardComponent::isOctaveKeyHeld (int lowerCase, int upperCase) const
{
    const auto mods = heldModifiers ();
    // A modifier pressed while the key is down counts as a release, which also clears the latch in
    // stepOctave.
    return (isKeyHeld (lowerCase) || isKeyHeld (upperCase)) && !mods.isShiftDown () && !mods.isCtrlDown () &&
           !mods.isAltDown ();
}

bool ZTMidiKeyboardComponent::stepOctave (bool& latch, int lowerCase, int upperCase, int step)
{
    const auto held = isOctaveKeyHeld (lowerCase, upperCase);
    if (held == latch)
        return false;
    latch = held;
    // One step per press, however long the key is held: the latch waits for the release.
    if (held && juce::isPositiveAndNotGreaterThan (computerKeyboardOctave + step, 10))
    {
        // The octave stays within 0 to 10. At 0, Z changes nothing here, but the latch is already
        // set and the press still counts as handled.
        computerKeyboardOctave += step;
        setKeyPressBaseOctave (computerKeyboardOctave);
    }
    // True means the key went down or up, not that the octave moved.
    return true;
}

bool ZTMidiKeyboardComponent::keyStateChanged (bool isKeyDown)
{
    if (!respondsToComputerKeyboard)
        return false;
    // Each call compares polled state with its latch, so isKeyDown matters only to the base class,
    // which sees the event when neither octave key changed.
    if (stepOctave (octaveDownLatch, 'z', 'Z', -1))
        return true;
    if (stepOctave (octaveUpLatch, 'x', 'X', +1))
        return true;
    return juce::MidiKeyboardComponent::keyStateChanged (isKeyDown);
}

juce::Colour ZTMidiKeyboardComponent::withHoverAndHighlight (juce::Colour c, int note, bool isOver) const
{
    if (isOver)
        c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));
    if (highlightedNotes[(size_t)note])
        c = c.overlaidWith (juce::Colour (highlightColour));
    return c;
}

void ZTMidiKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                             bool isDown, bool isOver, juce::Colour lineColour,
                                             juce::Colour textColour)
{
    // The alpha is replaced, not scaled, so noColour becomes translucent white and a range's own
    // alpha has no effect on white keys.
    auto c = keyColours[(size_t)note].withAlpha ((juce::uint8)191);
    // The pressed colour replaces the key's colour on white keys, whereas drawBlackNote lays it
    // over.
    if (isDown)
        c = findColour (keyDownOverlayColourId);
    g.setColour (withHoverAndHighlight (c, note, isOver));
    g.fillRect (area);

    const auto orientation = getOrientation ();
    const auto text = getWhiteNoteText (note);
    if (text.isNotEmpty ())
    {
        g.setColour (textColour);
        g.setFont (juce::Font (12.0f).withHorizontalScale (0.8f));
        if (orientation == horizontalKeyboard)
            g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f),
                        juce::Justification::centredBottom, false);
        else if (orientation == verticalKeyboardFacingLeft)
            g.drawText (text, area.reduced (2.0f), juce::Justification::centredLeft, false);
        else
            g.drawText (text, area.reduced (2.0f), juce::Justification::centredRight, false);
    }

    if (lineColour.isTransparent ())
        return;
    g.setColour (lineColour);
    if (orientation == horizontalKeyboard)
    {
        g.fillRect (area.withWidth (1.0f));
        // Each key draws the separator on its low-note side, so the highest note must also close
        // the far end.
        if (note == 127)
            g.fillRect (area.withX (area.getRight ()).withWidth (1.0f));
    }
    else if (orientation == verticalKeyboardFacingLeft)
    {
        g.fillRect (area.withHeight (1.0f));
        if (note == 127)
            g.fillRect (area.withY (area.getBottom ()).withHeight (1.0f));
    }
    else
    {
        g.fillRect (area.withTrimmedTop (area.getHeight () - 1.0f));
        if (note == 127)
            g.fillRect (area.withY (area.getY () - 1.0f).withHeight (1.0f));
    }
}

void ZTMidiKeyboardComponent::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                             bool isDown, bool isOver, juce::Colour noteFillColour)
{
    auto c = noteFillColour;
    const auto keyColour = keyColours[(size_t)note];
    // Black keys take a third of each channel to stay darker than white ones: the mapped tint 173,
    // 216, 230 becomes 57, 72, 76, fully opaque.
    if (keyColour.getARGB () != noColour)
        c = juce::Colour ((juce::uint8) (keyColour.getRed () / 3), (juce::uint8) (keyColour.getGreen () / 3),
                          (juce::uint8) (keyColour.getBlue () / 3), (juce::uint8)255);
    if (isDown)
        c = c.overlaidWith (findColour (keyDownOverlayColourId));
    c = withHoverAndHighlight (c, note, isOver);
    g.setColour (c);
    g.fillRect (area);

    if (isDown)
    {
        g.setColour (noteFillColour);
        g.drawRect (area);
        return;
    }
    g.setColour (c.brighter ());
    const auto orientation = getOrientation ();
    // The lighter face leaves an eighth free on both long sides and at the front end, where the
    // fill shows as an edge. A pressed key returned above and looks flat.
    const auto sideW = area.getWidth () / 8.0f, sideH = area.getHeight () / 8.0f;
    if (orientation == horizontalKeyboard)
        g.fillRect (area.reduced (sideW, 0.0f).removeFromTop (area.getHeight () * 0.875f));
    else if (orientation == verticalKeyboardFacingLeft)
        g.fillRect (area.reduced (0.0f, sideH).removeFromRight (area.getWidth () * 0.875f));
    else
        g.fillRect (area.reduced (0.0f, sideH).removeFromLeft (area.getWidth () * 0.875f));
}

void ZTMidiKeyboardComponent::drawUpDownButton (juce::Graphics& g, int width, int height, bool isMouseOver,
                                                bool isPressed, bool movesOctavesUp)
{
    juce::MidiKeyboardComponent::drawUpDownButton (g, width, height, isMouseOver, isPressed, movesOctavesUp);
    g.setColour (findColour (keySeparatorLineColourId));
    // The side line lies on the outer edge of a horizontal keyboard: right for octave up, left for
    // octave down.
    g.fillRect (movesOctavesUp ? width - 1 : 0, 0, 1, height);
    g.fillRect (0, 0, width, 1);
    g.fillRect (0, height - 1, width, 1);
}
