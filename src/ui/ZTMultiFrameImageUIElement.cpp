/*
 * Shows one frame of an image strip and steps through the frames on a timer. The initial load and
 * later changes of the element both go through readAttribute, which validates a value and stores
 * it in a member. Changes on the message thread are read at once; those from other threads queue
 * their names under pendingLock until handleAsyncUpdate reads them. The timer calls advanceFrame,
 * which moves currentFrame without writing it to the element, and paint draws the rectangle
 * getSourceArea derives from it.
 */
#include "ZTMultiFrameImageUIElement.h"

#include "foundation/ZTIdentifiers.h"

namespace id = ZTIdentifiers;

namespace
{
int readInteger (const juce::ValueTree& element, const juce::Identifier& name, int fallback)
{
    const auto value = (double) element.getProperty (name, fallback);
    // Limiting before the cast matters, since converting a double outside the int range, such as
    // 1e12, is undefined. NaN and infinity give the fallback.
    return std::isfinite (value) ? (int) juce::jlimit (-1.0e9, 1.0e9, value) : fallback;
}

juce::String keyword (const juce::ValueTree& element, const juce::Identifier& name, const char* fallback)
{
    return element.getProperty (name, fallback).toString().trim().toLowerCase();
}
} // namespace

ZTMultiFrameImageUIElement::ZTMultiFrameImageUIElement (const ZTPresetFolders* presetFolders,
                                                        const bool* showBoundingBoxes)
    : ZTUIElement (showBoundingBoxes), folders (presetFolders)
{
    setInterceptsMouseClicks (false, false);
}

ZTMultiFrameImageUIElement::~ZTMultiFrameImageUIElement()
{
    // No timer tick or queued update may reach the object once its destruction has begun.
    stopTimer();
    cancelPendingUpdate();
    tree.removeListener (this);
}

void ZTMultiFrameImageUIElement::setValueTree (juce::ValueTree element)
{
    // The element must be adopted first, because readAttribute reads from tree. The order below
    // counts too: numFrames bounds the frame that playbackMode and currentFrame choose, and
    // currentFrame comes after playbackMode so that it has the last word over the jump of the
    // reverse modes.
    adoptElement (element, *this);
    for (const auto* property : { &id::path, &id::sourceFormat, &id::numFrames, &id::frameRate, &id::playbackMode,
                                  &id::currentFrame, &id::tooltip, &id::aspectRatioMode, &id::opacity })
        readAttribute (*property);
}

void ZTMultiFrameImageUIElement::buildFromElement (juce::ValueTree element)
{
    setValueTree (element);
    setVisible (readBool (element.getProperty (id::visible, true)));
}

void ZTMultiFrameImageUIElement::readAttribute (const juce::Identifier& property)
{
    if (property == id::path)
    {
        loadPath (tree[id::path].toString());
        repaint();
    }
    else if (property == id::sourceFormat)
        horizontalStrip = tree[id::sourceFormat].toString() == "horizontal_image_strip";
    else if (property == id::numFrames)
        numFrames = juce::jlimit (0, maximumFrames, readInteger (tree, id::numFrames, 1));
    else if (property == id::frameRate)
        setFrameRate (juce::jlimit (0, maximumFrameRate, readInteger (tree, id::frameRate, 12)));
    else if (property == id::playbackMode)
    {
        const auto mode = keyword (tree, id::playbackMode, "forward_loop");
        // The position of each word is its PlaybackMode value, so this list and the enum must keep
        // the same order. An unknown word leaves forwardLoop.
        const char* const modes[] = { "stopped", "forward_loop", "forward_once", "reverse_loop", "reverse_once",
                                      "ping_pong_loop" };
        playbackMode = forwardLoop;
        for (int m = 0; m < (int) std::size (modes); ++m)
            if (mode == modes[m])
                playbackMode = m;
        // Reverse playback starts from the last frame; with zero frames the index stays 0.
        if (playbackMode == reverseLoop || playbackMode == reverseOnce)
            currentFrame = juce::jmax (0, numFrames - 1);
    }
    else if (property == id::currentFrame)
    {
        currentFrame = juce::jlimit (0, juce::jmax (0, numFrames - 1), readInteger (tree, id::currentFrame, 0));
        repaint();
    }
    else if (property == id::tooltip)
        setTooltip (tree[id::tooltip].toString());
    else if (property == id::aspectRatioMode)
        placement = keyword (tree, id::aspectRatioMode, "preserve") == "stretch"
                        ? juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                        : juce::RectanglePlacement (juce::RectanglePlacement::centred
                                                    | juce::RectanglePlacement::onlyReduceInSize);
    else if (property == id::opacity)
    {
        const auto newOpacity = juce::jlimit (0.0f, 1.0f, readFiniteFloat (tree, id::opacity, 1.0f));
        if (newOpacity != opacity)
        {
            opacity = newOpacity;
            repaint();
        }
    }
    else if (property == id::visible)
        setVisible (readBool (tree.getProperty (id::visible, true)));
}

void ZTMultiFrameImageUIElement::loadPath (const juce::String& path)
{
    loadPictureIfPathChanged (folders, path, currentPath, image);
}

void ZTMultiFrameImageUIElement::setFrameRate (int rate)
{
    // An unchanged rate leaves the running timer's phase alone. The member starts at -1, which no
    // limited rate equals, so the first read always takes effect, even for 0.
    if (rate == frameRate)
        return;
    frameRate = rate;
    if (rate < 1)
        stopTimer();
    else
        startTimer (1000 / rate);
}

void ZTMultiFrameImageUIElement::advanceFrame()
{
    const auto n = numFrames;
    auto f = currentFrame;
    switch (playbackMode)
    {
        case forwardLoop: f = f + 1 < n ? f + 1 : 0; break;
        case forwardOnce: f = f + 1 < n ? f + 1 : f; break;
        case reverseLoop: f = f - 1 >= 0 ? f - 1 : n - 1; break;
        case reverseOnce: f = f - 1 >= 0 ? f - 1 : f; break;
        // Turning round skips the end frame so that it is not shown twice. With 4 frames, stepping
        // from 3 gives 4, which turns back to 2, and stepping from 0 gives -1, which turns forward
        // to 1: 0, 1, 2, 3, 2, 1, 0.
        case pingPongLoop:
            if (pingPongForward)
            {
                if (++f >= n)
                {
                    pingPongForward = false;
                    f = juce::jmax (0, f - 2);
                }
            }
            else if (--f < 0)
            {
                pingPongForward = true;
                f = juce::jmax (0, f + 2);
            }
            // With a single frame the forward turn lands on 1, which this brings back to 0.
            f = juce::jmin (f, n - 1);
            break;
        // The stopped mode keeps its frame although the timer may still be running.
        default: break;
    }
    // With no frames the steps above can yield -1.
    currentFrame = juce::jmax (0, f);
    repaint();
}

void ZTMultiFrameImageUIElement::timerCallback()
{
    advanceFrame();
}

juce::Rectangle<int> ZTMultiFrameImageUIElement::getSourceArea() const
{
    // Also guards the divisions below against zero frames.
    if (! image.isValid() || numFrames < 1)
        return {};
    if (horizontalStrip)
    {
        // Integer division drops the remainder: 1000 pixels in 3 frames give 333 each, and the
        // last column is never shown.
        const auto frameWidth = image.getWidth() / numFrames;
        return { currentFrame * frameWidth, 0, frameWidth, image.getHeight() };
    }
    const auto frameHeight = image.getHeight() / numFrames;
    return { 0, currentFrame * frameHeight, image.getWidth(), frameHeight };
}

void ZTMultiFrameImageUIElement::paint (juce::Graphics& g)
{
    paintBoundingBox (g);
    // A strip with more frames than pixels has no frame to show.
    const auto source = getSourceArea();
    if (source.isEmpty())
        return;
    g.setOpacity (opacity);
    g.drawImage (image, 0, 0, getWidth(), getHeight(), source.getX(), source.getY(), source.getWidth(),
                 source.getHeight());
}

void ZTMultiFrameImageUIElement::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // A ValueTree listener also hears changes in the element's children, which are not this
    // control's attributes.
    if (! changed.hasType (id::multiFrameImage) || changed != tree)
        return;
    if (isOnMessageThread())
        return readAttribute (property);
    {
        const juce::ScopedLock lock (pendingLock);
        // Only the name is queued. The value is read when the update runs, so several changes of
        // one attribute collapse into the latest.
        pendingChanges.addIfNotAlreadyThere (property);
    }
    triggerAsyncUpdate();
}

void ZTMultiFrameImageUIElement::handleAsyncUpdate()
{
    juce::Array<juce::Identifier> changes;
    {
        const juce::ScopedLock lock (pendingLock);
        // Swapping keeps the lock short: readAttribute runs without it, and a change arriving
        // meanwhile goes into the emptied queue for another update.
        changes.swapWith (pendingChanges);
    }
    for (const auto& property : changes)
        readAttribute (property);
    // Needed for attributes such as numFrames, whose reading does not repaint.
    repaint();
}
