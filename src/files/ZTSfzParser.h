#pragma once

#include "files/ZTImportLeftOut.h"

#include <juce_data_structures/juce_data_structures.h>

#include <ostream>

/*  Reads an SFZ instrument into an intermediate tree: "sfz" (the global opcodes as properties)
    holding "group" elements holding "region" elements, each opcode a text property named as
    written.

    Before the headers are read, the text is prepared as real libraries need it: block and line
    comments are removed, "#define $name value" lines define variables that later "$name" texts
    are replaced by, and "#include \"file\"" lines are replaced by that file's text (looked up
    beside the including file, then beside the instrument). Opcodes of a <master> header are
    copied into every group that follows it, as are those of a <global> header that follows a group
    (an earlier group keeps the global values it had), and <control>'s default_path is put in front of
    every sample path that follows it, so the tree holds the SFZ meaning without those levels.

    The parser never throws and always leaves a tree; every problem is one line on the error
    stream. One parser serves one import. */
class ZTSfzParser
{
public:
    /** The limit is the size of the text once its includes and variables are expanded. */
    explicit ZTSfzParser (std::ostream& errorStream, int maxExpandedBytes = defaultMaxExpandedBytes);

    /** Reads the file (and what it includes) into the tree. */
    void parseFile (const juce::File& sfzFile);

    /** Reads text as if it were the file's; includes are looked up beside `sfzFile`. */
    void parseText (const juce::String& text, const juce::File& sfzFile);

    const juce::ValueTree& getRoot() const noexcept { return root; }

    /** The headers and opcodes the preset has nothing for, each counted where it was written. */
    const ZTImportLeftOut& getLeftOut() const noexcept { return leftOut; }

    /** The text of a file's bytes: UTF-8 when they are valid UTF-8, else one ISO 8859-1
        character per byte (older libraries write accented names that way). Ends at a zero byte. */
    static juce::String textFromBytes (const void* data, size_t numBytes);

    /** Limits that keep a hostile file from exhausting memory or looping: include nesting; the
        includes read in all, counted and in bytes (a tree of files that each include the next
        ones many times multiplies the reads without nesting deeper, and files of nothing but
        includes add no text); and the size of the text after includes and variables are
        expanded. */
    static constexpr int maxIncludeDepth = 16;
    static constexpr int maxIncludedFiles = 16384;
    static constexpr int includedBytesPerExpandedByte = 8;
    static constexpr int defaultMaxExpandedBytes = 32 * 1024 * 1024;

private:
    enum class Mode
    {
        nowhere,
        group,
        region,
        global,
        control,
        master
    };

    struct Definition
    {
        juce::String name, value;
    };

    bool expand (const juce::String& text, const juce::File& textFile, int depth, juce::MemoryOutputStream& output);
    bool expandLine (const juce::String& line, const juce::File& textFile, int depth, juce::MemoryOutputStream& output);
    juce::String readText (const juce::File& file);
    bool include (const juce::String& directive, const juce::File& textFile, int depth, juce::MemoryOutputStream& output);
    void define (const juce::String& directive);
    juce::String substituteVariables (const juce::String& line) const;
    juce::File findIncludedFile (const juce::String& name, const juce::File& textFile) const;

    void tokenise (const juce::String& text);
    void readRun (const juce::String& run);
    void handleHeader (const juce::String& header);
    void handleOpcode (const juce::String& name, const juce::String& value);
    void startGroup();
    void startLaterGlobalLevel();
    void reportError (const juce::String& line);

    std::ostream& errors;
    const int maxExpandedBytes;
    juce::ValueTree root { "sfz" };
    juce::ValueTree currentGroup, currentRegion;
    juce::NamedValueSet masterOpcodes;
    juce::NamedValueSet globalOpcodes; // only once a global level follows a group
    bool globalsCarriedByGroups = false;
    juce::String defaultPath;
    Mode mode = Mode::nowhere;
    juce::File instrumentFile;
    juce::Array<juce::File> includeStack;
    std::vector<Definition> definitions;
    bool expansionTooLarge = false;
    int includedFiles = 0;
    juce::int64 includedBytes = 0;
    ZTImportLeftOut leftOut;
};
