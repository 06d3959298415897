#pragma once

#include "database/ZTDatabase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ZTModal;

/**
    Everything the file manager shows the user: questions, choosers, prepared dialogs, the
    sample-loading display and the editor's size and snapshots. The file manager never touches
    the user interface itself; the plug-in delegate forwards to the open editor, the headless
    delegate only logs and answers no.

    Called on the message thread only. Arguments passed by value belong to the callee; an
    implementation that does not use them lets them go.
*/
class ZTFileManagerDelegate
{
public:
    using AnswerCallback = std::function<void (bool)>;

    virtual ~ZTFileManagerDelegate() = default;

    virtual void showMessage (juce::String message, int width, int height) = 0;

    /** Asks a yes-or-no question; onAnswer runs once with the answer (possibly later). */
    virtual void askYesNo (juce::String question, juce::String yesText, juce::String noText, AnswerCallback onAnswer,
                           int width, int height, bool keepOthers) = 0;

    virtual void chooseLibraryPreset (juce::Array<juce::URL> presets, juce::URL library) = 0;
    virtual void showMinVersionModal (std::shared_ptr<ZTModal> modal, int width, int height, bool keepOthers) = 0;
    virtual void showMissingLibraryModal (std::shared_ptr<ZTModal> modal, int width, int height, bool keepOthers) = 0;
    virtual void showSampleLoadingModal (bool refresh) = 0;
    virtual void chooseProductLibrary (juce::Array<ZTDatabase::SampleLibraryRow> libraries) = 0;

    /** The current preset has been unloaded: the user interface follows. */
    virtual void presetChanged() = 0;

    virtual void loadingStarted (juce::String name) = 0;
    virtual void loadingFinished() = 0;

    virtual juce::Rectangle<int> getEditorBounds() = 0;
    virtual juce::Image createEditorSnapshot (juce::Rectangle<int> area) = 0;
    virtual void setEditorSize (int width, int height) = 0;

    /** Not used by the program; both implementations answer false. */
    virtual bool reservedFlag() = 0;

    virtual bool hasUserInterface() = 0;
};
