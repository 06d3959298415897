#pragma once

#include "ui/ZTLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "EDIT" button of the editor's menu bars: a text button with a down chevron after its
    text. */
class ZTSampleEditorMenuBarButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    juce::Image chevron;
};

/**
    The bar that heads the group list (kind 0) and the sample list (kind 1): a title, the EDIT
    menu and, for the samples, the choice between the table and the mapper.

    The owner keeps selectedCount and clipboardCount up to date; the menu's enabling and nouns
    follow them. Message thread only.
*/
class ZTSampleEditorMenuBar : public juce::Component, private juce::Button::Listener
{
public:
    enum BarType
    {
        groupsBar = 0,
        samplesBar = 1
    };

    enum ViewMode
    {
        mapperView = 1,
        tableView = 2
    };

    // Item ids: the groups bar's are 100 above the samples bar's.
    enum ItemId
    {
        addItem = 1,
        deleteItem = 2,
        copyItem = 3,
        pasteItem = 4,
        selectAllItem = 5,
        renameItem = 6
    };
    static constexpr int groupsItemOffset = 100;

    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void menuBarItemSelected (ZTSampleEditorMenuBar* bar, int barType, int itemId) = 0;
        virtual void menuBarViewModeChanged (ZTSampleEditorMenuBar* bar, int viewMode) = 0;
    };

    explicit ZTSampleEditorMenuBar (int barType);
    ~ZTSampleEditorMenuBar () override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The EDIT menu as it would open now. */
    juce::PopupMenu createEditMenu () const;

    /** What choosing an item of the EDIT menu does (the menu's own result handler calls it). */
    void chooseItem (int itemId);

    int getBarType () const noexcept { return barType; }
    int getViewMode () const noexcept { return viewMode; }

    juce::Button& getEditButton () noexcept { return editButton; }
    juce::Button& getTableViewButton () noexcept { return tableViewButton; }
    juce::Button& getMapperViewButton () noexcept { return mapperViewButton; }

    int selectedCount = 0;
    int clipboardCount = 0;

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void buttonClicked (juce::Button*) override;
    void setViewMode (int mode);

    juce::ListenerList<Listener> listeners;
    const int barType;
    ZTLabel titleLabel;
    ZTSampleEditorMenuBarButton editButton{"EDIT"};
    juce::ImageButton tableViewButton, mapperViewButton;
    int viewMode = mapperView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleEditorMenuBar)
};
