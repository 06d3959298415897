/*
 * Runs the tabbed settings dialogs: a column of icon tabs that swaps one page for another, the
 * modal frame around it and the shared styling of labels and sliders. A tab click goes through
 * clickedPage to setCurrentPage, which destroys the old page before it asks the derived panel for
 * the new one. The tab's name is the key throughout: it finds the button, selects the page and
 * marks what is current. The frame shows nothing but its face until a derived dialog calls
 * setPanel.
 */
#include "ZTSettingsDialog.h"

ZTSettingsTabPanel::ZTSettingsTabPanel (Geometry geometryToUse) : geometry (geometryToUse) {}

ZTSettingsTabPanel::~ZTSettingsTabPanel ()
{
    // A derived panel should have taken its page down already; this only catches the rest.
    currentPage.reset ();
}

void ZTSettingsTabPanel::destroyCurrentPage ()
{
    currentPage.reset ();
}

void ZTSettingsTabPanel::addSettingsPage (const juce::String& name, const juce::Drawable& icon)
{
    auto* button = buttons.add (new juce::DrawableButton (name, juce::DrawableButton::ImageAboveTextLabel));
    button->setImages (&icon);
    // The shared radio group keeps one tab lit at a time; clicking the lit tab leaves it on.
    button->setRadioGroupId (1);
    button->setClickingTogglesState (true);
    button->setWantsKeyboardFocus (false);
    button->setColour (juce::DrawableButton::textColourId, juce::Colours::white);
    button->setColour (juce::DrawableButton::textColourOnId, juce::Colours::white);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::white.withAlpha (0.12f));
    button->onClick = [this] { clickedPage (); };
    addAndMakeVisible (button);
    resized ();

    // The first tab builds its page right here through the virtual createComponentForPage, so a
    // derived constructor must have ready whatever that page uses.
    if (currentPageName.isEmpty ())
        setCurrentPage (name);
}

// Returns the first tab of that name, or null, so tab names need to be unique.
juce::DrawableButton* ZTSettingsTabPanel::getTab (const juce::String& name) const
{
    for (auto* button : buttons)
        if (button->getName () == name)
            return button;
    return nullptr;
}

// All tabs share this handler, so it looks for the one that is on. With none on, the current page
// stays.
void ZTSettingsTabPanel::clickedPage ()
{
    for (auto* button : buttons)
        if (button->getToggleState ())
        {
            setCurrentPage (button->getName ());
            return;
        }
}

void ZTSettingsTabPanel::setCurrentPage (const juce::String& name)
{
    if (name == currentPageName)
        return;

    currentPageName = name;
    // The old page goes before the new one is built, so the new page reads settings the old one
    // has just applied.
    currentPage.reset (); // a page may apply its changes as it goes
    currentPage = createComponentForPage (name);
    if (currentPage != nullptr)
    {
        addChildComponent (*currentPage, 0); // behind the tabs
        currentPage->setVisible (true);
        resized ();
    }

    // Lights the tab when the page was chosen from code. Without a notification, clickedPage is
    // not called again.
    if (auto* tab = getTab (name))
        tab->setToggleState (true, juce::dontSendNotification);
}

void ZTSettingsTabPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff808080));
    g.fillRect (geometry.lineX, 0, 1, getHeight ());
}

void ZTSettingsTabPanel::resized ()
{
    // With tabsTop at 10, the third tab starts at 10 + 2 * 70 = 150.
    for (int i = 0; i < buttons.size (); ++i)
        buttons[i]->setBounds (0, geometry.tabsTop + i * buttonSize, buttonSize, buttonSize);

    // In a panel 600 wide with a right margin of 20, the page is 505 wide. The lower limit of 0
    // covers a panel not yet sized.
    if (currentPage != nullptr)
        currentPage->setBounds (75, 0, juce::jmax (0, getWidth () - 75 - geometry.pageRightMargin),
                                getHeight ());
}

//==============================================================================
ZTSettingsModal::ZTSettingsModal ()
{
    const auto cross = ZTSettingsIcons::createImage (ZTSettingsIcons::Icon::closeCross);
    // One picture serves all three states, fading from full opacity to 0.8 under the mouse and 0.3
    // while pressed.
    closeButton.setImages (false, true, true, cross, 1.0f, {}, cross, 0.8f, {}, cross, 0.3f, {});
    closeButton.setWantsKeyboardFocus (false);
    closeButton.addListener (this);
    setDismissable (true);
}

ZTSettingsModal::~ZTSettingsModal ()
{
    closeButton.removeListener (this);
    panel.reset ();
}

// The panel must not be null, as it is dereferenced at once. The close button also becomes a child
// only here.
void ZTSettingsModal::setPanel (std::unique_ptr<ZTSettingsTabPanel> panelToShow)
{
    panel = std::move (panelToShow);
    addAndMakeVisible (*panel);
    addAndMakeVisible (closeButton); // on top of the panel
    resized ();
}

void ZTSettingsModal::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        closeThroughManager ();
}

void ZTSettingsModal::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (faceColour));
    g.fillRoundedRectangle (getLocalBounds ().toFloat (), cornerRadius);
}

void ZTSettingsModal::resized ()
{
    // The frame can be sized before setPanel has run, hence the test.
    if (panel != nullptr)
        panel->setBounds (getLocalBounds ());
    closeButton.setBounds (getWidth () - 28, 10, 18, 18);
}

//==============================================================================
void ZTSettingsLook::styleLabel (ZTLabel& label)
{
    label.setStyle (ZTLabel::styleRegular);
    label.setFontHeightOverride (labelHeight);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centredRight);
}

void ZTSettingsLook::styleTitle (ZTLabel& label)
{
    label.setStyle (ZTLabel::styleRegular);
    label.setFontHeightOverride (titleHeight);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centred);
}

void ZTSettingsLook::styleHorizontalSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 90, 20);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
}
