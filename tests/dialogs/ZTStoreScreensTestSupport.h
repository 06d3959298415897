#pragma once

// The store and account screens in real windows over a real processor whose online manager
// talks to the project's test store on 127.0.0.1: a window stand-in that switches views as the
// instrument's window does, catalog builders, pictures for thumbnails, and recorded desktop
// commands instead of a browser.

#include "support/ZTMessageLoop.h"
#include "dialogs/ZTDesktop.h"
#include "dialogs/ZTLibraryBrowser.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSpecifySampleLibraryLocationModal.h"
#include "online/ZTStoreTestSupport.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTEditorHostStub.h"
#include "ui/ZTLookAndFeel.h"
#include "ui/ZTUiTestSupport.h"

#include <gtest/gtest.h>

namespace ZTStoreScreens
{
/** What the instrument's window is to the screens: three views (the library browser made on
    entering view 2 and deleted on leaving it, as the window does) and the overlay on top. */
class WindowStandIn : public juce::Component, public ZTEditorHostStub
{
public:
    explicit WindowStandIn (ZTAudioProcessor& p, int width = 900, int height = 640) : processor (p)
    {
        setLookAndFeel (&lookAndFeel);
        mainScreen.setName ("main screen");
        addAndMakeVisible (mainScreen);
        addChildComponent (overlay);
        setSize (width, height);
    }

    ~WindowStandIn () override
    {
        overlay.closeAll ();
        libraryBrowser.reset ();
        setLookAndFeel (nullptr);
    }

    ZTModalManager& getModalManager () override { return overlay; }

    void setCurrentView (int view, bool) override
    {
        if (beforeViewChange)
            beforeViewChange (view);
        views.add (view);
        currentView = view;
        if (view == 2)
        {
            if (libraryBrowser == nullptr)
            {
                libraryBrowser = std::make_unique<ZTLibraryBrowser> (processor, *this, overlay,
                                                                     processor.getOnlineManager ());
                addAndMakeVisible (*libraryBrowser);
                overlay.toFront (false);
                resized ();
            }
            libraryBrowser->refresh ();
        }
        else
            libraryBrowser.reset ();
        mainScreen.setVisible (view == 1);
    }

    int getCurrentView () const override { return currentView; }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3a3f44)); }
    void resized () override
    {
        mainScreen.setBounds (getLocalBounds ());
        if (libraryBrowser != nullptr)
            libraryBrowser->setBounds (getLocalBounds ());
        overlay.setBounds (getLocalBounds ());
    }

    ZTAudioProcessor& processor;
    ZTLookAndFeel lookAndFeel;
    juce::Component mainScreen;
    std::unique_ptr<ZTLibraryBrowser> libraryBrowser;
    ZTModalManager overlay;
    juce::Array<int> views;
    /** Called with the new view before the window switches, while the old one still shows. */
    std::function<void (int)> beforeViewChange;
    int currentView = 1;
};

/** A solid PNG of the size, made by the framework's encoder. */
inline juce::MemoryBlock pngOf (juce::Colour colour, int width = 64, int height = 64)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds (), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return out.getMemoryBlock ();
}

/** Every desktop command the screens start, instead of starting them. */
struct RecordedCommands
{
    RecordedCommands ()
    {
        ZTDesktop::setCommandRunner (
            [this] (const juce::StringArray& arguments, bool)
            {
                commands.add (arguments);
                return true;
            });
    }
    ~RecordedCommands () { ZTDesktop::setCommandRunner ({}); }

    juce::Array<juce::StringArray> commands;
};

/** The folder chooser answered by the test: each showing takes the next answer. */
struct AnsweredFolderChooser
{
    AnsweredFolderChooser ()
    {
        ZTSpecifySampleLibraryLocationModal::setFolderChooser (
            [this] (juce::Component&, const juce::String& title, const juce::File& start,
                    std::function<void (juce::File)> onChosen)
            {
                titles.add (title);
                starts.add (start);
                const auto answer = answers.isEmpty () ? juce::File () : answers.removeAndReturn (0);
                onChosen (answer);
            });
    }
    ~AnsweredFolderChooser () { ZTSpecifySampleLibraryLocationModal::setFolderChooser ({}); }

    juce::Array<juce::File> answers;
    juce::StringArray titles;
    juce::Array<juce::File> starts;
};

/** A catalog entry with the fields the grid shows. */
inline juce::var product (const juce::String& id, const juce::String& title,
                          std::initializer_list<std::pair<const char*, juce::var>> fields = {})
{
    auto* extra = new juce::DynamicObject ();
    const juce::var holder (extra);
    for (const auto& [key, value] : fields)
        extra->setProperty (key, value);
    auto entry = catalogEntry (
        id, title, extra->hasProperty ("version") ? extra->getProperty ("version").toString () : "1.0.0",
        holder);
    for (const auto& [key, value] : fields)
        entry.getDynamicObject ()->setProperty (key, value);
    return entry;
}

/** The fixture: a temporary home, the test store, a processor whose online manager and library
    folder point at them, and the window stand-in on the desktop. */
class StoreScreensTest : public ::testing::Test
{
protected:
    StoreScreensTest ()
    {
        // The processor's own restore of the login after start-up is left out: each test says
        // when the store is asked.
        processor.stopTimer ();
        auto& settings = *processor.getUserSettings ();
        settings.setValue (ZTOnlineSettings::storeAddressKey, server.getStoreAddress ());
        settings.setValue (ZTOnlineSettings::websiteAddressKey, server.getRoot ());
        settings.setValue (ZTOnlineSettings::requestTimeoutKey, 3000);
        settings.saveIfNeeded ();
        libraryFolder.createDirectory ();
        processor.getFileManager ().setSampleLibraryLocation (libraryFolder.getFullPathName (), {});
        processor.getOnlineManager ().addListener (&recorder);
    }

    ~StoreScreensTest () override
    {
        processor.getOnlineManager ().removeListener (&recorder);
        window.reset ();
        parent.reset ();
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
    }

    ZTOnlineManager& online () { return processor.getOnlineManager (); }

    /** Shows the window stand-in on the desktop. */
    WindowStandIn& showWindow (int width = 900, int height = 640)
    {
        parent = std::make_unique<WindowStandIn> (processor, width, height);
        window = std::make_unique<ZTUiTest::DesktopWindow> (*parent);
        return *parent;
    }

    /** Publishes the catalog and waits until the manager has it. */
    void publish (const juce::Array<juce::var>& entries)
    {
        server.setCatalog (entries);
        recorder.events.clear ();
        online ().fetchCatalog ();
        ASSERT_TRUE (ZTRunMessageLoopUntil ([this] { return recorder.has ("catalogUpdated"); }));
    }

    bool logIn (const juce::String& email = "user@example.com", const juce::String& password = "secret")
    {
        recorder.events.clear ();
        online ().login (email, password);
        return ZTRunMessageLoopUntil (
                   [this] { return recorder.has ("loggedIn") || recorder.has ("loginFailed"); }) &&
               recorder.has ("loggedIn");
    }

    /** Clicks the centre of a component through the window's peer. */
    void clickOn (juce::Component& target)
    {
        ASSERT_TRUE (target.isShowing ()) << target.getName ();
        window->click (parent->getLocalArea (&target, target.getLocalBounds ()).getCentre ().toFloat ());
        ZTUiTest::DesktopWindow::pump ();
    }

    template <typename ModalType> ModalType* topModal () const
    {
        return dynamic_cast<ModalType*> (parent->overlay.getTopModal ());
    }

    /** Runs the message loop until the condition holds (or 20 s pass). */
    static bool waitUntil (const std::function<bool ()>& condition, int timeoutMs = ZTHungAfterMs)
    {
        return ZTRunMessageLoopUntil (condition, timeoutMs);
    }

    juce::Image screenshot (const juce::String& name)
    {
        ZTUiTest::DesktopWindow::pump (60);
        auto image = ZTUiTest::snapshot (*parent);
        ZTUiTest::savePng (image, name);
        return image;
    }

    const ZTScopedTemporaryHome home;
    ZTStoreServer server;
    ZTAudioProcessor processor;
    juce::File libraryFolder = home.getHome ().getChildFile ("Libraries");
    ZTOnlineRecorder recorder;
    std::unique_ptr<WindowStandIn> parent;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};
} // namespace ZTStoreScreens
