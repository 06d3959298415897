/*
 * Shows one sample library and passes its load request on. The constructor styles and adds the
 * child components; setSampleLibrary then stores the path and row and fills the labels and the
 * cover from them. A click on the load button hands that stored pair to the listeners, which do
 * the loading. resized shares out the height and gives up the path label in a low pane.
 */
#include "dialogs/ZTFileBrowserDetail.h"

#include "ui/ZTUIElement.h"

ZTFileBrowserDetail::ZTFileBrowserDetail ()
{
    titleLabel.setStyle (ZTLabel::styleBold);
    titleLabel.setFontHeightOverride (25.0f);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.9f));
    addAndMakeVisible (titleLabel);

    filePathLabel.setJustificationType (juce::Justification::bottomLeft);
    filePathLabel.setColour (juce::Label::textColourId, juce::Colour::fromFloatRGBA (0.5f, 0.5f, 0.5f, 0.9f));
    addAndMakeVisible (filePathLabel);

    loadButton.addListener (this);
    addAndMakeVisible (loadButton);

    coverImage.setImagePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop);
    addAndMakeVisible (coverImage);
}

ZTFileBrowserDetail::~ZTFileBrowserDetail ()
{
    loadButton.removeListener (this);
}

juce::Image ZTFileBrowserDetail::loadCover (const juce::URL& coverArtUrl)
{
    if (coverArtUrl.isEmpty () || !coverArtUrl.isLocalFile ())
        return {};
    const auto file = coverArtUrl.getLocalFile ();
    if (!file.existsAsFile ())
        return {};
    // The preset controls' loader: it checks a PNG's chunks before the decoder sees them and
    // keeps decoded images in the process-wide cache.
    return ZTUIElement::loadImage (file);
}

void ZTFileBrowserDetail::setSampleLibrary (const juce::String& newPath,
                                            const ZTDatabase::SampleLibraryRow& row)
{
    path = newPath;
    record = row;

    const juce::File file (path);
    juce::String title = record.name;
    // A row without a name falls back to the disk: the folder "Piano.ztbundle" shows as "Piano",
    // while a file "Piano.ztlibrary" keeps its whole name.
    if (title.isEmpty ())
        title = file.isDirectory () && file.hasFileExtension (".ztbundle")
                    ? file.getFileNameWithoutExtension ()
                    : file.getFileName ();
    titleLabel.setText (title, juce::dontSendNotification);
    filePathLabel.setText (path.isNotEmpty () ? "FILE PATH\n" + path : juce::String (),
                           juce::dontSendNotification);

    const auto image = loadCover (record.coverArtUrl);
    // Image equality compares the shared pixel data, not the pixels, so a cover that comes from
    // the cache again is not set a second time.
    if (!(image == coverImage.getImage ()))
        coverImage.setImage (image);
}

void ZTFileBrowserDetail::buttonClicked (juce::Button* button)
{
    if (button != &loadButton)
        return;
    // Copies, because a listener may call setSampleLibrary during the call and so change the
    // members that its arguments would otherwise refer to.
    const auto pathNow = path;
    const auto recordNow = record;
    listeners.call ([&] (Listener& l) { l.loadButtonClicked (pathNow, recordNow); });
}

void ZTFileBrowserDetail::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (edgeColour));
    g.drawVerticalLine (0, 0.0f, (float)getHeight ());
}

void ZTFileBrowserDetail::resized ()
{
    auto area = getLocalBounds ().reduced (10);
    titleLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (10);
    loadButton.setBounds (area.removeFromTop (30));
    area.removeFromTop (10);

    // The rows above use 100 of the height, margins included. At 200 the cover gets the remaining
    // 100; at 201 the label takes 80 and leaves it 21.
    const bool showsPath = getHeight () > 200;
    filePathLabel.setVisible (showsPath);
    if (showsPath)
        filePathLabel.setBounds (area.removeFromBottom (80));
    coverImage.setBounds (area.withHeight (juce::jmax (10, area.getHeight ())));
}
