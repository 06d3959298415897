#pragma once

#include "dialogs/ZTLogView.h"
#include "dialogs/ZTModal.h"
#include "ui/ZTImageButton.h"
#include "ui/ZTLabel.h"

#include <juce_gui_extra/juce_gui_extra.h>

class ZTAudioProcessor;
struct ZTEngineStatus;

/** The close button and bold title that the console, the validation report and the XML viewer
    share. The button closes its dialog through the overlay. */
class ZTDialogHeader
{
public:
    static constexpr int closeButtonWidth = 46;
    static constexpr int closeButtonHeight = 36;

    ZTDialogHeader (ZTModal& dialog, const juce::String& title, float titleHeight, std::function<void()> onClose);

    ZTImageButton closeButton;
    ZTLabel title;

    /** The embedded close picture: a dark cross on transparency, 46 x 36. */
    static juce::Image getCloseImage();
    /** The header row of the console and the validation report: button, title, and a space as
        wide as the button that keeps the title centred. */
    void layOutRow (juce::Rectangle<int> row);
};

/** Product name, version and credits. A click outside closes it. */
class ZTAboutBoxModal : public ZTModal
{
public:
    ZTAboutBoxModal();

    void paint (juce::Graphics&) override;
    void resized() override;

    ZTLabel name, version, credits;
};

/** A header over read-only text on a white panel: the console and the validation report. */
class ZTHeaderedTextModal : public ZTModal
{
public:
    ZTHeaderedTextModal (const juce::String& title, const juce::String& content);

    void paint (juce::Graphics&) override;
    void resized() override;

    ZTDialogHeader header;
    juce::TextEditor text;
};

/**
    The current log file as it was when the dialog opened. With detailed logging the file holds
    a line per sample, so it is read on a thread of its own and handed to the view a part at a
    time, its end first, each part a message of its own: the window goes on meanwhile, and the
    newest lines, the ones looked for, show at once. Closing the dialog stops the reading.
*/
class ZTConsoleLogModal : public ZTModal
{
public:
    ZTConsoleLogModal();
    ~ZTConsoleLogModal() override;

    /** Lines handed over at once: the end of the log, what the view shows first. */
    static constexpr int firstPartLines = 200;
    /** Lines of each later part, handed over one message at a time. */
    static constexpr int laterPartLines = 5000;

    /** True once every line of the file is in the view. */
    bool hasReadTheWholeLog() const noexcept { return wholeLogShown; }

    void paint (juce::Graphics&) override;
    void resized() override;

    ZTDialogHeader header;
    ZTLogView text;

private:
    struct Reading;
    void startReading (const juce::File& logFile);
    void takePart (const juce::StringArray& lines, bool isEnd, bool isLast);

    std::shared_ptr<Reading> reading;
    bool wholeLogShown = false;
};

/** A preset's validation report. */
class ZTValidatePresetModal : public ZTHeaderedTextModal
{
public:
    /** What a validation found; severity 0 is an error, any other a warning. */
    struct Report
    {
        struct Issue
        {
            int severity = 0;
            juce::String message;
        };

        juce::String presetFile;
        bool isPresetFile = false;
        bool xmlParsed = false;
        std::vector<Issue> issues;
    };

    explicit ZTValidatePresetModal (Report report);

    /** The report as the dialog shows it. */
    static juce::String buildReportText (const Report& report);

    const Report report;
};

/** The preset as it would be saved, as coloured read-only XML. Escape and F11 close it. */
class ZTCodeViewerModal : public ZTModal
{
public:
    explicit ZTCodeViewerModal (ZTAudioProcessor& processor);
    /** The same view over a document given directly. */
    explicit ZTCodeViewerModal (const juce::XmlElement* preset);
    ~ZTCodeViewerModal() override;

    /** The document's text in the framework's default form: a declaration, lines wrapped past
        60 characters, carriage return and line feed. */
    static juce::String toXmlText (const juce::XmlElement* preset);

    void modalShown() override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::CodeDocument document;
    juce::XmlTokeniser tokeniser;
    juce::CodeEditorComponent editor { document, &tokeniser };
    ZTDialogHeader header;
};

/** Busy voices and wave players, read from the engine's status every 100 ms. */
class ZTEngineStatusModal : public ZTModal, private juce::Timer
{
public:
    explicit ZTEngineStatusModal (const ZTEngineStatus& status);
    ~ZTEngineStatusModal() override;

    /** "3 + 1 = 4": voices, voices started by controllers, and their sum. */
    static juce::String voicesText (int voices, int extraVoices);

    void paint (juce::Graphics&) override;
    void resized() override;

    ZTLabel voicesCaption { "voicesCaption", "Num Voices: " }, voicesValue;
    ZTLabel playersCaption { "playersCaption", "Num Wave Players: " }, playersValue;

private:
    void timerCallback() override;
    void refresh();

    const ZTEngineStatus& status;
};
