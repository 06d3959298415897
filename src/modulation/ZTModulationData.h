#pragma once

#include "modulation/ZTModulationEntry.h"

#include <memory>
#include <vector>

/*  The modulation snapshot of one block: one row of entries per slice of 64 samples (row k for
    samples 64k .. 64k + 63) and the distinct targets that occur in the block.

    Rows are allocated with their full capacity when made and never grow; an entry offered to a
    full row is dropped, but its target is still recorded. reset() and clear() keep every
    allocation, so filling and reading a snapshot on the audio thread allocates nothing as long as
    the block fits the rows and the targets fit what the target list has held (it is reserved for
    one target per entry of a row). Only addEntry() on a row beyond the last grows the snapshot,
    and only then does it allocate.

    Held by std::shared_ptr: the engine replaces a snapshot off the audio thread and each block
    works on its own copy of the pointer. No lock; one thread fills and reads it at a time.
*/
class ZTModulationData
{
public:
    static constexpr int samplesPerRow = 64;

    /** A row's entries in the order they were added. */
    class Row
    {
    public:
        explicit Row (int capacity);

        int size() const noexcept { return count; }
        int getCapacity() const noexcept { return capacity; }
        bool isFull() const noexcept { return count >= capacity; }
        const ZTModulationEntry& operator[] (int i) const noexcept { return entries[(size_t) i]; }
        const ZTModulationEntry* begin() const noexcept { return entries.get(); }
        const ZTModulationEntry* end() const noexcept { return entries.get() + count; }

    private:
        friend class ZTModulationData;

        bool append (const ZTModulationEntry& entry) noexcept;

        std::unique_ptr<ZTModulationEntry[]> entries;
        int capacity = 0;
        int count = 0;
    };

    /** `rows` rows of `capacity` entries each; negative arguments make an empty snapshot. */
    ZTModulationData (int rows, int capacity);

    /** Adds or removes rows at the end; a changed capacity replaces every row by an empty one of
        the new capacity. Nothing when either argument is negative. Allocates. */
    void resize (int rows, int capacity);

    /** Appends the entry to row `row` when it has room, grows the snapshot first when the row does
        not exist yet, records the entry's target and counts the row as in use. Nothing for a
        negative row. */
    void addEntry (int row, const ZTModulationEntry& entry);

    /** Starts a new block: no rows in use, no targets; entries and storage stay. */
    void reset() noexcept;

    /** As reset(), and every entry that was in use is overwritten with an empty entry. The target
        list keeps its storage so that clearing is safe where a voice starts a note. */
    void clear() noexcept;

    /** Adds every entry of the other snapshot's rows in use to the same rows here, in order. */
    void addEntriesFrom (const ZTModulationData& other);
    void addEntriesFrom (const std::shared_ptr<ZTModulationData>& other);

    bool hasEntries() const noexcept { return rowsInUse > 0; }
    int getNumRowsInUse() const noexcept { return rowsInUse; }
    int getNumRows() const noexcept { return (int) rows.size(); }
    int getCapacity() const noexcept { return capacity; }
    const Row& getRow (int k) const noexcept { return *rows[(size_t) k]; }

    /** The distinct targets of the block in order of first appearance. */
    const std::vector<ZTModulationTarget>& getTargets() const noexcept { return targets; }

    /** Whether any target of the block passes ZTModulationTarget::matches for this query; false
        while no row is in use. Lets a consumer skip its per-slice work. */
    bool hasTarget (int type, int level, int parameter, int groupIndex, int effectIndex,
                    const int* tags, int tagCount) const noexcept;

private:
    void recordTarget (const ZTModulationTarget& target);

    std::vector<std::unique_ptr<Row>> rows;
    std::vector<ZTModulationTarget> targets;
    int rowsInUse = 0;
    int capacity = 0;
};
