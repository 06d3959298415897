#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** A new empty folder made the benchmark's HOME, before anything reads HOME; the caller deletes
    it at the end. */
inline juce::File makePrivateBenchHome (const juce::String& prefix)
{
    auto folder = juce::File::createTempFile (prefix);
    folder.createDirectory();
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    return folder;
}
