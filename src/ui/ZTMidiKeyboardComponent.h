#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>

/**
    The on-screen piano keyboard: the framework's keyboard (mouse playing, note keys of the
    computer keyboard, octave buttons) on a shared keyboard state, with a colour per key, highlight
    flags a client sets, Z and X stepping the octave of the computer-keyboard notes, a switch that
    makes it ignore the computer keyboard, and a frame around the octave buttons.

    Message thread only. Notes reach the audio thread only through the keyboard state.
*/
class ZTMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    static constexpr juce::uint32 noColour = 0x00ffffff;
    static constexpr juce::uint32 mappedNoteColour = 0xffadd8e6;
    static constexpr juce::uint32 highlightColour = 0xbf0080b2;

    /** One `color` child of the preset's `keyboard` element. */
    struct ColouredKeyRange
    {
        explicit ColouredKeyRange (const juce::ValueTree& colourElement);
        int loNote = -1, hiNote = -1;
        juce::Colour colour{noColour};
        bool enabled = true;
        juce::ValueTree element;
    };

    /** The colour of every note for a preset's `ui` element: its ranges when it declares any,
        else the notes some sound answers tinted. */
    static std::array<juce::Colour, 128> keyColoursFor (const juce::ValueTree& uiElement,
                                                        const std::function<bool (int)>& isNoteMapped);

    ZTMidiKeyboardComponent (juce::MidiKeyboardState& state, Orientation orientation);

    /** Public for the main view and the sample editor, which write them and then repaint. */
    std::array<juce::Colour, 128> keyColours;
    std::array<bool, 128> highlightedNotes{};
    bool respondsToComputerKeyboard = true;

    int getComputerKeyboardOctave () const noexcept { return computerKeyboardOctave; }

    /** Scrolls so that a range narrower than the visible keys is centred. */
    void showNoteRange (int lowNote, int highNote);

    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

protected:
    /** Whether a key is held now; the windowing system's key state unless a test says otherwise. */
    virtual bool isKeyHeld (int keyCode) const { return juce::KeyPress::isKeyCurrentlyDown (keyCode); }
    virtual juce::ModifierKeys heldModifiers () const { return juce::ModifierKeys::currentModifiers; }

    void drawWhiteNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    void drawUpDownButton (juce::Graphics&, int width, int height, bool isMouseOver, bool isPressed,
                           bool movesOctavesUp) override;

private:
    juce::Colour withHoverAndHighlight (juce::Colour c, int note, bool isOver) const;
    bool isOctaveKeyHeld (int lowerCase, int upperCase) const;
    bool stepOctave (bool& latch, int lowerCase, int upperCase, int step);

    bool octaveDownLatch = false;
    bool octaveUpLatch = false;
    int computerKeyboardOctave = 6;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTMidiKeyboardComponent)
};
