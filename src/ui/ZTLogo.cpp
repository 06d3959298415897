#include "ZTLogo.h"

namespace ZTLogo
{
namespace
{
// Any number no other cached picture uses: the cache keys images by number.
constexpr juce::int64 imageCacheKey = 0x5a54'4c6f'676f'0001;
} // namespace

juce::Path createPath()
{
    const juce::Rectangle<float> box (0.0f, 0.0f, (float) width, (float) height);
    const auto ring = box.reduced (1.5f);

    juce::Path outline;
    outline.addEllipse (ring);
    juce::Path logo;
    juce::PathStrokeType (4.0f).createStrokedPath (logo, outline);

    // The "Z": a top bar, a diagonal and a bottom bar, as one filled shape.
    const auto left = box.getX() + 17.0f, right = box.getRight() - 17.0f;
    const auto top = box.getY() + 16.0f, bottom = box.getBottom() - 16.0f;
    constexpr float bar = 5.0f;
    juce::Path zed;
    zed.startNewSubPath (left, top);
    zed.lineTo (right, top);
    zed.lineTo (right, top + bar);
    zed.lineTo (left + 7.5f, bottom - bar);
    zed.lineTo (right, bottom - bar);
    zed.lineTo (right, bottom);
    zed.lineTo (left, bottom);
    zed.lineTo (left, bottom - bar);
    zed.lineTo (right - 7.5f, top + bar);
    zed.lineTo (left, top + bar);
    zed.closeSubPath();
    logo.addPath (zed);
    return logo;
}

juce::Image getImage()
{
    auto image = juce::ImageCache::getFromHashCode (imageCacheKey);
    if (image.isValid())
        return image;

    image = juce::Image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (createPath());
    }
    juce::ImageCache::addImageToCache (image, imageCacheKey);
    return image;
}
} // namespace ZTLogo
