/*
 * Snaps dragged values, shows values beyond the range and paints a film-strip frame in place of
 * the framework's drawing. During a drag the base slider passes the attempted value to snapValue,
 * which hands it to snapToMode unless Shift is held. showValue lets the base slider limit the
 * value, while valueShownOutsideRange keeps the original for getTextFromValue until valueChanged
 * clears it. Painting asks drawsFilmStrip first, then turns the value into a frame index and that
 * into a source area.
 */
#include "ZTSlider.h"

#include <cmath>

ZTSlider::ZTSlider() = default;

ZTSlider::~ZTSlider() = default;

// The base list delivers value changes and the second list right clicks, so a listener has to be
// in both. A plain juce::Slider::Listener selects the base overload and hears no right clicks.
void ZTSlider::addListener (Listener* listener)
{
    juce::Slider::addListener (listener);
    ownListeners.add (listener);
}

void ZTSlider::removeListener (Listener* listener)
{
    juce::Slider::removeListener (listener);
    ownListeners.remove (listener);
}

void ZTSlider::setSnapMode (int mode)
{
    snapMode = mode;
    setNumDecimalPlacesToDisplay (mode == thousandths ? 3 : 2);
}

void ZTSlider::setFilmStripImage (const juce::Image& image)
{
    filmStripImage = image;
    repaint();
}

void ZTSlider::setNumFilmStripFrames (int frames)
{
    // The cast turns a negative count into a huge one (-1 becomes 4294967295), so one comparison
    // rejects both ends. Zero is accepted and makes drawsFilmStrip false.
    if (frames == numFilmStripFrames || (unsigned int) frames > (unsigned int) maximumFilmStripFrames)
        return;
    numFilmStripFrames = frames;
    repaint();
}

void ZTSlider::setFilmStripIsHorizontal (bool isHorizontal)
{
    if (isHorizontal == filmStripIsHorizontal)
        return;
    filmStripIsHorizontal = isHorizontal;
    repaint();
}

void ZTSlider::setUseFilmStripSkin (bool shouldUse)
{
    if (shouldUse == useFilmStripSkin)
        return;
    useFilmStripSkin = shouldUse;
    repaint();
}

double ZTSlider::snapToMode (double attemptedValue, int mode, const juce::Array<float>& stops)
{
    // Cuts toward zero instead of rounding: with 10 steps, 2.79 becomes 27.9, then 27, then 2.7,
    // and -2.79 gives -2.7.
    const auto truncatedTo = [attemptedValue] (double steps) { return std::trunc (attemptedValue * steps) / steps; };

    switch (mode)
    {
        case wholeNumbers: return std::trunc (attemptedValue);
        case tenths: return truncatedTo (10.0);
        case hundredths: return truncatedTo (100.0);
        case thousandths: return truncatedTo (1000.0);
        case stopPoints:
        {
            // Nearest stop in single precision; on a tie the earlier stop wins.
            const auto value = (float) attemptedValue;
            // Remains the result when the list holds no stops.
            float nearest = 0.0f;
            float nearestDistance = std::numeric_limits<float>::infinity();
            for (auto stop : stops)
            {
                const auto distance = std::abs (stop - value);
                if (distance < nearestDistance)
                {
                    nearest = stop;
                    nearestDistance = distance;
                }
            }
            return nearest;
        }
        default: return attemptedValue;
    }
}

void ZTSlider::showValue (double value)
{
    const auto wasShownOutside = valueShownOutsideRange.has_value();
    valueShownOutsideRange.reset();
    setValue (value, juce::dontSendNotification);
    // With a range of 0 to 100, showing 120 leaves the slider at 100 and keeps 120 for the text.
    // The silent setValue above does not reach valueChanged, which would clear it.
    if (std::isfinite (value) && (value < getMinimum() || value > getMaximum()))
        valueShownOutsideRange = value;
    // Going from 120 to 130 leaves the slider at 100, so setValue sees no change and would not
    // refresh the text itself.
    if (wasShownOutside || valueShownOutsideRange.has_value())
        updateText();
}

juce::String ZTSlider::getTextFromValue (double value)
{
    if (valueShownOutsideRange.has_value() && value == getValue())
        value = *valueShownOutsideRange;
    return juce::Slider::getTextFromValue (value);
}

void ZTSlider::valueChanged()
{
    valueShownOutsideRange.reset();
    juce::Slider::valueChanged();
}

double ZTSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    if (dragMode == notDragging)
        return attemptedValue;
    // The live keyboard state is read, so pressing or releasing Shift takes effect in the middle
    // of a drag.
    if (defeatSnapWithShift && juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown())
        return attemptedValue;
    return snapToMode (attemptedValue, snapMode, stopPointValues);
}

void ZTSlider::mouseDown (const juce::MouseEvent& e)
{
    // The right button belongs to the slider's own listeners (MIDI learn menus): it must neither
    // start a drag nor open the framework's slider menu.
    if (e.mods.isRightButtonDown())
        return;
    juce::Slider::mouseDown (e);
}

void ZTSlider::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        juce::Component::BailOutChecker checker (this);
        // A listener may delete the slider; the checker then stops the calls, and nothing here
        // touches a member afterwards.
        ownListeners.callChecked (checker, [this, &e] (Listener& l) { l.rightClicked (this, e); });
        return;
    }
    juce::Slider::mouseUp (e);
}

bool ZTSlider::drawsFilmStrip() const
{
    return useFilmStripSkin && filmStripImage.isValid() && numFilmStripFrames >= 1;
}

int ZTSlider::getFilmStripFrameIndex()
{
    if (numFilmStripFrames < 1)
        return 0;
    const auto proportion = valueToProportionOfLength (getValue());
    // An empty range can give a proportion that is not a number, which must not reach the
    // conversion to int.
    if (! std::isfinite (proportion))
        return 0;
    // The fraction is dropped: with 11 frames, 0.99 gives 9.9 and so frame 9; frame 10 appears
    // only at the very end.
    return (int) ((numFilmStripFrames - 1) * juce::jlimit (0.0, 1.0, proportion));
}

juce::Rectangle<int> ZTSlider::filmStripSourceArea (int frame) const
{
    if (filmStripIsHorizontal)
    {
        // The count must be at least 1 here, which paint ensures through drawsFilmStrip. Leftover
        // pixels go unused: 1000 pixels in 30 frames give 33 each.
        const auto frameWidth = filmStripImage.getWidth() / numFilmStripFrames;
        return { frame * frameWidth, 0, frameWidth, filmStripImage.getHeight() };
    }
    const auto frameHeight = filmStripImage.getHeight() / numFilmStripFrames;
    return { 0, frame * frameHeight, filmStripImage.getWidth(), frameHeight };
}

void ZTSlider::paint (juce::Graphics& g)
{
    if (! drawsFilmStrip())
    {
        juce::Slider::paint (g);
        return;
    }

    // A strip with more frames than pixels has no frame to show; drawing it would scale by zero.
    const auto source = filmStripSourceArea (getFilmStripFrameIndex());
    if (source.isEmpty())
        return;
    g.drawImage (filmStripImage, 0, 0, getWidth(), getHeight(), source.getX(), source.getY(), source.getWidth(),
                 source.getHeight());
}
