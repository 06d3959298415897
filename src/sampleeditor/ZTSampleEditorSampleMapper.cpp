/*
 * Shows samples as rectangles on a note by velocity plane above a keyboard, and lets the mouse
 * select, move and resize them. Placement runs from the data source through two tables of pixel
 * edges to component bounds. A drag runs the other way: checkBounds snaps the proposed bounds,
 * then componentMovedOrResized turns them into note and velocity ranges for the data source. The
 * layingOut flag keeps the first path from setting off the second. Component i stands for region i
 * of the data source, so rebuildRegions has to follow a change in their number.
 */
#include "ZTSampleEditorSampleMapper.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"

namespace ids = ZTIdentifiers;

namespace
{
// Opaque ARGB values; where something has to show through, the drawing code lowers the alpha with
// withAlpha.
constexpr juce::uint32 stageColour = 0xff555555;
constexpr juce::uint32 gridColour = 0xff808080;
constexpr juce::uint32 lassoColour = 0xff00bfff;
constexpr juce::uint32 regionColour = 0xff90ee90;
constexpr juce::uint32 regionOutlineColour = 0xff008000;

/** Round half away from zero, as the snapping steps count. */
int roundAway (float value)
{
    // For example 2.5 gives 3 and -2.5 gives -3; a plain cast to int would drop the fraction and
    // give 2 and -2.
    return (int)(value < 0.0f ? std::ceil (value - 0.5f) : std::floor (value + 0.5f));
}

/** The same pixels as Graphics::drawRect (r, 1), as four whole-pixel fills: drawRect goes through
    fractional coordinates and builds an edge table for each outline. */
void drawOutline (juce::Graphics& g, juce::Rectangle<int> r)
{
    // Each call also cuts its strip off r, so the sides start below the top line and end above the
    // bottom one, and no corner is filled twice.
    g.fillRect (r.removeFromTop (1));
    g.fillRect (r.removeFromBottom (1));
    g.fillRect (r.removeFromLeft (1));
    g.fillRect (r.removeFromRight (1));
}

/** Stands in for the painting of the regions' layer: the stage draws every region in one pass,
    so the paint walk skips the regions and their borders (thousands of saved states and empty
    paints), while a repaint of a region still reaches the stage. */
class PaintedByStage : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    // Returning true tells the framework that the repaint is not absorbed here and must go on to
    // the parent.
    bool invalidateAll () override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources () override {}
};
} // namespace

//==============================================================================
ZTSampleRegionResizableBorderComponent::ZTSampleRegionResizableBorderComponent (
    juce::Component* regionToResize, juce::ComponentBoundsConstrainer* c)
    : juce::ResizableBorderComponent (regionToResize, c)
{
    // The outer 4 pixels on each side take the resize; presses further in fall through to the
    // region and move it.
    setBorderThickness (juce::BorderSize<int> (ZTSampleEditorSampleMapperRegion::borderThickness));
}

// Tells the listeners first, so the region is already selected when the base class starts the
// resize.
void ZTSampleRegionResizableBorderComponent::mouseDown (const juce::MouseEvent& e)
{
    listeners.call ([this] (Listener& l) { l.borderMouseDown (this); });
    juce::ResizableBorderComponent::mouseDown (e);
}

//==============================================================================
ZTSampleEditorSampleMapperRegion::ZTSampleEditorSampleMapperRegion (juce::ComponentBoundsConstrainer* c)
    : constrainer (c), border (this, c)
{
    border.addListener (this);
    addAndMakeVisible (border);
}

ZTSampleEditorSampleMapperRegion::~ZTSampleEditorSampleMapperRegion ()
{
    border.removeListener (this);
}

void ZTSampleEditorSampleMapperRegion::setSelected (bool shouldBeSelected)
{
    if (selected != shouldBeSelected)
    {
        // The early test matters because updateSelectionFlags calls this for the whole set of
        // regions: those whose state stays the same cause no repaint.
        selected = shouldBeSelected;
        repaint ();
    }
}

void ZTSampleEditorSampleMapperRegion::setLabel (const juce::String& text)
{
    if (label != text)
    {
        label = text;
        // Empty bounds differ from those of a region wide enough to show a label, so the next
        // paint lays the text out again.
        labelLayoutBounds = {};
        repaint ();
    }
}

// Works in the parent's coordinates: getBounds is relative to the region layer, which has the same
// origin as the stage.
void ZTSampleEditorSampleMapperRegion::paintOnStage (juce::Graphics& g)
{
    const auto bounds = getBounds ();
    // The opaque outline covers the edge pixels, so only the inside is blended.
    g.setColour (juce::Colour (regionColour).withAlpha ((juce::uint8) (selected ? 0xcc : 0x80)));
    g.fillRect (bounds.reduced (1));
    g.setColour (juce::Colour (regionOutlineColour));
    drawOutline (g, bounds);

    // At 12 pixels or less the margins leave almost no room for text, so neither the layout nor
    // the picture is made.
    if (label.isEmpty () || getWidth () <= 12)
        return;
    updateLabelImage ();
    if (labelImage.isValid ())
        g.drawImageAt (labelImage, bounds.getX () + labelPosition.x, bounds.getY () + labelPosition.y);
}

// Rebuilds the picture only if the local size has changed or setLabel has cleared
// labelLayoutBounds. Moving a region leaves its local bounds alone, so dragging it reuses the
// picture.
void ZTSampleEditorSampleMapperRegion::updateLabelImage ()
{
    // The label is drawn once into a picture of its own, which each paint only copies: with
    // thousands of regions the text is most of the work.
    const auto bounds = getLocalBounds ();
    if (labelLayoutBounds == bounds)
        return;

    labelLayoutBounds = bounds;
    const juce::Font font (12.0f);
    juce::GlyphArrangement glyphs;
    // A label narrower than the region is fitted into a box inset by 3 pixels. A wider one is set
    // on one line with its baseline at 12 and loses the glyphs that run past the width, without an
    // ellipsis.
    if (font.getStringWidthFloat (label) < (float)getWidth ())
        glyphs.addFittedText (font, label, 3.0f, 3.0f, (float)getWidth () - 6.0f, (float)getHeight () - 6.0f,
                              juce::Justification::topLeft, 1);
    else
        glyphs.addCurtailedLineOfText (font, label, 6.0f, 12.0f, (float)getWidth () - 7.0f, false);
    // The picture covers only the pixels the glyphs touch, cut to the region, so it stays small
    // and the text can't spill over the edge.
    const auto ink =
        glyphs.getBoundingBox (0, -1, true).getSmallestIntegerContainer ().getIntersection (bounds);
    // Dropped before the test, so a label with nothing visible leaves an invalid image, which
    // paintOnStage skips, and not the previous text.
    labelImage = {};
    if (!ink.isEmpty ())
    {
        labelImage = juce::Image (juce::Image::ARGB, ink.getWidth (), ink.getHeight (), true,
                                  juce::SoftwareImageType ());
        labelPosition = ink.getPosition ();
        juce::Graphics imageGraphics (labelImage);
        imageGraphics.setColour (juce::Colours::white);
        // Shifts the glyphs so that the ink's corner lands on the picture's origin. With ink at
        // (4, 5) they move by (-4, -5), and paintOnStage adds labelPosition (4, 5) back.
        glyphs.draw (imageGraphics, juce::AffineTransform::translation (-ink.getPosition ().toFloat ()));
    }
}

void ZTSampleEditorSampleMapperRegion::resized ()
{
    border.setBounds (getLocalBounds ());
}

// Selection comes before the drag starts. startDraggingComponent records where the mouse took
// hold, which dragComponent in mouseDrag relies on.
void ZTSampleEditorSampleMapperRegion::mouseDown (const juce::MouseEvent& e)
{
    listeners.call ([this] (Listener& l) { l.regionMouseDown (this); });
    dragger.startDraggingComponent (this, e);
}

void ZTSampleEditorSampleMapperRegion::mouseDrag (const juce::MouseEvent& e)
{
    // Passes the new position through the constrainer with no edge marked as stretching, which is
    // how checkBounds recognises a move.
    dragger.dragComponent (this, e, constrainer);
}

// Forwards a press on the border as a press on the region, so starting a resize selects it too.
void ZTSampleEditorSampleMapperRegion::borderMouseDown (ZTSampleRegionResizableBorderComponent*)
{
    listeners.call ([this] (Listener& l) { l.regionMouseDown (this); });
}

//==============================================================================
ZTSampleEditorSampleMapperStage::ZTSampleEditorSampleMapperStage (ZTMidiKeyboardComponent& keyboardToFollow)
    : keyboard (&keyboardToFollow)
{
    // The regions live on one layer the paint walk does not enter, so a frame visits one child
    // instead of thousands; clicks on the layer's empty ground fall through to the stage.
    regionLayer.setCachedComponentImage (new PaintedByStage ());
    // The layer draws nothing itself, so the framework need not narrow the clip around it.
    regionLayer.setPaintingIsUnclipped (true);
    regionLayer.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (regionLayer);
}

// Detaches each region before it is deleted, from the back so that the remaining indexes don't
// shift.
ZTSampleEditorSampleMapperStage::~ZTSampleEditorSampleMapperStage ()
{
    for (int i = regions.size (); --i >= 0;)
    {
        regions[i]->removeComponentListener (this);
        regions[i]->removeListener (this);
        regionLayer.removeChildComponent (regions[i]);
        regions.remove (i);
    }
}

// The stage keeps the pointer without owning it, so the source has to outlive its use here or be
// replaced by null first. Null removes all regions.
void ZTSampleEditorSampleMapperStage::setDataSource (DataSource* source)
{
    dataSource = source;
    rebuildRegions ();
}

// Keeps the components it can and adds or drops only at the end: with 5 components and 3 wanted,
// the last two go. The kept ones may now stand for other data, so flags, bounds and labels are all
// refreshed afterwards.
void ZTSampleEditorSampleMapperStage::rebuildRegions ()
{
    const int wanted = dataSource != nullptr ? dataSource->getNumRegions () : 0;
    while (regions.size () > wanted)
    {
        auto* region = regions.getLast ();
        region->removeComponentListener (this);
        region->removeListener (this);
        regionLayer.removeChildComponent (region);
        regions.removeLast ();
    }
    while (regions.size () < wanted)
    {
        // The stage hands itself over as the constrainer, so drags and resizes of this region go
        // through its checkBounds.
        auto* region = regions.add (new ZTSampleEditorSampleMapperRegion (this));
        region->addListener (this);
        region->addComponentListener (this);
        regionLayer.addAndMakeVisible (region);
    }

    updateSelectionFlags ();
    // Called directly because the stage's own size need not have changed, yet the regions must be
    // placed from the data source.
    resized ();
}

void ZTSampleEditorSampleMapperStage::updateSelectionFlags ()
{
    for (int i = 0; i < regions.size (); ++i)
    {
        // The mask can be shorter than the array when regions were added since the last selection;
        // those count as unselected.
        regions[i]->setSelected (i < (int)selectedMask.size () && selectedMask[(size_t)i]);
        regions[i]->index = i;
    }
}

void ZTSampleEditorSampleMapperStage::setSelectedRegions (const juce::Array<int>& indexes,
                                                          juce::NotificationType notification)
{
    // Indexes outside the valid range stay in this list, but get no mark in the mask below.
    selectedRegions = indexes;
    // Sized for the larger of the two counts, so a region whose component doesn't exist yet can be
    // marked. With 3 components, 5 regions in the source and index 4 selected, rebuildRegions adds
    // the two missing ones and the last comes up selected.
    selectedMask.assign (
        (size_t)juce::jmax (regions.size (), dataSource != nullptr ? dataSource->getNumRegions () : 0),
        false);
    for (auto index : indexes)
        if (juce::isPositiveAndBelow (index, (int)selectedMask.size ()))
            selectedMask[(size_t)index] = true;

    // The primary region stays while it is still selected: if it is 3, selecting {1, 3} keeps 3
    // and {1, 2} makes it 1. An empty selection gives -1.
    if (indexes.isEmpty ())
        primaryRegion = -1;
    else if (!indexes.contains (primaryRegion))
        primaryRegion = indexes.getFirst ();

    // A new selection moves no region: only the marks change, unless the regions themselves did.
    if (regions.size () != (dataSource != nullptr ? dataSource->getNumRegions () : 0))
        rebuildRegions ();
    else
        updateSelectionFlags ();
    // Reported last, when the list, the mask and the components already agree, so the data source
    // can query the stage from its callback.
    if (notification == juce::sendNotification && dataSource != nullptr)
        dataSource->regionSelectionChanged (primaryRegion);
}

// Below the table the first entry counts, past its end 0. So velocityEdge (loVel - 1) with loVel 0
// gives entry 0, the bottom of the stage.
float ZTSampleEditorSampleMapperStage::lookUp (const juce::Array<float>& table, int index)
{
    if (index < 0)
        return table.isEmpty () ? 0.0f : table.getFirst ();
    return index < table.size () ? table.getUnchecked (index) : 0.0f;
}

// The mean over one octave, since keys on a keyboard are not evenly spaced but the stage's columns
// are. An octave of 120 pixels gives 10.
float ZTSampleEditorSampleMapperStage::semitoneWidth () const
{
    return (keyboard->getKeyStartPosition (12) - keyboard->getKeyStartPosition (0)) / 12.0f;
}

// Finds the first edge to the right of x and takes the note before it, so an x exactly on an edge
// belongs to the note starting there. Positions beyond either end give 0 or 127; -1 means that the
// table is not built yet.
int ZTSampleEditorSampleMapperStage::noteAtX (float x) const
{
    if (keyEdges.size () != 129)
        return -1;
    for (int k = 0; k <= 128; ++k)
        if (keyEdges.getUnchecked (k) > x)
            return juce::jmax (0, k - 1);
    return 127;
}

// The edges fall from the stage height to 0 as the velocity rises. On a stage 254 pixels high a
// step is 2: y = 54 is first above the edge of 101, at 52, so the result is 100, whose own edge is
// 54. The lowest result is 0, which callers raise to 1.
int ZTSampleEditorSampleMapperStage::velocityAtY (float y) const
{
    if (velocityEdges.size () != 128)
        return -1;
    for (int k = 0; k <= 127; ++k)
        if (y > velocityEdges.getUnchecked (k))
            return juce::jmax (0, k - 1);
    return 127;
}

void ZTSampleEditorSampleMapperStage::updateEdgeTables ()
{
    const auto width = (float)getWidth ();
    // The table depends on the keyboard as well as the width, so a change of key positions at
    // equal width must reset keyEdgesWidth, as setFirstVisibleKey does.
    if (width != keyEdgesWidth)
    {
        keyEdgesWidth = width;
        keyEdges.clearQuick ();
        const auto sw = semitoneWidth ();
        // Each octave starts from the keyboard's real position and only the notes inside it are
        // spaced evenly, so errors don't add up along the keyboard. Note 14 is the start of note
        // 12 plus two semitones. Entry 128 is the right edge of note 127.
        for (int i = 0; i <= 128; ++i)
            keyEdges.add (keyboard->getKeyStartPosition (12 * (i / 12)) + (float)(i % 12) * sw +
                          (i % 12 == 0 ? 0.5f : 0.0f));
    }

    const auto height = (float)getHeight ();
    if (height != velocityEdgesHeight)
    {
        velocityEdgesHeight = height;
        velocityEdges.clearQuick ();
        // Entry 0 is the bottom and entry 127 the top, so 128 edges enclose 127 steps, one for
        // each velocity from 1 to 127.
        for (int i = 0; i <= 127; ++i)
            velocityEdges.add (height - (height / 127.0f) * (float)i);
    }
}

void ZTSampleEditorSampleMapperStage::updateRegionBounds (int index)
{
    // The array returns null for an index out of range, which the next test catches.
    auto* region = regions[index];
    if (region == nullptr || dataSource == nullptr || index >= dataSource->getNumRegions ())
        return;

    const auto info = dataSource->getRegion (index);
    const int w = getWidth (), h = getHeight ();
    // The left edge of the first note and the left edge of the note after the last, cut to whole
    // pixels and kept on the stage.
    const int x1 = juce::jlimit (0, w, (int)keyEdge (info.loNote));
    const int x2 = juce::jlimit (0, w, (int)keyEdge (info.hiNote + 1));
    // The top edge belongs to hiVel and the bottom one to the velocity below loVel, so both ends
    // are included. At 254 pixels, velocities 64 to 100 run from y = 54 to 128, which is 37 steps
    // of 2.
    const int y1 = juce::jlimit (0, h, (int)velocityEdge (info.hiVel));
    const int y2 = juce::jlimit (0, h, (int)velocityEdge (info.loVel - 1));

    // Stays set until the method returns, so componentMovedOrResized ignores this placement and
    // doesn't write pixel-rounded values back to the data source.
    const juce::ScopedValueSetter<bool> placing (layingOut, true);
    // The extra pixel puts the right outline on the left edge of the following note, where a
    // neighbouring region's outline begins.
    region->setBounds (x1, y1, x2 - x1 + 1, y2 - y1);
    region->setLabel (info.name);
}

void ZTSampleEditorSampleMapperStage::placeAllRegions ()
{
    // The counts can differ until rebuildRegions has run, so only indexes valid on both sides are
    // placed.
    const int count = dataSource != nullptr ? juce::jmin (regions.size (), dataSource->getNumRegions ()) : 0;
    for (int i = 0; i < count; ++i)
        updateRegionBounds (i);
}

void ZTSampleEditorSampleMapperStage::resized ()
{
    regionLayer.setBounds (getLocalBounds ());
    // Has to come before placing, which reads its pixel positions from these tables.
    updateEdgeTables ();
    placeAllRegions ();
}

void ZTSampleEditorSampleMapperStage::setFirstVisibleKey (int key)
{
    if (key != firstVisibleKey)
    {
        firstVisibleKey = key;
        // The key positions change here while the width doesn't, so an impossible width forces
        // updateEdgeTables to compute them again.
        keyEdgesWidth = -1.0f;
        repaint ();
        resized ();
    }
}

// Draws from back to front: ground, note lines, velocity lines, lasso, regions.
void ZTSampleEditorSampleMapperStage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (stageColour));
    const juce::Colour grid (gridColour);
    // The first note of each octave gets a solid line, the others a half transparent one.
    for (int i = juce::jmax (0, firstVisibleKey); i < endKey; ++i)
    {
        g.setColour (i % 12 == 0 ? grid : grid.withAlpha ((juce::uint8)0x80));
        g.fillRect (keyEdge (i), 0.0f, 1.0f, (float)getHeight ());
    }
    // A line at each 16th velocity from 0 to 112, with those at multiples of 32 solid.
    for (int i = 0; i <= 112; i += 16)
    {
        g.setColour (i % 32 == 0 ? grid : grid.withAlpha ((juce::uint8)0x80));
        g.fillRect (0.0f, velocityEdge (i), (float)getWidth (), 1.0f);
    }
    if (lasso.getWidth () > 0.0f && lasso.getHeight () > 0.0f)
    {
        g.setColour (juce::Colour (lassoColour).withAlpha ((juce::uint8)0x80));
        g.fillRect (lasso);
        g.setColour (juce::Colour (lassoColour));
        g.drawRect (lasso, 1.0f);
    }
    paintRegions (g);
}

void ZTSampleEditorSampleMapperStage::paintRegions (juce::Graphics& g)
{
    // Over the lasso, in the order the regions are stacked, as child components would be drawn.
    const auto clip = g.getClipBounds ();
    // The children are listed from back to front, so later ones paint over earlier ones; those
    // outside the area being redrawn are skipped.
    for (auto* child : regionLayer.getChildren ())
        if (auto* region = dynamic_cast<ZTSampleEditorSampleMapperRegion*> (child);
            region != nullptr && region->isVisible () && clip.intersects (region->getBounds ()))
            region->paintOnStage (g);
}

// Combines the state noted at the last mouse or modifier event with the live keyboard state, since
// regionMouseDown gets no event to ask.
bool ZTSampleEditorSampleMapperStage::isAdditive () const
{
    return additive || juce::ModifierKeys::currentModifiers.isShiftDown ();
}

void ZTSampleEditorSampleMapperStage::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    additive = mods.isShiftDown ();
}

// A plain press leaves only this region selected, even if it was one of several. With shift it
// joins the selection, and pressing a selected one again doesn't remove it.
void ZTSampleEditorSampleMapperStage::regionMouseDown (ZTSampleEditorSampleMapperRegion* region)
{
    auto list = isAdditive () ? selectedRegions : juce::Array<int> ();
    list.addIfNotAlreadyThere (region->index);
    setSelectedRegions (list, juce::sendNotification);
}

// Reached by presses on empty ground. They clear the selection unless shift is held, and fix the
// corner from which mouseDrag spans the lasso.
void ZTSampleEditorSampleMapperStage::mouseDown (const juce::MouseEvent& e)
{
    additive = e.mods.isShiftDown ();
    lassoStart = e.position;
    if (!additive && !selectedRegions.isEmpty ())
        setSelectedRegions ({}, juce::sendNotification);
}

void ZTSampleEditorSampleMapperStage::mouseDrag (const juce::MouseEvent& e)
{
    // Built from two corners in any order, so the lasso can be pulled in every direction.
    updateLasso (juce::Rectangle<float> (lassoStart, e.position));
}

// The selection was already made during the drag, so only the picture of the lasso has to go.
void ZTSampleEditorSampleMapperStage::mouseUp (const juce::MouseEvent&)
{
    if (!lasso.isEmpty ())
    {
        lasso = {};
        repaint ();
    }
}

void ZTSampleEditorSampleMapperStage::updateLasso (juce::Rectangle<float> newLasso)
{
    if (newLasso == lasso)
        return;

    const auto previous = lasso;
    lasso = newLasso;
    if (lasso.getWidth () > 0.0f && lasso.getHeight () > 0.0f)
    {
        // A plain lasso starts from an empty list at each step, so a region it no longer touches
        // is deselected again. With shift it starts from the current selection, and regions once
        // touched stay in.
        auto list = isAdditive () ? selectedRegions : juce::Array<int> ();
        // Flags make the duplicate test below constant in time instead of a search through the
        // list for each region.
        std::vector<bool> listed ((size_t)regions.size (), false);
        for (auto index : list)
            if (juce::isPositiveAndBelow (index, regions.size ()))
                listed[(size_t)index] = true;
        for (int i = 0; i < regions.size (); ++i)
        {
            const auto bounds = regions.getUnchecked (i)->getBounds ().toFloat ();
            if (!listed[(size_t)i] && bounds.getWidth () > 0.0f && bounds.getHeight () > 0.0f &&
                bounds.intersects (lasso))
                list.add (i);
        }
        // Runs at each step that changes a lasso with some area, so the data source hears of the
        // selection during the drag and not just at its end.
        setSelectedRegions (list, juce::sendNotification);
    }
    // Only the rectangles the lasso covered before and covers now need drawing again.
    repaint (previous.getUnion (lasso).getSmallestIntegerContainer ().expanded (1));
}

// Gets the bounds the mouse proposes and replaces them with snapped ones. The flags name the edges
// being pulled; with none set the region is moved as a whole. previous supplies the fallback when
// a snap isn't possible, and the size in steps for a move.
void ZTSampleEditorSampleMapperStage::checkBounds (juce::Rectangle<int>& bounds,
                                                   const juce::Rectangle<int>& previous,
                                                   const juce::Rectangle<int>&, bool top, bool left,
                                                   bool bottom, bool right)
{
    const auto sw = semitoneWidth ();
    const auto vs = (float)getHeight () / 127.0f;
    const bool moving = !(top || left || bottom || right);

    // Probing half a semitone inside the edge snaps to the nearest note. With 10-pixel semitones
    // and note 12 starting at 120, a left edge at 123 probes 128 and goes back to 120, while 126
    // probes 131 and goes on to 130.
    const int loKey = noteAtX ((float)bounds.getX () + sw / 2.0f);
    const int hiKey = noteAtX ((float)(bounds.getX () + bounds.getWidth ()) - sw / 2.0f);
    const int span = hiKey - loKey;

    const int topVel = juce::jlimit (1, 127, velocityAtY ((float)bounds.getY ()));
    // Counts the steps above the lowest one, so a single step gives 0. At 2 pixels a step, a
    // height of 74 gives 36, and a top velocity of 100 then has 64 as its lowest.
    const float heightSteps = (float)bounds.getHeight () / vs - 1.0f;
    const int bottomVel = juce::jlimit (1, 127, topVel - roundAway (heightSteps));

    int x = bounds.getX (), y = bounds.getY (), width = bounds.getWidth (), height = bounds.getHeight ();

    if (left)
    {
        // A negative span means that the edges have come too close to hold a note, and the old
        // edge is kept. The width takes up the difference, so the right edge stays put.
        const int newX = (loKey == -1 || span < 0) ? previous.getX () : (int)keyEdge (loKey);
        width = juce::jmax (0, width + x - newX);
        x = newX;
    }
    if (right)
    {
        // Follows the sizes used in updateRegionBounds, including the extra pixel: a last note
        // starting at 150 with 10-pixel semitones ends at 161.
        const int rightEdge =
            (hiKey == -1 || span < 0) ? previous.getRight () : (int)((float)(int)keyEdge (hiKey) + sw + 1.0f);
        // Keeps the left edge from lying beyond the right one, so the width can't become negative.
        x = juce::jmin (rightEdge, x);
        width = rightEdge - x;
    }
    if (moving)
    {
        if (loKey == -1)
        {
            width = juce::jmax (0, width + x - previous.getX ());
            x = previous.getX ();
        }
        else
        {
            // The number of notes covered limits the start so that the last one stays at or below
            // 127. A width of 31 with 10-pixel semitones is 3 notes, so the region can start at
            // 125 at the latest.
            const int n = roundAway ((float)previous.getWidth () / sw);
            x = (int)keyEdge (juce::jmax (0, juce::jmin (loKey, 128 - n)));
        }
    }
    if (top)
    {
        // With less than two steps of height left the old top is kept; otherwise the height
        // changes so that the bottom stays where it was.
        const int newY = heightSteps < 1.0f ? previous.getY () : (int)velocityEdge (topVel);
        height = juce::jmax (0, height + y - newY);
        y = newY;
    }
    if (bottom)
    {
        const int bottomEdge = heightSteps < 1.0f ? previous.getBottom () : (int)velocityEdge (bottomVel);
        y = juce::jmin (bottomEdge, y);
        height = bottomEdge - y;
    }
    if (moving)
    {
        // The height in steps is also the lowest top velocity allowed. A region of 37 steps stops
        // at a top of 37, where its lowest velocity is 1, and so keeps its size at the bottom of
        // the stage.
        const int k = roundAway ((float)previous.getHeight () / vs - 1.0f) + 1;
        const int v = topVel < k ? k : juce::jmin (topVel, 127);
        y = (int)velocityEdge (v);
    }

    bounds = {x, y, width, height};
}

// The way back from pixels to data, run when a drag or resize has given a region its snapped
// bounds. It probes the same points as checkBounds, so both arrive at the same notes.
void ZTSampleEditorSampleMapperStage::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (layingOut)
        return;

    auto* region = dynamic_cast<ZTSampleEditorSampleMapperRegion*> (&component);
    if (region == nullptr)
    {
        ZTLog::getInstance ()->logError (
            "ZTSampleEditorSampleMapperStage received a componentMovedOrResized() callback "
            "about a component that isn't a ZTSampleEditorSampleMapperRegion. This "
            "should never happen.");
        return;
    }
    const int index = regions.indexOf (region);
    if (index < 0 || dataSource == nullptr)
    {
        ZTLog::getInstance ()->logError (
            "ZTSampleEditorSampleMapperStage received a componentMovedOrResized() callback "
            "about a region that isn't in its array. This should never happen.");
        return;
    }

    // Starts from the current values, so the name and a note that can't be determined are passed
    // back unchanged.
    auto info = dataSource->getRegion (index);
    const auto bounds = region->getBounds ();
    const auto sw = semitoneWidth ();
    const auto vs = (float)getHeight () / 127.0f;
    const int lo = noteAtX ((float)bounds.getX () + sw / 2.0f);
    const int hi = noteAtX ((float)(bounds.getX () + bounds.getWidth ()) - sw / 2.0f);
    const int u = juce::jlimit (1, 127, velocityAtY ((float)bounds.getY ()));
    const int v = juce::jlimit (1, 127, u - roundAway ((float)bounds.getHeight () / vs - 1.0f));

    if (lo != -1)
    {
        info.loNote = lo;
        // Keeps the range in order while only one end is updated. Moving notes 60 to 64 up to 70
        // to 74 first gives 70 to 70, and the second half then raises the upper end to 74.
        info.hiNote = juce::jmax (info.hiNote, lo);
    }
    if (hi != -1)
    {
        info.hiNote = hi;
        info.loNote = juce::jmin (hi, info.loNote);
    }
    info.hiVel = u;
    // A height near zero makes v one more than u; taking the smaller keeps loVel at or below
    // hiVel.
    info.loVel = juce::jmin (u, v);
    dataSource->setRegion (index, info);
}

//==============================================================================
ZTSampleEditorSampleMapper::ZTSampleEditorSampleMapper (juce::MidiKeyboardState& keyboardState)
    : keyboard (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    // The whole keyboard is laid out in the scrolling viewport, so it needs no arrows of its own.
    keyboard.setScrollButtonsVisible (false);
    keyboard.setAvailableRange (0, 127);
    keyboard.setLowestVisibleKey (0);
    keyboard.respondsToComputerKeyboard = false;
    keyboard.setWantsKeyboardFocus (false);
    // The keyboard announces a change of its lowest visible key this way, and
    // changeListenerCallback passes it on to the stage.
    keyboard.addChangeListener (this);
    // The stage already holds a pointer to the keyboard, so the keyboard must remain declared
    // before it in the class.
    addAndMakeVisible (stage);
    addAndMakeVisible (keyboard);
}

ZTSampleEditorSampleMapper::~ZTSampleEditorSampleMapper ()
{
    keyboard.removeChangeListener (this);
}

void ZTSampleEditorSampleMapper::resized ()
{
    // The keyboard goes first, because sizing the stage makes it read the key positions for its
    // edge table.
    keyboard.setBounds (0, getHeight () - keyboardHeight, getWidth (), keyboardHeight);
    stage.setBounds (0, 0, getWidth (), juce::jmax (0, getHeight () - keyboardHeight));
}

void ZTSampleEditorSampleMapper::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &keyboard)
        stage.setFirstVisibleKey ((int)keyboard.getLowestVisibleKey ());
}

//==============================================================================
ZTSampleEditorSampleMapperBox::ZTSampleEditorSampleMapperBox (juce::UndoManager* undoManager,
                                                              juce::MidiKeyboardState& keyboardState)
    : regionEditBar (undoManager), mapper (keyboardState)
{
    // The false leaves ownership here: the mapper is a member and must not be deleted by the
    // viewport.
    viewport.setViewedComponent (&mapper, false);
    viewport.setScrollBarsShown (false, true);
    addAndMakeVisible (regionEditBar);
    addAndMakeVisible (viewport);
}

void ZTSampleEditorSampleMapperBox::resized ()
{
    // The viewport must have its size before the mapper's height is derived from it.
    regionEditBar.setBounds (0, 0, getWidth (), 30);
    viewport.setBounds (0, 30, getWidth (), juce::jmax (0, getHeight () - 30));
    // Rounded up so that a fractional keyboard width doesn't cut off the last key.
    const int width = (int)std::ceil (mapper.getKeyboard ().getTotalKeyboardWidth ());
    // Leaves room for the horizontal scroll bar, which would otherwise cover the lower end of the
    // keys.
    mapper.setSize (width, juce::jmax (0, viewport.getHeight () - viewport.getScrollBarThickness ()));
}

void ZTSampleEditorSampleMapperBox::updateRegion (int index)
{
    auto& stage = mapper.getStage ();
    // An index without a component is ignored, so a region added to the data source first needs
    // rebuildRegions.
    if (juce::isPositiveAndBelow (index, stage.getNumRegionComponents ()))
    {
        stage.updateRegionBounds (index);
        stage.getRegionComponent (index)->repaint ();
    }
}

// Reads shownSamples as it stands at the call, so it has to be called again after that array or a
// root note in it changes.
void ZTSampleEditorSampleMapperBox::updateRootNoteHighlights ()
{
    // Starts with no key marked, so marks of samples no longer shown disappear.
    std::array<bool, 128> marks{};
    // A sample without a root note property counts as 48, and several samples with the same root
    // mark one key.
    for (const auto& sample : shownSamples)
    {
        // A root note outside the keyboard has no key to mark.
        const int root = sample.hasProperty (ids::rootNote) ? (int)sample[ids::rootNote] : 48;
        if (juce::isPositiveAndBelow (root, 128))
            marks[(size_t)root] = true;
    }
    applyHighlights (marks);
}

// Leaves shownSamples alone, so the next updateRootNoteHighlights brings the marks back.
void ZTSampleEditorSampleMapperBox::clearRootNoteHighlights ()
{
    applyHighlights ({});
}

void ZTSampleEditorSampleMapperBox::applyHighlights (const std::array<bool, 128>& marks)
{
    auto& keyboard = mapper.getKeyboard ();
    // Repaints the keyboard only for a real difference, which makes repeated updates with the same
    // roots cheap.
    if (keyboard.highlightedNotes != marks)
    {
        keyboard.highlightedNotes = marks;
        keyboard.repaint ();
    }
}
