#pragma once

#include "engine/ZTSamplerSound.h"

#include <juce_core/juce_core.h>

/**
    How round robins move and which zones they let through, over the engine's round-robin table
    (any table with the engine table's shape: at (row, trigger, mode) giving a {length, position}
    cell, rowForLength, numRows and numModes).

    A zone reads the cell of its row (its `seqLength` when above 0, else row 0), of the trigger
    it is tested for, and of its mode, and sounds when its `seqPosition` equals the cell's
    position. Row 0 collects the zones without a length: its lengths grow to the highest
    position used, so positions 1..n cycle by themselves.

    Every event moves the columns of the triggers it can sound, once, before any zone is tested
    and whether or not a zone then sounds: a note-on the attack column, and the "first" column
    when no other key is held or the legato column when one is; a release the release column; a
    controller start the controller column. "first" and legato zones therefore cycle like attack
    zones, each over the note-ons that can play them. Continuous zones take no round robin.

    Audio thread for advance and the position test (allocates nothing); growFor on the loading
    thread while no notes sound.
*/
struct ZTRoundRobinSteps
{
    enum EventKind { noteOnEvent = 1, releaseEvent = 2, controllerEvent = 3 };

    template <typename Table>
    static void growFor (Table& table, const ZTSamplerSound& zone) noexcept
    {
        if (zone.getSequenceLength() <= 0)
        {
            auto& cell = table.at (0, zone.getTrigger(), zone.getSequenceMode());
            cell.length = juce::jmax (cell.length, zone.getSequencePosition());
        }
    }

    template <typename Table>
    static void advance (Table& table, int eventKind, bool anotherNoteHeld, juce::Random& random) noexcept
    {
        switch (eventKind)
        {
            case noteOnEvent:
                advanceColumn (table, ZTSamplerSound::attackTrigger, random);
                advanceColumn (table, anotherNoteHeld ? ZTSamplerSound::legatoTrigger : ZTSamplerSound::firstTrigger, random);
                break;
            case releaseEvent:
                advanceColumn (table, ZTSamplerSound::releaseTrigger, random);
                break;
            case controllerEvent:
                advanceColumn (table, ZTSamplerSound::ccTrigger, random);
                break;
            default:
                break;
        }
    }

    /** Mode "always" passes; otherwise the zone's position must be its cell's. */
    template <typename Table>
    static bool isAtPosition (const Table& table, const ZTSamplerSound& zone, int trigger) noexcept
    {
        const auto mode = zone.getSequenceMode();
        return mode <= ZTSamplerSound::always
               || zone.getSequencePosition() == table.at (Table::rowForLength (zone.getSequenceLength()), trigger, mode).position;
    }

    template <typename Cell>
    static void advanceCell (Cell& cell, int mode, juce::Random& random) noexcept
    {
        if (cell.length <= 1)
            return;

        if (mode == ZTSamplerSound::roundRobin)
        {
            cell.position = cell.position + 1 > cell.length ? 1 : cell.position + 1;
        }
        else if (mode == ZTSamplerSound::trueRandom)
        {
            cell.position = 1 + random.nextInt (cell.length);
        }
        else
        {
            // Without repeat: draw again until the position moves (the length is at least 2).
            auto next = cell.position;
            while (next == cell.position)
                next = 1 + random.nextInt (cell.length);
            cell.position = next;
        }
    }

private:
    template <typename Table>
    static void advanceColumn (Table& table, int trigger, juce::Random& random) noexcept
    {
        for (int row = 0; row < Table::numRows; ++row)
            for (int mode = ZTSamplerSound::roundRobin; mode < Table::numModes; ++mode)
                advanceCell (table.at (row, trigger, mode), mode, random);
    }
};
