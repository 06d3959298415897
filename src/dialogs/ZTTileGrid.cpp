/*
 * Shows a model's items as picture tiles in a scrolling, wrapping grid. refresh matches the number
 * of tiles to the model and updateTile copies one item's texts and pictures into its tile, so a
 * tile's place in the array is its model index. The container lays the tiles out whenever it is
 * resized. A click travels the other way: the tile checks the gesture, and the grid looks up the
 * index and tells its listeners.
 */
#include "dialogs/ZTTileGrid.h"

namespace
{
void setUpLabel (ZTLabel& label, int style, juce::uint32 colour)
{
    label.setStyle (style);
    label.setFontHeightOverride (17.0f);
    label.setJustificationType (juce::Justification::topLeft);
    label.setBorderSize ({});
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    // Lets the mouse through to the tile beneath, which handles the press and release itself.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

ZTTileGrid::Tile::Tile (ZTTileGrid& owner) : grid (owner)
{
    setUpLabel (titleLabel, ZTLabel::styleBold, 0xff555555);
    setUpLabel (subtitleLabel, ZTLabel::styleRegular, 0xff808080);
    setUpLabel (detailLabel, ZTLabel::styleRegular, 0xff555555);
    image.setImagePlacement (juce::RectanglePlacement::centred);
    for (auto* picture : {&image, &statusBadge})
        picture->setInterceptsMouseClicks (false, false);
    for (auto* child : std::initializer_list<juce::Component*>{&image, &statusBadge, &titleLabel,
                                                               &subtitleLabel, &detailLabel})
        addAndMakeVisible (child);
}

void ZTTileGrid::Tile::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void ZTTileGrid::Tile::resized ()
{
    // The picture is the largest square that leaves tileTextHeight free below it, and never
    // negative. In the size the container asks for, its side equals tileWidth.
    const auto a = juce::jmax (0, juce::jmin (getWidth (), getHeight () - tileTextHeight));
    image.setBounds (0, 0, a, a);
    // Keeps the 20-pixel badge 10 pixels in from the picture's right and bottom edges.
    statusBadge.setBounds (a - 30, a - 30, 20, 20);
    titleLabel.setBounds (0, a + 3, a, 17);
    subtitleLabel.setBounds (0, a + 21, a, 17);
    detailLabel.setBounds (0, a + 39, a, 17);
}

void ZTTileGrid::Tile::mouseDown (const juce::MouseEvent& event)
{
    pressed = true;
    pressPosition = event.getMouseDownPosition ();
}

void ZTTileGrid::Tile::mouseUp (const juce::MouseEvent& event)
{
    // A release far from the press is a drag (or a scroll gesture), not a click.
    const auto moved = event.getPosition () - pressPosition;
    if (!pressed || std::abs (moved.x) >= getWidth () / 2 || std::abs (moved.y) >= getHeight () / 2)
        return;
    // Cleared before the listeners run, so one press reports one click at most.
    pressed = false;
    grid.reportClick (*this);
}

//==============================================================================
void ZTTileGrid::TileContainer::resized ()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::wrap;
    box.alignContent = juce::FlexBox::AlignContent::flexStart;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto* child : getChildren ())
        if (dynamic_cast<Tile*> (child) != nullptr)
            box.items.add (
                juce::FlexItem (*child)
                    .withWidth ((float)grid.tileWidth)
                    .withHeight ((float)(grid.tileWidth + tileTextHeight))
                    .withFlex (0.0f, 1.0f)
                    .withMargin (juce::FlexItem::Margin (0.0f, (float)tileGap, (float)tileGap, 0.0f)));

    // Each tile carries a gap on its right, including the last in a row. Widening the box by one
    // gap makes up for that: n tiles and n - 1 gaps have to fit into the width minus 30.
    box.performLayout (juce::Rectangle<int> (15, 7, juce::jmax (0, getWidth () - 30) + tileGap,
                                             juce::jmax (0, getHeight () - 14)));
}

//==============================================================================
ZTTileGrid::ZTTileGrid ()
{
    container.setBounds (container.getX (), container.getY (), 1000, 1000);
    // False leaves ownership with the grid, so the viewport does not delete the container.
    viewport.setViewedComponent (&container, false);
    addAndMakeVisible (viewport);
}

ZTTileGrid::~ZTTileGrid ()
{
    // The tiles go while their container still exists, and the viewport then lets go of the
    // container before either is destroyed.
    tiles.clear ();
    viewport.setViewedComponent (nullptr, false);
}

void ZTTileGrid::setModel (Model* newModel)
{
    // Setting the same model again does nothing; call refresh when its contents have changed.
    if (newModel == model)
        return;
    model = newModel;
    repaint ();
    refresh ();
}

void ZTTileGrid::refresh ()
{
    // No model, or a negative count, means an empty grid.
    const auto wanted = model != nullptr ? juce::jmax (0, model->getNumTiles (*this)) : 0;

    // Tiles are added and removed at the end and the others are reused: going from 5 items to 3
    // drops the last two and refills the first three.
    while (tiles.size () > wanted)
    {
        container.removeChildComponent (tiles.getLast ());
        tiles.removeLast ();
    }
    while (tiles.size () < wanted)
    {
        auto* tile = tiles.add (new Tile (*this));
        container.addAndMakeVisible (tile);
    }

    for (int i = 0; i < wanted; ++i)
        updateTile (i);
    repaint ();
}

void ZTTileGrid::updateTile (int index)
{
    // JUCE arrays return null for an index out of range, so such an index is ignored.
    auto* tile = tiles[index];
    if (tile == nullptr || model == nullptr)
        return;
    tile->titleLabel.setText (model->getTileTitle (*this, index), juce::dontSendNotification);
    tile->subtitleLabel.setText (model->getTileSubtitle (*this, index), juce::dontSendNotification);
    tile->detailLabel.setText (model->getTileDetail (*this, index), juce::dontSendNotification);
    tile->image.setImage (model->getTileImage (*this, index));
    tile->statusBadge.setImage (model->getTileStatusBadge (*this, index));
}

void ZTTileGrid::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void ZTTileGrid::reportClick (Tile& tile)
{
    // Looked up once before the calls, so each listener receives the same index.
    const auto index = tiles.indexOf (&tile);
    listeners.call ([this, &tile, index] (Listener& l) { l.tileClicked (*this, tile, index); });
}
