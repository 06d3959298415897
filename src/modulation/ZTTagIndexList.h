#pragma once

#include <array>

/*  Up to 128 tag indices of the instrument with their count, stored in place so that copies never
    allocate (bindings and modulation entries carry them onto the audio thread). */
struct ZTTagIndexList
{
    static constexpr int maxTags = 128;

    std::array<int, maxTags> indices {};
    int count = 0;

    /** Appends while there is room; a tag beyond the 128th is dropped. */
    void add (int tagIndex) noexcept
    {
        if (count < maxTags)
            indices[(size_t) count++] = tagIndex;
    }

    void clear() noexcept { count = 0; }
    bool isEmpty() const noexcept { return count == 0; }
    int size() const noexcept { return count; }
    const int* data() const noexcept { return indices.data(); }
    const int* begin() const noexcept { return indices.data(); }
    const int* end() const noexcept { return indices.data() + count; }

    bool contains (int tagIndex) const noexcept
    {
        for (auto t : *this)
            if (t == tagIndex)
                return true;

        return false;
    }

    bool operator== (const ZTTagIndexList& other) const noexcept
    {
        if (count != other.count)
            return false;

        for (int i = 0; i < count; ++i)
            if (indices[(size_t) i] != other.indices[(size_t) i])
                return false;

        return true;
    }

    bool operator!= (const ZTTagIndexList& other) const noexcept { return ! operator== (other); }
};
