/*
 * Runs the instrument's window: three views, its size, its dialogs and the files given to it. View
 * 1 is the main view, which stays in place underneath; view 2, the library browser, is built on
 * entry and destroyed on leaving; view 3, the preset editor, lives as long as the window and is
 * merely attached and detached. View number and sizes are kept on the processor, so a reopened
 * window resumes where it was. Each size change comes back through resized, which rewrites those
 * sizes according to the current view. A timer delays the version check and first dialogs until no
 * load is running.
 */
#include "app/ZTAudioProcessorEditor.h"

#include "dialogs/ZTInformationDialogs.h"
#include "dialogs/ZTLibraryBrowser.h"
#include "dialogs/ZTSpecifySampleLibraryLocationModal.h"
#include "dialogs/ZTVersionChecker.h"
#include "dialogs/ZTWelcomeModal.h"
#include "engine/TuningError.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"
#include "online/ZTVersionCheck.h"
#include "processor/ZTAudioProcessor.h"
#include "sampleeditor/ZTSampleEditor.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// The screens of views 2 and 3, and the dialogs the first tick shows.
std::unique_ptr<juce::Component> createLibraryBrowser (ZTAudioProcessor& processor, ZTEditorHost& editor,
                                                       ZTModalManager& modalManager)
{
    return std::make_unique<ZTLibraryBrowser> (processor, editor, modalManager,
                                               processor.getOnlineManager ());
}

/** Brings the library browser up to date each time view 2 is shown: the stored login, the
    store's product grid from the top, the file tree. */
void refreshLibraryBrowser (juce::Component& component, ZTAudioProcessor&)
{
    // The screen is held as a plain Component, so its type is recovered here; a component of
    // another type is left alone.
    if (auto* browser = dynamic_cast<ZTLibraryBrowser*> (&component))
        browser->refresh ();
}

std::unique_ptr<juce::Component> createPresetEditor (ZTAudioProcessor& processor, ZTEditorHost& editor,
                                                     ZTModalManager& modalManager)
{
    return std::make_unique<ZTSampleEditor> (processor, editor, modalManager);
}

/** Clears the preset editor's selection and reloads its groups. */
void refreshPresetEditor (juce::Component& component)
{
    if (auto* presetEditor = dynamic_cast<ZTSampleEditor*> (&component))
        presetEditor->refresh ();
}

/** The dialog that offers a newer version (500 x 280). */
std::shared_ptr<ZTModal> createVersionOfferModal (ZTAudioProcessor& processor, const ZTVersionCheck::Offer& offer)
{
    ZTLog::getInstance ()->logInfo ("A newer version is available: " + offer.title);
    auto* settings = processor.getUserSettings ();
    // Without user settings there is no dialog, and the caller then shows nothing.
    return settings != nullptr ? std::make_shared<ZTVersionChecker> (*settings, offer) : nullptr;
}

/** The first run's welcome dialog (320 x 300); null until it exists. */
std::shared_ptr<ZTModal> createWelcomeModal (ZTAudioProcessor& processor)
{
    return std::make_shared<ZTWelcomeModal> (processor);
}

/** The dialog that asks for the library folder (320 x 240); null until it exists. */
std::shared_ptr<ZTModal> createLibraryLocationModal (ZTAudioProcessor& processor)
{
    return std::make_shared<ZTSpecifySampleLibraryLocationModal> (processor, false);
}

/** The preset's XML (editor size less 40 each way). */
std::shared_ptr<ZTModal> createPresetXmlModal (ZTAudioProcessor& processor)
{
    return std::make_shared<ZTCodeViewerModal> (processor);
}

const juce::StringArray& openableExtensions ()
{
    static const juce::StringArray extensions{"ztpreset", "ztlibrary", "ztbundle", "zip", "exs", "sfz"};
    return extensions;
}

// Gives the extension in the form the lists above use: "Piano.SFZ" becomes "sfz", and a name
// without a dot becomes an empty string.
juce::String extensionOf (const juce::File& file)
{
    return file.getFileExtension ().fromFirstOccurrenceOf (".", false, false).toLowerCase ();
}

// Kept apart from the openable extensions because these files go to the tuning state, not to the
// file manager.
bool isTuningExtension (const juce::String& extension)
{
    return extension == "kbm" || extension == "scl";
}

// The comparison is strict and uses the primary display: a 1920 x 1080 page does not count as
// fitting a 1920 x 1080 screen. With no display known the answer is false.
bool isWithinScreen (int width, int height)
{
    const auto* display = juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ();
    return display != nullptr && display->totalArea.getWidth () > width &&
           display->totalArea.getHeight () > height;
}

/** The user area (the screen less task bars and docks) of the display a window lies on, or of
    the primary display before it is shown. */
juce::Rectangle<int> userAreaOfDisplayHolding (const juce::Component& window)
{
    const auto& displays = juce::Desktop::getInstance ().getDisplays ();
    const auto* display = window.isOnDesktop () ? displays.getDisplayForRect (window.getScreenBounds ())
                                                : displays.getPrimaryDisplay ();
    // An empty rectangle means that no display was found; callers test for it and then leave the
    // size or position unrestricted.
    return display != nullptr ? display->userArea : juce::Rectangle<int> ();
}

juce::Image makeDefaultBackground ()
{
    // A dark picture in the program's colours, drawn once and kept in the image cache.
    constexpr juce::int64 cacheKey = 0x5a54426b67726e64; // "ZTBkgrnd"
    // The image cache may let go of a picture that nothing else holds, in which case a later call
    // draws it again under the same key.
    if (auto cached = juce::ImageCache::getFromHashCode (cacheKey); cached.isValid ())
        return cached;

    juce::Image image (juce::Image::RGB, 1334, 750, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2d33), 0.0f, 0.0f, juce::Colour (0xff0d0e10),
                                             0.0f, 750.0f, false));
    g.fillAll ();
    juce::ImageCache::addImageToCache (image, cacheKey);
    return image;
}
} // namespace

//==============================================================================
ZTAudioProcessorEditor::DefaultLookAndFeel::DefaultLookAndFeel ()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

ZTAudioProcessorEditor::DefaultLookAndFeel::~DefaultLookAndFeel ()
{
    // The framework must not keep a pointer to a member that is about to be destroyed. With null
    // it falls back to its own look.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
ZTAudioProcessorEditor::ZTAudioProcessorEditor (ZTAudioProcessor& p, ZTInstrument& i)
    : juce::AudioProcessorEditor (p), processor (p), instrument (i), mainView (p, i, *this, modalManager)
{
    modalManager.setVisible (false);
    // Screens are attached later, when their view opens, and would otherwise cover an open dialog.
    modalManager.setAlwaysOnTop (true);

    // Built whatever the starting view is, because refreshForCurrentPreset uses it without a null
    // check. It becomes a child of the window when showPresetEditor runs.
    presetEditor = createPresetEditor (processor, *this, modalManager);
    uiTree = processor.getPresetTree ().getChildWithName (ZTIdentifiers::ui);

    addAndMakeVisible (mainView);
    addAndMakeVisible (tooltipWindow);
    addChildComponent (modalManager);

    // The stored size is taken before the preset's rules run: they resize the window, and every
    // resize writes the stored size, so a window opened again would otherwise forget its own.
    const auto storedSize = processor.lastEditorSize;
    if (storedSize.x > 0 && storedSize.y > 0)
        setSize (storedSize.x, storedSize.y);
    // Before the corner exists, so that it drags by these rules: they keep the window on the display.
    setConstrainer (&windowConstrainer);
    refreshForCurrentPreset ();

    setResizable (true, true);
    // Read again instead of using storedSize: the resizes above went through resized, so this is
    // now the size that the preset's rules left. The limits are applied to it before it is set for
    // good.
    if (processor.lastEditorSize.x > 0 && processor.lastEditorSize.y > 0)
    {
        windowConstrainer.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
        setBoundsConstrained (getBounds ());
        setSize (processor.lastEditorSize.x, processor.lastEditorSize.y);
    }

    // The view number already equals the stored one, so without force the call would return at
    // once and a window reopened in view 2 or 3 would show the main view.
    setCurrentView (processor.currentEditorView, true);

    startTimer (timerPeriodMs);
    // Registered last, so that notifications reach a finished window; the destructor takes the
    // registration back.
    processor.getFileManager ().addListener (this);
}

ZTAudioProcessorEditor::~ZTAudioProcessorEditor ()
{
    // The dialogs go first, while the screens and the file manager they point at still exist.
    modalManager.closeForGood ();
    fileChooser.close ();
    // From here on a version answer still queued on the message thread finds its weak reference
    // expired and is dropped.
    lifeToken.reset ();
    processor.getFileManager ().removeListener (this);
    stopTimer ();
    uiTree = {};
    // The wait has a time limit. A lookup that runs past it uses its own settings copy and the
    // expired token, nothing of this window.
    taskRunner.stop (workerStopTimeoutMs);
    presetEditor.reset ();
    libraryBrowser.reset ();
}

void ZTAudioProcessorEditor::registerAsProcessorEditor ()
{
    // The processor gets the editor through this factory and need not know its type. It has to be
    // set before a host asks for a window, which is why createPluginFilter does it before making
    // the processor.
    ZTAudioProcessor::setEditorFactory ([] (ZTAudioProcessor& p) -> juce::AudioProcessorEditor*
                                        { return new ZTAudioProcessorEditor (p, p.getInstrument ()); });
}

//==============================================================================
void ZTAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Scaling the picture costs milliseconds; it is scaled once for each size the window takes.
    const auto scale = g.getInternalContext ().getPhysicalPixelScaleFactor ();
    // Measured in physical pixels, so a move to a display of another scale also renews the
    // picture: a 1000 x 600 window at scale 1.5 needs 1500 x 900.
    const auto pixels = (getLocalBounds ().toFloat () * scale).getSmallestIntegerContainer ();
    if (scaledBackground.getBounds () != pixels)
    {
        // A zero width or height would not give a valid image to draw into, hence the lower bound
        // of one pixel.
        scaledBackground = juce::Image (juce::Image::RGB, juce::jmax (1, pixels.getWidth ()),
                                        juce::jmax (1, pixels.getHeight ()), false);
        juce::Graphics scaled (scaledBackground);
        // The picture keeps its proportions and covers the whole area; whatever sticks out on one
        // axis is cropped.
        scaled.drawImage (makeDefaultBackground (), scaledBackground.getBounds ().toFloat (),
                          juce::RectanglePlacement::fillDestination);
    }
    g.drawImage (scaledBackground, getLocalBounds ().toFloat ());
}

void ZTAudioProcessorEditor::setScaleFactor (float newScale)
{
    juce::AudioProcessorEditor::setScaleFactor (newScale);

    // On Linux the framework's VST 2 wrapper around this editor resizes the host's window and
    // its own on the X server for a new content scale, but leaves its component at the old size
    // (it never sets it there), so only the old area is painted and the host's black shows along
    // the right and bottom edges. Once the wrapper is done, its component is made to hold the
    // scaled editor.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST)
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ZTAudioProcessorEditor> (this)] {
            // The window may have been closed between posting this message and running it; the
            // safe pointer is then null.
            if (safeThis != nullptr)
                safeThis->fitTheHostWrapperAroundTheEditor ();
        });
}

void ZTAudioProcessorEditor::fitTheHostWrapperAroundTheEditor ()
{
    // Inside a plug-in wrapper the parent is the component placed on the desktop. Any other
    // arrangement is left untouched.
    auto* wrapper = getParentComponent ();
    if (wrapper == nullptr || ! wrapper->isOnDesktop ())
        return;

    // The conversion takes in the editor's scale: an 800 x 500 editor at the origin with scale 1.5
    // covers 1200 x 750 here. Right and bottom edges are used, not width and height, so that an
    // offset of the editor counts too.
    const auto scaled = wrapper->getLocalArea (this, getLocalBounds ());
    if (wrapper->getWidth () != scaled.getRight () || wrapper->getHeight () != scaled.getBottom ())
        wrapper->setSize (scaled.getRight (), scaled.getBottom ());
}

void ZTAudioProcessorEditor::resized ()
{
    // Runs for the program's own setSize calls as well as for drags, so code that needs an earlier
    // stored size must copy it before resizing.
    processor.lastEditorSize = {getWidth (), getHeight ()};
    // Recorded in view 1 alone, so that coming back from the browser or the preset editor can
    // restore the main view's own size.
    if (processor.currentEditorView == 1)
        processor.lastMainScreenSize = processor.lastEditorSize;

    const auto bounds = getLocalBounds ();
    mainView.setBounds (bounds);
    modalManager.setBounds (bounds);
    // The browser exists only while view 2 is open.
    if (libraryBrowser != nullptr)
        libraryBrowser->setBounds (bounds);
    if (presetEditor != nullptr)
        presetEditor->setBounds (bounds);
}

//==============================================================================
juce::Point<int> ZTAudioProcessorEditor::getUiSize () const
{
    // This user setting overrides whatever page size the preset asks for.
    auto* settings = processor.getUserSettings ();
    if (settings != nullptr && settings->getBoolValue ("forceBarebonesLayout", false))
        return {minimumWidth, minimumHeight};

    // Width and height fall back separately: a page that gives a width of 1000 and no height is
    // 1000 by minimumHeight.
    const auto ui = processor.getPresetTree ().getChildWithName (ZTIdentifiers::ui);
    return {ui.hasProperty (ZTIdentifiers::width) ? (int)ui.getProperty (ZTIdentifiers::width) : minimumWidth,
            ui.hasProperty (ZTIdentifiers::height) ? (int)ui.getProperty (ZTIdentifiers::height)
                                                   : minimumHeight};
}

float ZTAudioProcessorEditor::getUiAspectRatio () const
{
    // A page of no height or width has no ratio; the window then keeps the default one, as the
    // page itself is drawn at the default size.
    const auto size = getUiSize ();
    if (size.x <= 0 || size.y <= 0)
        return (float)minimumWidth / (float)minimumHeight;
    return (float)size.x / (float)size.y;
}

void ZTAudioProcessorEditor::freeAspectRatio ()
{
    // The constrainer takes a ratio of zero to mean that width and height may change
    // independently.
    if (auto* constrainer = getConstrainer ())
        constrainer->setFixedAspectRatio (0.0);
}

void ZTAudioProcessorEditor::updateAspectRules ()
{
    auto* constrainer = getConstrainer ();
    // The lock is off while the library browser is showing, which has no page whose shape must be
    // kept.
    if (!aspectLock)
    {
        freeAspectRatio ();
        return;
    }

    if (processor.currentEditorView == 3)
    {
        freeAspectRatio ();
        // The present maximums stay unless they lie below the minimums, because the constrainer
        // expects no maximum smaller than its minimum.
        if (constrainer != nullptr)
            constrainer->setSizeLimits (minimumWidth, minimumHeight,
                                        juce::jmax (minimumWidth, constrainer->getMaximumWidth ()),
                                        juce::jmax (minimumHeight, constrainer->getMaximumHeight ()));
        return;
    }

    // The constrainer's ratio governs later drags but does not itself resize the window, so the
    // current size is brought into line below.
    const auto ratio = getUiAspectRatio ();
    if (constrainer != nullptr)
        constrainer->setFixedAspectRatio (ratio);

    const auto ui = getUiSize ();
    // A window too small in either direction takes the page's full size: for a 1200 x 600 page, a
    // 1000 x 800 window becomes 1200 x 600. If the page does not fit the screen the size stays,
    // and callers follow with fitHeightToAspect.
    if (ui.x > getWidth () || ui.y > getHeight ())
    {
        if (isWithinScreen (ui.x, ui.y))
            setSize (ui.x, ui.y);
    }
    else
    {
        // The width is kept and the height follows from it, rounded down: an 812 x 375 page in a
        // window 1000 wide gives 461.
        setSize (getWidth (), (int)((float)getWidth () / ratio));
    }
}

void ZTAudioProcessorEditor::fitHeightToAspect ()
{
    // The preset editor is sized freely, without regard to the page's shape.
    if (processor.currentEditorView == 3)
        return;
    setSize (getWidth (), (int)((float)getWidth () / getUiAspectRatio ()));
}

// Sizes the window for whichever view is current, not just the preset editor. View 3 takes its
// size from the user settings; elsewhere the preset's ratio is applied, or released while the
// browser is visible. The view number must therefore be updated before the call.
void ZTAudioProcessorEditor::applyPresetEditorSize ()
{
    if (processor.currentEditorView != 3)
    {
        if (libraryBrowser != nullptr && libraryBrowser->isVisible ())
        {
            // The exchange makes the rules run once, when the lock goes from on to off.
            if (std::exchange (aspectLock, false))
                updateAspectRules ();
            return;
        }
        aspectLock = true;
        updateAspectRules ();
        fitHeightToAspect ();
        return;
    }

    auto* settings = processor.getUserSettings ();
    const int width = settings != nullptr
                          ? settings->getIntValue ("sampleEditorWidth", presetEditorDefaultWidth)
                          : presetEditorDefaultWidth;
    const int height = settings != nullptr
                           ? settings->getIntValue ("sampleEditorHeight", presetEditorDefaultHeight)
                           : presetEditorDefaultHeight;
    // Although view 3 keeps no ratio, the lock must be on: with it off, updateAspectRules returns
    // before it reaches the view 3 branch that sets the size limits.
    aspectLock = true;
    updateAspectRules ();
    setSizeWithinDisplay (juce::jmax (width, presetEditorMinimumWidth), juce::jmax (height, presetEditorMinimumHeight));
}

void ZTAudioProcessorEditor::setSizeWithinDisplay (int width, int height)
{
    // The window around the editor (the standalone program's title bar, a host's frame) takes
    // its share of the display's user area too.
    const auto* window = getTopLevelComponent ();
    // The top-level component is the editor itself when it has no parent; the frame then counts as
    // zero.
    const auto area = userAreaOfDisplayHolding (*window);
    if (!area.isEmpty ())
    {
        // Never below the window's smallest size, even on a display smaller than that.
        const auto spaceWidth = area.getWidth () - (window->getWidth () - getWidth ());
        // With a user area 1040 high and a window 40 higher than its editor, 1000 is left, so a
        // request for 1200 is cut to 1000.
        const auto spaceHeight = area.getHeight () - (window->getHeight () - getHeight ());
        width = juce::jmin (width, juce::jmax (minimumWidth, spaceWidth));
        height = juce::jmin (height, juce::jmax (minimumHeight, spaceHeight));
    }
    setSize (width, height);
    // Done after resizing, since a window that has grown may now reach past the display's edge.
    keepStandaloneWindowOnDisplay ();
}

void ZTAudioProcessorEditor::keepStandaloneWindowOnDisplay ()
{
    // Only the program's own window is moved; a host places the windows it owns itself.
    auto* window = getTopLevelComponent ();
    const bool programsWindow = juce::JUCEApplicationBase::isStandaloneApp () ||
                                dynamic_cast<juce::StandaloneFilterWindow*> (window) != nullptr;
    // When the editor is its own top-level component there is no surrounding window to move.
    if (!programsWindow || window == this || !window->isOnDesktop ())
        return;
    const auto area = userAreaOfDisplayHolding (*window);
    if (area.isEmpty ())
        return;
    // Moves the window before shrinking it: one 800 wide at x 1500 on an area 1920 wide goes to x
    // 1120 and keeps its width.
    const auto inside = window->getBounds ().constrainedWithin (area);
    if (inside != window->getBounds ())
        window->setBounds (inside);
}

//==============================================================================
int ZTAudioProcessorEditor::getCurrentView () const
{
    return processor.currentEditorView;
}

void ZTAudioProcessorEditor::leaveView (int oldView)
{
    if (oldView == 2 && libraryBrowser != nullptr)
    {
        removeChildComponent (libraryBrowser.get ());
        libraryBrowser.reset ();
    }
    else if (oldView == 3)
    {
        // Detached but not destroyed, because resizing and preset refreshes go on using it in the
        // other views.
        presetEditor->setVisible (false);
        removeChildComponent (presetEditor.get ());
    }
}

void ZTAudioProcessorEditor::setCurrentView (int view, bool force)
{
    if (!force && view == processor.currentEditorView)
        return;

    // The number changes before anything is resized, because resized and the size rules read it to
    // decide which view they serve.
    const int oldView = std::exchange (processor.currentEditorView, view);
    const bool changed = view != oldView;
    if (changed)
        leaveView (oldView);

    if (view == 1)
    {
        // A forced call for a main view that is already current, as from the constructor, has no
        // screen to change and keeps the present size.
        if (!changed)
            return;
        // Copied first: the view is already 1, so the resize below writes lastMainScreenSize
        // again.
        const auto size = processor.lastMainScreenSize;
        if (size.x > 0 && size.y > 0)
            setSize (size.x, size.y);
        if (force)
            fitHeightToAspect ();
        // leaveView has destroyed any browser by now, so this takes the branch that turns the
        // aspect lock back on.
        applyPresetEditorSize ();
    }
    else if (view == 2)
    {
        showLibraryBrowser ();
    }
    else if (view == 3)
    {
        showPresetEditor ();
        applyPresetEditorSize ();
    }
    // The screen just attached lies above earlier children, so the dialogs are raised again,
    // without taking the keyboard focus.
    modalManager.toFront (false);
}

void ZTAudioProcessorEditor::showLibraryBrowser ()
{
    if (libraryBrowser == nullptr)
        libraryBrowser = createLibraryBrowser (processor, *this, modalManager);
    addAndMakeVisible (*libraryBrowser);
    // The ratio is released before the height is raised, as the browser may grow in height alone.
    if (std::exchange (aspectLock, false))
        updateAspectRules ();
    if (getHeight () < libraryBrowserLowestHeight)
        setSize (getWidth (), libraryBrowserGrownHeight);
    // Set explicitly because resized does not run when the window's size has not changed.
    libraryBrowser->setBounds (getLocalBounds ());
    refreshLibraryBrowser (*libraryBrowser, processor);
}

void ZTAudioProcessorEditor::showPresetEditor ()
{
    addAndMakeVisible (*presetEditor);
    presetEditor->setBounds (getLocalBounds ());
    refreshPresetEditor (*presetEditor);
    modalManager.toFront (false);
}

void ZTAudioProcessorEditor::togglePresetEditor ()
{
    // Tests what is really on screen, not the view number, to decide whether this press closes the
    // editor.
    if (presetEditor->isVisible () && presetEditor->getParentComponent () == this)
    {
        setCurrentView (1, false);
        return;
    }
    if (processor.currentEditorView == 3)
        return;

    // This path bypasses setCurrentView and so repeats its order: number first, then the old
    // view's removal, then showing and sizing. With the old number still in place,
    // applyPresetEditorSize would apply the preset's page ratio.
    const int oldView = std::exchange (processor.currentEditorView, 3);
    if (oldView == 2)
        leaveView (2);
    showPresetEditor ();
    applyPresetEditorSize ();
}

void ZTAudioProcessorEditor::refreshForCurrentPreset ()
{
    // Fetched anew, since the previous preset's branch may no longer belong to the current tree.
    uiTree = processor.getPresetTree ().getChildWithName (ZTIdentifiers::ui);
    refreshPresetEditor (*presetEditor);
    aspectLock = true;
    updateAspectRules ();
    fitHeightToAspect ();
    mainView.updateFromPreset ();
    // A window opened or refreshed during a load may have missed the notice of its start, so the
    // main view is told again, without a name.
    if (processor.getFileManager ().isLoadInProgress ())
        mainView.sampleLibraryLoadingBegins ({});
}

void ZTAudioProcessorEditor::sampleLibraryLoadingBegins (const juce::String& name)
{
    mainView.sampleLibraryLoadingBegins (name);
}

//==============================================================================
void ZTAudioProcessorEditor::timerCallback ()
{
    // The processor does not name this window its active editor until construction is over, and a
    // load may take long; the timer keeps ticking until both conditions clear.
    if (processor.getActiveEditor () != this || processor.getFileManager ().isLoadInProgress ())
        return;
    stopTimer ();
    runFirstTick ();
}

void ZTAudioProcessorEditor::runFirstTick ()
{
    firstTickDone = true;
    startVersionCheck ();

    auto& fileManager = processor.getFileManager ();
    if (fileManager.getLoadingStatus ().isVerificationDue ())
    {
        // Comes before the first-run dialogs, which read the library location from the same
        // loading status. The refresh then shows the preset as verification left it.
        fileManager.verifyPreset (true);
        refreshForCurrentPreset ();
    }
    showFirstRunDialogs ();
}

void ZTAudioProcessorEditor::startVersionCheck ()
{
    auto* settings = processor.getUserSettings ();
    if (settings == nullptr)
        return;

    // The lookup may outlast the window and the instance (a server that trickles its answer is
    // let go when the window closes): it reads its own copy of the settings, never the
    // instance's.
    struct OwnedCheck
    {
        // Must be declared before the check, which is constructed from it.
        juce::PropertySet settings;
        ZTVersionCheck check{settings};
    };
    auto owned = std::make_shared<OwnedCheck> ();
    // Copied here on the message thread, before the worker starts, so the two threads share no
    // settings object.
    owned->settings.addAllPropertiesFrom (*settings);
    const auto format = juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
    const auto host = ZTVersionCheck::describeHost ();
    // The worker holds only a weak reference: the window may close while the lookup runs, and
    // its answer is then dropped on the message thread.
    std::weak_ptr<ZTAudioProcessorEditor*> editor = lifeToken;
    taskRunner.addTask (
        [owned, format, host, editor]
        {
            const auto offer = owned->check.checkForNewVersion (format, host);
            if (!offer.has_value ())
                return;
            // Dialogs may be created on the message thread only, so the answer is passed back to
            // it.
            juce::MessageManager::callAsync (
                [offer, editor]
                {
                    const auto alive = editor.lock ();
                    if (alive == nullptr)
                        return;
                    // The token holds a pointer to the window, hence the double dereference. The
                    // window is also destroyed on this thread, so it cannot disappear between the
                    // lock and the end of this callback.
                    auto& window = **alive;
                    if (auto modal = createVersionOfferModal (window.processor, *offer))
                        window.modalManager.showModal (modal, 500, 280, false);
                });
        });
}

void ZTAudioProcessorEditor::showFirstRunDialogs ()
{
    auto* settings = processor.getUserSettings ();
    if (settings == nullptr)
        return;

    if (!settings->getBoolValue ("welcomeScreenAlreadyShown", false))
    {
        // Until the welcome dialog exists the setting stays unset, so the first run that has it
        // still shows it.
        if (auto welcome = createWelcomeModal (processor))
        {
            modalManager.showModal (welcome, 320, 300, false);
            // Written to disk at once, so the dialog does not return if the program ends without
            // saving its settings.
            settings->setValue ("welcomeScreenAlreadyShown", true);
            settings->saveIfNeeded ();
        }
        // The question about the library folder waits for a later window, so the two dialogs never
        // compete in the first run.
        return;
    }

    if (processor.getFileManager ().getLoadingStatus ().libraryLocationStatus.load () != 0)
        if (auto location = createLibraryLocationModal (processor))
            modalManager.showModal (location, 320, 240, false);
}

//==============================================================================
bool ZTAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        const juce::File file (path);
        const auto extension = extensionOf (file);
        // One suitable item is enough to accept the whole drag, and a folder counts whatever its
        // name.
        if (openableExtensions ().contains (extension) || isTuningExtension (extension) ||
            file.isDirectory ())
            return true;
    }
    return false;
}

void ZTAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
    {
        // A juce::File needs an absolute path, so anything else in the dropped list is passed
        // over.
        if (!juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        const auto extension = extensionOf (file);
        if (isTuningExtension (extension) || openableExtensions ().contains (extension) ||
            extension.isEmpty () || file.isDirectory ())
        {
            // The first suitable item wins and the rest are ignored: dropping a.txt, b.sfz and
            // c.exs opens b.sfz.
            openDroppedFile (file);
            return;
        }
    }
}

void ZTAudioProcessorEditor::openDroppedFile (const juce::File& file)
{
    const auto extension = extensionOf (file);
    if (isTuningExtension (extension))
    {
        const bool isMapping = extension == "kbm";
        try
        {
            if (isMapping)
                processor.getTuningState ().loadKeyboardMappingFile (juce::URL (file));
            else
                processor.getTuningState ().loadScaleFile (juce::URL (file));
        }
        catch (const Tunings::TuningError& error)
        {
            // A refused tuning file throws; the error is shown here so that it does not escape
            // into the framework's drag handling.
            modalManager.showMessage ((isMapping ? "Keyboard Mapping error: " : "Scale error: ") +
                                      error.getMessage ());
        }
        return;
    }

    processor.getFileManager ().openFile (juce::URL (file), true, false,
                                          ZTSampleLoadingStatus::contextUserAction);
}

//==============================================================================
void ZTAudioProcessorEditor::chooseFile (ZTNativeChooser::Request request,
                                         std::function<void (const juce::File&)> then)
{
    request.parent = this;
    // A cancelled chooser answers with an empty file, and the caller's function is then not run.
    // Those functions use this window, so the destructor closes the chooser early.
    fileChooser.show (request,
                      [then = std::move (then)] (const juce::File& chosen)
                      {
                          if (chosen != juce::File ())
                              then (chosen);
                      });
}

juce::File ZTAudioProcessorEditor::chooseInitialFile (const juce::String& extension) const
{
    auto& fileManager = processor.getFileManager ();
    const auto current = fileManager.getCurrentUrl ();
    if (current.isLocalFile ())
    {
        // Suggests the preset's own name beside it: for Piano.ztpreset and "sfz" this is Piano.sfz
        // in the same folder, provided the folder still exists.
        const auto file = current.getLocalFile ().withFileExtension (extension);
        const auto folder = file.getParentDirectory ();
        if (folder.getFullPathName ().isNotEmpty () && folder.isDirectory ())
            return file;
    }

    auto name = juce::File::createLegalFileName (fileManager.getPresetName ());
    if (name.isEmpty ())
        name = "Untitled";
    // Picks a name not yet taken: if Untitled.sfz is on the desktop, the suggestion is
    // Untitled2.sfz.
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
        .getNonexistentChildFile (name, "." + extension, false);
}

void ZTAudioProcessorEditor::openPresetFile ()
{
    chooseFile ({"Select a preset file...", {}, "*.ztpreset;*.ztlibrary;*.ztbundle;*.zip"},
                [this] (const juce::File& file)
                {
                    processor.getFileManager ().openFile (juce::URL (file), true, false,
                                                          ZTSampleLoadingStatus::contextUserAction);
                });
}

void ZTAudioProcessorEditor::openBundleFolder ()
{
    chooseFile ({"Select a .ztbundle folder...", {}, "*", ZTNativeChooser::Kind::openFolder},
                [this] (const juce::File& folder) { openChosenBundleFolder (folder); });
}

void ZTAudioProcessorEditor::openChosenBundleFolder (const juce::File& folder)
{
    if (!folder.isDirectory ())
        return;

    // The extension must match in lower case; any other folder passes if a .ztpreset file lies
    // directly inside it, subfolders not being searched.
    const bool isBundle = folder.getFileExtension () == ".ztbundle" ||
                          folder.getNumberOfChildFiles (juce::File::findFiles, "*.ztpreset") > 0;
    if (!isBundle)
    {
        modalManager.showMessage (
            "The selected folder does not appear to be a .ztbundle. Please select a folder with "
            "a .ztbundle extension or one that contains a .ztpreset file.");
        return;
    }
    processor.getFileManager ().openFile (juce::URL (folder), true, false,
                                          ZTSampleLoadingStatus::contextUserAction);
}

void ZTAudioProcessorEditor::chooseAndSave (const juce::String& title, const juce::String& extension,
                                            std::function<void (const juce::File&)> save)
{
    // The extension is enforced after the choice, whatever was typed: both "Piano" and "Piano.old"
    // reach the save function as Piano.sfz when the extension is "sfz".
    chooseFile ({title, chooseInitialFile (extension), "*." + extension, ZTNativeChooser::Kind::saveFile},
                [extension, save = std::move (save)] (const juce::File& file)
                { save (file.withFileExtension (extension)); });
}

void ZTAudioProcessorEditor::savePresetAs ()
{
    chooseAndSave ("Choose a preset file name...", "ztpreset",
                   [this] (const juce::File& file) { processor.getFileManager ().savePresetAs (file); });
}

void ZTAudioProcessorEditor::saveBundleAs ()
{
    chooseAndSave ("Choose a .ztbundle directory name...", "ztbundle",
                   [this] (const juce::File& file)
                   { processor.getFileManager ().exportPresetBundle (file); });
}

void ZTAudioProcessorEditor::saveSfzAs ()
{
    chooseAndSave ("Choose an SFZ file name...", "sfz",
                   [this] (const juce::File& file) { processor.getFileManager ().savePresetTreeAs (file); });
}

void ZTAudioProcessorEditor::showPresetXml ()
{
    // Sized once, on opening: a 1000 x 600 window gives a 960 x 560 viewer.
    if (auto viewer = createPresetXmlModal (processor))
        modalManager.showModal (viewer, getWidth () - 40, getHeight () - 40, false);
}
