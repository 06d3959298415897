#include "dialogs/ZTLibraryBrowser.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTStoreIcons.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
constexpr int userAction = 3; // the load context of an item the user chose

/** Stands in the "FILE BROWSER" tab until a file browser is plugged in. */
class FileBrowserPlaceholder : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colour (0xff808080));
        g.setFont (16.0f);
        g.drawText ("The file browser is not available.", getLocalBounds (), juce::Justification::centred,
                    true);
    }
};

ZTLibraryBrowser::FileBrowserFactory& fileBrowserFactory ()
{
    static ZTLibraryBrowser::FileBrowserFactory factory;
    return factory;
}

std::unique_ptr<juce::Component> makeFileBrowser (ZTLibraryBrowser& browser)
{
    if (const auto& factory = fileBrowserFactory ())
        if (auto made = factory (browser))
            return made;
    return std::make_unique<FileBrowserPlaceholder> ();
}
} // namespace

void ZTLibraryBrowser::setFileBrowserFactory (FileBrowserFactory factory)
{
    fileBrowserFactory () = std::move (factory);
}

ZTLibraryBrowser::ZTLibraryBrowser (ZTAudioProcessor& processorToUse, ZTEditorHost& editorToUse,
                                    ZTModalManager& modals, ZTOnlineManager& manager)
    : processor (processorToUse), editor (editorToUse), modalManager (modals), onlineManager (manager),
      storeBrowser (processorToUse, manager, modals, this)
{
    fileBrowser = makeFileBrowser (*this);

    ZTStoreIcons::setUpImageButton (backButton, ZTStoreIcons::backArrow ());
    backButton.addListener (this);
    addAndMakeVisible (backButton);

    titleLabel.setText ("SAMPLE LIBRARIES", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFontHeightOverride (25.0f);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.9f));
    addAndMakeVisible (titleLabel);

    tabs.setTabBarDepth (tabDepth);
    tabs.setOutline (0);
    tabs.addTab ("SAMPLE STORE", juce::Colours::white, &storeBrowser, false);
    tabs.addTab ("FILE BROWSER", juce::Colours::white, fileBrowser.get (), false);
    tabs.setCurrentTabIndex (0);
    addAndMakeVisible (tabs);

    if (auto* tab = dynamic_cast<FileBrowserTab*> (fileBrowser.get ()))
        tab->refreshTree ();
}

ZTLibraryBrowser::~ZTLibraryBrowser ()
{
    backButton.removeListener (this);
    storeBrowser.releaseThumbnails ();
    tabs.clearTabs ();
    fileBrowser.reset ();
}

void ZTLibraryBrowser::buttonClicked (juce::Button* button)
{
    if (button == &backButton)
        editor.setCurrentView (1, false);
}

void ZTLibraryBrowser::sampleLibraryLoadRequested (const juce::String& path,
                                                   const ZTDatabase::SampleLibraryRow& record)
{
    openChosenItem (path, record.fileUrl);
}

void ZTLibraryBrowser::presetLoadRequested (const juce::String& path, const ZTDatabase::PresetRow& record)
{
    openChosenItem (path, record.fileUrl);
}

void ZTLibraryBrowser::openChosenItem (const juce::String& path, const juce::URL& fileUrl)
{
    auto& files = processor.getFileManager ();
    bool opened =
        fileUrl.toString (false).isNotEmpty () && files.openFile (fileUrl, false, false, userAction).success;
    if (!opened && path.isNotEmpty () && juce::File::isAbsolutePath (path))
        opened = files.openFile (juce::URL (juce::File (path)), false, false, userAction).success;

    if (!opened)
    {
        modalManager.showMessage ("Unable to load this sample library.");
        return;
    }
    editor.setCurrentView (1, false);
}

void ZTLibraryBrowser::refresh ()
{
    storeBrowser.refresh ();
    if (auto* tab = dynamic_cast<FileBrowserTab*> (fileBrowser.get ()))
        tab->refreshTree ();
}

void ZTLibraryBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void ZTLibraryBrowser::resized ()
{
    const auto W = getWidth (), H = getHeight ();
    backButton.setBounds (10, 10, 46, 36);
    titleLabel.setBounds ((W - 200) / 2, 10, 200, 36);
    tabs.setBounds (10, 46, W - 20, H - 56);
}
