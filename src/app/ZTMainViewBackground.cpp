#include "app/ZTMainViewBackground.h"

#include "model/ZTPresetFolders.h"
#include "ui/ZTStackBlur.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
juce::int64 cacheKeyFor (const juce::File& file)
{
    return file.getFullPathName ().hashCode64 ();
}

juce::Image loadThroughCache (const juce::File& file)
{
    const auto key = cacheKeyFor (file);
    auto cached = juce::ImageCache::getFromHashCode (key);
    if (cached.isValid ())
        return cached;
    auto loaded = juce::ImageFileFormat::loadFrom (file);
    if (loaded.isValid ())
        juce::ImageCache::addImageToCache (loaded, key);
    return loaded;
}
} // namespace

juce::File ZTMainViewBackground::resolve (const juce::String& imagePath, const ZTPresetFolders& folders)
{
    const auto found = folders.getFileRelativeToPreset (imagePath);
    return found.isEmpty () ? juce::File () : juce::File (found);
}

bool ZTMainViewBackground::update (const juce::String& imageText, const ZTPresetFolders& folders,
                                   int screenHeight)
{
    if (imageText == path)
        return false;
    path = imageText.replaceCharacter ('\\', '/');

    if (path.isEmpty ())
    {
        release ();
        return true;
    }

    const auto file = resolve (path, folders);
    if (file == juce::File ())
    {
        release ();
        return true;
    }

    juce::MemoryBlock contents;
    if (!file.loadFileAsData (contents))
    {
        release ();
        return true;
    }
    const juce::MD5 md5 (contents);
    const juce::MemoryBlock newDigest (md5.getChecksumDataArray (), 16);
    if (newDigest == digest)
    {
        if (!image.isValid ())
            image = loadThroughCache (file);
        return true;
    }

    auto loaded = juce::ImageFileFormat::loadFrom (contents.getData (), contents.getSize ());
    if (!loaded.isValid ())
    {
        release ();
        return true;
    }
    juce::ImageCache::addImageToCache (loaded, cacheKeyFor (file));
    image = loaded;
    digest = newDigest;

    fittedBlurred = {};
    fittedFront = {};
    blurred = image.createCopy ();
    ZTStackBlur::stackBlurImage (blurred);

    front = image.createCopy ();
    if (front.getHeight () >= 1 && front.getHeight () < screenHeight)
        fadeBottomRows (front);
    return true;
}

void ZTMainViewBackground::release ()
{
    fittedBlurred = {};
    fittedFront = {};
    image = {};
    blurred = {};
    front = {};
    digest.reset ();
}

void ZTMainViewBackground::fadeBottomRows (juce::Image& picture)
{
    if (!picture.hasAlphaChannel () || picture.getFormat () != juce::Image::ARGB)
        return;
    const int height = picture.getHeight ();
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
    for (int i = 0; i < fadeRows; ++i)
    {
        const int row = height - fadeRows + i;
        if (row < 0)
            continue;
        const auto factor = (float)(fadeRows - i) / (float)fadeRows;
        for (int x = 0; x < picture.getWidth (); ++x)
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, row))->multiplyAlpha (factor);
    }
}

const juce::Image& ZTMainViewBackground::Fitted::get (const juce::Image& picture, juce::Rectangle<int> pixels,
                                                      juce::RectanglePlacement placement)
{
    if (image.isValid () && area == pixels)
        return image;
    area = pixels;
    image = juce::Image (juce::Image::ARGB, juce::jmax (1, pixels.getWidth ()),
                         juce::jmax (1, pixels.getHeight ()), true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageWithin (picture, 0, 0, pixels.getWidth (), pixels.getHeight (), placement);
    return image;
}

void ZTMainViewBackground::paint (juce::Graphics& g, juce::Rectangle<int> screen, juce::Rectangle<int> page)
{
    if (!image.isValid () || page.isEmpty ())
        return;
    // Resampled at the drawing's own pixel size, so a screenshot at twice the size stays sharp.
    const auto scale = g.getInternalContext ().getPhysicalPixelScaleFactor ();
    const auto inPixels = [scale] (juce::Rectangle<int> area)
    { return (area.toFloat () * scale).getSmallestIntegerContainer (); };
    if (blurred.isValid ())
        g.drawImage (
            fittedBlurred.get (blurred, inPixels (screen),
                               juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination),
            screen.toFloat ());
    if (front.isValid ())
        g.drawImage (fittedFront.get (front, inPixels (page),
                                      juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop),
                     page.toFloat ());
}
