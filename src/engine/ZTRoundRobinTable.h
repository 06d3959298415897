#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** The round-robin state of the engine: for every sequence length (row 0..99), every trigger
    code (column 0..6, so that every zone trigger, legato and continuous included, has a column of
    its own) and every sequence mode (0..3), a length and the current position.

    A zone with a sequence length above 0 uses the row of that length; zones without one share
    row 0, whose lengths grow to the highest position such a zone names.

    Every event advances whole columns, but a note-on reads only the few cells its zones name:
    so an advance only counts the column's events, and a cell catches up with the events it has
    not seen when it is read (ZTRoundRobinSteps). A hundred rows of random cells then cost a draw
    each only when a zone reads them.

    Threads: reset and grow run on the message or loading thread while no note sounds (preset
    unload and load); the audio thread reads and advances positions. Fixed storage: nothing here
    allocates. */
class ZTRoundRobinTable
{
public:
    static constexpr int numRows = 100;
    static constexpr int numTriggers = 7;
    static constexpr int numModes = 4;

    struct Cell
    {
        int length = 0;
        int position = 0;
        std::uint32_t advancesSeen = 0; // the column's advances already applied to position
    };

    ZTRoundRobinTable() { reset(); }

    /** Row r: every length r, every position 0. */
    void reset() noexcept;

    /** A zone without a sequence length raises the length of its row-0 cell to its position. */
    void grow (int trigger, int mode, int position) noexcept;

    /** The cell, with arguments outside the table taken as the nearest cell, so that no zone
        attribute can reach outside it. */
    Cell& at (int row, int trigger, int mode) noexcept
    {
        return cells[(size_t) clampIndex (row, numRows)][(size_t) clampIndex (trigger, numTriggers)]
                    [(size_t) clampIndex (mode, numModes)];
    }
    const Cell& at (int row, int trigger, int mode) const noexcept
    {
        return const_cast<ZTRoundRobinTable&> (*this).at (row, trigger, mode);
    }

    /** The row a zone with this sequence length uses. */
    static int rowForLength (int sequenceLength) noexcept;

    /** One event's advance of every cell of a column; the cells catch up when read. */
    void advanceColumn (int trigger) noexcept { ++advances[(size_t) clampIndex (trigger, numTriggers)]; }
    /** How many times the column has advanced since the reset (wrapping). */
    std::uint32_t getAdvances (int trigger) const noexcept { return advances[(size_t) clampIndex (trigger, numTriggers)]; }

private:
    static int clampIndex (int value, int size) noexcept { return value < 0 ? 0 : (value >= size ? size - 1 : value); }

    std::array<std::array<std::array<Cell, numModes>, numTriggers>, numRows> cells;
    std::array<std::uint32_t, numTriggers> advances {};
};
