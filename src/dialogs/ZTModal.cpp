/*
 * A dialog reaches its overlay only through the pointer that the overlay sets when it shows the
 * dialog, so asking for a message or for closing does nothing while there is no overlay.
 */
#include "ZTModal.h"

#include "ZTModalManager.h"

ZTModal::ZTModal() = default;

ZTModal::~ZTModal()
{
    closed = true;
}

ZTModalManager* ZTModal::getManager() const noexcept
{
    return manager.getComponent();
}

void ZTModal::showMessage (const juce::String& text)
{
    if (auto* overlay = getManager())
        overlay->showMessage (text);
}

void ZTModal::closeThroughManager()
{
    if (auto* overlay = getManager(); overlay != nullptr && ! closed)
        overlay->closeModal (this);
}

void ZTModal::fillDialogFace (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (bounds, 10.0f);
}
