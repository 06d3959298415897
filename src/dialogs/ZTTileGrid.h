#pragma once

#include "ui/ZTLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A scrollable grid of equal tiles, each a square picture with a small badge over its corner
    and three lines of text under it. The grid owns no data: a model says how many tiles there
    are and what each shows, and listeners hear which tile was clicked.

    `refresh` only adds or removes tiles at the end and re-reads the rest, so turning a page of
    the same size never rebuilds the component tree. The layout of the viewport and the tile
    container is the subclass's (`resized`). Message thread only.
*/
class ZTTileGrid : public juce::Component
{
public:
    class Tile;

    /** The content source. Every answer names the asking grid, so one model can serve several;
        a model answers a grid that is not its own with 0, an empty text or an empty image. */
    class Model
    {
    public:
        virtual ~Model () = default;
        virtual int getNumTiles (ZTTileGrid& grid) = 0;
        virtual juce::String getTileTitle (ZTTileGrid& grid, int index) = 0;
        virtual juce::String getTileSubtitle (ZTTileGrid& grid, int index) = 0;
        virtual juce::String getTileDetail (ZTTileGrid& grid, int index) = 0;
        virtual juce::Image getTileImage (ZTTileGrid& grid, int index) = 0;
        /** An empty image shows no badge. */
        virtual juce::Image getTileStatusBadge (ZTTileGrid& grid, int index) = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener () = default;
        /** index: the tile's place in the grid, -1 when it is no longer there. */
        virtual void tileClicked (ZTTileGrid& grid, Tile& tile, int index) = 0;
    };

    /** One tile: the labels and pictures ignore clicks, so a press anywhere reaches the tile. */
    class Tile : public juce::Component
    {
    public:
        explicit Tile (ZTTileGrid& owner);

        void paint (juce::Graphics&) override;
        void resized () override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        ZTLabel titleLabel, subtitleLabel, detailLabel;
        juce::ImageComponent image, statusBadge;

    private:
        ZTTileGrid& grid;
        bool pressed = false;
        juce::Point<int> pressPosition;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tile)
    };

    /** Holds the tiles and lays them out in wrapped rows; paints nothing. */
    class TileContainer : public juce::Component
    {
    public:
        explicit TileContainer (ZTTileGrid& owner) : grid (owner) {}
        void resized () override;

    private:
        ZTTileGrid& grid;
    };

    static constexpr int tileTextHeight = 60;
    static constexpr int tileGap = 14;

    ZTTileGrid ();
    ~ZTTileGrid () override;

    /** A different model is stored and the tiles re-read; the same one again does nothing. */
    void setModel (Model* newModel);
    Model* getModel () const noexcept { return model; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Brings the number of tiles in line with the model and re-reads every tile. */
    void refresh ();
    /** Re-reads one tile; an index outside the tiles changes nothing. */
    void updateTile (int index);

    int getNumTileComponents () const noexcept { return tiles.size (); }
    Tile* getTile (int index) const noexcept { return tiles[index]; }
    int getColumns () const noexcept { return columns; }
    int getTileWidth () const noexcept { return tileWidth; }
    juce::Viewport& getViewport () noexcept { return viewport; }
    TileContainer& getContainer () noexcept { return container; }

    void paint (juce::Graphics&) override;

protected:
    juce::ListenerList<Listener> listeners;
    TileContainer container{*this};
    juce::Viewport viewport;
    int columns = 4;
    int tileWidth = 200;

private:
    friend class Tile;
    void reportClick (Tile& tile);

    juce::OwnedArray<Tile> tiles;
    Model* model = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTTileGrid)
};
