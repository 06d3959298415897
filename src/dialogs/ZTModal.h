#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTModalManager;

/**
    A dialog shown inside the editor window by its overlay (`ZTModalManager`). The caller chooses
    the dialog's size when it shows it; the overlay centres it and dims what lies beneath.

    A dialog lives as long as someone holds it: the overlay's stack holds a shared reference while
    it is shown, and a caller may hold its own to show it again later.
*/
class ZTModal : public juce::Component
{
public:
    ZTModal();
    ~ZTModal() override;

    /** Whether a click on the overlay outside every dialog may close this one. */
    virtual bool isDismissable() { return dismissable; }
    void setDismissable (bool shouldBeDismissable) noexcept { dismissable = shouldBeDismissable; }

    /** Called after the dialog was added and the overlay shown. */
    virtual void modalShown() {}
    /** Called when the overlay takes the dialog down (`closeModal`, `closeAll`). */
    virtual void modalClosing() {}

    /** Shows `text` above this dialog through its overlay (320 x 150); nothing before it was shown. */
    void showMessage (const juce::String& text);

    /** Whether the overlay took it down (`closeModal`) and has not shown it since. */
    bool isClosed() const noexcept { return closed; }
    ZTModalManager* getManager() const noexcept;

    /** The painted face of the basic dialogs and the about box: a rounded rectangle. */
    static void fillDialogFace (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour);
    static constexpr juce::uint32 basicFaceColour = 0xff555555;

protected:
    /** Takes this dialog down through its overlay, unless it was taken down already. */
    void closeThroughManager();

private:
    friend class ZTModalManager;

    bool closed = false;
    // Cleared by itself when the overlay goes: a caller may keep a dialog longer than the editor.
    juce::Component::SafePointer<ZTModalManager> manager;
    bool dismissable = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTModal)
};
