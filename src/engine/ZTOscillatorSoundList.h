#pragma once

#include "engine/ZTOscillatorSound.h"
#include "foundation/ZTPublished.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

class ZTInstrument;

/**
    The oscillator sounds of every group, in group order and then in each group's order, as the
    note starts walk them. The groups change their own lists when an `oscillator` element is
    added or removed; this copy follows on the message thread and is published whole, so the
    audio thread walks a list that never changes under it.

    Threads: rebuild, watch and the tree callbacks run on the message thread; get runs on the
    audio thread inside a block (one atomic load). A replaced list, and a sound only it held, is
    freed through the render epoch once no block can see it.
*/
class ZTOscillatorSoundList : private juce::AsyncUpdater,
                              private juce::ValueTree::Listener
{
public:
    using List = std::vector<ZTOscillatorSound::Ptr>;

    explicit ZTOscillatorSoundList (ZTInstrument& instrument);
    ~ZTOscillatorSoundList() override;

    /** Collects the groups' oscillator sounds now and publishes them. Message thread. */
    void rebuild()
    {
        rebuild ([] (const ZTOscillatorSound&) { return false; });
    }

    /** The same, leaving out the sounds for which leavesOut answers true (they are on their way
        out of their group). */
    void rebuild (const std::function<bool (const ZTOscillatorSound&)>& leavesOut);

    /** Publishes an empty list (the preset is being unloaded). Message thread. */
    void clear();

    /** Rebuilds after oscillators or groups are added or removed below this tree. */
    void watch (const juce::ValueTree& tree);

    /** The current list, null before the first rebuild. Audio thread: valid until the block ends. */
    const List* get() const noexcept { return published.get(); }

private:
    void handleAsyncUpdate() override { rebuild(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { triggerAsyncUpdate(); }

    ZTInstrument& instrument;
    ZTPublished<List> published;
    juce::ValueTree watched;

    JUCE_DECLARE_NON_COPYABLE (ZTOscillatorSoundList)
};
