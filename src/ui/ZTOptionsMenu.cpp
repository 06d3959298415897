/*
 * Binds a combo box to a menu element of a preset. A choice in the box is written to the element's
 * value attribute by comboBoxChanged. In the other direction, readPending copies a changed
 * attribute into members under pendingLock, on the thread that made the change, and applyPending
 * later moves those members into the box. Keeping the two steps apart means that no component is
 * touched while the tree is being read.
 */
#include "ZTOptionsMenu.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"

namespace id = ZTIdentifiers;

ZTOptionsMenu::ZTOptionsMenu (juce::UndoManager* undo, const bool* showBoundingBoxes)
    : ZTUIElement (showBoundingBoxes), undoManager (undo)
{
    addAndMakeVisible (comboBox);
    comboBox.addListener (this);
}

ZTOptionsMenu::~ZTOptionsMenu()
{
    cancelPendingUpdate();
    comboBox.removeListener (this);
    tree.removeListener (this);
}

void ZTOptionsMenu::setValueTree (juce::ValueTree element)
{
    adoptElement (element, *this);
}

void ZTOptionsMenu::buildFromElement (juce::ValueTree element)
{
    setValueTree (element);
    int itemNumber = 0;
    for (const auto& child : element)
        if (child.hasType (id::option))
        {
            // Unnamed options are counted but not added, so an id stays the option's position:
            // "A", "", "C" give ids 1 and 3. Ids start at 1 because a combo box uses 0 for no
            // selection.
            ++itemNumber;
            const auto name = child[id::name].toString();
            if (name.isNotEmpty())
                comboBox.addItem (name, itemNumber);
        }
    {
        const juce::ScopedLock lock (pendingLock);
        lastValue = (int) element.getProperty (id::value, 0);
    }
    comboBox.setSelectedId (lastValue, juce::sendNotificationAsync);
    comboBox.setTooltip (element[id::tooltip].toString());
    // hAlign needs no entry, since reading vAlign reads both alignments. The value was stored
    // above.
    for (const auto* property : { &id::enabled, &id::visible, &id::textColor, &id::backgroundColor,
                                  &id::highlightedTextColor, &id::highlightedBackgroundColor, &id::vAlign })
        readPending (*property);
    applyPending();
}

void ZTOptionsMenu::sendCurrentValue()
{
    int value;
    {
        const juce::ScopedLock lock (pendingLock);
        // Copied so that the lock is released before the box and the element are touched.
        value = lastValue;
    }
    // The box tells nothing when it already shows the item, yet the element may differ.
    comboBox.setSelectedId (value, juce::dontSendNotification);
    // Called directly so the element is written even when the selection did not change.
    comboBoxChanged (&comboBox);
}

void ZTOptionsMenu::paint (juce::Graphics& g)
{
    paintBoundingBox (g);
}

void ZTOptionsMenu::resized()
{
    comboBox.setBounds (getLocalBounds());
}

void ZTOptionsMenu::comboBoxChanged (juce::ComboBox*)
{
    // Excluding this listener keeps the box's own write from coming back through
    // valueTreePropertyChanged. An empty selection writes 0.
    if (tree.isValid())
        tree.setPropertyExcludingListener (this, id::value, comboBox.getSelectedId(), undoManager);
}

bool ZTOptionsMenu::readPending (const juce::Identifier& property)
{
    const auto readColour = [this, &property] (OptionalColour& target)
    {
        const auto text = tree[property].toString();
        // Empty text leaves the target as it was, so a colour set earlier stays.
        if (text.isNotEmpty())
            target = { colourFromHexDigits (text), true };
    };
    // Taken before the branches, so the lambda's writes are covered as well.
    const juce::ScopedLock lock (pendingLock);
    if (property == id::enabled)
        pendingEnabled = readBool (tree.getProperty (id::enabled, true));
    else if (property == id::visible)
        pendingVisible = readBool (tree.getProperty (id::visible, true));
    else if (property == id::value)
        lastValue = (int) tree.getProperty (id::value, 0);
    else if (property == id::textColor)
        readColour (textColour);
    else if (property == id::backgroundColor)
        readColour (backgroundColour);
    else if (property == id::highlightedTextColor)
        readColour (highlightedTextColour);
    else if (property == id::highlightedBackgroundColor)
        readColour (highlightedBackgroundColour);
    else if (property == id::vAlign || property == id::hAlign)
        pendingJustification = parseJustification (tree.getProperty (id::vAlign, "center").toString(),
                                                   tree.getProperty (id::hAlign, "left").toString());
    else
        return false;
    // False tells the caller that the attribute has no pending member, so no update is needed.
    return true;
}

void ZTOptionsMenu::applyPending()
{
    const juce::ScopedLock lock (pendingLock);
    // Without a notification, since the value came from the element and must not be written back
    // to it.
    comboBox.setSelectedId (lastValue, juce::dontSendNotification);
    setEnabled (pendingEnabled);
    setVisible (pendingVisible);
    // A colour that was never given is skipped, which leaves the look-and-feel's default in force.
    if (textColour.isSet)
    {
        comboBox.setColour (juce::ComboBox::textColourId, textColour.colour);
        comboBox.setColour (juce::ComboBox::arrowColourId, textColour.colour);
        comboBox.setColour (juce::PopupMenu::textColourId, textColour.colour);
    }
    if (backgroundColour.isSet)
    {
        comboBox.setColour (juce::ComboBox::backgroundColourId, backgroundColour.colour);
        comboBox.setColour (juce::PopupMenu::backgroundColourId, backgroundColour.colour);
    }
    if (highlightedTextColour.isSet)
        comboBox.setColour (juce::PopupMenu::highlightedTextColourId, highlightedTextColour.colour);
    if (highlightedBackgroundColour.isSet)
        comboBox.setColour (juce::PopupMenu::highlightedBackgroundColourId, highlightedBackgroundColour.colour);
    comboBox.setJustificationType (pendingJustification);
}

void ZTOptionsMenu::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Changes in the child options reach this listener too, and only the menu element's own
    // attributes count.
    if (! changed.hasType (id::menu) || changed != tree)
        return;
    // Reading must come first: the update applies only what has been stored in the members.
    if (! readPending (property))
        return;
    updateNowOrLater (*this);
}

void ZTOptionsMenu::handleAsyncUpdate()
{
    applyPending();
}
