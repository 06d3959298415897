#pragma once

#include "dialogs/ZTModal.h"
#include "files/ZTFileManagerPluginDelegate.h"

#include <functional>
#include <memory>
#include <vector>

class ZTYesNoModal;

/**
    The editor's overlay: covers the editor, dims it to half and shows a stack of dialogs, each
    centred at the size its caller gave. A click on the overlay outside every dialog closes them
    all, unless one of them is not dismissable.

    The editor adds it as its last child and keeps it at its full bounds. It is hidden while no
    dialog is shown. Message thread only.

    Questions (yes/no, text) answer their caller only through their buttons. A question taken
    down any other way (a click outside, a dialog shown alone, the overlay closing with its
    window) answers nothing, so nothing acts on a choice nobody made.
*/
class ZTModalManager : public juce::Component, public ZTFileManagerPluginDelegate::ModalHost
{
public:
    static constexpr juce::uint32 dimColour = 0x80000000;

    ZTModalManager();
    ~ZTModalManager() override;

    /** Shows the dialog on top of the stack; with `keepOthers` false every other dialog is taken
        down first. The same dialog shown twice takes two places. */
    void showModal (std::shared_ptr<ZTModal> modal, int width, int height, bool keepOthers) override;
    /** Takes down every place of the stack that holds the dialog. */
    void closeModal (ZTModal* modal);
    /** Takes down every dialog, topmost first, and hides the overlay. */
    void closeAll();
    /** Takes down every dialog and shows none from then on. The window calls it first as it
        closes, while everything its dialogs point at still exists. */
    void closeForGood();

    void showYesNoModal (const juce::String& message, const juce::String& yesText, const juce::String& noText,
                         std::function<void (bool)> onResult, int width, int height, bool keepOthers) override;
    void showSimpleMessageModal (const juce::String& message, int width, int height) override;
    void showMessage (const juce::String& message);

    int getNumModals() const noexcept { return (int) stack.size(); }
    ZTModal* getModal (int index) const;
    ZTModal* getTopModal() const { return stack.empty() ? nullptr : stack.back().modal.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    struct ModalEntry
    {
        std::shared_ptr<ZTModal> modal;
        int width, height;
    };

    void layOutModals();
    /** Removes the entry at `index` and tells its dialog; the dialog is kept alive meanwhile,
        so its hook may show or close others. */
    void takeDown (size_t index, bool markClosed);
    void hideWhenEmpty();

    std::vector<ModalEntry> stack;
    std::shared_ptr<ZTYesNoModal> currentYesNoModal;
    bool closedForGood = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTModalManager)
};
