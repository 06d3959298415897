#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/**
    The document a host keeps for one instance: the preset tree as XML with the instance's own
    values added to the root as "_" attributes, packed into the framework's XML block (magic
    "VC2!", the text's byte count, the single-line UTF-8 text and a zero byte).

    Attributes whose names begin with "_" are the program's own: run-time marks and these
    instance values. A saved preset file carries none of them.

    Pure document work: any thread, no shared state.
*/
class ZTHostStateDocument
{
public:
    static constexpr int privateAttributeDepth = 10;

    /** What the instance adds to the preset tree, in the order it is written. */
    struct InstanceValues
    {
        juce::String presetName;
        juce::String libraryUrl, libraryCanonicalUrl, samplePath;
        int sampleLibraryId = -1;
        juce::MemoryBlock libraryBookmark;
        juce::String tuningKbmFile, tuningSclFile; // empty: no file loaded
        double tuningA69Frequency = 440.0;
        int velocityOutLow = 0, velocityOutHigh = 127;
        double velocityDrive = 0.0, velocityCompression = 0.0;
        int velocityRandom = 0;
        double mpeTimbreSensitivity = 0.0, mpeTimbreMin = 0.0, mpeTimbreMax = 1.0;
        double mpePressureSensitivity = 0.0, mpePressureMin = 0.0, mpePressureMax = 1.0;
    };

    /** Adds the instance attributes to the root (replacing values it already carries), the
        library URLs and the sample path tokenised against the library folder. */
    static void addInstanceAttributes (juce::XmlElement& root, const InstanceValues& values, const juce::File& libraryFolder);

    /** Removes every "_" attribute of the element and, while depth is above 0, of its children
        with depth - 1: from the root with depth 10, the root and ten levels below it. */
    static void stripPrivateAttributes (juce::XmlElement& element, int depth);

    /** Older states named five attributes without the "_": each moves to its current name,
        unless the current name is present, which then wins. */
    static void renameLegacyAttributes (juce::XmlElement& root);

    /** The sample path and the two library URLs with the library folder's tokens expanded;
        the three attributes are written even when absent (then empty). */
    static void expandLibraryRootTokens (juce::XmlElement& root, const juce::File& libraryFolder);

    /** The document as text: the XML header, lines wrapped at 60 characters, "\r\n" line ends. */
    static juce::String toWrappedText (const juce::XmlElement& root);

    /** The document as the host's block. */
    static void writeBlock (const juce::XmlElement& root, juce::MemoryBlock& block);

    /** The document of a host's block, or null when the block is 8 bytes or less, does not
        begin with the magic number, stores a count of 0 or less, or holds no XML. */
    static std::unique_ptr<juce::XmlElement> readBlock (const void* data, int sizeInBytes);
};
