#pragma once

#include "model/ZTMIDINoteMapping.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/*  Carries the tree writes of note bindings from the audio thread, where notes are handled, to
    the message thread, the only thread that writes the preset tree.

    Each entry names a binding by its mapping and position and keeps the mapping alive with a
    shared pointer: the audio thread copies the pointer out of the published mapping set (an
    atomic increment, no allocation) into a slot the message thread has emptied, so the last
    reference is always dropped on the message thread, even when the mapping was replaced
    meanwhile. The slots are allocated once.

    One producer (the audio thread), one consumer (the message thread). A full queue drops the
    entry and counts it.
*/
class ZTNoteBindingQueue
{
public:
    static constexpr int capacity = 1024;

    struct Entry
    {
        ZTMIDINoteMappingPtr mapping;
        int bindingIndex = 0;
        double value = 0.0;
        int eventKind = 0;
        int note = 0;
        int sampleOffset = 0;
    };

    /** Audio thread. False when the queue is full. */
    bool push (const ZTMIDINoteMappingPtr& mapping, int bindingIndex, double value, int eventKind, int note,
               int sampleOffset) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 == 0)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        auto& entry = entries[(size_t) scope.startIndex1];
        entry.mapping = mapping;
        entry.bindingIndex = bindingIndex;
        entry.value = value;
        entry.eventKind = eventKind;
        entry.note = note;
        entry.sampleOffset = sampleOffset;
        return true;
    }

    /** Message thread: hands every waiting entry to `apply`, in the order pushed, and lets go of
        its mapping. */
    template <typename Function>
    void drain (Function&& apply)
    {
        for (;;)
        {
            Entry entry;
            {
                const auto scope = fifo.read (1);
                if (scope.blockSize1 == 0)
                    return;

                entry = std::move (entries[(size_t) scope.startIndex1]);
                entries[(size_t) scope.startIndex1].mapping.reset();
            }

            apply (entry);
        }
    }

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }
    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo { capacity };
    std::array<Entry, capacity> entries;
    std::atomic<int> dropped { 0 };
};
