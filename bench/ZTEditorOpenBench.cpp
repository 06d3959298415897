// Opening the instrument's window on the demo library, as a host does when the user opens the
// plug-in's editor: the window is created on a processor that has the demo library loaded, laid
// out at the page's size, put on the desktop and drawn once. Also a full repaint of the window at
// 1,000 x 700 into an image.
//
// Reported per iteration by the wall clock. Goals: opening under 250 ms; a repaint under 8 ms.
#include "app/ZTAudioProcessorEditor.h"
#include "processor/ZTAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
/** A private HOME for the run, set before anything reads it, with the demo library made by the
    project's own script and loaded into one processor. */
struct DemoInstrument
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zentaro-editor-bench-" + juce::Uuid ().toString ());
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<ZTAudioProcessor> processor;

    DemoInstrument ()
    {
        root.getChildFile ("home").createDirectory ();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName ().toRawUTF8 (), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI> ();

        const auto library = root.getChildFile ("library");
        juce::ChildProcess script;
        if (script.start (juce::StringArray{"python3", ZENTARO_DEMO_LIBRARY_SCRIPT, "--library-folder",
                                            library.getFullPathName ()}))
            script.waitForProcessToFinish (120000);

        ZTAudioProcessorEditor::registerAsProcessorEditor ();
        processor = std::make_unique<ZTAudioProcessor> ();
        processor->getFileManager ().openFile (juce::URL (library.getChildFile ("Tessaline.ztbundle")), false,
                                               false, 3);
        const auto end = juce::Time::getMillisecondCounter () + 30000;
        while (processor->getFileManager ().isLoadInProgress () && juce::Time::getMillisecondCounter () < end)
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    }

    ~DemoInstrument ()
    {
        processor.reset ();
        gui.reset ();
        root.deleteRecursively ();
    }
};

DemoInstrument& demo ()
{
    static DemoInstrument instrument;
    return instrument;
}

void BM_OpenEditorOnTheDemoLibrary (benchmark::State& state)
{
    auto& processor = *demo ().processor;
    if (processor.getFileManager ().getPresetName ().isEmpty ())
        state.SkipWithError ("the demo library did not load");

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded ());
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::Image image (juce::Image::ARGB, editor->getWidth (), editor->getHeight (), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));

        state.PauseTiming ();
        editor.reset ();
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
        state.ResumeTiming ();
    }
}
BENCHMARK (BM_OpenEditorOnTheDemoLibrary)->Unit (benchmark::kMillisecond)->Iterations (20);

void BM_RepaintTheWindowAt1000x700 (benchmark::State& state)
{
    auto& processor = *demo ().processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded ());
    editor->setSize (1000, 700);
    juce::Image image (juce::Image::ARGB, 1000, 700, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
}
BENCHMARK (BM_RepaintTheWindowAt1000x700)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN ();
