#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Whether the chunks of a WAV file lie within the file. The framework's WAV reader allocates
    the length a chunk declares (a "smpl" chunk of a 20-byte file may ask for 4 GB) before it
    knows whether the file holds that much, so every reader of a sample file from outside asks
    this first. Only the sample data may run past the end (a recording cut short still plays
    what it holds). A file that is no WAV file, or cannot be opened, passes: its own reader
    decides. */
bool wavChunksFitTheFile (const juce::File& file);
bool wavChunksFitTheStream (juce::InputStream& stream);

/** The format manager's reader for a file, or none when its WAV chunks do not fit it. */
std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats, const juce::File& file);
