#pragma once

#include "engine/ZTSamplerSound.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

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

    An advance only counts the column's events (the table's advanceColumn); a cell catches up
    with the events it missed when a zone reads it, drawing from the same distribution as that
    many single steps would have (catchUp). So a note-on costs draws only for the cells its zones
    read, not for every random cell of all rows.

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
    static void advance (Table& table, int eventKind, bool anotherNoteHeld) noexcept
    {
        switch (eventKind)
        {
            case noteOnEvent:
                table.advanceColumn (ZTSamplerSound::attackTrigger);
                table.advanceColumn (anotherNoteHeld ? ZTSamplerSound::legatoTrigger : ZTSamplerSound::firstTrigger);
                break;
            case releaseEvent:
                table.advanceColumn (ZTSamplerSound::releaseTrigger);
                break;
            case controllerEvent:
                table.advanceColumn (ZTSamplerSound::ccTrigger);
                break;
            default:
                break;
        }
    }

    /** Mode "always" passes; otherwise the zone's position must be its cell's, brought up to
        date first. */
    template <typename Table>
    static bool isAtPosition (Table& table, const ZTSamplerSound& zone, int trigger, juce::Random& random) noexcept
    {
        const auto mode = zone.getSequenceMode();
        if (mode <= ZTSamplerSound::always)
            return true;

        auto& cell = table.at (Table::rowForLength (zone.getSequenceLength()), trigger, mode);
        const auto advances = table.getAdvances (trigger);
        catchUp (cell, mode, advances - cell.advancesSeen, random);
        cell.advancesSeen = advances;
        return zone.getSequencePosition() == cell.position;
    }

    /** The cell after `steps` events, drawn from what that many single steps give. */
    template <typename Cell>
    static void catchUp (Cell& cell, int mode, std::uint32_t steps, juce::Random& random) noexcept
    {
        if (steps == 0 || cell.length <= 1)
            return;

        if (steps == 1)
        {
            advanceCell (cell, mode, random);
            return;
        }

        const auto length = (std::int64_t) cell.length;
        const auto position = (std::int64_t) cell.position;

        if (mode == ZTSamplerSound::roundRobin)
        {
            // Positions run 1 .. length, 1, ...; a reset cell (0) reaches 1 at its first step.
            cell.position = (int) ((position - 1 + (std::int64_t) steps) % length) + 1;
        }
        else if (mode == ZTSamplerSound::trueRandom || position < 1 || position > length)
        {
            // Each step forgets the last; without repeat, a first step from nowhere is uniform,
            // and uniform stays uniform.
            cell.position = 1 + random.nextInt (cell.length);
        }
        else if (length == 2)
        {
            if (steps % 2 == 1)
                cell.position = 3 - cell.position; // two positions without repeat alternate
        }
        else
        {
            // Without repeat, each step moves to one of the others; after k steps the chance to
            // stand where it started is (1 + (n - 1) (-1 / (n - 1))^k) / n, the rest uniform.
            const auto others = (double) (length - 1);
            const auto stay = (1.0 + others * std::pow (-1.0 / others, (double) std::min<std::uint32_t> (steps, 64))) / (double) length;

            if (random.nextDouble() >= stay)
            {
                const auto other = 1 + random.nextInt (cell.length - 1);
                cell.position = other >= cell.position ? other + 1 : other;
            }
        }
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

};
