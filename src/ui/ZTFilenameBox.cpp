/*
 * Draws the preset's name with a favourite star between two arrows, and keeps them in step with
 * juce::Value objects that share their sources with the file manager. Changes come in through
 * valueChanged, which hands them to the name button. A click on the star goes from that button's
 * mouseUp to iconClicked, which toggles the flag in the database and writes the result into the
 * shared values; the star is redrawn when these report back. Its place is worked out while
 * painting and reused for hit testing.
 */
#include "ZTFilenameBox.h"

#include "ZTSharedTypefaces.h"

#include "database/ZTDatabase.h"
#include "files/ZTFileManager.h"

namespace
{
constexpr int starSize = 15;

juce::Image cachedPicture (juce::int64 hash, int width, int height,
                           const std::function<void (juce::Graphics&)>& draw)
{
    // The hash is the only key in the process-wide cache, so each picture needs one of its own. An
    // invalid image means that nothing is cached under it.
    auto image = juce::ImageCache::getFromHashCode (hash);
    if (image.isValid ())
        return image;
    image = juce::Image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        draw (g);
    }
    juce::ImageCache::addImageToCache (image, hash);
    return image;
}

juce::Path starPath ()
{
    juce::Path star;
    // The top tip lies at y 52 - 48 = 4, which leaves room inside the 100 pixel picture for the
    // 3.5 pixels that the outline's stroke of 7 adds.
    star.addStar ({50.0f, 52.0f}, 5, 20.0f, 48.0f, 0.0f);
    return star;
}
} // namespace

//==============================================================================
void ZTFilenameBoxTextButton::setFavourite (bool shouldBeFavourite)
{
    if (favourite == shouldBeFavourite)
        return;
    favourite = shouldBeFavourite;
    repaint ();
}

void ZTFilenameBoxTextButton::setShowFavouriteIcon (bool show)
{
    if (showFavouriteIcon == show)
        return;
    showFavouriteIcon = show;
    // Showing the star also enables the button. The early return above leaves enablement alone
    // when the flag is unchanged, so a state set elsewhere through setEnabled stands.
    setEnabled (show);
    repaint ();
}

void ZTFilenameBoxTextButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    auto& lf = getLookAndFeel ();
    lf.drawButtonBackground (g, *this, findColour (getToggleState () ? buttonOnColourId : buttonColourId),
                             isHighlighted, isDown);

    const auto font = ZTSharedTypefaces::regular ().withHeight (15.0f);
    juce::GlyphArrangement text;
    text.addFittedText (font, getButtonText (), 20.0f, 10.0f, (float)juce::jmax (0, getWidth () - 40),
                        (float)juce::jmax (0, getHeight () - 20), juce::Justification::centred, 2, 1.0f);
    g.setColour (juce::Colours::white);
    text.draw (g);

    if (!showFavouriteIcon)
    {
        // With no star painted, an empty rectangle keeps mouseUp from finding one to hit.
        iconBounds = {};
        return;
    }
    const auto textLeft = text.getNumGlyphs () > 0 ? text.getBoundingBox (0, -1, true).getX () : 20.0f;
    // The star is centred between the button's left edge and the text: with textLeft = 100, x is
    // 42.5 and the star's middle is 50. At a textLeft of 25 or less x stays at 5, so the star ends
    // at 20, where the text area begins.
    const auto x = textLeft - 20.0f > 5.0f ? (textLeft - 20.0f - 5.0f) * 0.5f + 5.0f : 5.0f;
    const auto y = (float)(getHeight () - starSize) * 0.5f;
    iconBounds = {x, y, (float)starSize, (float)starSize};
    g.drawImage (ZTFilenameBox::starImage (favourite), iconBounds.toNearestInt ().toFloat (),
                 juce::RectanglePlacement::centred);
}

void ZTFilenameBoxTextButton::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto onStar = p.x >= iconBounds.getX () && p.x < iconBounds.getRight () &&
                        p.y >= iconBounds.getY () && p.y < iconBounds.getBottom ();
    // A star click is kept from the base class, whose mouseUp would turn the press into a button
    // click. A drag takes the normal path even if it ends on the star.
    if (!e.mouseWasDraggedSinceMouseDown () && e.mods.isLeftButtonDown () && onStar && !iconBounds.isEmpty ())
    {
        // The button's own press state is let go without a click.
        setState (buttonNormal);
        iconListeners.call ([] (Listener& l) { l.iconClicked (); });
        return;
    }
    juce::TextButton::mouseUp (e);
}

//==============================================================================
juce::Image ZTFilenameBox::arrowImage (bool pointsLeft)
{
    return cachedPicture (pointsLeft ? 0x5a74a1 : 0x5a74a2, 45, 84,
                          [pointsLeft] (juce::Graphics& g)
                          {
                              juce::Path chevron;
                              chevron.startNewSubPath (pointsLeft ? 38.0f : 7.0f, 6.0f);
                              chevron.lineTo (pointsLeft ? 8.0f : 37.0f, 42.0f);
                              chevron.lineTo (pointsLeft ? 38.0f : 7.0f, 78.0f);
                              g.strokePath (chevron, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved,
                                                                           juce::PathStrokeType::rounded));
                          });
}

juce::Image ZTFilenameBox::starImage (bool filled)
{
    return cachedPicture (filled ? 0x5a75a1 : 0x5a75a2, 100, 100,
                          [filled] (juce::Graphics& g)
                          {
                              if (filled)
                                  g.fillPath (starPath ());
                              else
                                  g.strokePath (starPath (),
                                                juce::PathStrokeType (7.0f, juce::PathStrokeType::curved));
                          });
}

ZTFilenameBox::ZTFilenameBox (ZTFileManager& manager, ZTDatabase* databaseToUse)
    : fileManager (manager), database (databaseToUse)
{
    nameButton.setName ("ZTFileNameBox.FileNameButton");
    nameButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    // referTo makes each value share the file manager's source, so a write to favouriteValue in
    // this class reaches the file manager too.
    nameValue.referTo (fileManager.getPresetNameValue ());
    listValue.referTo (fileManager.getHasLibraryPresetListValue ());
    favouriteValue.referTo (fileManager.getCurrentPresetIsFavoriteValue ());
    showFavouriteIconValue.referTo (fileManager.getCurrentPresetFavoriteKnownValue ());
    nameButton.setButtonText (nameValue.toString ());
    nameButton.addListener (static_cast<ZTFilenameBoxTextButton::Listener*> (this));
    // This comes before setShowFavouriteIcon, which enables the button again if the flag is
    // already set.
    nameButton.setEnabled (false);
    // A window opened again shows the star of the preset that is already loaded.
    nameButton.setFavourite ((bool)favouriteValue.getValue ());
    nameButton.setShowFavouriteIcon ((bool)showFavouriteIconValue.getValue ());
    addAndMakeVisible (nameButton);

    for (auto* arrow : {&leftArrow, &rightArrow})
    {
        const auto image = arrowImage (arrow == &leftArrow);
        arrow->setName (arrow == &leftArrow ? "ZTFileNameBox.LeftArrowButton"
                                            : "ZTFileNameBox.RightArrowButton");
        // One image serves all three states: opacity 1 at rest, 0.8 under the mouse and 0.3 while
        // pressed. The final 0 makes the whole button area clickable, not only the chevron's
        // pixels.
        arrow->setImages (false, true, true, image, 1.0f, {}, image, 0.8f, {}, image, 0.3f, {}, 0.0f);
        // The arrow counts as visible but takes no room yet: showLeftArrow and showRightArrow
        // start false, so resized gives both arrows empty bounds until they are switched on.
        addAndMakeVisible (*arrow);
    }
    for (auto* value : {&nameValue, &listValue, &favouriteValue, &showFavouriteIconValue})
        value->addListener (this);
}

ZTFilenameBox::~ZTFilenameBox ()
{
    for (auto* value : {&nameValue, &listValue, &favouriteValue, &showFavouriteIconValue})
        value->removeListener (this);
    nameButton.removeListener (static_cast<ZTFilenameBoxTextButton::Listener*> (this));
}

void ZTFilenameBox::addButtonListener (juce::Button::Listener* listener)
{
    for (juce::Button* button :
         {(juce::Button*)&nameButton, (juce::Button*)&leftArrow, (juce::Button*)&rightArrow})
        button->addListener (listener);
}

void ZTFilenameBox::removeButtonListener (juce::Button::Listener* listener)
{
    for (juce::Button* button :
         {(juce::Button*)&nameButton, (juce::Button*)&leftArrow, (juce::Button*)&rightArrow})
        button->removeListener (listener);
}

void ZTFilenameBox::setLeftArrowVisible (bool visible)
{
    if (showLeftArrow == visible)
        return;
    showLeftArrow = visible;
    leftArrow.setVisible (visible);
    resized ();
}

void ZTFilenameBox::setRightArrowVisible (bool visible)
{
    if (showRightArrow == visible)
        return;
    showRightArrow = visible;
    rightArrow.setVisible (visible);
    resized ();
}

void ZTFilenameBox::valueChanged (juce::Value& value)
{
    // JUCE passes the listener a temporary Value, so sources are compared rather than addresses.
    // Both listValue and showFavouriteIconValue can enable or disable the name button, and the
    // later change wins.
    if (value.refersToSameSourceAs (nameValue))
        nameButton.setButtonText (nameValue.toString ());
    else if (value.refersToSameSourceAs (listValue))
        nameButton.setEnabled ((bool)listValue.getValue ());
    else if (value.refersToSameSourceAs (favouriteValue))
        nameButton.setFavourite ((bool)favouriteValue.getValue ());
    else if (value.refersToSameSourceAs (showFavouriteIconValue))
        nameButton.setShowFavouriteIcon ((bool)showFavouriteIconValue.getValue ());
}

void ZTFilenameBox::iconClicked ()
{
    const auto presetId = fileManager.getCurrentPresetId ();
    if (presetId <= 0 || database == nullptr)
        return;
    // A presetId of -1 marks a row that was not found, so this leaves before the toggle.
    if (database->getPresetById (presetId).presetId == -1)
        return;
    const auto row = database->togglePresetFavorite (presetId);
    favouriteValue = row.isFavorite;
    showFavouriteIconValue = true;
}

void ZTFilenameBox::followFavourites ()
{
    const auto presetId = fileManager.getCurrentPresetId ();
    if (presetId <= 0 || database == nullptr)
        return;
    // Unlike iconClicked this only reads the row, and a preset that is not found leaves the star
    // as it is.
    const auto row = database->getPresetById (presetId);
    if (row.presetId == -1)
        return;
    favouriteValue = row.isFavorite;
    showFavouriteIconValue = true;
}

void ZTFilenameBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x8c000000));
}

void ZTFilenameBox::resized ()
{
    // A hidden arrow keeps its slot, so the name stays put when arrows come and go.
    auto area = getLocalBounds ();
    // At a width of 300 the left arrow gets x 10 to 30, the name 30 to 270 and the right arrow 270
    // to 290, each arrow 15 high.
    auto leftSlot = area.removeFromLeft (30).withTrimmedLeft (10);
    auto rightSlot = area.removeFromRight (30).withTrimmedRight (10);
    nameButton.setBounds (area);
    const auto arrowIn = [] (juce::Rectangle<int> slot)
    { return slot.withSizeKeepingCentre (slot.getWidth (), 15); };
    leftArrow.setBounds (showLeftArrow ? arrowIn (leftSlot) : juce::Rectangle<int> ());
    rightArrow.setBounds (showRightArrow ? arrowIn (rightSlot) : juce::Rectangle<int> ());
}
