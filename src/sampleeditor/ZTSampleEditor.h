#pragma once

#include "ZTSampleEditorGroupListBox.h"
#include "ZTSampleEditorSampleListBox.h"
#include "dialogs/ZTOutlineButton.h"
#include "ui/ZTLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZTAudioProcessor;
class ZTEditorHost;
class ZTModalManager;

/**
    The preset editor, view 3 of the instrument's window: a title bar (back, FILE menu, undo,
    redo) over the group list and the sample list side by side. It edits the loaded preset's
    tree directly; every edit goes through the processor's undo manager, and the edits of one
    500 ms tick undo as one step.

    Message thread only.
*/
class ZTSampleEditor : public juce::Component,
                       private juce::Button::Listener,
                       private ZTSampleEditorGroupListBox::Listener,
                       private ZTSampleEditorSampleListBox::Listener,
                       private juce::Timer
{
public:
    enum FileMenuItem
    {
        newItem = 1,
        loadItem = 2,
        saveItem = 3,
        resetWindowSizeItem = 4,
        showPresetXmlItem = 5,
        sequenceManagerItem = 6
    };

    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 768;

    ZTSampleEditor (ZTAudioProcessor& processor, ZTEditorHost& editor, ZTModalManager& modalManager);
    ~ZTSampleEditor () override;

    /** After a preset load: follows the new tree and selects its first group. */
    void refresh ();

    juce::PopupMenu createFileMenu () const;
    void chooseFileMenuItem (int itemId);
    void undo ();
    void redo ();

    ZTSampleEditorGroupListBox& getGroupList () noexcept { return groupList; }
    ZTSampleEditorSampleListBox& getSampleList () noexcept { return sampleList; }
    juce::Button& getBackButton () noexcept { return backButton; }
    juce::Button& getFileButton () noexcept { return fileButton; }
    juce::Button& getUndoButton () noexcept { return undoButton; }
    juce::Button& getRedoButton () noexcept { return redoButton; }

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void buttonClicked (juce::Button*) override;
    void groupSelectionCleared () override;
    void groupSelectionChanged (int lastRowSelected) override;
    void timerCallback () override;
    void followLoading ();
    void reloadSamplesAfterHistoryStep ();

    ZTAudioProcessor& processor;
    ZTEditorHost& editor;
    ZTModalManager& modalManager;
    int lastSavedWidth = 0, lastSavedHeight = 0;
    juce::StretchableLayoutManager layout;
    juce::StretchableLayoutResizerBar resizerBar{&layout, 1, true};
    juce::ImageButton backButton;
    ZTOutlineButton fileButton{"FILE..."};
    juce::ImageButton undoButton, redoButton;
    ZTLabel titleLabel{"title", "PRESET EDITOR"};
    ZTSampleEditorGroupListBox groupList;
    ZTSampleEditorSampleListBox sampleList;
    bool wasLoading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleEditor)
};
