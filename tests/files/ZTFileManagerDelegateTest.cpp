/*
 * Drives the two delegates through the interface the file manager uses and compares what they log,
 * answer and return. The headless one is judged by its log text, which a ZTLogCapture alive during
 * the call collects. The plugin one is judged by its answers and its silence, first for a
 * processor with no editor and then with one open. A last kind of check goes through a file
 * manager host, to see which delegate it gets when none was set and that calls reach it.
 */
#include "ZTFileManagerTestSupport.h"

#include "files/ZTFileManagerHeadlessDelegate.h"
#include "files/ZTFileManagerPluginDelegate.h"

namespace
{
// The files need not exist, since juce::File just wraps the path here, but the paths must be
// absolute.
juce::Array<juce::URL> presetUrls (std::initializer_list<const char*> paths)
{
    juce::Array<juce::URL> urls;
    for (auto* path : paths)
        urls.add (juce::URL (juce::File (path)));
    return urls;
}
} // namespace

TEST (ZTFileManagerHeadlessDelegate, AsksWritesTheQuestionAndAnswersNoOnce)
{
    ZTFileManagerHeadlessDelegate delegate;
    ZTLogCapture capture;
    // An array rather than a bool, so that a callback run twice or not at all gives the wrong
    // length and fails.
    juce::Array<bool> answers;

    delegate.askYesNo ("Would you like to install this preset\ninto your instrument library?", "Yes", "No",
                       [&] (bool answer) { answers.add (answer); }, 300, 110, true);
    // A null callback must be accepted, and the question is still logged. The other button texts
    // show that the options line is built from the arguments.
    delegate.askYesNo ("Again?", "Sure", "Never", nullptr, 300, 110, true);

    const juce::StringArray expected { "[Yes/No Question] Would you like to install this preset\ninto your instrument library?",
                                       "  Options: Yes / No", "  Headless mode: defaulting to NO",
                                       "[Yes/No Question] Again?", "  Options: Sure / Never",
                                       "  Headless mode: defaulting to NO" };
    EXPECT_EQ (capture.getLines(), expected);
    EXPECT_EQ (answers, juce::Array<bool> { false });
}

TEST (ZTFileManagerHeadlessDelegate, WritesEachReportAsItsOwnLines)
{
    struct Case
    {
        const char* name;
        std::function<void (ZTFileManagerDelegate&)> call;
        juce::StringArray lines;
    };

    ZTDatabase::SampleLibraryRow strings, piano;
    strings.name = "Strings";
    piano.name = "Piano";

    // An empty preset list still logs its heading and the closing line. Presets appear by file
    // name alone, so "/lib/A.ztpreset" reads "A.ztpreset", while the library appears as its whole
    // URL.
    const Case cases[] = {
        { "message", [] (auto& d) { d.showMessage ("Saved.", 300, 100); }, { "[Message] Saved." } },
        { "presets",
          [] (auto& d) { d.chooseLibraryPreset (presetUrls ({ "/lib/A.ztpreset", "/lib/B.ztpreset" }), juce::URL ("file:///lib")); },
          { "[Choose Preset Dialog] Library: file:///lib", "  Available presets:", "    - A.ztpreset",
            "    - B.ztpreset", "  Headless mode: no selection made" } },
        { "no presets", [] (auto& d) { d.chooseLibraryPreset ({}, juce::URL ("file:///lib")); },
          { "[Choose Preset Dialog] Library: file:///lib", "  Available presets:", "  Headless mode: no selection made" } },
        { "version", [] (auto& d) { d.showMinVersionModal ({}, 350, 160, true); }, { "[Version Check] Modal displayed" } },
        { "missing library", [] (auto& d) { d.showMissingLibraryModal ({}, 320, 250, true); },
          { "[Missing Library] Modal displayed" } },
        { "loading shown", [] (auto& d) { d.showSampleLoadingModal (true); }, { "[Sample Loading] Modal shown" } },
        { "loading hidden", [] (auto& d) { d.showSampleLoadingModal (false); }, { "[Sample Loading] Modal hidden" } },
        { "product libraries", [&] (auto& d) { d.chooseProductLibrary ({ strings, piano }); },
          { "[Choose Product Library]", "  Available libraries: 2", "    - Strings", "    - Piano",
            "  Headless mode: no selection made" } },
        { "preset changed", [] (auto& d) { d.presetChanged(); }, { "[UI] Preset loaded, would update UI in plugin mode" } },
        { "loading started", [] (auto& d) { d.loadingStarted ("Keys.ztpreset"); }, { "[Loading] Starting: Keys.ztpreset" } },
        { "loading finished", [] (auto& d) { d.loadingFinished(); }, { "[Loading] Finished" } },
    };

    for (const auto& c : cases)
    {
        // A new delegate and capture for each case keep the lines of one call out of the next
        // comparison.
        ZTFileManagerHeadlessDelegate delegate;
        ZTLogCapture capture;
        c.call (delegate);
        EXPECT_EQ (capture.getLines(), c.lines) << c.name;
    }
}

TEST (ZTFileManagerHeadlessDelegate, WritesTheDialogLinesAtTheirLevels)
{
    ZTFileManagerHeadlessDelegate delegate;

    // The capture takes warnings and above. Three calls follow but two lines are expected, because
    // the sample loading line is logged at a lower level.
    ZTLogCapture warningsOnly (ZTLog::levelWarning);
    delegate.showMinVersionModal ({}, 350, 160, true);
    delegate.showMissingLibraryModal ({}, 320, 250, true);
    delegate.showSampleLoadingModal (true);
    EXPECT_EQ (warningsOnly.getLines(),
               (juce::StringArray { "[Version Check] Modal displayed", "[Missing Library] Modal displayed" }));
}

TEST (ZTFileManagerHeadlessDelegate, ReportsTheDefaultEditorAndNoUserInterface)
{
    ZTFileManagerHeadlessDelegate delegate;
    EXPECT_EQ (delegate.getEditorBounds(), juce::Rectangle<int> (0, 0, 812, 375));
    EXPECT_FALSE (delegate.createEditorSnapshot ({ 0, 0, 10, 10 }).isValid());
    EXPECT_FALSE (delegate.hasUserInterface());
    EXPECT_FALSE (delegate.reservedFlag());
}

TEST (ZTFileManagerPluginDelegate, WithoutAnEditorAnswersNoAtOnceAndShowsNothing)
{
    ZTSilentTestProcessor processor;
    ZTFileManagerPluginDelegate delegate (processor);
    ZTLogCapture capture;
    juce::Array<bool> answers;

    // No message loop runs between this call and the check of the answers, so the callback must
    // have been run before askYesNo() returned.
    delegate.askYesNo ("Install?", "Yes", "No", [&] (bool answer) { answers.add (answer); }, 300, 110, true);
    delegate.chooseLibraryPreset (presetUrls ({ "/lib/A.ztpreset" }), {});
    delegate.showSampleLoadingModal (true);
    delegate.presetChanged();

    EXPECT_EQ (answers, juce::Array<bool> { false });
    // Empty bounds stand for "no editor open"; the headless delegate's default size is not used
    // here.
    EXPECT_EQ (delegate.getEditorBounds(), juce::Rectangle<int>());
    EXPECT_FALSE (delegate.createEditorSnapshot ({ 0, 0, 10, 10 }).isValid());
    // True even with no editor open: it tells what kind of delegate this is, not whether a window
    // is showing.
    EXPECT_TRUE (delegate.hasUserInterface());
    EXPECT_FALSE (delegate.reservedFlag());
    EXPECT_TRUE (capture.getLines().isEmpty());
}

TEST (ZTFileManager, WithoutADelegateTheHeadlessOneHearsEveryCall)
{
    // Declared before the host so that it is destroyed after it.
    ZTScopedTemporaryHome home;
    ZTTestFileManagerHost host;
    EXPECT_NE (dynamic_cast<ZTFileManagerHeadlessDelegate*> (&host.fileManager.getDelegate()), nullptr);

    ZTLogCapture capture;
    // Unloading also counts as a preset change, so the delegate's presetChanged() line must
    // appear, and just once.
    host.fileManager.unloadPreset (true, true);
    EXPECT_EQ (capture.linesContaining ("[UI] Preset loaded").size(), 1);
}

TEST (ZTFileManagerPluginDelegate, ReachesTheOpenEditorForItsSizeButShowsNoDialogYet)
{
    struct ProcessorWithEditor : ZTSilentTestProcessor
    {
        juce::AudioProcessorEditor* createEditor() override
        {
            auto* editor = new juce::GenericAudioProcessorEditor (*this);
            editor->setBounds (10, 20, 400, 300);
            return editor;
        }
        bool hasEditor() const override { return true; }
    } processor;

    // createEditorIfNeeded() also makes the new editor the processor's active one, which is how
    // the delegate can reach it. The pointer is declared after the processor, so the editor goes
    // first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    ZTFileManagerPluginDelegate delegate (processor);
    EXPECT_EQ (delegate.getEditorBounds(), juce::Rectangle<int> (10, 20, 400, 300));
    // Resizing keeps the top left corner: 10, 20 stays while 400 x 300 becomes 500 x 200.
    delegate.setEditorSize (500, 200);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (10, 20, 500, 200));
    // An image has its own origin, so the bounds tell the size of the snapshot and not where it
    // was taken.
    EXPECT_EQ (delegate.createEditorSnapshot ({ 0, 0, 50, 40 }).getBounds(), juce::Rectangle<int> (0, 0, 50, 40));

    juce::Array<bool> answers;
    delegate.askYesNo ("Install?", "Yes", "No", [&] (bool answer) { answers.add (answer); }, 300, 110, true);
    EXPECT_EQ (answers, juce::Array<bool> { false });

    // The delegate has already used this editor. Once it is deleted the bounds must be empty
    // again, so the delegate may not hold on to the pointer.
    editor.reset();
    EXPECT_EQ (delegate.getEditorBounds(), juce::Rectangle<int>());
}
