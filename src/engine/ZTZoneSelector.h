#pragma once

#include "engine/ZTRoundRobinSteps.h"
#include "engine/ZTZoneKeyIndex.h"
#include "model/ZTSampleTag.h"

#include <array>
#include <memory>
#include <vector>

/**
    Which sample zones sound for a note-on, a release or a controller start.

    Every zone that passes its test sounds: selection never stops at the first match. A note-on
    tries the attack trigger first; when that fails it falls back to legato (with the played
    note) while another key is held, or to "first" when none is. Velocities are compared as MIDI
    velocities against the zones' loVel..hiVel, both ends included.

    Candidates come from the key index (the zones of the note's key, or of the controller), in
    the sound list's order, so a note start costs in proportion to the zones of its key.
    Audio thread; allocates nothing and takes no lock.
*/
class ZTZoneSelector
{
public:
    using Tags = std::vector<std::shared_ptr<ZTSampleTag>>;
    using HeldNotes = std::array<bool, 128>;

    /** Where the round robins stand: whether a zone is at its turn for a trigger. */
    class RoundRobins
    {
    public:
        virtual ~RoundRobins() = default;
        virtual bool isAtPosition (const ZTSamplerSound& zone, int trigger) const noexcept = 0;
    };

    /** The round robins of an engine table (see ZTRoundRobinSteps). A test brings the cell it
        reads up to date, drawing from the generator. */
    template <typename Table>
    class TableRoundRobins : public RoundRobins
    {
    public:
        TableRoundRobins (Table& t, juce::Random& r) : table (t), random (r) {}
        bool isAtPosition (const ZTSamplerSound& zone, int trigger) const noexcept override
        {
            return ZTRoundRobinSteps::isAtPosition (table, zone, trigger, random);
        }

    private:
        Table& table;
        juce::Random& random;
    };

    /** What the tests read of the engine and of the other voices. */
    struct Context
    {
        const int* controllerValues = nullptr; // 128: the last value of each controller on any channel
        const HeldNotes* heldNotes = nullptr;  // keys held by other voices that hold players
        bool anotherNoteHeld = false;
        const Tags* tags = nullptr; // the instrument's tags, by index
        const RoundRobins* roundRobins = nullptr; // null: every zone is at its turn
        int engineMode = 2; // 1 in memory, 2 disk streaming
    };

    /** One event. For a controller start note and velocity are -1; for the others controller
        and value are -1. selectionNote is the note used for the key tests of attack, first
        and release (the tuned note when zones follow the tuning). */
    struct Event
    {
        int kind = ZTRoundRobinSteps::noteOnEvent;
        int channel = 1;
        int note = -1;
        int selectionNote = -1;
        int velocity = -1; // MIDI velocity 0..127, after the velocity pre-processor
        int controller = -1;
        int controllerValue = -1;
    };

    /** What to start for a zone that sounds. */
    struct Start
    {
        bool sounds = false;
        int note = -1;
        bool legato = false;
    };

    static bool isSoundTriggered (ZTSamplerSound& zone, int channel, int note, int velocity, int trigger,
                                  const Context& context) noexcept;

    static bool isSoundTriggeredByController (const ZTSamplerSound& zone, int channel, int controller, int value,
                                              const RoundRobins* roundRobins) noexcept;

    /** Whether a controller message starts any zone: only the zones with a trigger window for
        that controller are looked at. */
    static bool anyTriggeredByController (const ZTZoneKeyIndex::Snapshot& index, int channel, int controller, int value,
                                          const RoundRobins* roundRobins) noexcept;

    /** loVel <= velocity <= hiVel, on MIDI velocities. */
    static bool velocityMatches (const ZTSamplerSound& zone, int velocity) noexcept;

    /** Every tag of the zone that names an existing tag names an enabled one. */
    static bool tagsEnabled (const ZTSamplerSound& zone, const Tags* tags) noexcept;

    /** Whether a disk-streamed zone has its preload ready; zones held in memory always are. */
    static bool isReadyToPlay (const ZTSamplerSound& zone, int engineMode);

    /** The decision for one zone. */
    static Start decide (ZTSamplerSound& zone, const Event& event, const Context& context);

    /** Calls start (zone, Start) for every zone that sounds for the event, in sound-list order;
        returns how many sounded. */
    template <typename StartFunction>
    static int forEachTriggered (const ZTZoneKeyIndex::Snapshot& index, const Event& event, const Context& context,
                                 StartFunction&& start)
    {
        int started = 0;
        auto visit = [&] (int position) {
            auto& zone = *index.zones.getObjectPointerUnchecked (position);
            const auto decision = decide (zone, event, context);
            if (decision.sounds)
            {
                start (zone, decision);
                ++started;
            }
        };

        if (event.kind == ZTRoundRobinSteps::controllerEvent)
        {
            if (juce::isPositiveAndBelow (event.controller, ZTSamplerSound::numControllers))
                for (auto position : index.byController[(size_t) event.controller])
                    visit (position);
            return started;
        }

        const auto* primary = candidatesOf (index, event.selectionNote);
        const auto* legato = (event.kind == ZTRoundRobinSteps::noteOnEvent && context.anotherNoteHeld
                              && event.note != event.selectionNote)
                                 ? candidatesOf (index, event.note)
                                 : nullptr;
        walkInOrder (primary, legato, visit);
        return started;
    }

private:
    static const std::vector<int>* candidatesOf (const ZTZoneKeyIndex::Snapshot& index, int key) noexcept
    {
        return juce::isPositiveAndBelow (key, 128) ? &index.byKey[(size_t) key] : nullptr;
    }

    /** Visits the union of two ascending position lists once each, in ascending order. */
    template <typename Visit>
    static void walkInOrder (const std::vector<int>* a, const std::vector<int>* b, Visit&& visit)
    {
        const int* first = a != nullptr ? a->data() : nullptr;
        const int* second = b != nullptr ? b->data() : nullptr;
        const size_t firstSize = a != nullptr ? a->size() : 0, secondSize = b != nullptr ? b->size() : 0;
        size_t i = 0, j = 0;
        while (i < firstSize || j < secondSize)
        {
            const auto next = j >= secondSize || (i < firstSize && first[i] <= second[j]) ? first[i] : second[j];
            visit (next);
            while (i < firstSize && first[i] == next) ++i;
            while (j < secondSize && second[j] == next) ++j;
        }
    }
};
