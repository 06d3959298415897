#pragma once

#include "model/ZTAudioBusSetting.h"
#include "model/ZTBindingApplier.h"
#include "model/ZTBindingTargets.h"
#include "model/ZTEffectSetting.h"
#include "model/ZTGroupServices.h"
#include "model/ZTInstrumentContext.h"
#include "model/ZTMIDINoteMapping.h"
#include "model/ZTMidiMappings.h"
#include "model/ZTPresetFolders.h"
#include "foundation/ZTPublished.h"
#include "foundation/ZTRenderEpoch.h"
#include "model/ZTSampleTag.h"
#include "model/ZTSequenceControl.h"
#include "modulation/ZTBinding.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ZTGroup;

/*  The model of the loaded preset: typed views over the preset tree, which is the processor's
    value tree (root `Zentaro` with the children `ui`, `effects`, `groups`, `tags`, `buses`,
    `midi`, `modulators`, `noteSequences`). The instrument never copies the tree: it keeps handles
    on the root and its eight children, builds records over parts of it (groups, global effect
    settings, tags, output buses, bindings), holds the four instrument-wide values and listens to
    the whole tree, so an edit, an undo or a binding's write is re-read at once.

    Threads (docs/threading.md): the message thread constructs, loads, clears and edits. The audio
    thread reads the instrument-wide values (atomics) and the lists through getRenderLists(),
    inside a block opened on getRenderEpoch(); lists are replaced whole, never changed in place,
    and a replaced list with the records it held is freed on the message thread.
*/
class ZTInstrument : public juce::ValueTree::Listener,
                     public ZTBindingTargets,
                     public ZTInstrumentContext
{
public:
    /** One `note` element of `midi` (see ZTMidiMappings for how mappings are read and used). */
    using MIDINoteMapping = ZTMIDINoteMapping;

    /** What the audio thread reads of the lists: immutable once published. Positions are the
        group, tag and bus indices used everywhere. */
    struct RenderLists
    {
        std::vector<std::shared_ptr<ZTGroup>> groups;
        std::vector<std::shared_ptr<ZTSampleTag>> tags;
        std::vector<std::shared_ptr<ZTAudioBusSetting>> buses;
    };

    /** Event kinds handed to applyBinding. */
    enum EventKind : int
    {
        controlEvent = 1,
        noteOnEvent = 2,
        noteOffEvent = 3,
        controllerEvent = 4
    };

    /** Keeps the folders (to resolve effect files), the undo manager and the preset tree, and
        listens to the tree. Builds nothing until attachChildTrees() or loadFromTree(). */
    ZTInstrument (const ZTPresetFolders& folders, juce::UndoManager* undoManager, const juce::ValueTree& presetTree);
    ~ZTInstrument() override;

    //==============================================================================
    // Construction and loading (message thread)

    /** Volume back to 1, no mapped notes, and handles on the eight children of the root, each
        created through the undo manager when missing, in the order ui, effects, groups, tags,
        buses, midi, modulators, noteSequences. */
    void attachChildTrees();

    /** Builds the whole model from the tree (expects clear() first). The instrument stops
        listening while it reads, so nothing it writes calls back into it. */
    void loadFromTree (const juce::ValueTree& tree);

    /** Empties the model: every list, the mapped notes; the tree keeps its eight children. */
    void clear();

    /** Re-reads `volume`, `globalPan`, `globalTuning` or `pitchBendRange` of `groups`. */
    void readGroupsAttribute (const juce::Identifier& property);

    void readBuses();
    void readTags();
    void readGroups();
    void readEffects();

    //==============================================================================
    // Operations for other parts (message thread)

    /** The index of the tag with exactly this name; a new `tag` element (volume 1, pan 0) is
        appended to `tags` past the undo manager when there is none. */
    int getOrCreateTagIndex (const juce::String& name) override;

    /** The index of the first tag with exactly this name, or -1. */
    int findTagIndex (const juce::String& name) const override;

    /** Sets the volume (a linear gain, 0 .. 16); with writeToTree, `volume` of `groups` becomes
        the level in decibels (at least -100) followed by "dB", through the undo manager. */
    void setVolume (float gain, bool writeToTree);

    /** Sets the tuning (semitones, -36 .. 36) when it differs; with writeToTree, `globalTuning`
        of `groups` is written past the undo manager. An equal value writes nothing. */
    void setGlobalTuning (float semitones, bool writeToTree);

    /** Pushes every control's current value through its bindings again. */
    void reapplyControlValues();

    /** Translates the value through the binding and applies it by the binding's level. A result
        that is not a finite number is dropped: nothing non-finite reaches the preset. */
    void applyBinding (ZTBinding binding, const juce::var& value, float inputMin, float inputMax,
                       int eventKind, int note, int sampleOffset);

    /** Applies every `binding` child of the element as a control binding. While control values
        are re-applied, bindings with triggerOnLoad false are skipped. */
    void applyElementBindings (const juce::ValueTree& element, const juce::var& value, float inputMin, float inputMax);

    bool isReapplyingControlValues() const noexcept { return reapplyingControlValues; }

    /** The control's position within its tab (cached as `_index`), -1 outside every tab. */
    int getControlPosition (const juce::ValueTree& control) const { return bindingApplier.getControlPosition (control); }

    /** The engine's note-sequence players, which sequence bindings start and stop. */
    void setSequenceControl (ZTSequenceControl* control);

    //==============================================================================
    // MIDI controller and note mappings, control bindings (ZTMidiMappings has the details)

    void readControlBindings() { midiMappings.readControlBindings(); }
    void readMidiBindings() { midiMappings.readMidiBindings(); }
    void readNoteMapping (const juce::ValueTree& noteElement) { midiMappings.readNoteMapping (noteElement); }

    ZTBindingListPtr getCCBindings (int controllerNumber, bool insertIfMissing)
    {
        return midiMappings.getCCBindings (controllerNumber, insertIfMissing);
    }

    ZTBindingListPtr getControlBindings (int position) const { return midiMappings.getControlBindings (position); }
    ZTBindingListPtr getControlBindings (const juce::ValueTree& control) const { return midiMappings.getControlBindings (control); }

    /** Message thread: applies a controller's bindings (value 0..127). */
    void handleController (int controllerNumber, int value) { midiMappings.handleController (controllerNumber, value); }

    /** Audio thread, inside a block: the note pre-pass. */
    void handleNoteOn (int note, float velocity, int sampleOffset) noexcept { midiMappings.handleNoteOn (note, velocity, sampleOffset); }
    void handleNoteOff (int note, float velocity, int sampleOffset) noexcept { midiMappings.handleNoteOff (note, velocity, sampleOffset); }
    bool isNoteSwallowed (int note) const noexcept { return midiMappings.isNoteSwallowed (note); }

    /** Audio thread, inside a block: the velocity bindings every player starts its notes with. */
    const ZTBindingList* getVelocityBindings() const noexcept { return midiMappings.getVelocityBindings(); }

    /** The control index (only the nine control types count) and the control it names. */
    int getControlIndex (const juce::ValueTree& control) const { return midiMappings.getControlIndex (control); }
    juce::ValueTree getControlTreeAtIndex (int controlIndex) const { return midiMappings.getControlTreeAtIndex (controlIndex); }

    ZTMidiMappings& getMidiMappings() noexcept { return midiMappings; }

    //==============================================================================
    // Values the audio thread reads

    float getVolume() const noexcept { return volume.load (std::memory_order_relaxed); }
    float getGlobalPan() const noexcept { return globalPan.load (std::memory_order_relaxed); }
    float getGlobalTuning() const noexcept { return globalTuning.load (std::memory_order_relaxed); }
    int getPitchBendRange() const noexcept { return pitchBendRange.load (std::memory_order_relaxed); }

    /** The published lists; valid until the end of the block opened on getRenderEpoch(). */
    const RenderLists* getRenderLists() const noexcept { return renderLists.get(); }

    /** The epoch the processor brackets each block with. */
    ZTRenderEpoch& getRenderEpoch() noexcept { return renderEpoch; }

    //==============================================================================
    // The lists as the message thread sees them

    const std::vector<std::shared_ptr<ZTGroup>>& getGroups() const noexcept { return groupList; }
    const std::vector<std::shared_ptr<ZTSampleTag>>& getTags() const noexcept { return tagList; }
    const std::vector<std::shared_ptr<ZTAudioBusSetting>>& getBuses() const noexcept { return busList; }
    const std::vector<std::shared_ptr<ZTEffectSetting>>& getGlobalEffects() const noexcept { return globalEffects; }

    /** Whether some sound answers the note (message thread). */
    bool isNoteMapped (int note) const noexcept { return note >= 0 && note < 128 && mappedNotes[(size_t) note]; }

    /** Rebuilds the table of mapped notes from the groups' sounds as they are now, so a key range
        that was narrowed no longer counts its old keys (sounds only ever add their keys). */
    void updateMappedNotes();
    void markNoteMapped (int note) noexcept
    {
        if (note >= 0 && note < 128)
            mappedNotes[(size_t) note] = true;
    }

    const juce::ValueTree& getPresetTree() const noexcept override { return presetTree; }

    // ZTBindingTargets
    int getNumGroups() const override { return (int) groupList.size(); }
    bool groupHasAnyTag (int groupIndex, const ZTTagIndexList& tags) const override;
    juce::String getTagName (int tagIndex) const override;
    juce::ValueTree getTagTree (int tagIndex) const override;

    //==============================================================================
    // Groups and their zones (message thread)

    /** What builds the groups' sounds (the processor's side); without it a preset's groups stay
        in the tree only. Set before loading. */
    void setGroupServices (ZTGroupServices* services) noexcept { groupServices = services; }

    /** The zones whose sample files the sample load still has to open; the load removes each
        zone whose file it opened, so afterwards the list names the missing samples. */
    const juce::ReferenceCountedArray<ZTSampleZone>& getSamplesToLoad() const noexcept { return samplesToLoad; }
    void removeSampleToLoad (ZTSampleZone* zone) override { samplesToLoad.removeObject (zone); }

    // ZTInstrumentContext
    void markMappedNote (int note) override { markNoteMapped (note); }
    void addSampleToLoad (ZTSampleZone::Ptr zone) override { samplesToLoad.add (zone); }
    ZTGroup* getGroup (int index) const override;

    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    const ZTPresetFolders& getPresetFolders() const noexcept { return presetFolders; }

    // Handles on the root's children; other parts may listen to them.
    juce::ValueTree uiTree, groupsTree, effectsTree, midiTree, tagsTree, modulatorsTree, noteSequencesTree, busesTree;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    std::shared_ptr<ZTGroup> makeGroup (const juce::ValueTree& groupElement, int index);

    void startListening();
    void stopListening();
    void publishRenderLists();
    void groupListChanged();

    void applyControlValue (const juce::ValueTree& control);
    void applyStateBindings (const juce::ValueTree& control);
    void applyMenuBindings (const juce::ValueTree& menu);
    void applyXYPadBindings (const juce::ValueTree& pad, const juce::Identifier& child, const juce::Identifier& property);
    void applyBindingChildren (const juce::ValueTree& element, const juce::var& value, float inputMin, float inputMax,
                               bool honourTriggerOnLoad);

    const ZTPresetFolders& presetFolders;
    juce::UndoManager* undoManager;
    juce::ValueTree presetTree;

    std::vector<std::shared_ptr<ZTGroup>> groupList;
    std::vector<std::shared_ptr<ZTEffectSetting>> globalEffects;
    std::vector<std::shared_ptr<ZTSampleTag>> tagList;
    std::vector<std::shared_ptr<ZTAudioBusSetting>> busList;

    std::atomic<float> volume { 1.0f };
    std::atomic<float> globalPan { 0.0f };
    std::atomic<float> globalTuning { 0.0f };
    std::atomic<int> pitchBendRange { 2 };
    std::array<bool, 128> mappedNotes {};

    ZTGroupServices* groupServices = nullptr;
    juce::ReferenceCountedArray<ZTSampleZone> samplesToLoad;

    bool listeningToTree = false;
    bool loading = false;
    bool reapplyingControlValues = false;

    ZTRenderEpoch renderEpoch;
    ZTPublished<RenderLists> renderLists { renderEpoch };

    ZTBindingApplier bindingApplier { *this, undoManager };
    ZTMidiMappings midiMappings { *this, bindingApplier, renderEpoch };
    ZTSequenceControl* sequenceControl = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZTInstrument)
};
