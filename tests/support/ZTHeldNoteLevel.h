#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The RMS level of the first output channel while middle C is held for 30 blocks, leaving out
    the first 10 (the attack and any filter's settling); the note is then released and left to
    die away for 40 blocks, so the next measurement starts from silence. */
inline float ZTHeldNoteLevel (juce::AudioProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels (), blockSize);
    double sum = 0.0;
    int count = 0;
    for (int b = 0; b < 30; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        processor.processBlock (buffer, midi);
        if (b < 10)
            continue;
        for (int i = 0; i < blockSize; ++i)
            sum += (double)buffer.getSample (0, i) * buffer.getSample (0, i);
        count += blockSize;
    }
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    processor.processBlock (buffer, off);
    for (int b = 0; b < 40; ++b)
    {
        juce::MidiBuffer none;
        processor.processBlock (buffer, none);
    }
    return (float)std::sqrt (sum / juce::jmax (1, count));
}
