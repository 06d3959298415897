#pragma once

#include "model/ZTBindingApplier.h"
#include "model/ZTBindingList.h"
#include "model/ZTBindingTargets.h"
#include "model/ZTMIDINoteMapping.h"
#include "model/ZTNoteBindingQueue.h"
#include "foundation/ZTPublished.h"
#include "foundation/ZTRenderEpoch.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

/*  The bindings of the preset's MIDI sources and controls: the `velocity`, `cc` and `note`
    elements of `midi`, and the knobs and generic controls of the `ui` tabs; and what happens when
    a note or a controller arrives.

    Threads:
    - Message thread: reading, clearing and every look-up of controller and control bindings, and
      the tree callbacks of `midi` and `ui` (edits, undo, MIDI learn). Lists are never changed in
      place: an edit builds a new list and replaces the old one whole.
    - Audio thread, inside a block of the render epoch: handleNoteOn, handleNoteOff,
      isNoteSwallowed and the velocity and note-mapping look-ups read the lists published for it.
      A replaced list is freed once no block can still see it, never on the audio thread. Note
      bindings that write the tree are queued to the message thread (deliverPendingNoteBindings,
      also run by a timer); those that start or stop a sequence act at once.
*/
class ZTMidiMappings : private juce::ValueTree::Listener, private juce::Timer
{
public:
    ZTMidiMappings (ZTBindingTargets& instrument, ZTBindingApplier& applier, ZTRenderEpoch& renderEpoch);
    ~ZTMidiMappings() override;

    /** Where malformed MIDI elements are reported while loading (the file manager's list); they
        are logged as well. */
    std::function<void (const juce::String&)> onLoadingError;

    /** The `midi` and `ui` elements to read and follow; followed until replaced. */
    void setTrees (const juce::ValueTree& midi, const juce::ValueTree& ui);

    /** Rebuilds the control bindings from the knobs and generic controls of every tab, and stores
        each child's position within its tab as `_index`. */
    void readControlBindings();

    /** Rebuilds the velocity and controller bindings and reads every `note` element again. */
    void readMidiBindings();

    /** Reads one `note` element: replaces the mapping with its `_uid`, or adds a new one. */
    void readNoteMapping (const juce::ValueTree& noteElement);

    /** Empties every list (the published ones become empty lists). */
    void clear();

    /** The bindings of a controller; a new empty list when it has none, stored when asked. */
    ZTBindingListPtr getCCBindings (int controllerNumber, bool insertIfMissing);

    /** The bindings of the child at `position` of the first tab; a new empty list when none. */
    ZTBindingListPtr getControlBindings (int position) const;

    /** The bindings of this control, in whichever tab it lies; a new empty list when none. */
    ZTBindingListPtr getControlBindings (const juce::ValueTree& control) const;

    /** Message thread: the current lists with shared ownership. */
    ZTBindingListPtr getVelocityBindingsShared() const { return velocityBindings.getShared(); }
    std::shared_ptr<const ZTMIDINoteMappingSet> getNoteMappingsShared() const { return noteMappings.getShared(); }

    /** Message thread: applies a controller's bindings (value 0..127). */
    void handleController (int controllerNumber, int value);

    /** Audio thread, inside a block: the current lists, valid until the block ends. */
    const ZTBindingList* getVelocityBindings() const noexcept { return velocityBindings.get(); }
    const ZTMIDINoteMappingSet* getNoteMappings() const noexcept { return noteMappings.get(); }

    /** Audio thread, inside a block: applies the bindings of every mapping that reacts to the
        note (velocity 0..1; sampleOffset the event's position in the block). */
    void handleNoteOn (int note, float velocity, int sampleOffset) noexcept;
    void handleNoteOff (int note, float velocity, int sampleOffset) noexcept;

    /** Audio thread, inside a block: whether the note pre-pass drops the note's events. */
    bool isNoteSwallowed (int note) const noexcept;

    /** The control index of an element: its place among the children of the first tab that are
        of the nine control types (the numbering of host parameters and MIDI learn); -1 when it
        is not one of them. */
    int getControlIndex (const juce::ValueTree& control) const;

    /** The child of the first tab with that control index, or an invalid tree. */
    juce::ValueTree getControlTreeAtIndex (int controlIndex) const;

    /** Message thread: carries out the tree writes that note bindings queued. */
    void deliverPendingNoteBindings();

    int getNumDroppedNoteBindings() const noexcept { return pendingNoteBindings.getNumDropped(); }

private:
    using ControlKey = std::pair<int, int>; // tab ordinal, position in the tab

    ZTBinding makeBinding (const juce::ValueTree& bindingElement, double inputMin, double inputMax);
    std::shared_ptr<ZTBindingList> readBindingChildren (const juce::ValueTree& element, double inputMin, double inputMax);
    void readNoteMappingInto (ZTMIDINoteMappingSet& mappings, const juce::ValueTree& noteElement);
    void reportLoadingError (const juce::String& message);
    void handleNote (int note, float velocity, int sampleOffset, bool isNoteOn) noexcept;
    void addControllerBinding (const juce::ValueTree& ccElement, const juce::ValueTree& bindingElement);
    bool findControlKey (const juce::ValueTree& control, ControlKey& key) const;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void timerCallback() override { deliverPendingNoteBindings(); }

    ZTBindingTargets& instrument;
    ZTBindingApplier& applier;
    juce::ValueTree midiTree, uiTree;
    bool reading = false; // our own writes (`_uid`, `_index`) are not edits to follow

    ZTPublished<ZTBindingList> velocityBindings;
    ZTPublished<ZTMIDINoteMappingSet> noteMappings;
    std::unordered_map<int, ZTBindingListPtr> ccBindings;
    std::map<ControlKey, ZTBindingListPtr> controlBindings;
    ZTNoteBindingQueue pendingNoteBindings;

    JUCE_DECLARE_NON_COPYABLE (ZTMidiMappings)
};
