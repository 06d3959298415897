#pragma once

#include "model/ZTInstrument.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** MIDI learn: ties the next controller that arrives to a control of the preset's user
    interface, to the global tuning or to the global volume, by writing a `binding` inside a `cc`
    element of the preset's `midi` element. The mapping is then part of the preset: it is saved,
    restored and applied exactly like one written by hand.

    Every controller change passes through here; after a learn has been completed (or when none
    is under way) the controller's bindings are applied to the instrument.

    Message thread only: the engine hands controller changes over from the audio thread before
    they reach handleController. */
class ZTMidiLearn
{
public:
    enum TargetKind
    {
        controlTarget = 0,
        globalTuningTarget = -1,
        globalVolumeTarget = -2
    };

    /** Where one learned (or hand-written) mapping lives: the `cc` element's index among the
        children of `midi`, the `binding` element's index among the children of that `cc`, and
        the controller number written on the `cc`. */
    struct MappingLocation
    {
        int ccIndex = -1;
        int bindingIndex = -1;
        int controllerNumber = -1;

        bool operator== (const MappingLocation& other) const noexcept
        {
            return ccIndex == other.ccIndex && bindingIndex == other.bindingIndex
                && controllerNumber == other.controllerNumber;
        }
    };

    /** `stateChanged` is told whenever learning starts or ends. */
    ZTMidiLearn (ZTInstrument& instrument, juce::UndoManager& undoManager, std::function<void()> stateChanged);

    /** Learns for `target`: a control element of the first `tab` of `ui` (kind 0), or the
        preset's `groups` element (global tuning -1, global volume -2). A second start replaces
        the first. */
    void start (const juce::ValueTree& target, int kind);
    void cancel();
    bool isActive() const noexcept { return target.isValid(); }
    const juce::ValueTree& getTarget() const noexcept { return target; }
    int getTargetKind() const noexcept { return targetKind; }

    /** One controller change: completes a pending learn, then applies the controller's
        bindings. The channel plays no part. */
    void handleController (int channel, int controllerNumber, int value);

    /** The mappings that address a control (kind 0), or the global tuning or volume, in
        document order. */
    juce::Array<MappingLocation> findMappings (int kind, const juce::ValueTree& control) const;

    /** Removes one `binding` as an undoable edit; its `cc` element stays, even when empty. */
    void removeMapping (const MappingLocation& location);

private:
    /** Writes the learned binding; false when the target control is no longer in the `ui`. */
    bool completeLearn (int controllerNumber);
    juce::ValueTree findOrAddControllerElement (int controllerNumber);
    juce::ValueTree findOrAddBinding (juce::ValueTree& controller, int controlIndex);
    void setLearnedRange (juce::ValueTree& binding) const;

    ZTInstrument& instrument;
    juce::UndoManager& undoManager;
    std::function<void()> stateChanged;
    juce::ValueTree target;
    int targetKind = controlTarget;
};
