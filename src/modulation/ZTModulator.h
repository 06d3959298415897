#pragma once

#include "foundation/ZTPublished.h"
#include "modulation/ZTBinding.h"
#include "modulation/ZTModulatorMidiState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <vector>

/*  The base of every modulator: one element of the preset's `modulators` with the `binding`
    children that say which parameters it moves.

    A bank evaluates its modulators once per slice of at most 64 samples (the value at the start
    of the slice goes into the slice's entries) and lets them skip the rest of the slice.

    Threads. Construction, setTree and the element's listener run on the message thread (or
    the thread that updates the bank); they re-read attributes into the modulator's own
    single-value fields and rebuild the bindings. The audio thread runs advance, skip, getValue,
    noteOn, noteOff, reset and readBankState, and reads the bindings only through getBindings:
    an immutable list of copies that the modulator republishes whenever its bindings change, and
    retires through the render epoch (docs/threading.md).
*/
class ZTModulator : public juce::ValueTree::Listener
{
public:
    using BindingList = std::vector<ZTBinding>;

    /** Adopts the element, builds its bindings with the kind's input range and listens. The
        concrete modulator reads its own attributes in its constructor. */
    ZTModulator (ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch,
                 const juce::ValueTree& element, const juce::String& typeName, double inputMin,
                 double inputMax);
    ~ZTModulator() override;

    virtual void setSampleRate (double rate) {}
    virtual void noteOn() {}
    virtual void noteOff() {}
    virtual void reset() {}

    /** Computes the next sample's output and makes it the current value. */
    virtual void advance() {}

    /** The current value times the modulator's amount. */
    virtual float getValue() const { return 1.0f; }

    /** Adopts a new element: re-reads every attribute and rebuilds the bindings. */
    virtual void setTree (const juce::ValueTree& element);

    /** Advances n samples without producing output. */
    virtual void skip (int numSamples) {}

    /** Takes what the modulator follows of the bank's MIDI state before a slice; false when the
        modulator sits this slice out (no entries, no advancing). Audio thread. */
    virtual bool readBankState (const ZTModulatorMidiState& state) noexcept { return true; }

    const juce::String& getTypeName() const noexcept { return typeName; }
    const juce::ValueTree& getTree() const noexcept { return tree; }

    /** The published copies of the bindings, in element order (audio thread, inside a block). */
    const BindingList& getBindings() const noexcept { return *publishedBindings.get(); }
    int getNumBindings() const noexcept { return (int) getBindings().size(); }

    /** Set from the element's `trigger` on the message thread, read by noteOn on the audio
        thread. */
    std::atomic<bool> triggerOnAttack { false };

protected:
    /** Re-reads one attribute of the modulator's own element; names it does not read are
        ignored. */
    virtual void readAttribute (const juce::Identifier& name) {}

    /** Re-reads every attribute, in the order the kind reads them. */
    virtual void readAllAttributes() {}

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;

    ZTTagIndexSource& instrument;
    juce::ValueTree tree;

private:
    void rebuildBindings();
    void publishBindings();

    const juce::String typeName;
    const double inputMin, inputMax;
    std::vector<std::unique_ptr<ZTBinding>> bindings;
    ZTPublished<BindingList> publishedBindings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTModulator)
};
