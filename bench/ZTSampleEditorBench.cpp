// The sample editor's drawing: a long file's waveform summary made after the file opens, a
// repaint of the waveform, the mapper with 2,000 regions painted, and one move of a lasso over
// them (the selection work and the repaint it causes).
#include "sampleeditor/ZTSampleEditorSampleMapper.h"
#include "sampleeditor/ZTWaveformComponent.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// Ties the framework's setup and shutdown to this object's lifetime, so it has to outlive the
// components built after it.
struct Gui
{
    juce::ScopedJuceInitialiser_GUI init;
};

// The first call builds the object, and later calls return that same one, so benchmarks can call
// it in whatever order they run.
Gui& gui ()
{
    // Kept to the end of the process: the framework is never shut down under a benchmark.
    static auto* instance = new Gui ();
    return *instance;
}

/** Ten minutes of stereo 16-bit noise-like sound at 44.1 kHz, written once per run. */
const juce::File& tenMinuteFile ()
{
    // The lambda runs on the first call only. The name is fixed, so a complete file left in the
    // temp folder by an earlier run is used again.
    static juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zentaro-bench-ten-minutes.wav");
        constexpr int rate = 44100, seconds = 600;
        // A frame takes 4 bytes (2 channels of 16 bits), so the samples alone are 44100 * 600 * 4
        // = 105,840,000 bytes. A complete file also has a header and is larger than that; one cut
        // short fails the test and is written again.
        if (f.getSize () > (juce::int64)rate * seconds * 4)
            return f;
        // FileOutputStream appends to an existing file, so a partial one has to go first or its
        // bytes would stay in front of the new header.
        f.deleteFile ();
        juce::WavAudioFormat wav;
        // The writer takes over the stream, and its destructor completes the file as the lambda
        // returns, before a caller gets the path.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (f), rate, 2, 16, {}, 0));
        juce::AudioBuffer<float> block (2, rate);
        juce::Random random (1);
        for (int s = 0; s < seconds; ++s)
        {
            // The pitch steps up each second and starts over after seven. The random factor lies
            // between 0.5 and 1, which keeps peaks within 0.5.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < rate; ++i)
                    block.setSample (ch, i,
                                     0.5f * std::sin ((float)i * 0.01f * (float)(1 + s % 7)) *
                                         (random.nextFloat () * 0.5f + 0.5f));
            writer->writeFromAudioSampleBuffer (block, 0, rate);
        }
        return f;
    }();
    return file;
}

// Runs the message loop between checks, so work that reports back through messages can finish;
// call it on the message thread. The last check lets a condition met right at the deadline still
// count.
bool waitUntil (const std::function<bool ()>& condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
    while (!condition () && juce::Time::getMillisecondCounter () < end)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (1);
    return condition ();
}

void BM_LongFileWaveformReady (benchmark::State& state)
{
    gui ();
    // Fetched before the loop, so that writing the file is not part of a measured round.
    const auto& file = tenMinuteFile ();
    for (auto _ : state)
    {
        // A new view with no view before it: the summary is made from scratch every round.
        const auto start = std::chrono::steady_clock::now ();
        auto view = std::make_unique<ZTWaveformComponent> ();
        view->setSize (800, 200);
        view->setSampleRate (44100.0);
        view->setSource (file);
        if (!waitUntil ([&] { return view->isSummaryReady (); }))
            state.SkipWithError ("the summary never came");
        const auto elapsed =
            std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
        // Manual timing counts only this value, in seconds, which leaves the view's destruction
        // below out of the figure.
        state.SetIterationTime (elapsed);
        view.reset ();
    }
}
BENCHMARK (BM_LongFileWaveformReady)->UseManualTime ()->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_LongFileWaveformRepaint (benchmark::State& state)
{
    gui ();
    ZTWaveformComponent view;
    view.setSize ((int)state.range (0), 200);
    view.setSampleRate (44100.0);
    view.setSource (tenMinuteFile ());
    // Positions are in sample frames: the start marker at one minute, the loop from minute two to
    // minute five.
    view.setStartMarker (44100 * 60);
    view.setLoopStart (44100 * 120);
    view.setLoopEnd (44100 * 300);
    view.setLoopVisible (true);
    // Waiting here keeps the making of the summary out of the timed repaints.
    if (!waitUntil ([&] { return view.isSummaryReady (); }))
        state.SkipWithError ("the summary never came");
    juce::Image image (juce::Image::ARGB, view.getWidth (), view.getHeight (), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_LongFileWaveformRepaint)->Arg (800)->Arg (1600)->Unit (benchmark::kMillisecond);

/** 2,000 regions spread over the plane, as a large multi-sampled preset has. */
class ManyRegions : public ZTSampleEditorSampleMapperStage::DataSource
{
public:
    // The fixed seed gives the same regions every run. Notes need no clamp, since 123 + 3 = 126 at
    // most, but velocity could reach 120 + 19 = 139 and is cut to 127.
    explicit ManyRegions (int count)
    {
        juce::Random random (3);
        for (int i = 0; i < count; ++i)
        {
            ZTSampleEditorSampleMapperStage::RegionInfo info;
            info.name = "Sample " + juce::String (i);
            info.loNote = random.nextInt (124);
            info.hiNote = info.loNote + random.nextInt (4);
            info.loVel = 1 + random.nextInt (120);
            info.hiVel = juce::jmin (127, info.loVel + random.nextInt (20));
            regions.push_back (info);
        }
    }
    int getNumRegions () override { return (int)regions.size (); }
    ZTSampleEditorSampleMapperStage::RegionInfo getRegion (int index) override
    {
        return regions[(size_t)index];
    }
    // Edits are dropped, so the regions stay as generated through every round.
    void setRegion (int, ZTSampleEditorSampleMapperStage::RegionInfo) override {}
    void regionSelectionChanged (int) override {}

    std::vector<ZTSampleEditorSampleMapperStage::RegionInfo> regions;
};

struct MapperBench
{
    MapperBench ()
    {
        gui ();
        box.setSize (1000, 530);
        box.getStage ().setDataSource (&source);
        // Read after setSize above, so the image matches the mapper's size in the resized box.
        image = juce::Image (juce::Image::ARGB, box.getMapper ().getWidth (), box.getMapper ().getHeight (),
                             true);
    }

    void paintMapper ()
    {
        juce::Graphics g (image);
        box.getMapper ().paintEntireComponent (g, true);
    }

    // Declared before the box, whose initialiser takes both this and the keyboard state.
    juce::UndoManager undo;
    juce::MidiKeyboardState keys;
    ZTSampleEditorSampleMapperBox box{&undo, keys};
    ManyRegions source{2000};
    juce::Image image;
};

void BM_MapperRepaintWith2000Regions (benchmark::State& state)
{
    MapperBench bench;
    for (auto _ : state)
        bench.paintMapper ();
}
BENCHMARK (BM_MapperRepaintWith2000Regions)->Unit (benchmark::kMillisecond);

void BM_LassoMoveOver2000Regions (benchmark::State& state)
{
    MapperBench bench;
    auto& stage = bench.box.getStage ();
    auto source = juce::Desktop::getInstance ().getMainMouseSource ();
    const auto now = juce::Time::getCurrentTime ();
    // Builds a left-button event at a point in the stage's coordinates, with the press recorded at
    // (10, 10) to match the mouseDown below.
    auto event = [&] (juce::Point<float> p)
    {
        return juce::MouseEvent (source, p, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &stage, &stage, now, {10.0f, 10.0f}, now, 1, false);
    };
    // Pressed once, outside the timing; every timed move is a drag continuing from this press.
    stage.mouseDown (event ({10.0f, 10.0f}));
    int step = 0;
    for (auto _ : state)
    {
        // The lasso grows and shrinks over the plane, so the selection changes every move; the
        // move's repaint is timed with it.
        const float t = (float)(step++ % 50) / 50.0f;
        // Over 50 moves t climbs from 0 to 0.98, then falls back to 0 in one step. At step 25, t
        // is 0.5 and x is 20 plus 45% of the stage's width.
        stage.mouseDrag (event (
            {20.0f + t * (float)stage.getWidth () * 0.9f, 10.0f + t * (float)stage.getHeight () * 0.9f}));
        bench.paintMapper ();
    }
}
BENCHMARK (BM_LassoMoveOver2000Regions)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN ();
