#pragma once

// Sample files and folders that tests make for themselves: sines of known frequency and length,
// with loop points written into the file's metadata, in temporary folders.

#include "model/ZTPresetFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** A sine to be written as a sample file. */
struct ZTTestSine
{
    double sampleRate = 44100.0;
    int numChannels = 1;
    int lengthInSamples = 44100;
    double frequency = 441.0;
    float amplitude = 0.5f;
    int loopStart = -1; // both >= 0: written as the file's first loop
    int loopEnd = -1;
    int bitsPerSample = 24;

    /** The value of frame n on a channel (the right channel is phase-shifted so that the two
        channels of a stereo file differ). */
    float valueAt (juce::int64 frame, int channel = 0) const;
};

/** Writes the sine as WAV, AIFF or FLAC, chosen by the file's extension. */
juce::File writeSineFile (const juce::File& file, const ZTTestSine& sine);

/** Writes the buffer as a 32-bit float WAV file (values beyond 1 kept as they are). */
juce::File writeFloatWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate);

/** A fresh folder under the system's temporary folder, deleted with the object. */
class ZTScopedTempFolder
{
public:
    ZTScopedTempFolder();
    ~ZTScopedTempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;
};

/** Folders that a test sets directly. */
class ZTTestFolders : public ZTPresetFolders
{
public:
    juce::File presetFolder, sampleFolder, libraryFile;

    juce::File getPresetFolder() const override { return presetFolder; }
    juce::File getSampleFolder() const override
    {
        const juce::ScopedLock sl (lock);
        return sampleFolder;
    }
    void setSampleFolder (const juce::File& folder) override
    {
        const juce::ScopedLock sl (lock);
        sampleFolder = folder;
    }
    juce::File getLibraryFile() const override { return libraryFile; }

private:
    juce::CriticalSection lock;
};
