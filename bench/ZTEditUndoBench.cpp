// An undo in the preset editor that brings back a deleted group of 300 zones (1 s stereo WAV
// files, one file per zone): the longest time the message thread is held from the undo until the
// last restored zone plays. Goal: no message-thread stall over 16 ms. The figure of each undo is
// that longest stall (manual time); the undo call itself (the tree and the model rebuilt) and the
// time until every zone plays are counters.
#include "ZTMessageStallMeter.h"

#include "foundation/ZTIdentifiers.h"
#include "processor/ZTAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int numZones = 300;
constexpr double sampleRate = 44100.0;

void writeFile (const juce::File& file, double frequency)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 0));
    juce::AudioBuffer<float> buffer (2, (int) sampleRate);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** A home of its own (the user's database is never touched), the files, and a processor that
    has loaded the preset naming them. */
struct World
{
    World()
    {
        base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("zentaro-edit-undo-bench", "", false);
        base.getChildFile ("home").createDirectory();
        ::setenv ("HOME", base.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        const auto folder = base.getChildFile ("preset");
        folder.createDirectory();

        juce::String xml = "<Zentaro><groups><group name='Many'>";
        for (int i = 0; i < numZones; ++i)
        {
            const auto name = "zone" + juce::String (i) + ".wav";
            writeFile (folder.getChildFile (name), 110.0 + i);
            xml << "<sample path='" << name << "' rootNote='60' loNote='" << i % 128 << "' hiNote='" << i % 128 << "'/>";
        }
        xml << "</group><group name='Other'/></groups></Zentaro>";

        processor = std::make_unique<ZTAudioProcessor>();
        processor->prepareToPlay (sampleRate, 512);
        auto& files = processor->getFileManager();
        auto document = juce::parseXML (xml);
        files.loadStateFromXML (document, {}, {}, {}, "Undo bench", folder.getFullPathName(), 3);
        while (files.isLoadInProgress())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    ~World()
    {
        processor.reset();
        base.deleteRecursively();
    }

    juce::ValueTree groups() { return processor->getInstrument().getPresetTree().getChildWithName (ZTIdentifiers::groups); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File base;
    std::unique_ptr<ZTAudioProcessor> processor;
};

void BM_UndoRestoresAGroupOf300Zones (benchmark::State& state)
{
    World world;
    auto& undo = world.processor->getUndoManager();
    double longestStallMs = 0.0, totalMs = 0.0, callMs = 0.0;
    for (auto _ : state)
    {
        undo.beginNewTransaction();
        world.groups().removeChild (0, &undo);
        undo.beginNewTransaction();

        ZTMessageStallMeter meter;
        meter.measure (
            [&] {
                const auto start = juce::Time::getMillisecondCounterHiRes();
                undo.undo();
                world.processor->loadSamplesAddedByEdits(); // what the editor's undo does
                callMs += juce::Time::getMillisecondCounterHiRes() - start;
            },
            [&] { return ! world.processor->getFileManager().areSamplesOfEditsLoading(); });
        state.SetIterationTime (meter.longestStallMs / 1000.0);
        longestStallMs = juce::jmax (longestStallMs, meter.longestStallMs);
        totalMs += meter.totalMs;
    }
    state.counters["zones"] = numZones;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["undo_call_ms"] = callMs / (double) state.iterations();
    state.counters["until_all_play_ms"] = totalMs / (double) state.iterations();
}
} // namespace

BENCHMARK (BM_UndoRestoresAGroupOf300Zones)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);
BENCHMARK_MAIN();
