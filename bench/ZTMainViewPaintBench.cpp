// A full repaint of the main screen at 1,000 x 700 with a preset's page loaded: the background
// colour, the blurred and the plain background picture, the header, a page of 40 knobs and 10
// labels and the keyboard with its wheels, drawn into an image as the window's peer would, in ms.
#include "app/ZTMainViewScreen.h"
#include "dialogs/ZTModalManager.h"
#include "model/ZTInstrument.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTEditorHostStub.h"
#include "ui/ZTLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
// Adds a modal manager of its own to the host stub, so the screen can be built without a real
// editor; Environment passes it both as part of the host and directly.
struct SilentHost : public ZTEditorHostStub
{
    ZTModalManager& getModalManager () override { return modalManager; }
    ZTModalManager modalManager;
};

// Lays the knobs out in four rows of ten on an 80 x 90 grid: knob 23 lands at x = 3 * 80 + 10 =
// 250, y = 2 * 90 + 10 = 190. The last row ends at 280 + 80 = 360, where the labels begin.
juce::String pagePreset ()
{
    juce::String controls;
    for (int i = 0; i < 40; ++i)
        controls << "<labeledKnob x='" << (i % 10) * 80 + 10 << "' y='" << (i / 10) * 90 + 10
                 << "' width='70' height='80' label='Knob " << i << "' value='" << (i % 10) * 0.1 << "'/>";
    for (int i = 0; i < 10; ++i)
        controls << "<label x='" << i * 80 + 10 << "' y='360' width='70' height='14' text='Label " << i
                 << "'/>";
    return "<Zentaro><ui width='812' height='375' bgImage='bg.png' bgColor='FF202020'><tab>" + controls +
           "</tab></ui><groups/></Zentaro>";
}

void writeBackground (const juce::File& file)
{
    juce::Image image (juce::Image::ARGB, 812, 375, true);
    {
        // The inner scope ends the graphics context before the image is encoded, so all drawing
        // has reached the pixels.
        juce::Graphics g (image);
        g.setGradientFill (
            juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::orange, 812, 375, false));
        g.fillAll ();
    }
    juce::FileOutputStream out (file);
    juce::PNGImageFormat ().writeImageToStream (image, out);
}

struct Environment
{
    // Declared first so that JUCE is initialised before the other members are built and shut down
    // after they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    ZTLookAndFeel lookAndFeel;
    // Supplies only an unused path; the constructor makes a directory there.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile ();
    std::unique_ptr<ZTAudioProcessor> processor;
    SilentHost host;
    std::unique_ptr<ZTMainViewScreen> screen;

    Environment ()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        folder.createDirectory ();
        writeBackground (folder.getChildFile ("bg.png"));
        const auto preset = folder.getChildFile ("page.ztpreset");
        preset.replaceWithText (pagePreset ());
        processor = std::make_unique<ZTAudioProcessor> ();
        screen = std::make_unique<ZTMainViewScreen> (*processor, processor->getInstrument (), host,
                                                     host.modalManager);
        screen->setSize (1000, 700);
        auto& files = processor->getFileManager ();
        files.openFile (juce::URL (preset), false, false, ZTSampleLoadingStatus::contextUserAction);
        // Loading needs the message loop, so it is pumped in 10 ms turns until the load is over,
        // the page is built and the background is ready. After 500 turns, about 5 s, it gives up
        // silently; the benchmark checks the result.
        for (int wait = 0;
             wait < 500 && (files.isLoadInProgress () || !screen->getPerformanceView ().isBuilt () ||
                            screen->getBackground ().isLoading ());
             ++wait)
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    }

    ~Environment ()
    {
        // The screen refers to the processor and its instrument, so it goes first.
        screen.reset ();
        processor.reset ();
        // Clears the default before the member it points to is destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        folder.deleteRecursively ();
    }
};

void repaintMainViewAt1000x700 (benchmark::State& state)
{
    Environment environment;
    if (!environment.screen->getPerformanceView ().isBuilt () ||
        !environment.screen->getBackground ().hasImage ())
    {
        state.SkipWithError ("the preset's page did not load");
        return;
    }
    juce::Image image (juce::Image::ARGB, 1000, 700, true);
    for (auto _ : state)
    {
        // A fresh context per pass, so its setup and teardown count in the figure.
        juce::Graphics g (image);
        environment.screen->paintEntireComponent (g, true);
    }
    state.counters["controls"] =
        (double)environment.screen->getPerformanceView ().getTab ()->getNumControls ();
}
} // namespace

BENCHMARK (repaintMainViewAt1000x700)->Unit (benchmark::kMillisecond)->Iterations (200);

BENCHMARK_MAIN ();
