#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/*  One `tag` element under `tags`: a name that groups, samples, effects, modulators, controls and
    bindings refer to, which can be switched off, carries a volume and may limit how many voices
    that carry it sound at once. Its index is its position in the instrument's tag list.

    The tag re-reads an attribute of its own element when it changes and tells nobody: readers
    take the current values. enabled, volume and polyphony are atomics that the audio thread reads
    (relaxed) through the instrument's published tag list; the name is for the message thread.
*/
class ZTSampleTag : public juce::ValueTree::Listener
{
public:
    /** Keeps the element, reads name, enabled, volume and polyphony, then listens to it. */
    explicit ZTSampleTag (const juce::ValueTree& tagElement);
    ~ZTSampleTag() override;

    /** Re-reads one attribute with its default; other names are ignored. */
    void readProperty (const juce::Identifier& property);

    const juce::String& getName() const noexcept { return name; }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    float getVolume() const noexcept { return volume.load (std::memory_order_relaxed); }

    /** The most voices carrying the tag that may sound at once; negative for no limit. */
    int getPolyphony() const noexcept { return polyphony.load (std::memory_order_relaxed); }

    const juce::ValueTree& getTree() const noexcept { return tree; }

private:
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;

    juce::String name;
    std::atomic<bool> enabled { true };
    std::atomic<float> volume { 1.0f };
    std::atomic<int> polyphony { -1 };
    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE (ZTSampleTag)
};
