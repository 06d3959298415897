#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The editor's size rules (smallest and largest size, the locked ratio) kept inside the user
    area of the display the window lies on (the screen less task bars and docks). A drag of the
    editor's corner, a drag of the program window's border and a maximise never make the window
    larger than that area nor carry the dragged edge past it; what the window around the editor
    takes (its title bar and frame) is left room for. On a display smaller than the smallest
    size the smallest size wins. Message thread only.
*/
class ZTWindowConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    explicit ZTWindowConstrainer (juce::Component& editorToKeep) : editor (editorToKeep) {}

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    /** Where on the screen the editor itself may lie: the display's user area less the window's
        frame around the editor. Empty while the editor is not on the desktop. */
    juce::Rectangle<int> getSpaceForEditor () const;

private:
    juce::Component& editor;
};
