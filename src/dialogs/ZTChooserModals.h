#pragma once

#include "database/ZTDatabase.h"
#include "dialogs/ZTModal.h"
#include "ui/ZTLabel.h"

class ZTAudioProcessor;

/**
    A small dialog listing entries that the file manager cannot choose between alone; a click
    on one acts on it. Dismissable: a click outside closes it without a choice. Message thread.
*/
class ZTListChooserModal : public ZTModal, public juce::ListBoxModel
{
public:
    static constexpr int width = 320, height = 300;

    ZTListChooserModal (ZTAudioProcessor& processor, const juce::String& titleText);
    ~ZTListChooserModal () override;

    juce::ListBox& getList () noexcept { return list; }
    ZTLabel& getTitle () noexcept { return title; }

    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

protected:
    /** The text of a row; empty past the end. */
    virtual juce::String getRowText (int row) const = 0;
    /** A click on a row that lies in the list. */
    virtual void choose (int row) = 0;

    ZTAudioProcessor& processor;
    ZTLabel title;
    juce::ListBox list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTListChooserModal)
};

/** "CHOOSE PRESET": the presets of a library that holds several, sorted by path; the one clicked
    loads as a preset of that library, and the dialog goes. */
class ZTChooseLibraryPresetModal : public ZTListChooserModal
{
public:
    ZTChooseLibraryPresetModal (ZTAudioProcessor& processor, const juce::Array<juce::URL>& presets,
                                const juce::URL& library);

    int getNumRows () override { return presets.size (); }
    const juce::Array<juce::File>& getPresets () const noexcept { return presets; }
    void resized () override;

private:
    juce::String getRowText (int row) const override;
    void choose (int row) override;

    juce::Array<juce::File> presets;
    juce::URL library;
};

/** "CHOOSE SAMPLE LIBRARY": the installed libraries of a store product, in the order given; the
    one clicked opens, and the dialog stays until dismissed or replaced. */
class ZTChooseProductLibraryModal : public ZTListChooserModal
{
public:
    ZTChooseProductLibraryModal (ZTAudioProcessor& processor,
                                 const juce::Array<ZTDatabase::SampleLibraryRow>& libraries);

    int getNumRows () override { return libraries.size (); }
    void resized () override;

private:
    juce::String getRowText (int row) const override;
    void choose (int row) override;

    juce::Array<ZTDatabase::SampleLibraryRow> libraries;
};
