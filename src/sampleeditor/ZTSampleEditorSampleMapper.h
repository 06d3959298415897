#pragma once

#include "ZTSampleEditorRegionEditBar.h"
#include "ui/ZTMidiKeyboardComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ZTSampleRegionResizableBorderComponent;

/** The edge of a region that resizes it; it tells its listeners when it is pressed. */
class ZTSampleRegionResizableBorderComponent : public juce::ResizableBorderComponent
{
public:
    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void borderMouseDown (ZTSampleRegionResizableBorderComponent* border) = 0;
    };

    ZTSampleRegionResizableBorderComponent (juce::Component* regionToResize,
                                            juce::ComponentBoundsConstrainer* constrainer);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {} // the region draws its own outline

private:
    juce::ListenerList<Listener> listeners;
};

/** One sample's rectangle on the mapper: dragged to move, its border dragged to resize, both
    constrained by the stage, which snaps to whole notes and velocity steps. The stage draws it
    (see paintOnStage): the component and its border only take the mouse, and the framework's
    paint walk never enters them. */
class ZTSampleEditorSampleMapperRegion : public juce::Component,
                                         private ZTSampleRegionResizableBorderComponent::Listener
{
public:
    static constexpr int borderThickness = 4;

    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void regionMouseDown (ZTSampleEditorSampleMapperRegion* region) = 0;
    };

    explicit ZTSampleEditorSampleMapperRegion (juce::ComponentBoundsConstrainer* constrainer);
    ~ZTSampleEditorSampleMapperRegion () override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void setSelected (bool shouldBeSelected);
    bool isSelected () const noexcept { return selected; }
    void setLabel (const juce::String& text);
    const juce::String& getLabel () const noexcept { return label; }

    int index = 0;

    /** Draws the region where it sits, into its parent's context: no state saved, no clip. */
    void paintOnStage (juce::Graphics& g);

    void resized () override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    void borderMouseDown (ZTSampleRegionResizableBorderComponent*) override;
    void updateLabelImage ();

    juce::ListenerList<Listener> listeners;
    juce::ComponentBoundsConstrainer* constrainer;
    ZTSampleRegionResizableBorderComponent border;
    juce::ComponentDragger dragger;
    bool selected = false;
    juce::String label;
    juce::Image labelImage; // drawn once per label and size, not per paint
    juce::Point<int> labelPosition;
    juce::Rectangle<int> labelLayoutBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleEditorSampleMapperRegion)
};

/**
    The note by velocity plane: the grid, the regions, the lasso. It is the constrainer of every
    region: a moved or resized region snaps to the keyboard's notes and to whole velocity steps,
    and its snapped ranges are written back through the data source.
*/
class ZTSampleEditorSampleMapperStage : public juce::Component,
                                        public juce::ComponentBoundsConstrainer,
                                        private juce::ComponentListener,
                                        private ZTSampleEditorSampleMapperRegion::Listener
{
public:
    struct RegionInfo
    {
        juce::String name;
        int loVel = 0, hiVel = 0, loNote = 0, hiNote = 0;
    };

    class DataSource
    {
    public:
        virtual ~DataSource () = default;
        virtual int getNumRegions () = 0;
        virtual RegionInfo getRegion (int index) = 0;
        virtual void setRegion (int index, RegionInfo info) = 0;
        virtual void regionSelectionChanged (int primaryIndex) = 0;
    };

    explicit ZTSampleEditorSampleMapperStage (ZTMidiKeyboardComponent& keyboard);
    ~ZTSampleEditorSampleMapperStage () override;

    void setDataSource (DataSource* source);
    void rebuildRegions ();
    void setSelectedRegions (const juce::Array<int>& indexes, juce::NotificationType notification);
    const juce::Array<int>& getSelectedRegions () const noexcept { return selectedRegions; }
    int getPrimaryRegion () const noexcept { return primaryRegion; }
    void updateRegionBounds (int index);

    float semitoneWidth () const;
    int noteAtX (float x) const;
    int velocityAtY (float y) const;

    /** Left edge of a note (0 .. 128) and top of a velocity (0 .. 127), as the regions use them. */
    float keyEdge (int note) const { return lookUp (keyEdges, note); }
    float velocityEdge (int velocity) const { return lookUp (velocityEdges, velocity); }

    int getNumRegionComponents () const noexcept { return regions.size (); }
    ZTSampleEditorSampleMapperRegion* getRegionComponent (int index) const noexcept { return regions[index]; }
    const juce::Rectangle<float>& getLasso () const noexcept { return lasso; }

    void setFirstVisibleKey (int key);
    int getFirstVisibleKey () const noexcept { return firstVisibleKey; }

    void paint (juce::Graphics&) override;
    void resized () override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void regionMouseDown (ZTSampleEditorSampleMapperRegion* region) override;

    static float lookUp (const juce::Array<float>& table, int index);
    void paintRegions (juce::Graphics& g);
    void updateEdgeTables ();
    void updateLasso (juce::Rectangle<float> newLasso);
    void placeAllRegions ();
    void updateSelectionFlags ();
    bool isAdditive () const;

    ZTMidiKeyboardComponent* keyboard;
    int firstVisibleKey = 0;
    int endKey = 128;
    DataSource* dataSource = nullptr;
    juce::Component regionLayer; // in the stage's coordinates, over all of it
    juce::OwnedArray<ZTSampleEditorSampleMapperRegion> regions;
    bool layingOut = false;
    juce::Array<int> selectedRegions;
    std::vector<bool> selectedMask; // selectedRegions as flags, so a lasso over many regions stays cheap
    int primaryRegion = -1;
    bool additive = false;
    juce::Rectangle<float> lasso;
    juce::Point<float> lassoStart;
    juce::Array<float> keyEdges;
    float keyEdgesWidth = -1.0f;
    juce::Array<float> velocityEdges;
    float velocityEdgesHeight = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleEditorSampleMapperStage)
};

/** The stage above a 100-pixel keyboard on the processor's keyboard state, so its keys play. */
class ZTSampleEditorSampleMapper : public juce::Component, private juce::ChangeListener
{
public:
    static constexpr int keyboardHeight = 100;

    explicit ZTSampleEditorSampleMapper (juce::MidiKeyboardState& keyboardState);
    ~ZTSampleEditorSampleMapper () override;

    ZTMidiKeyboardComponent& getKeyboard () noexcept { return keyboard; }
    ZTSampleEditorSampleMapperStage& getStage () noexcept { return stage; }
    const ZTSampleEditorSampleMapperStage& getStage () const noexcept { return stage; }

    void resized () override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    ZTMidiKeyboardComponent keyboard;
    ZTSampleEditorSampleMapperStage stage{keyboard};
};

/** The region edit bar over a horizontally scrolling mapper. */
class ZTSampleEditorSampleMapperBox : public juce::Component
{
public:
    ZTSampleEditorSampleMapperBox (juce::UndoManager* undoManager, juce::MidiKeyboardState& keyboardState);

    ZTSampleEditorRegionEditBar& getRegionEditBar () noexcept { return regionEditBar; }
    ZTSampleEditorSampleMapper& getMapper () noexcept { return mapper; }
    ZTSampleEditorSampleMapperStage& getStage () noexcept { return mapper.getStage (); }
    const ZTSampleEditorSampleMapperStage& getStage () const noexcept { return mapper.getStage (); }
    juce::Viewport& getViewport () noexcept { return viewport; }

    /** Re-places one region from the data source's values. */
    void updateRegion (int index);

    /** Marks on the keyboard the root notes of shownSamples. */
    void updateRootNoteHighlights ();
    void clearRootNoteHighlights ();

    juce::Array<juce::ValueTree> shownSamples;

    void resized () override;

private:
    void applyHighlights (const std::array<bool, 128>& marks);

    ZTSampleEditorRegionEditBar regionEditBar;
    juce::Viewport viewport;
    ZTSampleEditorSampleMapper mapper;
};
