// What the sample-loading dialog costs the message thread. A real load of 2,000 zones (short
// mono WAV files, opened by the default number of helpers) runs while the dialog, shown on an
// overlay, takes its ticks at its own period: each tick reads the new lines, adds them to the
// log and moves the bar, and the dialog is then painted as a repaint would. The figure is the
// thread CPU time of one tick plus its painting, the largest and the mean over the loads after
// the first.
//
// A second measure adds a fixed number of lines per tick to logs already holding up to 50,000
// lines: the cost of a tick follows the lines it adds, not the length of the log.
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSampleLoadingModal.h"
#include "processor/ZTAudioProcessor.h"
#include "ui/ZTLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <time.h>

namespace
{
constexpr int numZones = 2000;

double threadSeconds ()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1.0e-9 * (double)t.tv_nsec;
}

/** A private HOME and the generated zones, made once, before anything reads HOME. */
struct BenchHome
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zentaro-loading-dialog-bench-" + juce::Uuid ().toString ());
    juce::File zones = root.getChildFile ("zones");
    std::unique_ptr<juce::XmlElement> preset = std::make_unique<juce::XmlElement> ("Zentaro");

    BenchHome ()
    {
        root.getChildFile ("home").createDirectory ();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName ().toRawUTF8 (), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        zones.createDirectory ();

        auto* group = preset->createNewChildElement ("groups")->createNewChildElement ("group");
        juce::AudioBuffer<float> audio (1, 4410);
        for (int n = 0; n < audio.getNumSamples (); ++n)
            audio.setSample (0, n, 0.5f * std::sin (0.05f * (float)n));
        for (int i = 0; i < numZones; ++i)
        {
            const auto name = "zone_" + juce::String (i).paddedLeft ('0', 4) + ".wav";
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat ().createWriterFor (
                zones.getChildFile (name).createOutputStream ().release (), 44100.0, 1, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples ());
            auto* sample = group->createNewChildElement ("sample");
            sample->setAttribute ("path", name);
            sample->setAttribute ("loNote", i % 128);
            sample->setAttribute ("hiNote", i % 128);
            sample->setAttribute ("playbackMode", "memory");
        }
    }

    ~BenchHome () { root.deleteRecursively (); }
};

BenchHome& benchHome ()
{
    static BenchHome home;
    return home;
}

/** The overlay with the dialog shown on it, as in the window, without a display. */
struct ShownDialog
{
    explicit ShownDialog (ZTAudioProcessor& processor)
        : dialog (std::make_shared<ZTSampleLoadingModal> (processor,
                                                          processor.getFileManager ().getLoadingStatus ()))
    {
        parent.setLookAndFeel (&lookAndFeel);
        parent.addChildComponent (overlay);
        parent.setSize (812, 375);
        overlay.setBounds (parent.getLocalBounds ());
        overlay.showModal (dialog, ZTSampleLoadingModal::width, ZTSampleLoadingModal::height, true);
    }
    ~ShownDialog ()
    {
        overlay.closeAll ();
        parent.setLookAndFeel (nullptr);
    }

    /** One tick and the painting that follows it, in thread CPU seconds. The picture is drawn
        into one kept image, as a window draws into its kept backing image. */
    double tickAndPaint ()
    {
        const auto start = threadSeconds ();
        dialog->tick ();
        juce::Graphics g (backing);
        dialog->paintEntireComponent (g, true);
        return threadSeconds () - start;
    }

    ZTLookAndFeel lookAndFeel;
    juce::Component parent;
    ZTModalManager overlay;
    std::shared_ptr<ZTSampleLoadingModal> dialog;
    juce::Image backing{juce::Image::ARGB, ZTSampleLoadingModal::width, ZTSampleLoadingModal::height, true};
};

void ticksDuringARealLoad (benchmark::State& state)
{
    auto& home = benchHome ();
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<ZTAudioProcessor> ();
    auto& files = processor->getFileManager ();
    const auto periodMs = (int)state.range (0);

    // The first load's first tick also draws the log's glyphs for the first time in the process;
    // it is reported apart, the figures of the later loads are those of a warm program.
    double firstLoadLargest = 0.0, largest = 0.0, total = 0.0;
    int ticks = 0, load = 0;
    for (auto _ : state)
    {
        ShownDialog shown (*processor);
        auto document = std::make_unique<juce::XmlElement> (*home.preset);
        // The dialog's own timer needs the message loop, which is not run here: the ticks below
        // are the only ones, each timed alone.
        shown.dialog->sampleLibraryLoadingBegins ({});
        files.loadStateFromXML (document, {}, {}, {}, "Bench", home.zones.getFullPathName (), 3);
        for (bool running = true; running;)
        {
            juce::Thread::sleep (periodMs);
            running = files.isSampleLoadRunning ();
            const auto seconds = shown.tickAndPaint ();
            if (load == 0)
            {
                firstLoadLargest = juce::jmax (firstLoadLargest, seconds);
                continue;
            }
            largest = juce::jmax (largest, seconds);
            total += seconds;
            ++ticks;
        }
        ++load;
        if (shown.dialog->getTitleText () != ZTSampleLoadingModal::completeTitle)
            state.SkipWithError ("the load did not end cleanly");
    }
    state.counters["first_load_largest_tick_ms"] = firstLoadLargest * 1000.0;
    state.counters["largest_tick_ms"] = largest * 1000.0;
    state.counters["mean_tick_ms"] = ticks > 0 ? total * 1000.0 / ticks : 0.0;
    state.counters["ticks"] = ticks;
}

void aTickOnALongLog (benchmark::State& state)
{
    benchHome ();
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<ZTAudioProcessor> ();
    auto& status = processor->getFileManager ().getLoadingStatus ();
    const auto linesAlready = (int)state.range (0);
    constexpr int linesPerTick = 200;

    ShownDialog shown (*processor);
    for (int i = 0; i < linesAlready; ++i)
        status.push ({"zone_" + juce::String (i) + ".wav: ERROR", true});
    shown.tickAndPaint ();

    double total = 0.0;
    int ticks = 0, next = linesAlready;
    for (auto _ : state)
    {
        for (int i = 0; i < linesPerTick; ++i)
            status.push ({"zone_" + juce::String (next++) + ".wav: ERROR", true});
        total += shown.tickAndPaint ();
        ++ticks;
    }
    state.counters["tick_ms"] = total * 1000.0 / ticks;
    state.counters["us_per_line"] = total * 1.0e6 / ((double)ticks * linesPerTick);
}
} // namespace

BENCHMARK (ticksDuringARealLoad)
    ->Arg (500)
    ->Arg (100)
    ->Iterations (6)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime ();
BENCHMARK (aTickOnALongLog)
    ->Arg (0)
    ->Arg (1000)
    ->Arg (10000)
    ->Arg (50000)
    ->Iterations (20)
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN ();
