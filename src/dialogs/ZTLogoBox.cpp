/*
 * Dims the whole component with one translucent fill, then centres the logo in its box, shrinking
 * it to fit but never enlarging it; without a valid image only the fill shows.
 */
#include "ZTLogoBox.h"

#include "ui/ZTLogo.h"

juce::Rectangle<int> ZTLogoBox::getLogoArea() const
{
    return { (getWidth() - logoWidth) / 2, (getHeight() - logoHeight) / 2, logoWidth, logoHeight };
}

void ZTLogoBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillColour));

    const auto logo = ZTLogo::getImage();
    if (! logo.isValid())
        return;
    g.drawImageWithin (logo, getLogoArea().getX(), getLogoArea().getY(), logoWidth, logoHeight,
                       juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}
