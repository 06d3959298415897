#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

/**
    A copy of the preset tree for the saves that a host makes off the message thread.

    The preset tree is edited on the message thread only, and a juce::ValueTree must not be read
    on one thread while another edits it, so a host thread never copies the live tree: it gets
    the copy that the message thread published last. The message thread publishes a fresh copy
    when asked (the end of a load or an unload) and refreshDelayMs after the first edit of the
    followed tree since its last copy, so a save off the message thread is at most that far
    behind the tree.

    Threads: everything but get() runs on the message thread; get() runs on any thread. A
    published copy is never edited afterwards, so several threads may read it at once.
*/
class ZTPresetStateSnapshot : private juce::ValueTree::Listener,
                              private juce::Timer
{
public:
    static constexpr int refreshDelayMs = 100;

    /** copyTree makes the copy to publish (the processor's copy with its parameter values). */
    explicit ZTPresetStateSnapshot (std::function<juce::ValueTree()> copyTree);
    ~ZTPresetStateSnapshot() override;

    /** Follows this tree's edits from now on (the tree that replaced the previous one). */
    void follow (juce::ValueTree tree);

    /** Publishes a fresh copy now. */
    void publish();

    /** The copy published last. */
    juce::ValueTree get() const;

private:
    void edited();
    void timerCallback() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { edited(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { edited(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { edited(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { edited(); }
    void valueTreeRedirected (juce::ValueTree&) override { edited(); }

    std::function<juce::ValueTree()> copyTree;
    juce::ValueTree followed;

    mutable juce::CriticalSection lock;
    juce::ValueTree published;

    JUCE_DECLARE_NON_COPYABLE (ZTPresetStateSnapshot)
};
