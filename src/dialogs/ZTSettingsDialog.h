#pragma once

#include "dialogs/ZTModal.h"
#include "dialogs/ZTSettingsIcons.h"
#include "ui/ZTLabel.h"

/** What the preference and per-instrument settings dialogs share: a column of icon tabs that
    shows one page at a time, the dialog's frame with its close button, and the look of the
    pages' labels. Message thread only. */

/** A column of icon tabs on the left and the current page on the right. A page is built when its
    tab is chosen and destroyed when another tab is chosen or the panel goes, so a page always
    shows the settings as they are and may apply its changes in its destructor. */
class ZTSettingsTabPanel : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int buttonSize = 70;

    /** Where the tabs, the page and the dividing line lie. */
    struct Geometry
    {
        int tabsTop = 0;
        int pageRightMargin = 0;
        int lineX = 72;
    };

    explicit ZTSettingsTabPanel (Geometry geometry);
    ~ZTSettingsTabPanel () override;

    /** Adds a tab; the first page added is shown at once. The icon is copied. */
    void addSettingsPage (const juce::String& name, const juce::Drawable& icon);
    /** Shows the named page; the page already shown is left as it is. */
    void setCurrentPage (const juce::String& name);

    const juce::String& getCurrentPageName () const noexcept { return currentPageName; }
    juce::Component* getCurrentPage () const noexcept { return currentPage.get (); }
    juce::DrawableButton* getTab (const juce::String& name) const;
    int getNumTabs () const noexcept { return buttons.size (); }

    void buttonClicked (juce::Button*) override {}
    void paint (juce::Graphics&) override;
    void resized () override;

protected:
    /** The page for a tab's name, or none for a name the panel does not know. */
    virtual std::unique_ptr<juce::Component> createComponentForPage (const juce::String& name) = 0;
    /** Destroys the page shown; derived panels call it in their destructors, so that a page
        applying its changes as it goes still finds everything it was built with. */
    void destroyCurrentPage ();

private:
    void clickedPage ();

    const Geometry geometry;
    juce::String currentPageName;
    std::unique_ptr<juce::Component> currentPage;
    juce::OwnedArray<juce::DrawableButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSettingsTabPanel)
};

/** The frame of a settings dialog: a rounded grey face, the tab panel filling it and a close
    button at its top right. A click on the overlay outside it closes it too. */
class ZTSettingsModal : public ZTModal, public juce::Button::Listener
{
public:
    static constexpr juce::uint32 faceColour = 0xf7555555;
    static constexpr float cornerRadius = 10.0f;

    ZTSettingsModal ();
    ~ZTSettingsModal () override;

    juce::ImageButton& getCloseButton () noexcept { return closeButton; }
    ZTSettingsTabPanel* getPanel () const noexcept { return panel.get (); }

    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized () override;

protected:
    /** Derived dialogs hand over their panel once they are built. */
    void setPanel (std::unique_ptr<ZTSettingsTabPanel> panelToShow);
    /** The panel goes first: its pages may refer to the derived dialog while they apply. */
    void destroyPanel () { panel.reset (); }

private:
    juce::ImageButton closeButton;
    std::unique_ptr<ZTSettingsTabPanel> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSettingsModal)
};

/** The look of the settings pages' texts. */
namespace ZTSettingsLook
{
static constexpr float labelHeight = 16.0f;
static constexpr float titleHeight = 20.0f;

/** Regular face at 16 pixels, white, right-aligned and centred vertically. */
void styleLabel (ZTLabel& label);
/** The page's title: centred, 20 pixels high. */
void styleTitle (ZTLabel& label);
/** A slider's thumb in white and its number box on the left, 90 x 20, editable. */
void styleHorizontalSlider (juce::Slider& slider);
} // namespace ZTSettingsLook
