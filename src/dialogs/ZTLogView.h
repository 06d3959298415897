#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <unordered_map>
#include <vector>

/**
    A read-only text of many lines that grows at its end, as a loader's log does: lines wrap at
    word boundaries to the view's width, the view follows the end while it is scrolled there,
    and the wheel or the scroll bar moves back through it. A right click offers to copy the
    whole text.

    Adding text costs only what is added, and painting only what is in view, however long the
    text has become (a text editor lays its whole text out again on every change). Message
    thread only.
*/
class ZTLogView : public juce::Component, private juce::ScrollBar::Listener
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x1e70100,
        textColourId = 0x1e70101,
        outlineColourId = 0x1e70102
    };

    ZTLogView ();

    /** Replaces the whole text; the view goes to its end. */
    void setText (const juce::String& text);
    /** Continues the text: what comes before the first line break joins the last line. */
    void appendText (const juce::String& text);
    /** Adds each as a line of its own after the last one. */
    void appendLines (const juce::StringArray& newLines);
    /** Adds each as a line of its own before the first one, for a text read from its end
        backwards. What is in view stays in view (the end, when the view is at the end). */
    void prependLines (const juce::StringArray& olderLines);

    juce::String getText () const { return lines.joinIntoString ("\n"); }
    int getNumLines () const noexcept { return lines.size (); }
    /** The text's rows as wrapped to the current width, in order. */
    int getNumRows () const noexcept { return (int)rows.size (); }
    bool isScrolledToEnd () const;
    /** What the right click's "Copy" does: the whole text to the system clipboard. */
    void copyToClipboard () const;
    void scrollToEnd ();

    void paint (juce::Graphics&) override;
    void resized () override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    struct Row
    {
        int line;
        juce::String text;
    };

    void scrollBarMoved (juce::ScrollBar*, double) override { repaint (); }
    void wrapLine (int line);
    void rewrapAll ();
    void updateScrollBar (bool followEnd);
    juce::Rectangle<int> getTextArea () const;
    int getRowsInView () const;
    /** The text's width from each character's advance, kept per character: measuring every
        line through the font would cost more than all else a line costs. */
    float widthOf (const juce::String& text);
    float advanceOf (juce::juce_wchar character);

    juce::Font font{14.0f};
    juce::StringArray lines;
    std::vector<Row> rows;
    juce::ScrollBar scrollBar{true};
    int wrappedWidth = -1;
    std::array<float, 128> asciiAdvances;
    std::unordered_map<juce::juce_wchar, float> otherAdvances;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLogView)
};
