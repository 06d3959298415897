#pragma once

#include "ZTUIElement.h"

/**
    A preset's drop-down menu: one item per `option` child, numbered from 1 in document order. A
    choice writes the item's number into `value` through the undo manager; a change of `value`
    (and of the enablement, visibility, colours and alignment) in the element updates the box
    without writing back.
*/
class ZTOptionsMenu : public ZTUIElement,
                      public juce::ComboBox::Listener,
                      public juce::ValueTree::Listener,
                      public juce::AsyncUpdater
{
public:
    ZTOptionsMenu (juce::UndoManager* undoManager, const bool* showBoundingBoxes);
    ~ZTOptionsMenu() override;

    /** Listens to the element, adds its options, selects `value` with an asynchronous
        notification (so the selection is written back once the message loop runs) and applies
        the tooltip, enablement, visibility, colours and justification. */
    void buildFromElement (juce::ValueTree element);

    void setValueTree (juce::ValueTree element) override;
    void sendCurrentValue() override;
    juce::ComboBox& getComboBox() noexcept { return comboBox; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override;

private:
    struct OptionalColour
    {
        juce::Colour colour;
        bool isSet = false;
    };

    /** Reads one attribute into the pending fields; false when the menu does not follow it. */
    bool readPending (const juce::Identifier& property);
    void applyPending();

    juce::ComboBox comboBox;
    juce::UndoManager* undoManager;

    juce::CriticalSection pendingLock;
    int lastValue = 0;
    bool pendingEnabled = true, pendingVisible = true;
    OptionalColour textColour, backgroundColour, highlightedTextColour, highlightedBackgroundColour;
    juce::Justification pendingJustification { juce::Justification::centredLeft };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTOptionsMenu)
};
