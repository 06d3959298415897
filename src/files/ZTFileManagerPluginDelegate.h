#pragma once

#include "files/ZTFileManagerDelegate.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The delegate of a file manager inside the processor: every operation looks up the editor
    that is open on the processor at that moment and acts on it; with no editor open it does
    nothing (a question is answered no at once, so whatever waits on it completes).

    Messages, questions and prepared dialogs go to the editor's dialog overlay, a child of the
    editor (or the editor itself) that implements ModalHost; an editor without one is treated
    as no editor for them. The choosers are not part of the editor yet and behave as with no
    editor open. The editor's size, its snapshot and the
    notifications reach an open editor; an editor that wants the notifications implements
    EditorHooks.

    Holds no pointer to the editor between calls. Message thread only, like the editor's own
    creation and destruction, so the editor read here cannot go away during the call.
*/
class ZTFileManagerPluginDelegate : public ZTFileManagerDelegate
{
public:
    /** What the file manager tells an open editor. */
    class EditorHooks
    {
    public:
        virtual ~EditorHooks() = default;

        /** The preset was unloaded or replaced: take a fresh copy of its user interface. */
        virtual void refreshForCurrentPreset() = 0;
        virtual void sampleLibraryLoadingBegins (const juce::String& name) = 0;
        virtual void sampleLibraryLoadingEnds() = 0;
        /** Shows the sample-loading dialog over the other dialogs; `reset` starts it afresh. */
        virtual void showSampleLoadingModal (bool reset) { juce::ignoreUnused (reset); }
    };

    /** What shows dialogs on an open editor: its overlay. */
    class ModalHost
    {
    public:
        virtual ~ModalHost() = default;

        virtual void showSimpleMessageModal (const juce::String& message, int width, int height) = 0;
        /** The answer reaches `onResult` exactly once, "no" when the question goes unanswered. */
        virtual void showYesNoModal (const juce::String& message, const juce::String& yesText,
                                     const juce::String& noText, std::function<void (bool)> onResult, int width,
                                     int height, bool keepOthers) = 0;
        virtual void showModal (std::shared_ptr<ZTModal> modal, int width, int height, bool keepOthers) = 0;
    };

    explicit ZTFileManagerPluginDelegate (juce::AudioProcessor& processor);

    void showMessage (juce::String message, int width, int height) override;
    void askYesNo (juce::String question, juce::String yesText, juce::String noText, AnswerCallback onAnswer,
                   int width, int height, bool keepOthers) override;
    void chooseLibraryPreset (juce::Array<juce::URL> presets, juce::URL library) override;
    void showMinVersionModal (std::shared_ptr<ZTModal> modal, int width, int height, bool keepOthers) override;
    void showMissingLibraryModal (std::shared_ptr<ZTModal> modal, int width, int height, bool keepOthers) override;
    void showSampleLoadingModal (bool refresh) override;
    void chooseProductLibrary (juce::Array<ZTDatabase::SampleLibraryRow> libraries) override;
    void presetChanged() override;
    void loadingStarted (juce::String name) override;
    void loadingFinished() override;
    juce::Rectangle<int> getEditorBounds() override;
    juce::Image createEditorSnapshot (juce::Rectangle<int> area) override;
    void setEditorSize (int width, int height) override;
    bool reservedFlag() override { return false; }
    bool hasUserInterface() override { return true; }

private:
    /** The editor open on the processor now, or null. */
    juce::AudioProcessorEditor* findEditor() const;
    EditorHooks* findEditorHooks() const;
    /** The overlay of the open editor, or null. */
    ModalHost* findModalHost() const;

    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (ZTFileManagerPluginDelegate)
};
