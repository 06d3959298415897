/*
 * Draws the bar above a list and reports the user's choices without acting on them. A click on the
 * edit button builds a popup from the current counts, and its asynchronous result goes through
 * chooseItem to the listeners; the two view buttons go through setViewMode instead. barType, fixed
 * at construction, decides the title, the menu's wording and ids, and whether the view buttons are
 * shown. selectedCount and clipboardCount are only read here, so the bar's owner has to keep them
 * current for the right items to be enabled.
 */
#include "ZTSampleEditorMenuBar.h"

#include "ZTSampleEditorIcons.h"
#include "dialogs/ZTEditorMenuBarLook.h"

// Paints the look-and-feel's button background, then the label and a chevron in one colour, which
// is dimmed to half alpha when the button is disabled.
void ZTSampleEditorMenuBarButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    auto& lookAndFeel = getLookAndFeel ();
    const auto background = findColour (getToggleState () ? buttonOnColourId : buttonColourId);
    lookAndFeel.drawButtonBackground (g, *this, background, shouldDrawButtonAsHighlighted,
                                      shouldDrawButtonAsDown);

    const bool enabled =
        isEnabled () && (getParentComponent () == nullptr || getParentComponent ()->isEnabled ());
    const auto colour = findColour (getToggleState () ? textColourOnId : textColourOffId)
                            .withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    // The plain text button's layout, in an area narrower by the chevron's width.
    const int textArea = juce::jmax (0, getWidth () - 18);
    const auto font = lookAndFeel.getTextButtonFont (*this, getHeight ());
    g.setFont (font);
    g.setColour (colour);
    const int yIndent = juce::jmin (4, proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (getHeight (), getWidth ()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight () * 0.6f);
    // The indent grows with the font but is capped by the corner size. An 80 by 23 button with a
    // 15 high font has a text area of 62, a corner of 11 and indents of min(9, 7) = 7, so the text
    // gets 48 pixels. On a very narrow button the width drops to zero or below and the text is
    // left out.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / 2);
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / 2);
    const int textWidth = textArea - leftIndent - rightIndent;
    if (textWidth > 0)
        g.drawFittedText (getButtonText (), leftIndent, yIndent, textWidth, getHeight () - yIndent * 2,
                          juce::Justification::centred, 2);

    // The chevron sits right after the text's area, centred vertically.
    if (!chevron.isValid ())
        chevron = ZTSampleEditorIcons::chevronDown ();
    // The final true uses the image's alpha as a mask for the current colour, so the cached
    // chevron follows the text's colour and dimming. In the 80 by 23 example it spans x from 59 to
    // 77, starting at y = 2.5.
    g.drawImage (chevron,
                 juce::Rectangle<float> ((float)(textArea - rightIndent / 2),
                                         (float)(getHeight () - 18) / 2.0f, 18.0f, 18.0f),
                 juce::RectanglePlacement::centred, true);
}

//==============================================================================
ZTSampleEditorMenuBar::ZTSampleEditorMenuBar (int type) : barType (type)
{
    titleLabel.setText (barType == groupsBar ? "GROUPS" : "SAMPLES", juce::dontSendNotification);
    ZTEditorMenuBarLook::setUpTitleAndEditButton (*this, titleLabel, editButton, *this);

    // On a groups bar the view buttons are never added as children, so they stay invisible and
    // cannot be clicked.
    if (barType == samplesBar)
    {
        ZTSampleEditorIcons::applyTo (tableViewButton, ZTSampleEditorIcons::tableView ());
        ZTSampleEditorIcons::applyTo (mapperViewButton, ZTSampleEditorIcons::mapperView ());
        for (auto* button : {&tableViewButton, &mapperViewButton})
        {
            // The button flips its own state before buttonClicked runs, so clicking the active
            // view first turns it off; setViewMode then turns it on again.
            button->setClickingTogglesState (true);
            button->addListener (this);
            addAndMakeVisible (*button);
        }
        mapperViewButton.setToggleState (true, juce::dontSendNotification);
    }
}

ZTSampleEditorMenuBar::~ZTSampleEditorMenuBar ()
{
    editButton.removeListener (this);
    // On a groups bar these two were never listened to; removing an absent listener does nothing.
    tableViewButton.removeListener (this);
    mapperViewButton.removeListener (this);
}

juce::PopupMenu ZTSampleEditorMenuBar::createEditMenu () const
{
    const bool groups = barType == groupsBar;
    // Groups items carry an offset, so their ids differ from the samples bar's. chooseItem passes
    // the id on unchanged, and the receiver has to subtract the offset.
    const int offset = groups ? groupsItemOffset : 0;
    // Only a count of exactly 1 gives the singular: 0 and 3 both give "Groups".
    const juce::String noun =
        groups ? (selectedCount == 1 ? "Group" : "Groups") : (selectedCount == 1 ? "Sample" : "Samples");

    auto item = [] (int id, const juce::String& text, bool enabled, const juce::String& shortcut)
    {
        juce::PopupMenu::Item entry (text);
        entry.itemID = id;
        entry.isEnabled = enabled;
        // This text is only displayed beside the item; it does not bind the key, which has to be
        // handled elsewhere.
        entry.shortcutKeyDescription = shortcut;
        return entry;
    };

    juce::PopupMenu menu;
    menu.addItem (item (offset + addItem, groups ? "Add Group" : "Add Sample", true, {}));
    menu.addItem (item (offset + copyItem, "Copy " + noun, selectedCount > 0, "Ctrl+C"));
    menu.addItem (item (offset + pasteItem, "Paste " + noun, clipboardCount > 0, "Ctrl+V"));
    menu.addItem (item (offset + deleteItem, "Delete " + noun + "...", selectedCount > 0, "Backspace"));
    if (groups)
        menu.addItem (item (offset + renameItem, "Rename Group...", selectedCount == 1, {}));
    menu.addSeparator ();
    menu.addItem (item (offset + selectAllItem, "Select All", true, "Ctrl+A"));
    return menu;
}

void ZTSampleEditorMenuBar::chooseItem (int itemId)
{
    // JUCE returns 0 when the popup is dismissed without a choice, so no item may use that id.
    if (itemId != 0)
        listeners.call ([&] (Listener& l) { l.menuBarItemSelected (this, barType, itemId); });
}

void ZTSampleEditorMenuBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ZTEditorMenuBarLook::barColour));
}

void ZTSampleEditorMenuBar::resized ()
{
    const int w = getWidth (), h = getHeight ();
    ZTEditorMenuBarLook::layOutTitleAndEditButton (titleLabel, editButton, w, h);
    if (barType == samplesBar)
    {
        // The buttons are squares with 5 pixels of margin above, below, between them and at the
        // right edge. With w = 400 and h = 33, d is 23, which puts the table button at 344 to 367
        // and the mapper button at 372 to 395.
        const int d = h - 10;
        tableViewButton.setBounds (w - 10 - 2 * d, 5, d, d);
        mapperViewButton.setBounds (w - 5 - d, 5, d, d);
    }
}

void ZTSampleEditorMenuBar::buttonClicked (juce::Button* button)
{
    if (button == &editButton)
    {
        // showMenuAsync returns at once and the bar may be deleted while the popup is open, so the
        // callback holds a SafePointer that turns null in that case.
        juce::Component::SafePointer<ZTSampleEditorMenuBar> safeThis (this);
        createEditMenu ().showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&editButton),
                                         [safeThis] (int result)
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->chooseItem (result);
                                         });
    }
    else if (button == &tableViewButton)
        setViewMode (tableView);
    else if (button == &mapperViewButton)
        setViewMode (mapperView);
}

void ZTSampleEditorMenuBar::setViewMode (int mode)
{
    // Exactly one of the two stays on, whichever was clicked.
    tableViewButton.setToggleState (mode == tableView, juce::dontSendNotification);
    mapperViewButton.setToggleState (mode == mapperView, juce::dontSendNotification);
    // The mode and both toggles are updated before the listeners are called, so they see the new
    // state. They are also called when the mode stays the same, so a listener must accept repeats.
    viewMode = mode;
    listeners.call ([&] (Listener& l) { l.menuBarViewModeChanged (this, viewMode); });
}
