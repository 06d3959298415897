#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The sample editor's small pictures, drawn once in code: the back, undo and redo arrows of the
    title bar, the zoom squares of the waveform, the menu chevron and the two view choices. */
namespace ZTSampleEditorIcons
{
juce::Image backArrow ();
juce::Image undoArrow ();
juce::Image redoArrow ();
juce::Image zoomPlus ();
juce::Image zoomMinus ();
juce::Image chevronDown ();
juce::Image tableView ();
juce::Image mapperView ();

/** Sets the three states of an image button from one picture: full opacity normally, 0.8 when
    hovered, 0.3 when pressed. */
void applyTo (juce::ImageButton& button, const juce::Image& image, juce::Colour overlay = {});
} // namespace ZTSampleEditorIcons

/** Note names as the sample editor writes them: sharps, and middle C (note 60) as C3. */
namespace ZTSampleEditorText
{
/** "C3" for 60, "C-2" for 0; empty outside 0 to 127. */
juce::String noteName (int note);

/** "C3 (60)": the name and the number. */
juce::String noteWithNumber (int note);
} // namespace ZTSampleEditorText
