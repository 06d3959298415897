#pragma once

#include "files/ZTFileManagerDelegate.h"

/**
    The delegate of a file manager without a user interface: it writes to the log what would
    have been shown (level 200 unless a line says otherwise) and answers every question with no.
    Keeps no state. Message thread.
*/
class ZTFileManagerHeadlessDelegate : public ZTFileManagerDelegate
{
public:
    /** The size reported for the editor: the default size of a preset's user interface. */
    static constexpr int defaultWidth = 812;
    static constexpr int defaultHeight = 375;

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
    juce::Rectangle<int> getEditorBounds() override { return { 0, 0, defaultWidth, defaultHeight }; }
    juce::Image createEditorSnapshot (juce::Rectangle<int>) override { return {}; }
    void setEditorSize (int, int) override {}
    bool reservedFlag() override { return false; }
    bool hasUserInterface() override { return false; }
};
