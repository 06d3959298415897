/*
 * Collects one block's modulation entries by row, beside a list of the distinct targets they
 * address. A block starts with reset() or clear(), is filled through addEntry(), directly or by
 * merging another snapshot, and is then read by row or queried with hasTarget(). The row counts
 * and rowsInUse decide what is valid, so reset() can leave old entries in place.
 */
#include "modulation/ZTModulationData.h"

#include <algorithm>

ZTModulationData::Row::Row (int rowCapacity)
    : entries (new ZTModulationEntry[(size_t) std::max (0, rowCapacity)]()),
      capacity (std::max (0, rowCapacity))
{
}

bool ZTModulationData::Row::append (const ZTModulationEntry& entry) noexcept
{
    if (isFull())
        return false;

    entries[(size_t) count++] = entry;
    return true;
}

ZTModulationData::ZTModulationData (int numRows, int rowCapacity)
{
    if (numRows >= 0 && rowCapacity >= 0)
        resize (numRows, rowCapacity);
}

void ZTModulationData::resize (int numRows, int newCapacity)
{
    if (numRows < 0 || newCapacity < 0)
        return;

    if (newCapacity != capacity)
    {
        // Existing rows are exchanged and capacity is updated before rows are added below, so old
        // and new rows end up with the same capacity.
        for (auto& row : rows)
            if (row->getCapacity() != newCapacity)
                row = std::make_unique<Row> (newCapacity);

        capacity = newCapacity;
    }

    while ((int) rows.size() > numRows)
        rows.pop_back();

    while ((int) rows.size() < numRows)
        rows.push_back (std::make_unique<Row> (capacity));

    // Room for one target per entry of a row: the usual block never makes the list grow.
    targets.reserve ((size_t) capacity);
}

void ZTModulationData::addEntry (int row, const ZTModulationEntry& entry)
{
    if (row < 0)
        return;

    if (row >= getNumRows())
        resize (row + 1, capacity);

    rows[(size_t) row]->append (entry);
    recordTarget (entry.getTarget());
    // Lower rows count as in use even when empty: a first entry for row 6 of a 4-row snapshot
    // makes 7 rows, all in use.
    rowsInUse = std::max (rowsInUse, row + 1);
}

void ZTModulationData::recordTarget (const ZTModulationTarget& target)
{
    // Equality includes tag order, so the same tags in another order make a second target.
    if (std::find (targets.begin(), targets.end(), target) == targets.end())
        targets.push_back (target);
}

void ZTModulationData::reset() noexcept
{
    rowsInUse = 0;
    targets.clear();

    for (auto& row : rows)
        row->count = 0;
}

void ZTModulationData::clear() noexcept
{
    // Has to run before reset(), which zeroes the counts that bound this fill.
    for (auto& row : rows)
        std::fill (row->entries.get(), row->entries.get() + row->count, ZTModulationEntry());

    reset();
}

void ZTModulationData::addEntriesFrom (const ZTModulationData& other)
{
    // The second bound is needed because resize() can remove rows without lowering rowsInUse.
    for (int k = 0; k < other.rowsInUse && k < other.getNumRows(); ++k)
        for (const auto& entry : other.getRow (k))
            addEntry (k, entry);
}

void ZTModulationData::addEntriesFrom (const std::shared_ptr<ZTModulationData>& other)
{
    if (other != nullptr)
        addEntriesFrom (*other);
}

bool ZTModulationData::hasTarget (int type, int level, int parameter, int groupIndex, int effectIndex,
                                  const int* tags, int tagCount) const noexcept
{
    if (rowsInUse == 0)
        return false;

    return std::any_of (targets.begin(), targets.end(), [&] (const ZTModulationTarget& target) {
        return target.matches (type, level, parameter, groupIndex, effectIndex, tags, tagCount);
    });
}
