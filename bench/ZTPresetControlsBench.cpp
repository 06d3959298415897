// The preset controls: building every control of a 200-control tab (knobs, buttons, labels,
// menus, pads, images, shapes, as a dense preset has them), and drawing one knob, in ms.
#include "model/ZTPresetFolders.h"
#include "ui/ZTLabeledKnob.h"
#include "ui/ZTLookAndFeel.h"
#include "ui/ZTUIElementFactory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Returns an empty File for each folder and ignores changes, so building the controls does not
// depend on a preset on disk. The image element's missing.png has no folder to be found in.
struct NoFolders : public ZTPresetFolders
{
    juce::File getPresetFolder() const override { return {}; }
    juce::File getSampleFolder() const override { return {}; }
    void setSampleFolder (const juce::File&) override {}
    juce::File getLibraryFile() const override { return {}; }
};

juce::ValueTree makeTab()
{
    const char* const kinds[] = {
        "<labeledKnob label='Cutoff' minValue='0' maxValue='100' value='30' textSize='12'/>",
        "<labeledKnob valueType='integer' minValue='0' maxValue='12' style='linear_horizontal'/>",
        "<labeledKnob valueType='musical_time' style='rotary'/>",
        "<button style='text' value='1'><state name='Off'/><state name='On'/></button>",
        "<label text='Filter' textSize='14' hAlign='left'/>",
        "<menu value='1'><option name='Saw'/><option name='Square'/><option name='Sine'/></menu>",
        "<xyPad xValue='0.3' yValue='0.7'/>",
        "<rectangle color='#303030' borderColor='#FF808080' borderThickness='1'/>",
        "<line x1='0' y1='0' x2='100' y2='0' lineThickness='2'/>",
        "<image path='missing.png'/>",
    };
    juce::ValueTree tab ("tab");
    for (int i = 0; i < 200; ++i)
    {
        // Cycles through the ten kinds, so the tab holds 20 of each. Parsing afresh gives every
        // control its own node, which can then be added to the tab.
        auto control = juce::ValueTree::fromXml (kinds[i % (int) std::size (kinds)]);
        // Twenty controls to a row on a 60 x 70 grid: control 37 lands at x = 17 * 60 = 1020, y =
        // 70. The last one ends at 1195 x 695, inside the 1200 x 700 view.
        control.setProperty ("x", (i % 20) * 60, nullptr).setProperty ("y", (i / 20) * 70, nullptr);
        control.setProperty ("width", 55, nullptr).setProperty ("height", 65, nullptr);
        tab.appendChild (control, nullptr);
    }
    return tab;
}

struct Environment
{
    // Declared first so that JUCE is running before the look and feel is constructed and until
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    ZTLookAndFeel lookAndFeel;
    Environment() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    // Runs before the members are destroyed, so the default never points to a look and feel that
    // is gone.
    ~Environment() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

Environment& environment()
{
    static Environment e;
    return e;
}

void buildTabOf200Controls (benchmark::State& state)
{
    environment();
    NoFolders folders;
    juce::UndoManager undo;
    bool showBoxes = false;
    const auto tab = makeTab();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each iteration builds from its own copy, so nothing a control writes to its element or
        // attaches to it carries over to the next.
        const auto copy = tab.createCopy();
        juce::Component view;
        view.setSize (1200, 700);
        std::vector<ZTUIElement::Ptr> controls;
        // Reserved while the clock is paused, so growth of the vector is not counted as part of
        // building controls.
        controls.reserve (200);
        state.ResumeTiming();
        for (const auto& element : copy)
        {
            auto control = ZTUIElementFactory::createControl (element, { &undo, &folders, &showBoxes });
            control->setBounds (ZTUIElementFactory::boundsFor (element));
            view.addAndMakeVisible (*control);
            controls.push_back (control);
        }
        benchmark::DoNotOptimize (controls.data());
        state.PauseTiming();
        // The controls leave the view before their references are dropped, both with the clock
        // paused, so releasing them is not counted as building.
        view.removeAllChildren();
        controls.clear();
        state.ResumeTiming();
    }
}

void repaintOneKnob (benchmark::State& state)
{
    environment();
    bool showBoxes = false;
    ZTLabeledKnob knob (&showBoxes);
    knob.buildFromElement (juce::ValueTree::fromXml ("<labeledKnob label='Cutoff' value='0.4' textSize='12'/>"), nullptr);
    knob.setSize (110, 130);
    juce::Image image (juce::Image::ARGB, 110, 130, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Draws the knob and its children straight into the image, without a window. The image is
        // not cleared between iterations, so each pass paints over the last.
        knob.paintEntireComponent (g, true);
        // Forces the pixel writes to be treated as seen, so they cannot be optimised away.
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (buildTabOf200Controls)->Unit (benchmark::kMillisecond);
BENCHMARK (repaintOneKnob)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
