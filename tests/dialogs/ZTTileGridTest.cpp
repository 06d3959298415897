// The tile grid in a real window: tiles follow the model (reused, only the tail added or
// removed), read their texts and pictures from it, scroll, and report clicks (not drags) to
// the listeners.
#include "dialogs/ZTTileGrid.h"
#include "ui/ZTLookAndFeel.h"
#include "ui/ZTUiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::Colour tileColour (int index)
{
    return juce::Colour::fromHSV ((float)(index % 10) / 10.0f, 0.8f, 0.8f, 1.0f);
}

/** A list of numbered tiles; answers only its own grid. */
struct ListModel : ZTTileGrid::Model
{
    int count = 0;
    ZTTileGrid* own = nullptr;
    int titlesAsked = 0;

    bool mine (ZTTileGrid& g) const { return &g == own; }
    int getNumTiles (ZTTileGrid& g) override { return mine (g) ? count : 0; }
    juce::String getTileTitle (ZTTileGrid& g, int i) override
    {
        ++titlesAsked;
        return mine (g) ? "Title " + juce::String (i) : juce::String ();
    }
    juce::String getTileSubtitle (ZTTileGrid& g, int i) override
    {
        return mine (g) ? "Maker " + juce::String (i) : "";
    }
    juce::String getTileDetail (ZTTileGrid& g, int i) override
    {
        return mine (g) ? "$" + juce::String (i) : "";
    }
    juce::Image getTileImage (ZTTileGrid& g, int i) override
    {
        if (!mine (g))
            return {};
        juce::Image image (juce::Image::RGB, 50, 50, false);
        image.clear (image.getBounds (), tileColour (i));
        return image;
    }
    juce::Image getTileStatusBadge (ZTTileGrid& g, int i) override
    {
        if (!mine (g) || i % 2 != 0)
            return {};
        juce::Image badge (juce::Image::ARGB, 20, 20, false);
        badge.clear (badge.getBounds (), juce::Colours::black);
        return badge;
    }
};

struct ClickRecorder : ZTTileGrid::Listener
{
    juce::Array<int> clicked;
    void tileClicked (ZTTileGrid&, ZTTileGrid::Tile&, int index) override { clicked.add (index); }
};

/** A grid laid out the way a subclass does: the viewport fills it, the container holds the rows. */
class TestGrid : public ZTTileGrid
{
public:
    void resized () override
    {
        viewport.setBounds (getLocalBounds ());
        const auto w = getWidth () - viewport.getScrollBarThickness ();
        columns = 3;
        tileWidth = (w - tileGap * columns - 16) / columns;
        const auto rows = juce::jmax (1, (getNumTileComponents () + columns - 1) / columns);
        container.setBounds (0, 0, w, rows * (tileWidth + tileTextHeight + tileGap) + 14);
        container.resized ();
    }
};

class TileGridInWindow : public ::testing::Test
{
protected:
    TileGridInWindow ()
    {
        model.own = &grid;
        grid.setLookAndFeel (&lookAndFeel);
        grid.setSize (560, 420);
        grid.addListener (&clicks);
        window = std::make_unique<ZTUiTest::DesktopWindow> (grid);
    }
    ~TileGridInWindow () override
    {
        window.reset ();
        grid.setLookAndFeel (nullptr);
    }

    void show (int count)
    {
        model.count = count;
        grid.setModel (&model);
        grid.refresh ();
        grid.resized ();
        ZTUiTest::DesktopWindow::pump ();
    }

    juce::Point<float> centreOf (int index)
    {
        auto* tile = grid.getTile (index);
        return grid.getLocalArea (tile, tile->getLocalBounds ()).getCentre ().toFloat ();
    }

    ZTLookAndFeel lookAndFeel;
    TestGrid grid;
    ListModel model;
    ClickRecorder clicks;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};
} // namespace

TEST_F (TileGridInWindow, TilesFollowTheModelAndOnlyTheTailChanges)
{
    EXPECT_EQ (grid.getNumTileComponents (), 0) << "no model, no tiles";
    show (30);
    ASSERT_EQ (grid.getNumTileComponents (), 30);
    juce::Array<ZTTileGrid::Tile*> first;
    for (int i = 0; i < 3; ++i)
        first.add (grid.getTile (i));
    EXPECT_EQ (grid.getTile (7)->titleLabel.getText (), "Title 7");
    EXPECT_EQ (grid.getTile (7)->subtitleLabel.getText (), "Maker 7");
    EXPECT_EQ (grid.getTile (7)->detailLabel.getText (), "$7");
    EXPECT_TRUE (grid.getTile (4)->statusBadge.getImage ().isValid ());
    EXPECT_FALSE (grid.getTile (5)->statusBadge.getImage ().isValid ());

    // Tiles start 15 from the left and 7 from the top with 14-pixel gaps; a tile is its width
    // plus 60 high and its picture square.
    const auto* tile0 = grid.getTile (0);
    const auto* tile1 = grid.getTile (1);
    const auto* tile3 = grid.getTile (3);
    EXPECT_EQ (tile0->getPosition (), juce::Point<int> (15, 7));
    EXPECT_EQ (tile1->getX () - tile0->getRight (), ZTTileGrid::tileGap);
    EXPECT_EQ (tile3->getY () - tile0->getBottom (), ZTTileGrid::tileGap);
    EXPECT_EQ (tile0->getHeight (), tile0->getWidth () + 60);
    EXPECT_EQ (tile0->image.getBounds (),
               juce::Rectangle<int> (0, 0, tile0->getWidth (), tile0->getWidth ()));

    auto picture = ZTUiTest::snapshot (grid);
    ZTUiTest::savePng (picture, "tile-grid.png");
    const auto inPicture = grid.getLocalArea (tile1, tile1->image.getBounds ()).getCentre ();
    EXPECT_LE (ZTUiTest::channelDistance (picture.getPixelAt (inPicture.x, inPicture.y), tileColour (1)), 2);

    show (3);
    ASSERT_EQ (grid.getNumTileComponents (), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (grid.getTile (i), first[i]) << "the first tiles are kept";

    model.count = 0;
    grid.refresh ();
    EXPECT_EQ (grid.getNumTileComponents (), 0);
}

TEST_F (TileGridInWindow, UpdateTileRereadsOneTileAndIgnoresIndexesOutside)
{
    show (4);
    model.titlesAsked = 0;
    for (int index : {-1, 4, 99})
        grid.updateTile (index);
    EXPECT_EQ (model.titlesAsked, 0);
    grid.updateTile (2);
    EXPECT_EQ (model.titlesAsked, 1);

    // The same model again does nothing; another model's grid answers nothing.
    grid.setModel (&model);
    EXPECT_EQ (model.titlesAsked, 1);
    ListModel other;
    grid.setModel (&other);
    EXPECT_EQ (grid.getNumTileComponents (), 0);
}

TEST_F (TileGridInWindow, ClicksReachTheListenersButDragsDoNot)
{
    show (9);
    window->click (centreOf (4));
    // A press on the title text reaches the tile too.
    auto* tile = grid.getTile (2);
    window->click (grid.getLocalArea (tile, tile->titleLabel.getBounds ()).getCentre ().toFloat ());
    EXPECT_EQ (clicks.clicked, juce::Array<int> ({4, 2}));

    // A release more than half a tile away is a drag: nothing; the next short click counts.
    window->pause ();
    const auto from = centreOf (0);
    window->drag (from, from + juce::Point<float> ((float)grid.getTile (0)->getWidth () * 0.6f, 0.0f));
    EXPECT_EQ (clicks.clicked.size (), 2);
    window->pause ();
    window->click (centreOf (0));
    EXPECT_EQ (clicks.clicked, juce::Array<int> ({4, 2, 0}));
}

TEST_F (TileGridInWindow, ScrollsToTheLastRows)
{
    show (30);
    auto& viewport = grid.getViewport ();
    EXPECT_GT (grid.getContainer ().getHeight (), viewport.getHeight ());
    window->move ({200.0f, 200.0f});
    for (int i = 0; i < 60; ++i)
        grid.getPeer ()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, {200.0f, 200.0f},
                                           juce::Time::currentTimeMillis () + i,
                                           juce::MouseWheelDetails{0.0f, -0.5f, false, false, false});
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (viewport.getViewPositionY (), grid.getContainer ().getHeight () - viewport.getViewHeight ());

    // The last tile is now on screen, and a click on it reports it.
    window->pause ();
    window->click (centreOf (29));
    EXPECT_EQ (clicks.clicked, juce::Array<int> ({29}));
    ZTUiTest::savePng (ZTUiTest::snapshot (grid), "tile-grid-scrolled.png");
}
