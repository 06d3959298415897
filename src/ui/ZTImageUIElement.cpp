/*
 * Shows one picture and follows the visible, opacity and path properties of its element. A change
 * reported on the message thread is applied at once; one from another thread is parked in the
 * pending fields under pendingLock, and handleAsyncUpdate applies it later on the message thread.
 * buildFromElement comes first, as it adopts the element and sets the starting state.
 */
#include "ZTImageUIElement.h"

#include "foundation/ZTIdentifiers.h"

namespace id = ZTIdentifiers;

ZTImageUIElement::ZTImageUIElement (const ZTPresetFolders* presetFolders, const bool* showBoundingBoxes)
    : ZTUIElement (showBoundingBoxes), folders (presetFolders)
{
    setInterceptsMouseClicks (false, false);
}

ZTImageUIElement::~ZTImageUIElement()
{
    cancelPendingUpdate();
    tree.removeListener (this);
}

void ZTImageUIElement::setValueTree (juce::ValueTree element)
{
    adoptElement (element, *this);
}

void ZTImageUIElement::buildFromElement (juce::ValueTree element)
{
    setValueTree (element);
    if (element.hasProperty (id::path))
        loadPath (element[id::path].toString());
    setTooltip (element[id::tooltip].toString());
    if (element.getProperty (id::aspectRatioMode, "preserve").toString().trim().toLowerCase() == "stretch")
        placement = juce::RectanglePlacement::stretchToFit;
    const auto visible = readBool (element.getProperty (id::visible, true));
    {
        // handleAsyncUpdate applies pendingVisible whichever property woke it. Without this copy,
        // an opacity change from another thread would bring a hidden image back through the
        // default true.
        const juce::ScopedLock lock (pendingLock);
        pendingVisible = visible;
    }
    setVisible (visible);
    setOpacityFromElement();
}

void ZTImageUIElement::loadPath (const juce::String& path)
{
    loadPictureIfPathChanged (folders, path, currentPath, image);
}

void ZTImageUIElement::setOpacityFromElement()
{
    const auto newOpacity = juce::jlimit (0.0f, 1.0f, readFiniteFloat (tree, id::opacity, 1.0f));
    if (newOpacity == opacity)
        return;
    opacity = newOpacity;
    repaint();
}

void ZTImageUIElement::paint (juce::Graphics& g)
{
    paintBoundingBox (g);
    if (! image.isValid())
        return;
    g.setOpacity (opacity);
    g.drawImage (image, getLocalBounds().toFloat(), placement);
}

void ZTImageUIElement::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // A ValueTree listener also hears of changes in child trees, so everything but this very
    // element is turned away.
    if (! changed.hasType (id::image) || changed != tree)
        return;
    const auto onMessageThread = isOnMessageThread();
    if (property == id::opacity)
    {
        if (onMessageThread)
            return setOpacityFromElement();
        {
            const juce::ScopedLock lock (pendingLock);
            // Only a flag is left here; the handler reads the opacity itself from the tree.
            opacityChanged = true;
        }
        triggerAsyncUpdate();
    }
    else if (property == id::visible)
    {
        const auto visible = readBool (changed.getProperty (id::visible, true));
        {
            // Stored on the message thread as well, so that a later handleAsyncUpdate does not
            // bring back an older state.
            const juce::ScopedLock lock (pendingLock);
            pendingVisible = visible;
        }
        if (! onMessageThread)
            return triggerAsyncUpdate();
        setVisible (visible);
        repaint();
    }
    else if (property == id::path)
    {
        const auto path = changed[id::path].toString().replaceCharacter ('\\', '/');
        if (onMessageThread)
        {
            loadPath (path);
            return repaint();
        }
        {
            const juce::ScopedLock lock (pendingLock);
            pendingPath = path;
        }
        triggerAsyncUpdate();
    }
}

void ZTImageUIElement::handleAsyncUpdate()
{
    juce::String path;
    bool visible, newOpacity;
    {
        // The lock covers only the copying, so a posting thread need not wait while a picture
        // loads. Clearing opacityChanged under it means that a change arriving afterwards raises
        // the flag again and is not lost.
        const juce::ScopedLock lock (pendingLock);
        path = pendingPath;
        visible = pendingVisible;
        newOpacity = std::exchange (opacityChanged, false);
    }
    if (path.isNotEmpty() && path != currentPath)
        loadPath (path);
    if (visible != isVisible())
        setVisible (visible);
    if (newOpacity)
        setOpacityFromElement();
    repaint();
}
