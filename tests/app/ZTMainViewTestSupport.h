#pragma once

#include "app/ZTMainViewScreen.h"
#include "dialogs/ZTModalManager.h"
#include "model/ZTInstrument.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTEditorHostStub.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "ui/ZTControlTestSupport.h"
#include "ui/ZTUiTestSupport.h"

#include <gtest/gtest.h>

/** The main screen inside a stand-in for the instrument's window, on a processor with a preset
    written by the test: a page with a label and two film-strip knobs, a background picture (red
    left half, blue right half, lower than the screen), a colour and a coloured key range. */
namespace ZTMainViewTest
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** The window as the screen sees it: every request is written down by name. */
struct FakeHost : public ZTEditorHostStub
{
    ZTModalManager& getModalManager () override { return modalManager; }
    void setCurrentView (int view, bool) override { calls.add ("setCurrentView " + juce::String (view)); }
    void togglePresetEditor () override { calls.add ("togglePresetEditor"); }
    void refreshForCurrentPreset () override { calls.add ("refreshForCurrentPreset"); }
    void applyPresetEditorSize () override { calls.add ("applyPresetEditorSize"); }
    void showPresetXml () override { calls.add ("showPresetXml"); }
    void openPresetFile () override { calls.add ("openPresetFile"); }
    void openBundleFolder () override { calls.add ("openBundleFolder"); }
    void savePresetAs () override { calls.add ("savePresetAs"); }
    void saveBundleAs () override { calls.add ("saveBundleAs"); }
    void saveSfzAs () override { calls.add ("saveSfzAs"); }

    ZTModalManager modalManager;
    juce::StringArray calls;
};

/** The screen with the dialog overlay above it, both covering the window. */
struct Window : public juce::Component
{
    Window (ZTAudioProcessor& processor, FakeHost& host)
        : screen (processor, processor.getInstrument (), host, host.modalManager),
          modalManager (host.modalManager)
    {
        addAndMakeVisible (screen);
        addChildComponent (modalManager);
    }
    void resized () override
    {
        screen.setBounds (getLocalBounds ());
        modalManager.setBounds (getLocalBounds ());
    }

    ZTMainViewScreen screen;
    ZTModalManager& modalManager;
};

inline juce::String
presetXml (const juce::String& uiAttributes = "bgImage='images\\bg.png' bgColor='FF202020'",
           const juce::String& extraControls = {})
{
    return "<Zentaro><ui width='812' height='375' " + uiAttributes +
           "><keyboard><color loNote='48' hiNote='59' color='FFFF8000'/></keyboard><tab>"
           "<label x='10' y='10' width='200' height='30' text='Test page' textColor='FFFFFFFF'/>"
           "<labeledKnob x='40' y='60' width='60' height='60' style='custom_skin_vertical_drag' "
           "customSkinImage='skin.png' customSkinNumFrames='8' showLabel='0' value='1' label='Cutoff'/>"
           "<labeledKnob x='140' y='60' width='60' height='60' style='custom_skin_vertical_drag' "
           "customSkinImage='skin.png' customSkinNumFrames='8' showLabel='0' value='0' label='Drive'/>" +
           extraControls +
           "</tab></ui><groups volume='0.5' globalTuning='2'><group><sample path='tone.wav' rootNote='60' "
           "loNote='48' hiNote='72'/></group></groups><midi/></Zentaro>";
}

/** A picture red on the left half and blue on the right. */
inline juce::File writeHalvesPng (const juce::File& file, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear ({0, 0, width / 2, height}, juce::Colours::red);
    image.clear ({width / 2, 0, width - width / 2, height}, juce::Colours::blue);
    file.getParentDirectory ().createDirectory ();
    file.deleteFile ();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return file;
}

struct ScreenFixture : public ::testing::Test
{
    const ZTScopedTemporaryHome home;
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    juce::File folder = home.getTemporaryFolder ().getChildFile ("preset");
    std::unique_ptr<ZTAudioProcessor> processor = std::make_unique<ZTAudioProcessor> ();
    FakeHost host;
    std::unique_ptr<Window> window = std::make_unique<Window> (*processor, host);

    ScreenFixture ()
    {
        processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        folder.createDirectory ();
        ZTTestSine tone;
        tone.lengthInSamples = (int)sampleRate * 2;
        writeSineFile (folder.getChildFile ("tone.wav"), tone);
        writeHalvesPng (folder.getChildFile ("images/bg.png"), 812, 300);
        ZTControlTest::writeStripPng (folder.getChildFile ("skin.png"), 8, 60, 60, false);
        window->setSize (1000, 700);
    }

    ~ScreenFixture () override
    {
        juce::PopupMenu::dismissAllActiveMenus ();
        window.reset ();
    }

    ZTMainViewScreen& screen () { return window->screen; }

    /** Loads the preset text from a file of the preset folder, the way a user opens one. */
    bool load (const juce::String& xml = presetXml (), juce::File file = {})
    {
        if (file == juce::File ())
            file = folder.getChildFile ("test.ztpreset");
        file.replaceWithText (xml);
        auto& files = processor->getFileManager ();
        files.openFile (juce::URL (file), false, false, ZTSampleLoadingStatus::contextUserAction);
        const bool loaded = ZTRunMessageLoopUntil ([&] { return !files.isLoadInProgress (); });
        ZTUiTest::DesktopWindow::pump (); // the inputs' notifications of the load's values
        letTheLoadingDialogRest ();
        return loaded && backgroundSettles () && screen ().getPerformanceView ().isBuilt ();
    }

    /** Waits while the background picture is read and decoded on its own thread. */
    bool backgroundSettles ()
    {
        return ZTRunMessageLoopUntil ([&] { return !screen ().getBackground ().isLoading (); }, 300000);
    }

    /** The screen's loading dialog after a load: it closes itself after a clean load, and one
        kept open by errors is taken down as the user's click outside would. */
    void letTheLoadingDialogRest ()
    {
        auto shownLoadingDialog = [this] () -> ZTSampleLoadingModal*
        {
            for (int i = 0; i < window->modalManager.getNumModals (); ++i)
                if (auto* dialog = dynamic_cast<ZTSampleLoadingModal*> (window->modalManager.getModal (i)))
                    return dialog;
            return nullptr;
        };
        ZTRunMessageLoopUntil (
            [&]
            {
                auto* dialog = shownLoadingDialog ();
                return dialog == nullptr || !dialog->isLoading ();
            },
            5000);
        if (auto* dialog = shownLoadingDialog ())
            window->modalManager.closeModal (dialog);
    }

    juce::ValueTree groups () const { return processor->getPresetTree ().getChildWithName ("groups"); }
    juce::ValueTree tab () const
    {
        return processor->getPresetTree ().getChildWithName ("ui").getChildWithName ("tab");
    }

    /** Renders one block carrying `midi`, then lets the message thread hear its controllers. */
    juce::AudioBuffer<float> renderBlock (juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels (), blockSize);
        processor->processBlock (buffer, midi);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
        return buffer;
    }

    void sendController (int number, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        renderBlock (midi);
    }
};

/** One item of a menu, found by walking it and its submenus. */
struct FoundItem
{
    juce::String path, text;
    int id = 0;
    bool enabled = false, ticked = false, hasSubMenu = false;
    juce::String shortcut;
};

inline void collectItems (const juce::PopupMenu& menu, const juce::String& path,
                          std::vector<FoundItem>& items)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        const auto& item = it.getItem ();
        if (item.isSeparator)
            continue;
        items.push_back ({path, item.text, item.itemID, item.isEnabled, item.isTicked,
                          item.subMenu != nullptr, item.shortcutKeyDescription});
        if (item.subMenu != nullptr)
            collectItems (*item.subMenu, path + item.text + "/", items);
    }
}

inline std::vector<FoundItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<FoundItem> items;
    collectItems (menu, {}, items);
    return items;
}

/** The texts of one level of the menu ("" the top, "MIDI Learn/" a submenu), in order. */
inline juce::StringArray textsAt (const juce::PopupMenu& menu, const juce::String& path)
{
    juce::StringArray texts;
    for (const auto& item : itemsOf (menu))
        if (item.path == path)
            texts.add (item.text);
    return texts;
}

inline FoundItem findItem (const juce::PopupMenu& menu, const juce::String& path, const juce::String& text)
{
    for (const auto& item : itemsOf (menu))
        if (item.path == path && item.text == text)
            return item;
    return {};
}
} // namespace ZTMainViewTest
