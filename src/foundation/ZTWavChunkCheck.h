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

/** Whether a reader's sample depth is one a file can have (1 to 64 bits). The framework's stream
    readers copy frames through a buffer of a few kilobytes and never move on when one frame is
    larger, so a header declaring thousands of bits per sample hangs the first read. */
bool hasReadableSampleDepth (const juce::AudioFormatReader& reader);

/** The format manager's reader for a file, or none when its chunks do not fit it or its sample
    depth cannot be read. */
std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats, const juce::File& file);
