/*
 * Loads a background picture away from the calling thread and paints it in two layers: a blurred
 * copy that fills the screen area and a sharp copy on the page. A new path in update queues a
 * load, whose result comes back as a message to takeOver, which swaps the pictures and calls
 * onChange. The request number decides whether a result still counts. Painting works from copies
 * resampled to the pixel size, which are kept until the area or the picture changes.
 */
#include "app/ZTMainViewBackground.h"

#include "model/ZTPresetFolders.h"
#include "foundation/ZTImageCheck.h"
#include "ui/ZTStackBlur.h"
#include "ui/ZTUIElement.h"

#include <juce_cryptography/juce_cryptography.h>

ZTMainViewBackground::ZTMainViewBackground () : self (std::make_shared<ZTMainViewBackground*> (this)) {}

ZTMainViewBackground::~ZTMainViewBackground ()
{
    // Results still on their way find no background to go to.
    self.reset ();
}

juce::File ZTMainViewBackground::resolve (const juce::String& imagePath, const ZTPresetFolders& folders)
{
    return ZTUIElement::findPicture (&folders, imagePath);
}

// True means that a new request was made, not that its picture is already showing: until the load
// reports back, paint goes on with the old one.
bool ZTMainViewBackground::update (const juce::String& imageText, const ZTPresetFolders& folders,
                                   int screenHeight)
{
    // The file is compared, not only the text: the same name in another preset's folder is
    // another picture.
    const auto portable = imageText.replaceCharacter ('\\', '/');
    const auto file = portable.isEmpty () ? juce::File () : resolve (portable, folders);
    if (portable == path && file == source)
        return false;
    path = portable;
    source = file;

    // Counted up for an empty path too, so that a load still running cannot bring back a picture
    // that was just cleared.
    const auto request = ++requested;
    if (file == juce::File ())
    {
        // Clearing needs no file access and happens at once, so onChange runs before update
        // returns.
        takeOver (request, {}, file);
        return true;
    }
    // The task gets copies of all it needs, the digest included, and touches no member while the
    // message thread may be changing them.
    loader.addTask (
        [weak = std::weak_ptr<ZTMainViewBackground*> (self), request, file, shown = digest, screenHeight]
        {
            auto loaded = std::make_shared<Loaded> (load (file, shown, screenHeight));
            juce::MessageManager::callAsync (
                [weak, request, file, loaded]
                {
                    if (const auto background = weak.lock ())
                        (*background)->takeOver (request, std::move (*loaded), file);
                });
        });
    return true;
}

// Failure is reported as a result without a valid image, which makes takeOver clear the
// background. Equal digests end the work before the costly decoding and blurring.
ZTMainViewBackground::Loaded ZTMainViewBackground::load (const juce::File& file, const juce::MemoryBlock& shownDigest,
                                                         int screenHeight)
{
    Loaded loaded;
    juce::MemoryBlock contents;
    if (!ZTImageCheck::readFile (file, ZTUIElement::maximumImagePixels, contents))
        return loaded;
    const juce::MD5 md5 (contents);
    loaded.digest = juce::MemoryBlock (md5.getChecksumDataArray (), 16);
    if (loaded.digest == shownDigest)
    {
        loaded.unchanged = true;
        return loaded;
    }

    loaded.image = ZTImageCheck::decode (contents, ZTUIElement::maximumImagePixels);
    if (!loaded.image.isValid ())
        return loaded;
    // Images share their pixels when assigned, so the blur and the fade, which work in place, each
    // need a real copy.
    loaded.blurred = loaded.image.createCopy ();
    ZTStackBlur::stackBlurImage (loaded.blurred);
    loaded.front = loaded.image.createCopy ();
    // Only a picture that ends above the screen's bottom edge gets the fade: with a screenHeight
    // of 400, one of 375 rows is faded and one of 400 is not.
    if (loaded.front.getHeight () >= 1 && loaded.front.getHeight () < screenHeight)
        fadeBottomRows (loaded.front);
    return loaded;
}

void ZTMainViewBackground::takeOver (int request, Loaded loaded, const juce::File& file)
{
    // Only the latest request counts; an older result arriving late is dropped.
    if (request != requested)
        return;
    applied = request;
    if (loaded.unchanged && image.isValid ())
        return;
    if (!loaded.image.isValid ())
        release ();
    else
    {
        juce::ImageCache::addImageToCache (loaded.image, file.hashCode64 ());
        image = loaded.image;
        blurred = loaded.blurred;
        front = loaded.front;
        digest = loaded.digest;
        // Fitted::get compares only the area, so without this reset the old picture would still be
        // drawn at an unchanged size.
        fittedBlurred = {};
        fittedFront = {};
    }
    if (onChange != nullptr)
        onChange ();
}

void ZTMainViewBackground::release ()
{
    fittedBlurred = {};
    fittedFront = {};
    image = {};
    blurred = {};
    front = {};
    // A digest left behind would make the next load of the same contents report "unchanged" with
    // no picture to show.
    digest.reset ();
}

void ZTMainViewBackground::fadeBottomRows (juce::Image& picture)
{
    // The loop below casts each pixel to PixelARGB, so other formats are left unfaded.
    if (!picture.hasAlphaChannel () || picture.getFormat () != juce::Image::ARGB)
        return;
    const int height = picture.getHeight ();
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
    for (int i = 0; i < fadeRows; ++i)
    {
        const int row = height - fadeRows + i;
        if (row < 0)
            continue;
        // Runs from 1 in the first faded row down to 1 / fadeRows in the last. In a picture with
        // fewer rows than fadeRows, the negative rows are skipped and the top row starts partly
        // faded.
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
    // An image needs at least one pixel each way, even when the area is empty.
    image = juce::Image (juce::Image::ARGB, juce::jmax (1, pixels.getWidth ()),
                         juce::jmax (1, pixels.getHeight ()), true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageWithin (picture, 0, 0, pixels.getWidth (), pixels.getHeight (), placement);
    return image;
}

void ZTMainViewBackground::paint (juce::Graphics& g, juce::Rectangle<int> screen, juce::Rectangle<int> page,
                                  juce::Point<int> scrolled)
{
    if (!image.isValid () || page.isEmpty ())
        return;
    // Resampled at the drawing's own pixel size, so a screenshot at twice the size stays sharp.
    const auto scale = g.getInternalContext ().getPhysicalPixelScaleFactor ();
    // Rounds outwards to whole pixels: a width of 101 from 0 at scale 1.5 gives 151.5, hence 152.
    const auto inPixels = [scale] (juce::Rectangle<int> area)
    { return (area.toFloat () * scale).getSmallestIntegerContainer (); };
    if (blurred.isValid ())
        g.drawImage (
            fittedBlurred.get (blurred, inPixels (screen),
                               juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination),
            screen.toFloat ());
    // Fitted to the unscrolled page and shifted only when drawn, so scrolling alone causes no
    // resampling.
    if (front.isValid ())
        g.drawImage (fittedFront.get (front, inPixels (page),
                                      juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop),
                     (page - scrolled).toFloat ());
}
