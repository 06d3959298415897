#pragma once

#include <juce_core/juce_core.h>

/**
    Where the loaded preset's files are looked for: the three folders that the model and the engine
    resolve relative sample, wavetable and impulse-response paths against.

    The file manager implements it (it knows which preset and library were opened); tests give
    their own. Implementations must be safe to call from the message thread and the sample-loading
    thread at once: the loading thread reports found samples while the message thread resolves
    paths. Never called on the audio thread.
*/
class ZTPresetFolders
{
public:
    virtual ~ZTPresetFolders() = default;

    /** The folder of the preset being loaded (the working directory before any preset). */
    virtual juce::File getPresetFolder() const = 0;

    /** The folder in which the preset's samples were last found; by default the preset folder. */
    virtual juce::File getSampleFolder() const = 0;

    /** A sample was found in this folder: later searches look there second. */
    virtual void setSampleFolder (const juce::File& folder) = 0;

    /** The local file of the library or preset that was opened; may be a default File. */
    virtual juce::File getLibraryFile() const = 0;

    /** The folders a sample path is joined to, in search order: preset folder, sample folder,
        the folder holding the opened library. Folders that are not set are left out. */
    juce::Array<juce::File> getSampleSearchFolders() const;

    /** The full path of the first existing file (not a folder) that the path names relative to the
        preset folder, then to the sample folder; an empty text when neither does. */
    juce::String getFileRelativeToPreset (const juce::String& path) const;

    /** Presets written on other systems may separate folders with backslashes: both separators
        become this platform's. */
    static juce::String withPlatformSeparators (const juce::String& path);
};
