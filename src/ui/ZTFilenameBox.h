#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTDatabase;
class ZTFileManager;

/** The button that shows the preset's name, with a star left of it that marks a favourite. A
    click on the star goes to its listeners' `iconClicked`, any other click is a button click. */
class ZTFilenameBoxTextButton : public juce::TextButton
{
public:
    struct Listener
    {
        virtual ~Listener () = default;
        virtual void iconClicked () = 0;
    };

    void addListener (Listener* listener) { iconListeners.add (listener); }
    void removeListener (Listener* listener) { iconListeners.remove (listener); }
    using juce::TextButton::addListener;
    using juce::TextButton::removeListener;

    void setFavourite (bool favourite);
    void setShowFavouriteIcon (bool show);
    bool isFavourite () const noexcept { return favourite; }
    juce::Rectangle<float> getIconBounds () const noexcept { return iconBounds; }

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::ListenerList<Listener> iconListeners;
    bool favourite = false;
    bool showFavouriteIcon = false;
    juce::Rectangle<float> iconBounds{0.0f, 0.0f, 15.0f, 15.0f};
};

/**
    The header's box with the current preset's name between a left and a right arrow. It mirrors
    the file manager's name, list and favourite values and toggles the favourite in the database
    when the star is clicked; what the name and the arrows do is the listener's business, told
    apart by the buttons' component names.

    Message thread only.
*/
class ZTFilenameBox : public juce::Component,
                      private juce::Value::Listener,
                      private ZTFilenameBoxTextButton::Listener
{
public:
    /** The database is where the star toggles the favourite; null leaves the star inert. */
    ZTFilenameBox (ZTFileManager& fileManager, ZTDatabase* database);
    ~ZTFilenameBox () override;

    void addButtonListener (juce::Button::Listener*);
    void removeButtonListener (juce::Button::Listener*);
    void setLeftArrowVisible (bool visible);
    void setRightArrowVisible (bool visible);
    void setNameButtonEnabled (bool enabled) { nameButton.setEnabled (enabled); }

    /** The favourites changed somewhere (the main menu, the file browser): the star takes the
        current preset's flag from the database again. */
    void followFavourites ();

    /** Whether the star is shown (and the name button enabled); it refers to the file manager's
        flag that the favourite was taken from the database. */
    juce::Value& getShowFavouriteIconValue () noexcept { return showFavouriteIconValue; }

    ZTFilenameBoxTextButton& getNameButton () noexcept { return nameButton; }
    juce::ImageButton& getLeftArrow () noexcept { return leftArrow; }
    juce::ImageButton& getRightArrow () noexcept { return rightArrow; }

    /** The pictures, drawn once per process and kept in the framework's image cache. */
    static juce::Image arrowImage (bool pointsLeft);
    static juce::Image starImage (bool filled);

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void valueChanged (juce::Value&) override;
    void iconClicked () override;

    ZTFileManager& fileManager;
    ZTDatabase* database;
    ZTFilenameBoxTextButton nameButton;
    juce::Value nameValue, listValue, favouriteValue, showFavouriteIconValue;
    bool showLeftArrow = false, showRightArrow = false;
    juce::ImageButton leftArrow, rightArrow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFilenameBox)
};
