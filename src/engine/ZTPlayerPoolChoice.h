#pragma once

/**
    Which player of a full or partly busy pool a new sound takes: the first free one (note
    below 0); when none is free, the least recently started (smallest start counter), the first
    such in pool order on a tie. The busy player taken is stopped at once by the caller; the new
    sound is never refused while the pool has a player.

    noteOf (i) and startCounterOf (i) read player i (each under the pool's lock if need be).
    Returns -1 only for an empty pool. Allocates nothing.
*/
struct ZTPlayerPoolChoice
{
    template <typename NoteOf, typename StartCounterOf>
    static int choose (int poolSize, NoteOf&& noteOf, StartCounterOf&& startCounterOf)
    {
        int oldest = -1;
        for (int i = 0; i < poolSize; ++i)
        {
            if (noteOf (i) < 0)
                return i;
            if (oldest < 0 || startCounterOf (i) < startCounterOf (oldest))
                oldest = i;
        }
        return oldest;
    }
};
