#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Whether the chunks of a WAV or AIFF file lie within the file. The framework's readers
    allocate the length a chunk declares (a "smpl" chunk of a 20-byte WAV file may ask for 4 GB,
    an AIFF "INST" chunk as much) before they know whether the file holds that much, and read as
    many AIFF markers and comments as a count says, so every reader of a sample file from outside
    asks this first. Only the sample data may run past the end (a recording cut short still plays
    what it holds). A file of another format, or one that cannot be opened, passes: its own
    reader decides. */
bool chunksFitTheFile (const juce::File& file);
bool chunksFitTheStream (juce::InputStream& stream);

/** The format manager's reader for a file, or none when its chunks do not fit it. */
std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats, const juce::File& file);
