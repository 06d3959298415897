#include "ZTWindowConstrainer.h"

#include <cmath>

juce::Rectangle<int> ZTWindowConstrainer::getSpaceForEditor () const
{
    const auto* window = editor.getTopLevelComponent ();
    if (!window->isOnDesktop ())
        return {};
    const auto windowBounds = window->getScreenBounds ();
    const auto* display = juce::Desktop::getInstance ().getDisplays ().getDisplayForRect (windowBounds);
    if (display == nullptr)
        return {};

    // The editor's holder fills the window's content area, and is already at the window's new
    // size when a maximise lays it out: what lies between the two is the window's frame.
    const auto* holder = editor.getParentComponent () != nullptr ? editor.getParentComponent () : &editor;
    const auto inner = holder->getScreenBounds ();
    const juce::BorderSize<int> frame (juce::jmax (0, inner.getY () - windowBounds.getY ()),
                                       juce::jmax (0, inner.getX () - windowBounds.getX ()),
                                       juce::jmax (0, windowBounds.getBottom () - inner.getBottom ()),
                                       juce::jmax (0, windowBounds.getRight () - inner.getRight ()));
    return frame.subtractedFrom (display->userArea);
}

void ZTWindowConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                       const juce::Rectangle<int>& limits, bool isStretchingTop,
                                       bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                   isStretchingLeft, isStretchingBottom, isStretchingRight);
    const auto space = getSpaceForEditor ();
    if (space.isEmpty () || bounds.isEmpty ())
        return;

    // The bounds come in the holder's coordinates (the editor's own corner, a maximise) or in
    // the screen's (the program window's border): the editor's present place tells which. A
    // host's content scale draws each of the editor's pixels larger on the screen.
    const auto k = juce::jmax (0.01f, juce::Component::getApproximateScaleFactorForComponent (&editor));
    const auto onScreen = juce::Rectangle<float> ((float)bounds.getWidth () * k, (float)bounds.getHeight () * k)
                              .withPosition (editor.getScreenPosition ().toFloat () +
                                             (bounds.getPosition () - previousBounds.getPosition ()).toFloat () * k);
    const bool growsRight = isStretchingRight && !isStretchingLeft;
    const bool growsLeft = isStretchingLeft && !isStretchingRight;
    const bool growsDown = isStretchingBottom && !isStretchingTop;
    const bool growsUp = isStretchingTop && !isStretchingBottom;
    const auto widthRoom = growsRight  ? (float)space.getRight () - onScreen.getX ()
                           : growsLeft ? onScreen.getRight () - (float)space.getX ()
                                       : (float)space.getWidth ();
    const auto heightRoom = growsDown ? (float)space.getBottom () - onScreen.getY ()
                            : growsUp ? onScreen.getBottom () - (float)space.getY ()
                                      : (float)space.getHeight ();
    const auto maxWidth = juce::jmax (getMinimumWidth (), (int)std::floor (widthRoom / k));
    const auto maxHeight = juce::jmax (getMinimumHeight (), (int)std::floor (heightRoom / k));

    auto width = bounds.getWidth (), height = bounds.getHeight ();
    const auto ratio = getFixedAspectRatio ();
    if (width > maxWidth)
    {
        width = maxWidth;
        if (ratio > 0.0)
            height = juce::roundToInt (width / ratio);
    }
    if (height > maxHeight)
    {
        height = maxHeight;
        if (ratio > 0.0)
            width = juce::roundToInt (height * ratio);
    }
    if (width == bounds.getWidth () && height == bounds.getHeight ())
        return;

    // The edge held still stays where it is.
    if (growsLeft)
        bounds.setLeft (bounds.getRight () - width);
    else
        bounds.setWidth (width);
    if (growsUp)
        bounds.setTop (bounds.getBottom () - height);
    else
        bounds.setHeight (height);
}
