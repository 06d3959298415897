/*
 * Builds the dialogs that show information and take no edits: the about box, titled text, the
 * console log, the preset validation report, the preset's XML and the engine's live counts. The
 * titled ones share a header whose close button runs a callback that closes the dialog through its
 * manager. Most of the content is set once, in the constructor. The console instead receives its
 * log in parts from a background thread, and the engine counts are read again by a timer.
 */
#include "ZTInformationDialogs.h"

#include "foundation/ZTVersionNumber.h"
#include "processor/ZTAudioProcessor.h"
#include "processor/ZTEngineStatus.h"
#include "foundation/ZTLog.h"
#include "ui/ZTSharedTypefaces.h"

#include <atomic>
#include <thread>

namespace
{
const juce::Colour titleColour = juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.9f);
// Identifies the drawn cross in juce::ImageCache, which the whole process shares. Another image
// stored under the same key would be returned in its place.
constexpr juce::int64 closeImageCacheKey = 0x5a54'436c'6f73'0001;

void styleTitle (ZTLabel& title, float height)
{
    title.setStyle (ZTLabel::styleBold);
    title.setFontHeightOverride (height);
    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::textColourId, titleColour);
}

void styleReadOnlyText (juce::TextEditor& text)
{
    text.setMultiLine (true, true);
    text.setReadOnly (true);
    text.setScrollbarsShown (true);
    // TextEditor::setFont applies to text added later, so this styling has to run before the
    // content is set.
    text.setFont (ZTSharedTypefaces::regular());
}

void fillWhitePanel (juce::Graphics& g, juce::Component& dialog, float opacity)
{
    ZTModal::fillDialogFace (g, dialog.getLocalBounds().toFloat(), juce::Colours::white.withAlpha (opacity));
}

// The console and the validation report: the header row, then the text in the rest.
void layOutUnderHeader (ZTDialogHeader& header, juce::Component& body, juce::Rectangle<int> bounds)
{
    auto area = bounds.reduced (10);
    header.layOutRow (area.removeFromTop (ZTDialogHeader::closeButtonHeight));
    body.setBounds (area);
}
} // namespace

//==============================================================================
ZTDialogHeader::ZTDialogHeader (ZTModal& dialog, const juce::String& titleText, float titleHeight,
                                std::function<void()> onClose)
    : title ("title", titleText)
{
    const auto image = getCloseImage();
    // One image serves the normal, hover and pressed states, which differ just in opacity: 1.0,
    // 0.8 and 0.3. The transparent overlay colours leave the image untinted.
    closeButton.setImages (false, true, true, image, 1.0f, juce::Colours::transparentBlack, image, 0.8f,
                           juce::Colours::transparentBlack, image, 0.3f, juce::Colours::transparentBlack);
    closeButton.onClick = std::move (onClose);
    styleTitle (title, titleHeight);
    // The dialog becomes the parent of both components but does not own them; they stay members of
    // the header.
    dialog.addAndMakeVisible (closeButton);
    dialog.addAndMakeVisible (title);
}

// Draws the cross at the first request and shares it through the cache afterwards. The cache may
// drop an image that nobody uses, in which case the next call simply draws it again.
juce::Image ZTDialogHeader::getCloseImage()
{
    auto image = juce::ImageCache::getFromHashCode (closeImageCacheKey);
    if (image.isValid())
        return image;

    image = juce::Image (juce::Image::ARGB, closeButtonWidth, closeButtonHeight, true);
    {
        // The enclosing block ends the Graphics before the image is cached and returned, so that
        // drawing is finished by then.
        juce::Graphics g (image);
        juce::Path cross;
        const auto box = juce::Rectangle<float> (16.0f, 11.0f, 14.0f, 14.0f);
        cross.addLineSegment ({ box.getTopLeft(), box.getBottomRight() }, 2.5f);
        cross.addLineSegment ({ box.getTopRight(), box.getBottomLeft() }, 2.5f);
        // The title colour is slightly transparent; full alpha here leaves the fading to the
        // button's state opacities.
        g.setColour (titleColour.withAlpha (1.0f));
        g.fillPath (cross);
    }
    juce::ImageCache::addImageToCache (image, closeImageCacheKey);
    return image;
}

void ZTDialogHeader::layOutRow (juce::Rectangle<int> row)
{
    closeButton.setBounds (row.removeFromLeft (closeButtonWidth));
    // Taking the close button's width off the right as well centres the title on the whole row
    // rather than on what the button leaves.
    row.removeFromRight (closeButtonWidth);
    title.setBounds (row.reduced (5, 0));
}

//==============================================================================
ZTAboutBoxModal::ZTAboutBoxModal()
    : name ("name", "Zentaro"),
      version ("version", "Version " + ZTVersionNumber::getProgramVersion().toString()),
      credits ("credits", "A sample-playback instrument. Text set in Work Sans, "
                          "by the Work Sans Project Authors, under the SIL Open Font License.")
{
    name.setStyle (ZTLabel::styleBold);
    name.setFontHeightOverride (40.0f);
    for (auto* label : { &name, &version, &credits })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*label);
    }
    credits.setFontHeightOverride (13.0f);
}

void ZTAboutBoxModal::paint (juce::Graphics& g)
{
    fillDialogFace (g, getLocalBounds().toFloat(), juce::Colour (basicFaceColour).withAlpha (0.95f));
}

void ZTAboutBoxModal::resized()
{
    auto area = getLocalBounds().reduced (10);
    // The credits get what the fixed rows leave: a box of 400 by 200 is inset to 380 by 180, and
    // after 40 and 30 pixels for name and version, 110 remain.
    name.setBounds (area.removeFromTop (40));
    version.setBounds (area.removeFromTop (30));
    credits.setBounds (area);
}

//==============================================================================
ZTHeaderedTextModal::ZTHeaderedTextModal (const juce::String& title, const juce::String& content)
    : header (*this, title, 25.0f, [this] { closeThroughManager(); })
{
    styleReadOnlyText (text);
    // The second argument suppresses the change notification, since this is not an edit by the
    // user.
    text.setText (content, false);
    // Puts the caret at the start so that a long text is shown from its beginning.
    text.setCaretPosition (0);
    addAndMakeVisible (text);
}

void ZTHeaderedTextModal::paint (juce::Graphics& g)
{
    fillWhitePanel (g, *this, 0.95f);
}

void ZTHeaderedTextModal::resized()
{
    layOutUnderHeader (header, text, getLocalBounds());
}

//==============================================================================
// Shared by the dialog and its reading thread: the thread waits for each part to be taken
// before it sends the next, and ends when the dialog has gone.
struct ZTConsoleLogModal::Reading
{
    // Written on the message thread and read on the reading thread, hence atomic.
    std::atomic<bool> dialogGone { false };
    // Resets itself after releasing a wait, so each signal lets the reader go on once.
    juce::WaitableEvent partTaken;
};

ZTConsoleLogModal::ZTConsoleLogModal()
    : header (*this, "CONSOLE", 25.0f, [this] { closeThroughManager(); }), reading (std::make_shared<Reading>())
{
    text.setColour (ZTLogView::backgroundColourId, juce::Colours::white);
    addAndMakeVisible (text);
    // Comes last because the reader takes a copy of the shared state and a pointer to this dialog,
    // and its first part is meant for a text view that is already set up.
    startReading (ZTLog::getInstance()->getLogFile());
}

ZTConsoleLogModal::~ZTConsoleLogModal()
{
    // The flag is set before the signal, so a reader woken by it finds the flag up and stops. The
    // destructor does not wait for the thread: the reader holds its own share of the state.
    reading->dialogGone = true;
    reading->partTaken.signal();
}

void ZTConsoleLogModal::startReading (const juce::File& logFile)
{
    // Loading and splitting a long log stays off the message thread. The thread is detached, so it
    // captures the file by value and the state by shared pointer, and the dialog pointer is
    // followed only inside the message-thread callback.
    std::thread ([logFile, shared = reading, dialog = juce::Component::SafePointer<ZTConsoleLogModal> (this)]
    {
        juce::Thread::setCurrentThreadName ("Console reader");
        juce::StringArray lines;
        lines.addLines (logFile.loadFileAsString());

        // From the end backwards: the newest lines first, then older parts before them.
        auto end = lines.size();
        auto partSize = juce::jmin (end, firstPartLines);
        bool isEnd = true;
        // With 2500 lines, a first part of 500 and later parts of 1000, for example, the ranges
        // sent are 2000 to 2499, 1000 to 1999 and 0 to 999. An empty log still makes one pass,
        // sending an empty part that is both end and last, so the dialog learns that reading is
        // complete.
        do
        {
            const auto start = end - partSize;
            juce::StringArray part;
            part.ensureStorageAllocated (partSize);
            for (int i = start; i < end; ++i)
                part.add (lines[i]);
            const bool isLast = start == 0;

            juce::MessageManager::callAsync ([dialog, shared, part = std::move (part), isEnd, isLast]
            {
                if (auto* console = dialog.getComponent())
                    console->takePart (part, isEnd, isLast);
                // Signals even when the dialog has gone, so that the reader is not left waiting
                // for a part nobody takes.
                shared->partTaken.signal();
            });
            // A timeout alone does not end the wait, as the message thread may just be busy; it
            // gives a chance to notice that the dialog has gone. Waiting here also keeps parts
            // from piling up in the message queue.
            while (! shared->partTaken.wait (1000))
                if (shared->dialogGone)
                    return;

            end = start;
            partSize = juce::jmin (end, laterPartLines);
            isEnd = false;
        } while (end > 0 && ! shared->dialogGone);
    }).detach();
}

void ZTConsoleLogModal::takePart (const juce::StringArray& lines, bool isEnd, bool isLast)
{
    if (isEnd)
    {
        text.appendLines (lines);
        text.scrollToEnd();
    }
    else
    {
        text.prependLines (lines);
    }
    wholeLogShown = isLast;
}

void ZTConsoleLogModal::paint (juce::Graphics& g)
{
    fillWhitePanel (g, *this, 0.95f);
}

void ZTConsoleLogModal::resized()
{
    layOutUnderHeader (header, text, getLocalBounds());
}

//==============================================================================
ZTValidatePresetModal::ZTValidatePresetModal (Report reportToShow)
    : ZTHeaderedTextModal ("PRESET VALIDATION", buildReportText (reportToShow)), report (std::move (reportToShow))
{
}

// Runs while the base class is being constructed, before the report is moved into its member, so
// it must work from its argument alone.
juce::String ZTValidatePresetModal::buildReportText (const Report& report)
{
    int errors = 0;
    for (const auto& issue : report.issues)
        errors += issue.severity == 0 ? 1 : 0;
    const auto warnings = (int) report.issues.size() - errors;

    juce::String text;
    text << "Preset file: " << (report.presetFile.isEmpty() ? juce::String ("(none)") : report.presetFile) << "\n";
    text << "XML: " << (report.xmlParsed ? "VALID" : "INVALID") << "\n";
    text << "Errors: " << errors << "\n";
    text << "Warnings: " << warnings << "\n\n";

    if (report.issues.empty())
        return text + juce::String::charToString (0x2705) + " Validation passed. No issues were found.";

    // Issues keep the report's order and share one numbering, errors and warnings mixed.
    int number = 1;
    for (const auto& issue : report.issues)
        text << number++ << ". [" << (issue.severity == 0 ? "ERROR" : "WARNING") << "] " << issue.message << "\n";
    return text;
}

//==============================================================================
ZTCodeViewerModal::ZTCodeViewerModal (ZTAudioProcessor& processor)
    : ZTCodeViewerModal (processor.getFileManager().createStateXml (false).get())
{
}

// Copies the XML out as text and keeps no pointer to it. The other constructor depends on this,
// because the element it passes belongs to a temporary that is destroyed once this constructor
// returns. A null element gives an empty document.
ZTCodeViewerModal::ZTCodeViewerModal (const juce::XmlElement* preset)
    : header (*this, "XML VIEWER", 20.0f, [this] { closeThroughManager(); })
{
    document.setNewLineCharacters ("\r\n");
    document.replaceAllContent (toXmlText (preset));
    // Without this, filling the document would remain as a step that can be undone.
    document.clearUndoHistory();
    editor.setReadOnly (true);
    editor.scrollToLine (0);

    juce::CodeEditorComponent::ColourScheme scheme;
    // The editor finds a token's colour by its position in the scheme, and set() appends names it
    // does not know yet, so the order of these entries matters as much as their names.
    const std::pair<const char*, juce::uint32> colours[] = {
        { "Error", 0xffe60000 },   { "Comment", 0xff72d20c },     { "Keyword", 0xffee6f6f },
        { "Operator", 0xffc4eb19 }, { "Identifier", 0xffcfcfcf },  { "Integer", 0xff42c8c4 },
        { "Float", 0xff885500 },   { "String", 0xffbc45dd },      { "Bracket", 0xff058202 },
        { "Punctuation", 0xffcfbeff }, { "Preprocessor Text", 0xfff8f631 },
    };
    for (const auto& [tokenName, argb] : colours)
        scheme.set (tokenName, juce::Colour (argb));
    editor.setColourScheme (scheme);
    editor.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xff3c3c3c));
    editor.setColour (juce::CodeEditorComponent::lineNumberBackgroundId, juce::Colour (0xffd3d3d3));
    editor.setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xff000000));
    editor.setFont (ZTSharedTypefaces::regular().withHeight (18.0f));
    addAndMakeVisible (editor);

    setWantsKeyboardFocus (true);
}

ZTCodeViewerModal::~ZTCodeViewerModal()
{
    ZTLog::getInstance()->log (ZTLog::levelDetail, "ZTCodeViewModal got destroyed");
}

juce::String ZTCodeViewerModal::toXmlText (const juce::XmlElement* preset)
{
    return preset != nullptr ? preset->toString() : juce::String();
}

void ZTCodeViewerModal::modalShown()
{
    // A component can take the focus only once it is showing, so this waits for the dialog to be
    // shown instead of happening in the constructor. Focus is what brings keys to keyPressed().
    grabKeyboardFocus();
}

bool ZTCodeViewerModal::keyPressed (const juce::KeyPress& key)
{
    // isKeyCode() ignores modifiers, so Shift+Escape closes the dialog too. Other keys are
    // reported as unused and can travel on to the parent.
    if (key.isKeyCode (juce::KeyPress::escapeKey) || key.isKeyCode (juce::KeyPress::F11Key))
    {
        closeThroughManager();
        return true;
    }
    return false;
}

void ZTCodeViewerModal::paint (juce::Graphics& g)
{
    fillWhitePanel (g, *this, 0.95f);
}

void ZTCodeViewerModal::resized()
{
    header.closeButton.setBounds (7, 7, ZTDialogHeader::closeButtonWidth, ZTDialogHeader::closeButtonHeight);
    // Centres a title of fixed width and leaves a 7 pixel border around the editor: at 800 by 600
    // the title starts at x = 300, and the editor is 786 wide and runs from y = 50 to 593.
    header.title.setBounds ((getWidth() - 200) / 2, 7, 200, 36);
    editor.setBounds (7, 50, getWidth() - 14, getHeight() - 57);
}

//==============================================================================
ZTEngineStatusModal::ZTEngineStatusModal (const ZTEngineStatus& statusToRead) : status (statusToRead)
{
    for (auto* caption : { &voicesCaption, &playersCaption })
    {
        caption->setJustificationType (juce::Justification::centredRight);
        caption->setColour (juce::Label::textColourId, titleColour);
        addAndMakeVisible (*caption);
    }
    for (auto* value : { &voicesValue, &playersValue })
    {
        value->setColour (juce::Label::textColourId, titleColour);
        addAndMakeVisible (*value);
    }
    // Fills the values at once; otherwise they would stay blank until the first timer tick 100 ms
    // later.
    refresh();
    startTimer (100);
}

ZTEngineStatusModal::~ZTEngineStatusModal()
{
    // Ends the callbacks before the labels that refresh() writes to are destroyed.
    stopTimer();
}

// Shows both counts and their sum: 12 and 3 give "12 + 3 = 15".
juce::String ZTEngineStatusModal::voicesText (int voices, int extraVoices)
{
    return juce::String (voices) + " + " + juce::String (extraVoices) + " = " + juce::String (voices + extraVoices);
}

void ZTEngineStatusModal::refresh()
{
    // Relaxed loads are enough for a display: each count is read on its own and may be a moment
    // apart from the others. The sum is made from the two values just read, so the line adds up
    // regardless.
    voicesValue.setText (voicesText (status.activeVoices.load (std::memory_order_relaxed),
                                     status.activeExtraVoices.load (std::memory_order_relaxed)),
                         juce::dontSendNotification);
    playersValue.setText (juce::String (status.wavePlayersInUse.load (std::memory_order_relaxed)),
                          juce::dontSendNotification);
}

void ZTEngineStatusModal::timerCallback()
{
    refresh();
}

void ZTEngineStatusModal::paint (juce::Graphics& g)
{
    fillWhitePanel (g, *this, 0.9f);
}

void ZTEngineStatusModal::resized()
{
    auto area = getLocalBounds();
    auto voicesRow = area.removeFromTop (30);
    // Both captions take the same 150 pixels and are right-aligned, so the values line up in a
    // column beside them.
    voicesCaption.setBounds (voicesRow.removeFromLeft (150));
    voicesValue.setBounds (voicesRow);
    auto playersRow = area.removeFromTop (30);
    playersCaption.setBounds (playersRow.removeFromLeft (150));
    playersValue.setBounds (playersRow);
}
