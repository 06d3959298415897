#pragma once

// EXS instrument files that tests build for themselves, chunk by chunk, in either byte order.

#include <juce_core/juce_core.h>

#include <vector>

struct ZTTestExsInstrument
{
    struct Zone
    {
        juce::String name = "zone";
        bool pitchTracking = true;
        bool velocityRangeOn = false;
        int rootKey = 60, fineTune = 0, coarseTune = 0, pan = 0;
        int volumeByte = 0;
        bool writeVolumeFloat = false; // a longer chunk that carries the volume as a float
        float volumeFloat = 0.0f;
        int keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;
        juce::int32 sampleStart = 0, sampleEnd = 0;
        bool loopOn = false, loopEqualPower = false;
        juce::int32 loopStart = 0, loopEnd = 0, loopCrossfade = 0;
        juce::int32 groupIndex = -1, sampleIndex = 0;
        juce::int32 dataSize = 104; // raised to carry the float when writeVolumeFloat is set
    };

    struct Group
    {
        juce::String name = "group";
        int volume = 0, pan = 0;
        juce::int32 predecessor = -1;
        juce::int32 dataSize = 172;
    };

    struct Sample
    {
        juce::String fileName;
        juce::int32 dataSize = 592; // 336 keeps the name in the chunk name only
    };

    bool bigEndian = false;
    bool flaggedSizes = false; // every data size written with 0x8000 added
    std::vector<Zone> zones;
    std::vector<Group> groups;
    std::vector<Sample> samples;

    juce::MemoryBlock build() const;
    juce::File write (const juce::File& file) const;
};

/** Helpers to damage a built file at a chunk. */
namespace ZTTestExsBytes
{
/** Offset of the nth chunk (0 is the instrument header chunk) in a built file. */
size_t chunkOffset (const juce::MemoryBlock& file, int index, bool bigEndian);
void writeInt32 (juce::MemoryBlock& file, size_t offset, juce::uint32 value, bool bigEndian);
} // namespace ZTTestExsBytes
