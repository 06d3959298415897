#pragma once

#include "files/ZTExsData.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

/*  Turns an SFZ or EXS instrument into a preset tree, and finishes an EXS import by finding its
    sample files on disk.

    Every converted preset starts from the same template: a lowpass, chorus and reverb chain,
    and one page of seven knobs (attack, decay, sustain, release, chorus, tone, reverb) bound to
    them. Then `groups` follows: SFZ global, group and region opcodes land on `groups`, `group`
    and `sample`, where the preset format's own fallback from sample to group to groups gives
    them the SFZ meaning; EXS groups and zones become `group` and `sample` elements.

    Problems are reported as lines on the error stream and progress (a sample found, a path
    rewritten) on the output stream: they are a developer's console diagnostics, never shown in
    a window. One converter serves one import. */
class ZTImportConverter
{
public:
    explicit ZTImportConverter (std::ostream& outputStream = std::cout, std::ostream& errorStream = std::cerr);

    const juce::ValueTree& getRoot() const noexcept { return root; }

    /** Appends the template's `effects` and then `ui` to the root. */
    void addTemplate();

    void convertSfz (const juce::ValueTree& sfzRoot);

    /** level 0 for the global opcodes, 1 for a group, 2 for a region. */
    static void mapSfzOpcodes (const juce::ValueTree& source, juce::ValueTree& target, int level);

    /** Whether the opcode with this value sets anything at that level. */
    static bool mapsSfzOpcode (const juce::String& name, const juce::String& value, int level);

    /** The data is the converter's own copy, dropped when this returns. */
    void convertExs (ZTExsData data);

    /** The zones the last EXS conversion dropped, counted by the reason. */
    const ZTImportLeftOut& getLeftOut() const noexcept { return leftOut; }

    /** Writes each sample's full path: a file of that name in the working folder, in a folder
        named like the instrument beside it, in a "Samples" folder beside it, or anywhere below
        the instrument's folder. True when every sample was found; stops at the first that is not. */
    bool locateSamples (const juce::File& exsFolder, const juce::String& exsName);
    bool locateSample (juce::ValueTree element, const juce::File& exsFolder, const juce::String& exsName);

    /** Turns loop crossfades in milliseconds into frames at each sample file's own rate. */
    bool finishLoopCrossfades();
    bool finishLoopCrossfade (juce::ValueTree element, int inheritedMilliseconds);

    /** Rewrites each sample path relative to the instrument's folder. */
    bool makeSamplePathsRelative (const juce::File& exsFolder);
    bool makeSamplePathRelative (juce::ValueTree element, const juce::File& exsFolder);

    /** How deep the search below the instrument's folder looks, and how many entries it reads
        at most, so that an instrument beside a huge folder tree still imports quickly. */
    static constexpr int searchDepth = 4;
    static constexpr int searchEntryLimit = 20000;

private:
    enum class Level
    {
        groups,
        group,
        sample
    };

    /** Visits `groups`, then each `group` and each of its `sample` elements, in order, and stops
        with false at the first element the visit fails; a failed sample is reported once more. */
    bool forEachPathElement (const std::function<bool (juce::ValueTree&, Level)>& visit);
    void reportMissing (const juce::String& path);
    juce::File searchBelow (const juce::File& folder, const juce::String& fileName);

    juce::AudioFormatManager formatManager;
    juce::ValueTree root;
    ZTImportLeftOut leftOut;
    std::ostream& output;
    std::ostream& errors;
};
