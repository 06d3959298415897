// The audio thread's share of MIDI bindings and note sequences: the note pre-pass over a preset's
// note mappings, and the sequence players writing a block's notes.

#include "ZTBenchModel.h"

#include "engine/ZTSequenceManager.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrument.h"

#include <benchmark/benchmark.h>

namespace
{
namespace ids = ZTIdentifiers;

/** A preset with `numMappings` one-octave note mappings, each starting a sequence from its key
    (work done on the audio thread) and writing a group attribute (queued for the message thread). */
juce::ValueTree makePreset (int numMappings)
{
    juce::ValueTree root ("Zentaro");
    juce::ValueTree midi (ids::midi), sequences (ids::noteSequences);

    for (int i = 0; i < numMappings; ++i)
    {
        const int lo = (i * 12) % 120;
        auto note = juce::ValueTree::fromXml ("<note note='" + juce::String (lo) + "-" + juce::String (lo + 11)
                                              + "' swallowNotes='true'>"
                                                "<binding level='instrument' type='note_sequence' seqIndex='0'/>"
                                                "<binding level='group' type='amp' parameter='GROUP_TUNING' groupIndex='0'/>"
                                                "</note>");
        midi.appendChild (note, nullptr);
    }

    auto sequence = juce::ValueTree::fromXml ("<sequence length='16'/>");
    for (int step = 0; step < 16; ++step)
        sequence.appendChild (juce::ValueTree::fromXml ("<note position='" + juce::String (step) + "' note='"
                                                        + juce::String (48 + step) + "' length='2'/>"),
                              nullptr);
    sequences.appendChild (sequence, nullptr);

    root.appendChild (midi, nullptr);
    root.appendChild (sequences, nullptr);
    return root;
}

struct NoteBindingsBench
{
    explicit NoteBindingsBench (int numMappings) : tree (makePreset (numMappings))
    {
        tempo.setSampleRate (48000.0);
        tempo.setBpm (240.0f);
        instrument.setSequenceControl (&sequences);
        instrument.loadFromTree (tree);
    }

    ZTBenchFolders folders;
    juce::UndoManager undo;
    juce::ValueTree tree;
    ZTInstrument instrument { folders, &undo, juce::ValueTree ("Zentaro") };
    ZTTempoManager tempo;
    ZTSequenceManager sequences { tempo, instrument.getRenderEpoch() };
};

// One note-on and its note-off through the pre-pass: every mapping is tested, the answering one
// starts and stops its sequence and queues its tree write; the swallow test runs for both.
void BM_NotePrePass (benchmark::State& state)
{
    NoteBindingsBench bench ((int) state.range (0));
    int note = 0;

    for (auto _ : state)
    {
        {
            ZTRenderEpoch::ScopedBlock block (bench.instrument.getRenderEpoch());
            bench.instrument.handleNoteOn (note, 0.8f, 0);
            benchmark::DoNotOptimize (bench.instrument.isNoteSwallowed (note));
            bench.instrument.handleNoteOff (note, 0.0f, 0);
            benchmark::DoNotOptimize (bench.instrument.isNoteSwallowed (note));
        }
        note = (note + 1) % 128;

        // The message thread's side, outside the measured share of most iterations.
        if (note == 0)
        {
            state.PauseTiming();
            bench.instrument.getMidiMappings().deliverPendingNoteBindings();
            state.ResumeTiming();
        }
    }

    state.SetItemsProcessed (state.iterations() * 2);
}
BENCHMARK (BM_NotePrePass)->Arg (1)->Arg (10)->Arg (64);

// A 512-sample block of the 128 players with `range` sequences playing (two notes per step at
// 240 BPM in 48 kHz, so a step boundary about every 12000 samples).
void BM_SequencePlayersBlock (benchmark::State& state)
{
    NoteBindingsBench bench (1);
    const int playing = (int) state.range (0);

    for (int i = 0; i < playing; ++i)
    {
        ZTSequenceControl::Request request;
        request.sequenceIndex = 0;
        request.play = true;
        request.name = ZTSequenceName::forNote (i, 0);
        request.loopMode = 1;
        ZTRenderEpoch::ScopedBlock block (bench.instrument.getRenderEpoch());
        bench.sequences.setSequencePlaying (request);
    }

    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);

    for (auto _ : state)
    {
        midi.clear();
        ZTRenderEpoch::ScopedBlock block (bench.instrument.getRenderEpoch());
        bench.sequences.renderNextBlock (midi, 512);
        benchmark::DoNotOptimize (midi.getNumEvents());
    }

    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_SequencePlayersBlock)->Arg (0)->Arg (16)->Arg (128);
} // namespace

BENCHMARK_MAIN();
