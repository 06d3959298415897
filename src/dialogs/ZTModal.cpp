#include "ZTModal.h"

#include "ZTModalManager.h"

ZTModal::ZTModal() = default;

ZTModal::~ZTModal()
{
    closed = true;
}

void ZTModal::showMessage (const juce::String& text)
{
    if (manager != nullptr)
        manager->showMessage (text);
}

void ZTModal::closeThroughManager()
{
    if (! closed && manager != nullptr)
        manager->closeModal (this);
}

void ZTModal::fillDialogFace (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (bounds, 10.0f);
}
