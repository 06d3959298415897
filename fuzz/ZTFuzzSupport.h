#pragma once

// What the fuzz targets share: the framework started once, and a private folder for the inputs
// that the program reads from files.

#include "model/ZTPresetFolders.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>

namespace ZTFuzz
{
/** The framework's message manager and a private folder, made at the first call and removed at
    exit. */
inline const juce::File& workFolder()
{
    static juce::ScopedJuceInitialiser_GUI framework;
    static const struct Folder
    {
        juce::File file = juce::File::createTempFile ("zentaro-fuzz");
        Folder() { file.createDirectory(); }
        ~Folder() { file.deleteRecursively(); }
    } folder;
    return folder.file;
}

/** The input written to a file of this name in the work folder. */
inline juce::File writeInput (const uint8_t* data, size_t size, const juce::String& name)
{
    const auto file = workFolder().getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

/** The loaded preset's folders, all of them the work folder. */
struct Folders : ZTPresetFolders
{
    juce::File getPresetFolder() const override { return workFolder(); }
    juce::File getSampleFolder() const override { return workFolder(); }
    void setSampleFolder (const juce::File&) override {}
    juce::File getLibraryFile() const override { return {}; }
};

inline juce::String asText (const uint8_t* data, size_t size)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
}
} // namespace ZTFuzz
