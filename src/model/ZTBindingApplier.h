#pragma once

#include "model/ZTBindingTargets.h"
#include "model/ZTSequenceControl.h"
#include "modulation/ZTBinding.h"

#include <juce_data_structures/juce_data_structures.h>

/*  Writes bound values into the preset tree: a binding's level, type, indices or tags and
    parameter name the elements and the attribute; the value is translated by the binding and
    converted where the target needs it. Every write is its own step of the undo manager, and the
    model objects that view the written element follow by listening. Instrument-level note
    sequence bindings start or stop a sequence instead of writing.

    Threads: applyBinding and getControlPosition write the tree and run on
    the message thread. applyWithoutTree is the audio thread's part of a note binding: it carries
    out what needs no tree write (a sequence start or stop, stopping every sequence) and reports
    whether the binding still has a tree write for the message thread.
*/
class ZTBindingApplier
{
public:
    /** What raised the application. */
    enum EventKind
    {
        controlEvent = 1,
        noteOnEvent = 2,
        noteOffEvent = 3,
        controllerEvent = 4
    };

    ZTBindingApplier (ZTBindingTargets& targets, juce::UndoManager* undoManager);

    /** The engine's sequence players; without them sequence bindings do nothing. */
    void setSequenceControl (ZTSequenceControl* control) noexcept { sequences = control; }

    /** Message thread: translates the value and writes it where the binding points. A result
        that is not a finite number is dropped: nothing non-finite reaches the preset. */
    void applyBinding (const ZTBinding& binding, const juce::var& value, double inputMin, double inputMax,
                       int eventKind, int note, int sampleOffset);

    /** Audio thread: carries out a binding that writes nothing into the tree and returns true;
        returns false, doing nothing, for one that does (to be applied on the message thread).
        A disabled binding counts as done. Never allocates, locks or logs. */
    bool applyWithoutTree (const ZTBinding& binding, double value, double inputMin, double inputMax, int eventKind,
                           int note, int sampleOffset) const noexcept;

    /** The control's position within its tab, stored on it as `_index` (past the undo manager);
        -1 when the element lies in no tab. */
    int getControlPosition (juce::ValueTree control) const;

    /** Whether the element's `tags` (comma separated, quotes group a name, pieces trimmed, or
        untrimmed for controls) names one of the tags. Indices outside the tag list are skipped. */
    bool elementHasAnyTag (const juce::ValueTree& element, const ZTTagIndexList& tags, bool trimPieces = true) const;

    /** The logged line of a tag binding whose tag is unknown. */
    static juce::String unknownTagMessage (const juce::String& name) { return "Couldn't find tag: " + name; }

private:
    void applyBusBinding (const ZTBinding& binding, const juce::var& value);
    void applyGroupBinding (const ZTBinding& binding, const juce::var& value);
    void applyInstrumentBinding (const ZTBinding& binding, const juce::var& value, int eventKind, int note,
                                 int sampleOffset);
    void applyMidiBinding (const ZTBinding& binding, const juce::var& value);
    void applyTagBinding (const ZTBinding& binding, const juce::var& value);
    void applyUiBinding (const ZTBinding& binding, const juce::var& value);
    void applyNoteSequenceBinding (const ZTBinding& binding, const juce::var& value, int eventKind, int note,
                                   int sampleOffset);

    void applyGroupEffectBinding (juce::ValueTree group, const ZTBinding& binding, const juce::var& value);
    void applyEffectListBinding (const ZTBinding& binding, const juce::var& value, const juce::ValueTree& effects);
    void setEffectParameter (const ZTBinding& binding, const juce::var& value, juce::ValueTree effect);
    void setModulatorParameter (const ZTBinding& binding, const juce::var& value, juce::ValueTree modulator);
    void setBindingParameter (const ZTBinding& binding, const juce::var& value, juce::ValueTree target);
    void setControlParameter (const ZTBinding& binding, const juce::var& value, juce::ValueTree control);

    /** The request a sequence binding makes, or false when it makes none. */
    bool makeSequenceRequest (const ZTBinding& binding, double translated, const juce::var& translatedVar,
                              int eventKind, int note, int sampleOffset, ZTSequenceControl::Request& request) const noexcept;

    /** One undoable write; nothing for an invalid element. */
    void write (juce::ValueTree element, const juce::Identifier& attribute, const juce::var& value);

    juce::ValueTree child (const juce::Identifier& type) const;

    ZTBindingTargets& targets;
    juce::UndoManager* undoManager;
    ZTSequenceControl* sequences = nullptr;
};
