/*
 * Resets the round-robin cells, lets row 0 grow to the highest position it is given, and maps a
 * sequence length to its row.
 */
#include "engine/ZTRoundRobinTable.h"

#include <algorithm>

void ZTRoundRobinTable::reset() noexcept
{
    advances.fill (0);

    for (int row = 0; row < numRows; ++row)
        for (auto& column : cells[(size_t) row])
            for (auto& cell : column)
                cell = { row, 0, 0 };
}

void ZTRoundRobinTable::grow (int trigger, int mode, int position) noexcept
{
    auto& cell = at (0, trigger, mode);
    cell.length = std::max (cell.length, position);
}

int ZTRoundRobinTable::rowForLength (int sequenceLength) noexcept
{
    // Lengths above 99 share row 99.
    return sequenceLength > 0 ? clampIndex (sequenceLength, numRows) : 0;
}
