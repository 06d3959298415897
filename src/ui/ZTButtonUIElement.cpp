/*
 * A button that steps through a list of states, shown either as text or as images, with the
 * current index kept in a value tree. A click writes the new index to the tree only; the tree's
 * change callback stores it in pending fields, and handleAsyncUpdate applies it to the child
 * buttons. Holding shift steps backwards, on the press instead of the click. The pending fields
 * are shared under pendingLock.
 */
#include "ZTButtonUIElement.h"

#include "foundation/ZTIdentifiers.h"
#include "model/ZTPresetFolders.h"

namespace id = ZTIdentifiers;

namespace
{
// Black at alpha 76 of 255, about 30 percent.
const juce::Colour darkening = juce::Colours::black.withAlpha ((juce::uint8) 0x4c);
}

ZTButtonUIElement::ZTButtonUIElement (juce::UndoManager* undo, const ZTPresetFolders* presetFolders,
                                      juce::ValueTree buttonElement, const bool* showBoundingBoxes)
    : ZTUIElement (showBoundingBoxes), undoManager (undo), folders (presetFolders)
{
    // Both buttons are added hidden; setStyle later shows the one that matches the style.
    addChildComponent (textButton);
    addChildComponent (imageButton);
    textButton.addListener (this);
    imageButton.addListener (this);
    // Presses land on the child buttons, so this component listens to their mouse events to see
    // the shift key in mouseDown.
    textButton.addMouseListener (this, false);
    imageButton.addMouseListener (this, false);
    // The element must be set first, since readBuildAttributes takes everything from tree.
    setValueTree (buttonElement);
    readBuildAttributes();
}

ZTButtonUIElement::~ZTButtonUIElement()
{
    // Keeps a queued handleAsyncUpdate from running on a destroyed object.
    cancelPendingUpdate();
    tree.removeListener (this);
    textButton.removeMouseListener (this);
    imageButton.removeMouseListener (this);
}

void ZTButtonUIElement::setValueTree (juce::ValueTree buttonElement)
{
    adoptElement (buttonElement, *this);
}

void ZTButtonUIElement::readBuildAttributes()
{
    const auto opacity = juce::jlimit (0.0f, 1.0f, readFiniteFloat (tree, id::disabledOpacity, 0.5f));
    textButton.disabledOpacity = opacity;
    imageButton.disabledOpacity = opacity;
    textButton.repaint();
    imageButton.repaint();

    setEnabled (readBool (tree.getProperty (id::enabled, true)));
    // The style comes before the first applyStateIndex, which uses it to choose between text and
    // images.
    setStyle (tree.getProperty (id::style, "text").toString());
    textButton.setTooltip (tree[id::tooltip].toString());
    imageButton.setTooltip (tree[id::tooltip].toString());

    // An empty attribute keeps the image; one naming no existing file clears it.
    const auto readImage = [this] (const juce::Identifier& name, juce::Image& image)
    {
        const auto path = tree[name].toString();
        if (path.isNotEmpty())
            image = resolveImage (path);
    };
    readImage (id::mainImage, mainImage);
    readImage (id::hoverImage, hoverImage);
    readImage (id::clickImage, clickImage);

    // The index counts only state children, in tree order. A second call would append them again.
    for (const auto& child : tree)
        if (child.hasType (id::state))
            states.push_back ({ child[id::name].toString(), resolveImage (child[id::mainImage].toString()),
                                resolveImage (child[id::hoverImage].toString()),
                                resolveImage (child[id::clickImage].toString()) });

    // Has to follow the loop above, because an index without a matching state is refused.
    applyStateIndex ((int) tree.getProperty (id::value, 0));
}

void ZTButtonUIElement::applyViewAttributes()
{
    setEnabled (readBool (tree.getProperty (id::enabled, true)));
    const auto visible = readBool (tree.getProperty (id::visible, true));
    {
        const juce::ScopedLock lock (pendingLock);
        // Keeps the pending value in step, so that a later handleAsyncUpdate doesn't bring back an
        // older visibility.
        pendingVisible = visible;
    }
    setVisible (visible);
}

void ZTButtonUIElement::setStyle (const juce::String& keyword)
{
    if (keyword.equalsIgnoreCase ("text"))
        style = textStyle;
    else if (keyword.equalsIgnoreCase ("image"))
        style = imageStyle;
    else
        return;
    // An unknown keyword returns earlier and leaves the current style and visibility alone.
    textButton.setVisible (style == textStyle);
    imageButton.setVisible (style == imageStyle);
}

juce::Image ZTButtonUIElement::resolveImage (const juce::String& path) const
{
    return loadImageRelativeToPreset (folders, path);
}

void ZTButtonUIElement::applyStateIndex (int index)
{
    // An index out of range, or any index when there are no states, leaves the current state as it
    // is.
    if (! juce::isPositiveAndBelow (index, (int) states.size()))
        return;
    currentIndex = index;
    if (tree.isValid())
        tree.setPropertyExcludingListener (this, id::value, index, undoManager);
    currentState = states[(size_t) index];
    if (style == textStyle)
    {
        textButton.setButtonText (currentState.name);
        resized();
    }
    else if (style == imageStyle)
    {
        chooseImages();
    }
}

void ZTButtonUIElement::chooseImages()
{
    // Each of the three images falls back separately to the button's own image when the state has
    // none.
    const auto normal = currentState.mainImage.isValid() ? currentState.mainImage : mainImage;
    const auto over = currentState.hoverImage.isValid() ? currentState.hoverImage : hoverImage;
    const auto down = currentState.clickImage.isValid() ? currentState.clickImage : clickImage;
    const auto hasOver = over.isValid();
    const auto hasDown = down.isValid();
    imageButton.setImages (false, true, true, normal, 1.0f, juce::Colours::transparentBlack, over, 1.0f,
                           hasOver ? juce::Colours::transparentBlack : darkening, down, hasDown ? 1.0f : 0.5f,
                           ! hasOver && ! hasDown ? darkening : juce::Colours::transparentBlack);
}

void ZTButtonUIElement::writeIndex (int index)
{
    // This element isn't excluded here, because its own change callback is what makes the new
    // index visible.
    if (tree.isValid())
        tree.setProperty (id::value, index, undoManager);
}

void ZTButtonUIElement::sendCurrentValue()
{
    int index;
    {
        const juce::ScopedLock lock (pendingLock);
        index = lastIndexRead;
    }
    applyStateIndex (index);
}

void ZTButtonUIElement::paint (juce::Graphics& g)
{
    paintBoundingBox (g);
}

void ZTButtonUIElement::resized()
{
    textButton.setBounds (getLocalBounds());
    imageButton.setBounds (getLocalBounds());
}

void ZTButtonUIElement::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // A tree listener also hears changes in child trees, so edits to the state children are
    // filtered out.
    if (! changed.hasType (id::button) || changed != tree)
        return;
    if (property != id::visible && property != id::enabled && property != id::value)
        return;
    {
        const juce::ScopedLock lock (pendingLock);
        if (property == id::value)
            lastIndexRead = (int) changed[id::value];
        if (property == id::value || property == id::visible)
            pendingVisible = readBool (changed.getProperty (id::visible, true));
        pendingEnabled = readBool (changed.getProperty (id::enabled, true));
    }
    updateNowOrLater (*this);
}

void ZTButtonUIElement::handleAsyncUpdate()
{
    int index;
    bool visible, enabled;
    {
        // One consistent copy is taken and the lock released before applying, since the calls
        // below can run other code.
        const juce::ScopedLock lock (pendingLock);
        index = lastIndexRead;
        visible = pendingVisible;
        enabled = pendingEnabled;
    }
    applyStateIndex (index);
    setVisible (visible);
    setEnabled (enabled);
}

void ZTButtonUIElement::buttonClicked (juce::Button*)
{
    if (states.empty())
        return;
    // The press already stepped backwards, so the click that follows its release is used up here.
    if (shiftPressMarked)
    {
        shiftPressMarked = false;
        return;
    }
    // Wraps around: with three states, index 2 goes to 0.
    writeIndex ((currentIndex + 1) % (int) states.size());
}

void ZTButtonUIElement::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != &textButton && e.eventComponent != &imageButton)
        return;
    // Cleared on each press, because a shift press released outside the button gives no click and
    // would otherwise swallow the next normal one.
    shiftPressMarked = false;
    if (states.empty() || ! e.mods.isShiftDown())
        return;
    shiftPressMarked = true;
    const auto count = (int) states.size();
    // Adding count avoids a negative remainder: index 0 of 3 gives (0 + 3 - 1) % 3 = 2.
    writeIndex ((currentIndex + count - 1) % count);
}
