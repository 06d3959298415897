// A MIDI file as "Import MIDI File..." reads it into a sequence.
#include "ZTFuzzSupport.h"

#include "dialogs/ZTMidiFileImport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ZTFuzz::workFolder();
    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile midiFile;
    if (midiFile.readFrom (stream))
        ZTMidiFileImport::importMidiFile (midiFile, "input", 0);
    return 0;
}
