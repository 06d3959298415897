#pragma once

#include "ZTImageButton.h"
#include "ZTTextButton.h"
#include "ZTUIElement.h"

/**
    A preset's multi-state button: a text or image button that steps through the element's `state`
    children. Every click writes the next state's index into `value` through the undo manager (one
    undo step each); Shift+click steps back. The element's `value` chooses the state shown.

    The style, images, tooltip, disabled opacity and state list are read once when the button is
    built; only the state index, visibility and enablement follow the element afterwards.
*/
class ZTButtonUIElement : public ZTUIElement,
                          public juce::ValueTree::Listener,
                          public juce::AsyncUpdater,
                          public juce::Button::Listener
{
public:
    enum Style
    {
        noStyle,
        textStyle,
        imageStyle
    };

    struct State
    {
        juce::String name;
        juce::Image mainImage, hoverImage, clickImage;
    };

    ZTButtonUIElement (juce::UndoManager* undoManager, const ZTPresetFolders* folders, juce::ValueTree element,
                       const bool* showBoundingBoxes);
    ~ZTButtonUIElement() override;

    /** The attributes the view applies after building: `enabled` and `visible`. */
    void applyViewAttributes();

    void setValueTree (juce::ValueTree element) override;
    void sendCurrentValue() override;

    int getStyle() const noexcept { return style; }
    int getCurrentIndex() const noexcept { return currentIndex; }
    int getNumStates() const noexcept { return (int) states.size(); }
    ZTTextButton& getTextButton() noexcept { return textButton; }
    ZTImageButton& getImageButton() noexcept { return imageButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button*) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void readBuildAttributes();
    void setStyle (const juce::String& keyword);
    juce::Image resolveImage (const juce::String& path) const;
    void applyStateIndex (int index);
    void chooseImages();
    void writeIndex (int index);

    juce::UndoManager* undoManager;
    const ZTPresetFolders* folders;
    int style = noStyle;
    juce::Image mainImage, hoverImage, clickImage;
    ZTTextButton textButton;
    ZTImageButton imageButton;
    int currentIndex = 0;
    bool shiftPressMarked = false;
    std::vector<State> states;
    State currentState;

    juce::CriticalSection pendingLock;
    int lastIndexRead = -1;
    bool pendingVisible = true;
    bool pendingEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTButtonUIElement)
};
