#pragma once

#include "files/ZTImportLeftOut.h"

#include <juce_core/juce_core.h>

#include <vector>

/*  What an EXS instrument file holds for an import: its zones, groups and sample references,
    and the round-robin chains that the groups' predecessor links form. */
struct ZTExsData
{
    struct Zone
    {
        juce::String name;
        bool pitchTracking = true;
        bool velocityRangeOn = false;
        int rootKey = 60;
        int fineTune = 0;   // cents
        int coarseTune = 0; // semitones
        int pan = 0;
        float volume = 0.0f; // decibels
        int keyLow = 0, keyHigh = 127;
        int velocityLow = 0, velocityHigh = 127;
        juce::int32 sampleStart = 0, sampleEnd = 0; // frames; 0 means not set
        bool loopOn = false;
        bool loopEqualPower = false;
        juce::int32 loopStart = 0, loopEnd = 0;
        juce::int32 loopCrossfade = 0; // milliseconds
        juce::int32 groupIndex = -1;
        juce::int32 sampleIndex = -1;
    };

    struct Group
    {
        juce::String name;
        int volume = 0; // decibels
        int pan = 0;
        juce::int32 predecessor = -1;
        int sequencePosition = 0; // 1-based place in its chain; 0 in none
    };

    struct Sample
    {
        juce::String fileName;
    };

    std::vector<Zone> zones;
    std::vector<Group> groups;
    std::vector<Sample> samples;
    std::vector<std::vector<int>> sequenceChains;

    /** Damage the read got past (a last chunk cut short), one sentence each, for the import's report. */
    juce::StringArray notes;

    /** Chunks of kinds the import does not read, counted by type. */
    ZTImportLeftOut leftOut;
};

/** Reads an EXS file of either byte order. True when the chunk walk finished; false when the
    file was rejected or a chunk was malformed, with the reason in `error` when one is given
    (what was read before a malformed chunk stays in the data). */
bool readExsFile (ZTExsData& data, const juce::File& exsFile, juce::String* error = nullptr);

/** The same from bytes in memory, for callers that hold the file already. */
bool readExsData (ZTExsData& data, const void* bytes, size_t numBytes, juce::String* error = nullptr);

/** Rebuilds the round-robin chains from the groups' predecessor links. */
void buildSequenceChains (ZTExsData& data);

/** Sets each group's 1-based place from the chains (0 for a group in no chain). */
void assignSequencePositions (ZTExsData& data);
