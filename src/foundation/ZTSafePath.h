#pragma once

#include <juce_core/juce_core.h>

/**
    Joining names that come from outside (an archive's entries, the file name of an archive or
    a bundle, a folder name a server sends) to a folder without ever leaving it.

    juce::File::getChildFile reads a leading "~" as a home folder, a leading "/" as the root and
    ".." as the parent, so "~Strings" joined with it lands in the working directory. The joins
    here take every name literally: a name is one path component or nothing.

    Free of state; any thread.
*/
struct ZTSafePath
{
    /** True when the text names one entry of a folder and nothing else: not empty, not "." or
        "..", no separator of either kind. A leading "~" is an ordinary character here. */
    static bool isSingleComponent (const juce::String& name);

    /** The text made into one component: separators and control characters become "_" and
        surrounding white space goes; what is left empty, "." or ".." gives `fallback`. */
    static juce::String toSingleComponent (const juce::String& name, const juce::String& fallback);

    /** The entry `name` directly inside `folder`, taken literally; an empty File when the name is
        not a single component or the folder is empty. */
    static juce::File childOf (const juce::File& folder, const juce::String& name);

    /** A relative path ("Lib/Samples/a.wav", either separator) below `folder`, each component
        joined by childOf; empty and "." components are skipped. An empty File when the path is
        absolute, has a ".." or other unusable component, or names the folder itself. */
    static juce::File descendantOf (const juce::File& folder, const juce::String& relativePath);

    /** True for a regular file (links followed), false for a folder, a device, a pipe, a socket
        or nothing. Outside input names files to read: reading a device never ends and opening a
        pipe blocks, so only regular files are opened. */
    static bool isRegularFile (const juce::File& file);
};
