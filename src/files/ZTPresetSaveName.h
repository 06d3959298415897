#pragma once

#include <juce_core/juce_core.h>

/**
    Whether a name the user typed can become the name of one saved preset file or bundle
    folder, and the file it becomes.

    A preset name is joined to the chosen folder literally, so a leading "~" stays part of the
    name (juce::File would read it as the home folder). A "/" or "\" would reach into another
    folder and ".." out of the chosen one; control characters make names no file browser shows
    faithfully; and this system's file names hold at most 255 bytes. Such names are refused
    with a message rather than changed behind the user's back.

    Free of state; any thread.
*/
struct ZTPresetSaveName
{
    static constexpr int maximumNameBytes = 255;

    /** ok, or the reason the text cannot be one file name. */
    static juce::Result check (const juce::String& fileName);

    /** The file named presetName + extension (".ztpreset", ".ztbundle") directly inside the folder;
        an empty File, with the reason in `result`, when the name cannot be used. */
    static juce::File fileIn (const juce::File& folder, const juce::String& presetName,
                              const juce::String& extension, juce::Result& result);
};
