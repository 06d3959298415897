#pragma once

// Zones of a test's own preset, arranged the way the engine arranges them for note starts:
// one group per zone (in sound-list order), the key index over them, the instrument's tags as
// the audio thread sees them, and a round-robin table of the engine's shape.

#include "ZTZoneTestFixture.h"

#include "engine/ZTNoteVelocity.h"
#include "engine/ZTRoundRobinSteps.h"
#include "engine/ZTRoundRobinTable.h"
#include "engine/ZTZoneKeyIndex.h"
#include "engine/ZTZoneSelector.h"

#include <array>

/** The engine's round-robin table. */
using ZTTestRoundRobinTable = ZTRoundRobinTable;

struct ZTSelectionTestFixture : ZTZoneTestFixture
{
    using Attributes = std::initializer_list<std::pair<juce::Identifier, juce::var>>;

    juce::ReferenceCountedArray<ZTSamplerSound> zones;
    ZTZoneKeyIndex index { [this] { return zones; } };
    ZTZoneSelector::Tags tags;
    juce::ValueTree tagsTree { ZTIdentifiers::tags };
    ZTTestRoundRobinTable table;
    juce::Random random { 99 };
    ZTZoneSelector::TableRoundRobins<ZTTestRoundRobinTable> roundRobins { table, random };
    std::array<int, 128> controllers {};
    ZTZoneSelector::HeldNotes held {};

    /** A zone in a group of its own, appended to the sound list as the engine's addSound does. */
    ZTSamplerSound& addZone (Attributes attributes)
    {
        auto& z = zone (addGroup ({}, { sample (attributes) }));
        zones.add (&z);
        ZTRoundRobinSteps::growFor (table, z);
        return z;
    }

    /** The instrument's tag records, in index order, with the given attributes per name. */
    void setTag (const juce::String& name, Attributes attributes)
    {
        const auto tagIndex = instrument.getOrCreateTagIndex (name);
        while ((int) tags.size() <= tagIndex)
        {
            juce::ValueTree tag (ZTIdentifiers::tag);
            tag.setProperty (ZTIdentifiers::name, instrument.tagNames[(int) tags.size()], nullptr);
            tagsTree.appendChild (tag, nullptr);
            tags.push_back (std::make_shared<ZTSampleTag> (tag));
        }
        for (auto& [property, value] : attributes)
            tagsTree.getChild (tagIndex).setProperty (property, value, nullptr);
    }

    ZTZoneSelector::Context context (bool anotherNoteHeld = false)
    {
        ZTZoneSelector::Context c;
        c.controllerValues = controllers.data();
        c.heldNotes = &held;
        c.anotherNoteHeld = anotherNoteHeld;
        c.tags = &tags;
        c.roundRobins = &roundRobins;
        c.engineMode = 1; // zones play from memory: no preload to wait for
        return c;
    }

    struct Started
    {
        int zone; // position in the sound list
        int note;
        bool legato;
        bool operator== (const Started& other) const { return zone == other.zone && note == other.note && legato == other.legato; }
    };

    /** Advances the round robins as a voice does, then collects what the event starts. */
    std::vector<Started> trigger (ZTZoneSelector::Event event)
    {
        if (event.selectionNote < 0)
            event.selectionNote = event.note;
        const bool anotherNoteHeld = std::any_of (held.begin(), held.end(), [] (bool h) { return h; });
        ZTRoundRobinSteps::advance (table, event.kind, anotherNoteHeld);

        std::vector<Started> started;
        const ZTZoneKeyIndex::Reader reader = index.read();
        ZTZoneSelector::forEachTriggered (*reader.get(), event, context (anotherNoteHeld),
                                          [&] (ZTSamplerSound& z, const ZTZoneSelector::Start& s) {
                                              started.push_back ({ zones.indexOf (&z), s.note, s.legato });
                                          });
        return started;
    }

    /** A note-on of a MIDI velocity, after the velocity pre-processor. */
    std::vector<Started> noteOn (int note, int velocity = 100)
    {
        return trigger ({ ZTRoundRobinSteps::noteOnEvent, 1, note, note, velocity, -1, -1 });
    }

    std::vector<Started> release (int note, int velocity = 100)
    {
        return trigger ({ ZTRoundRobinSteps::releaseEvent, 1, note, note, velocity, -1, -1 });
    }

    std::vector<Started> controller (int number, int value)
    {
        return trigger ({ ZTRoundRobinSteps::controllerEvent, 1, -1, -1, -1, number, value });
    }

    /** The sound-list positions a note-on starts. */
    std::vector<int> zonesOf (const std::vector<Started>& started)
    {
        std::vector<int> positions;
        for (auto& s : started)
            positions.push_back (s.zone);
        return positions;
    }

    void build() { index.rebuild(); }
};

/** A fresh scene of its own for each case of a table. */
struct ZTSelectionScene final : ZTSelectionTestFixture
{
    void TestBody() override {}
};
