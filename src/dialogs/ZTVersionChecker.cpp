/*
 * Shows an offered release and acts on the answer. The constructor copies the offer into the
 * labels and the notes' box, while `check` works on the caller's settings for the "Don't ask
 * again" flag and the page address. `download` opens the page and `cancel` stores the flag; both
 * then close the dialog as their last step, since that may destroy it.
 */
#include "dialogs/ZTVersionChecker.h"

#include "files/ZTSystemFileBrowser.h"
#include "ui/ZTLogo.h"

namespace
{
constexpr float textHeight = 15.0f;

void setUpLabel (ZTLabel& label, const juce::String& text, juce::Justification justification, int style)
{
    label.setText (text, juce::dontSendNotification);
    label.setFontHeightOverride (textHeight);
    label.setJustificationType (justification);
    label.setStyle (style);
}

// Ends at 36 on both axes, which is where `resized` starts the title and the question.
juce::Rectangle<int> logoArea ()
{
    return {10, 10, 26, 26};
}
} // namespace

ZTVersionChecker::ZTVersionChecker (juce::PropertySet& settings, const ZTVersionCheck::Offer& offer)
    : check (settings)
{
    // Dismissing the dialog without a button runs neither handler, so the toggle is not stored.
    setDismissable (true);

    setUpLabel (title, offer.title, juce::Justification::centred, ZTLabel::styleBold);
    setUpLabel (question, "A new version is available - would you like to download it?",
                juce::Justification::topLeft, ZTLabel::styleRegular);
    setUpLabel (caption, "Release notes:", juce::Justification::topLeft, ZTLabel::styleRegular);

    releaseNotes.setMultiLine (true, true);
    releaseNotes.setReadOnly (true);
    releaseNotes.setText (offer.releaseNotes, false);

    // Starts from the stored choice, so "Cancel" with the toggle untouched writes back the same
    // value.
    dontAskAgain.setToggleState (check.isDontAskAgainSet (), juce::dontSendNotification);
    downloadButton.onClick = [this] { download (); };
    cancelButton.onClick = [this] { cancel (); };

    // The caption has no place of its own in the layout: the notes' box speaks for itself.
    for (auto* child : std::initializer_list<juce::Component*>{&title, &question, &releaseNotes,
                                                               &downloadButton, &cancelButton, &dontAskAgain})
        addAndMakeVisible (*child);
    addChildComponent (caption);
}

// False for a malformed address, which is never launched; otherwise the answer of the launch.
bool ZTVersionChecker::openInDesktopBrowser (const juce::URL& page)
{
    return page.isWellFormed () && ZTSystemFileBrowser::launch ({"xdg-open", page.toString (true)}, false);
}

void ZTVersionChecker::download ()
{
    // The toggle is kept only by "Cancel": downloading says nothing about later checks.
    if (const auto page = check.getProductPageUrl (); !page.isEmpty () && openPage != nullptr)
        openPage (page);
    closeThroughManager ();
}

// Stores the toggle either way, so clearing it withdraws an earlier "Don't ask again".
void ZTVersionChecker::cancel ()
{
    check.setDontAskAgain (dontAskAgain.getToggleState ());
    closeThroughManager ();
}

void ZTVersionChecker::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour::fromFloatRGBA (0.3f, 0.3f, 0.3f, 0.98f));
    g.drawImage (ZTLogo::getImage (), logoArea ().toFloat (), juce::RectanglePlacement::stretchToFit);
}

// Header and button row are fixed in height and the notes get the rest. At 500 x 280 the inner
// area is 480 x 260, the header 64 and the button row starts at 210. The `jmin` and `jmax` calls
// shrink the parts in a small window: header first, then buttons, then notes.
void ZTVersionChecker::resized ()
{
    const auto w = getWidth (), h = getHeight ();
    const auto innerWidth = juce::jmax (0, w - 20), innerHeight = juce::jmax (0, h - 20);
    const auto header = juce::jmin (innerHeight, 64);

    const auto titleHeight = juce::jmin (header, 25);
    title.setBounds (36, 10, innerWidth - 26, titleHeight);
    const auto gap = juce::jmin (5, header - titleHeight);
    question.setBounds (36, 10 + titleHeight + gap, innerWidth - 26,
                        juce::jmax (0, juce::jmin (25, header - titleHeight - gap)));

    const auto row = juce::jmin (innerHeight - header, 60);
    const auto rowTop = 10 + innerHeight - row;
    // Keeps back 25 for the toggle: a gap of 5 and its height of 20. A full row of 60 leaves
    // buttons 35 high, and the toggle ends at 270, the inner bottom edge.
    const auto buttonHeight = row - juce::jmin (row, 25);
    const auto half = innerWidth / 2;
    downloadButton.setBounds (30, rowTop, juce::jmax (0, half - 40), buttonHeight);
    cancelButton.setBounds (30 + half, rowTop, juce::jmax (0, innerWidth - half - 40), buttonHeight);
    dontAskAgain.setBounds (cancelButton.getX (), cancelButton.getBottom () + 5, cancelButton.getWidth (),
                            20);

    // The top margin of 10, the header and a gap of 10: 84 at full height. With the row at 210 and
    // a gap of 10 above it, the notes are 116 high.
    const auto notesTop = header + 20;
    releaseNotes.setBounds (10, notesTop, innerWidth, juce::jmax (0, rowTop - 10 - notesTop));
}
