#pragma once

#include "ZTSlider.h"
#include "ZTUIElement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ZTAudioProcessor;
class ZTLabeledKnob;
class ZTPerformanceView;

/**
    The page of a preset's own controls: one control per child of a `tab` element, owned here and
    laid out from the element's position and size attributes, enlarged by the view's scale. The
    page is built once; elements added or removed later show from the next rebuild. Position and
    size changes (from a binding or an undo) lay the page out again, carried over to the message
    thread when they happen elsewhere.

    Message thread only, but for the tree listener, which may be called from any thread.
*/
class ZTPerformanceViewTab : public juce::Viewport,
                             private ZTSlider::Listener,
                             private juce::ValueTree::Listener,
                             private juce::AsyncUpdater
{
public:
    /** What the page needs of the screen that shows it. */
    class Host
    {
    public:
        virtual ~Host () = default;
        /** True when the preset's user interface is always shown at its own size. */
        virtual bool forcesBarebonesLayout () const = 0;
        /** Kind 0 is a preset control; the tree is invalid when the control's element is gone. */
        virtual void showMidiLearnMenu (int kind, juce::ValueTree target) = 0;
        /** The scroll position of the page that the screen's background follows. */
        virtual juce::Point<int> getPerformanceViewPosition () const = 0;
        virtual void setPerformanceViewPosition (juce::Point<int> position) = 0;
        /** Places the performance view after a rebuild. */
        virtual void layOutPerformanceView () {}
    };

    ZTPerformanceViewTab (juce::ValueTree tabElement, Host& host, ZTPerformanceView& view,
                          ZTAudioProcessor& processor, const bool* showBoundingBoxes);
    ~ZTPerformanceViewTab () override;

    int getNumControls () const noexcept { return (int)elements.size (); }
    ZTUIElement* getControl (int index) const noexcept;
    int getNumKnobs () const noexcept { return (int)knobs.size (); }
    juce::Component& getContent () noexcept { return content; }

    void paint (juce::Graphics&) override {}
    void resized () override;

    /** The lowest bottom edge of the tab element's controls at their own size (0 without any). */
    static int lowestControlEdge (const juce::ValueTree& tabElement);
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

private:
    void buildElements ();
    void giveKnobAnIdentifier (juce::ValueTree& element);

    void sliderValueChanged (juce::Slider*) override {}
    void rightClicked (ZTSlider*, const juce::MouseEvent&) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate () override { resized (); }

    Host& host;
    ZTPerformanceView& view;
    ZTAudioProcessor& processor;
    juce::Component content;
    juce::ValueTree tabTree;
    std::vector<ZTLabeledKnob*> knobs; // owned through elements
    std::vector<ZTUIElement::Ptr> elements;
    const bool* showBoundingBoxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTPerformanceViewTab)
};
