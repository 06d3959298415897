/*
 * Dialogs in which the user picks one row of a list. The base class paints the rows and turns a
 * click into a deferred call of choose; the subclasses supply the row texts and the action. Each
 * subclass fills its rows before it becomes the list's model, and the base destructor detaches the
 * model again. Choosing a preset loads it and then closes the dialog, while choosing a library
 * only asks the file manager to open it.
 */
#include "ZTChooserModals.h"

#include "processor/ZTAudioProcessor.h"

ZTListChooserModal::ZTListChooserModal (ZTAudioProcessor& p, const juce::String& titleText)
    : processor (p), title ("screenTitle", titleText)
{
    title.setStyle (ZTLabel::styleBold);
    title.setFontHeightOverride (25.0f);
    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::textColourId, juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.9f));
    addAndMakeVisible (title);

    list.setColour (juce::ListBox::backgroundColourId, juce::Colour::fromFloatRGBA (0.2f, 0.2f, 0.2f, 1.0f));
    addAndMakeVisible (list);
}

ZTListChooserModal::~ZTListChooserModal ()
{
    // The derived part that supplied the rows is already destroyed here, so the list must let go
    // of its model before its own destruction.
    list.setModel (nullptr);
}

void ZTListChooserModal::paintListBoxItem (int row, juce::Graphics& g, int rowWidth, int rowHeight,
                                           bool selected)
{
    g.fillAll (selected ? juce::Colour::fromFloatRGBA (0.1f, 0.2f, 0.4f, 1.0f)
                        : juce::Colour::fromFloatRGBA (0.2f, 0.2f, 0.2f, 1.0f));
    g.setColour (juce::Colours::white);
    g.setFont ((float)rowHeight * 0.7f);
    g.drawText (getRowText (row), 5, 0, rowWidth - 5, rowHeight, juce::Justification::centredLeft, true);
}

void ZTListChooserModal::listBoxItemClicked (int, const juce::MouseEvent&)
{
    // The row comes from the list's selection, not from the click's argument; -1, which means no
    // selection, is turned away below.
    const auto row = list.getSelectedRow ();
    if (row < 0 || row >= getNumRows ())
        return;

    // The choice runs once the list has finished with the click: what it opens may take this
    // dialog down (another dialog shown alone, or its own closing), and the list must not be
    // inside its mouse handling when the dialog goes.
    juce::Component::SafePointer<ZTListChooserModal> safeThis (this);
    juce::MessageManager::callAsync (
        [safeThis, row]
        {
            // All conditions are tested at the time of the call, because between the click and
            // this message the dialog may have been deleted or closed, or its rows may have become
            // fewer.
            if (safeThis != nullptr && !safeThis->isClosed () && row < safeThis->getNumRows ())
                safeThis->choose (row);
        });
}

void ZTListChooserModal::paint (juce::Graphics& g)
{
    fillDialogFace (g, getLocalBounds ().toFloat (), juce::Colours::white.withAlpha ((juce::uint8)0xf2));
}

//==============================================================================
ZTChooseLibraryPresetModal::ZTChooseLibraryPresetModal (ZTAudioProcessor& p,
                                                        const juce::Array<juce::URL>& urls,
                                                        const juce::URL& libraryUrl)
    : ZTListChooserModal (p, "CHOOSE PRESET"), library (libraryUrl)
{
    for (const auto& url : urls)
        presets.add (url.getLocalFile ());
    // Sorted by full path, ignoring case, so the folder counts before the file name: A/z comes
    // before B/a, although the rows show only "z" and "a".
    std::sort (presets.begin (), presets.end (),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName ().compareIgnoreCase (b.getFullPathName ()) < 0; });
    list.setModel (this); // once the rows are there: the list counts them at once
}

juce::String ZTChooseLibraryPresetModal::getRowText (int row) const
{
    // paintListBoxItem passes its row on unchecked, so a row outside the array has to give an
    // empty text here.
    return juce::isPositiveAndBelow (row, presets.size ())
               ? presets.getReference (row).getFileNameWithoutExtension ()
               : juce::String ();
}

void ZTChooseLibraryPresetModal::choose (int row)
{
    // Rebuilt from the sorted files, so that row picks the same entry the user saw, and the loader
    // receives the presets in the order of the list.
    juce::Array<juce::URL> urls;
    for (const auto& file : presets)
        urls.add (juce::URL (file));
    const auto chosen = urls[row];
    // Without a library URL, the chosen preset's own URL is passed as the library.
    const auto libraryOfLoad = library.isEmpty () ? chosen : library;

    // The load may replace the overlay's dialogs; this one goes after it unless it went already.
    juce::Component::SafePointer<ZTChooseLibraryPresetModal> safeThis (this);
    processor.getFileManager ().loadPresetFromUrl (chosen, libraryOfLoad, urls, false,
                                                   ZTSampleLoadingStatus::contextUserAction);
    if (safeThis != nullptr)
        closeThroughManager ();
}

void ZTChooseLibraryPresetModal::resized ()
{
    auto area = getLocalBounds ().reduced (20, 10);
    auto titleRow = area.removeFromTop (25);
    // The two insets add up to 51 on each side: a dialog 400 wide leaves 360 inside the margins
    // and 258 for the title.
    title.setBounds (titleRow.reduced (46, 0).reduced (5, 0));
    area.removeFromBottom (10);
    list.setBounds (area);
}

//==============================================================================
ZTChooseProductLibraryModal::ZTChooseProductLibraryModal (
    ZTAudioProcessor& p, const juce::Array<ZTDatabase::SampleLibraryRow>& rows)
    : ZTListChooserModal (p, "CHOOSE SAMPLE LIBRARY"), libraries (rows)
{
    list.setModel (this); // once the rows are there: the list counts them at once
}

juce::String ZTChooseProductLibraryModal::getRowText (int row) const
{
    return juce::isPositiveAndBelow (row, libraries.size ()) ? libraries.getReference (row).name
                                                             : juce::String ();
}

void ZTChooseProductLibraryModal::choose (int row)
{
    // Copied out of the array, so the URL stays valid even if opening the file takes this dialog
    // and its rows down.
    const auto fileUrl = libraries.getReference (row).fileUrl;
    processor.getFileManager ().openFile (fileUrl, true, false, ZTSampleLoadingStatus::contextUserAction);
}

void ZTChooseProductLibraryModal::resized ()
{
    auto area = getLocalBounds ().reduced (20, 10);
    title.setBounds (area.removeFromTop (25).reduced (5, 0));
    area.removeFromTop (5);
    area.removeFromBottom (10);
    list.setBounds (area);
}
