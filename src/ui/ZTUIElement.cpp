/*
 * Gives preset controls their shared helpers for reading attributes, loading pictures and
 * following a tree element. A picture path is normalised, looked up in the preset's folders by
 * findPicture and passed to loadImage, which tries the process-wide cache before it reads, checks
 * and decodes the file. Controls switch elements through adoptElement and send their updates
 * through updateNowOrLater, which picks the immediate or the posted route by thread.
 */
#include "ZTUIElement.h"

#include "model/ZTPresetFolders.h"
#include "foundation/ZTImageCheck.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTSafePath.h"


namespace
{
void logRefusedImage (const juce::File& file, const juce::String& why)
{
    ZTLog::getInstance()->logWarning ("Image " + file.getFullPathName() + " " + why);
}
} // namespace

ZTUIElement::ZTUIElement (const bool* showBoundingBoxesFlag) : showBoundingBoxes (showBoundingBoxesFlag) {}

ZTUIElement::~ZTUIElement() = default;

void ZTUIElement::setScale (float newScale)
{
    if (newScale != scale)
        scale = newScale;
}

void ZTUIElement::setValueTree (juce::ValueTree element)
{
    tree = element;
}

bool ZTUIElement::readBool (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return (juce::int64) value != 0;
    // The fraction is cut before the test, so 0.7 reads as false and 1.5 as true.
    if (value.isDouble())
        return (int) (double) value != 0;
    const auto text = value.toString().trim();
    if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
        return true;
    return text.getIntValue() != 0;
}

// A missing attribute reads as empty text and therefore counts as true; so does "False", because
// the comparison is case-sensitive.
bool ZTUIElement::readNotFalse (const juce::var& value)
{
    return value.toString() != "false";
}

float ZTUIElement::readFiniteFloat (const juce::ValueTree& element, const juce::Identifier& name, float fallback)
{
    // Tested separately because a missing property would convert to 0. Text without a number also
    // converts to 0, which is finite, so it gives 0 and not the fallback.
    if (! element.hasProperty (name))
        return fallback;
    const auto value = (float) element[name];
    return std::isfinite (value) ? value : fallback;
}

juce::Image ZTUIElement::loadImage (const juce::File& file)
{
    if (! file.existsAsFile()) // devices and pipes pass this; readFile refuses them
        return {};
    // The cache keys its images by the full path's hash, as getFromFile does. Only this loader
    // fills it under such keys, but a picture over the cap is never handed out, whoever put it in.
    auto cached = juce::ImageCache::getFromHashCode (file.hashCode64());
    // Widened before multiplying, since 65536 x 65536 would overflow an int. A picture of 8192 x
    // 4096 meets the cap exactly and passes; a larger cached one falls through to the checks
    // below.
    if (cached.isValid() && (juce::int64) cached.getWidth() * cached.getHeight() <= maximumImagePixels)
        return cached;

    juce::MemoryBlock bytes;
    if (! ZTImageCheck::readFile (file, maximumImagePixels, bytes))
    {
        logRefusedImage (file, "is not a regular file or is too large to show");
        return {};
    }
    const auto png = ZTImageCheck::inspectPng (bytes.getData(), bytes.getSize());
    // The declared size is checked before decoding, so a small file that claims a huge picture
    // never gets its pixels allocated.
    if (png.isPng && png.width * png.height > maximumImagePixels)
    {
        logRefusedImage (file, "of " + juce::String (png.width) + " x " + juce::String (png.height)
                                   + " pixels is too large to show");
        return {};
    }
    auto image = ZTImageCheck::decode (bytes, maximumImagePixels);
    if (! image.isValid())
    {
        logRefusedImage (file, "is damaged or not a picture and not shown");
        return {};
    }
    // Reached only after a successful decode, so a refused file is examined and logged again on
    // the next call.
    juce::ImageCache::addImageToCache (image, file.hashCode64());
    return image;
}

juce::File ZTUIElement::findPicture (const ZTPresetFolders* folders, const juce::String& path)
{
    if (folders == nullptr || path.isEmpty())
        return {};
    // Taken literally below each folder: an absolute path or a ".." never leaves it.
    for (const auto& folder : { folders->getPresetFolder(), folders->getSampleFolder() })
    {
        const auto candidate = ZTSafePath::descendantOf (folder, path.replaceCharacter ('\\', '/'));
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

juce::Image ZTUIElement::loadImageRelativeToPreset (const ZTPresetFolders* folders, const juce::String& path)
{
    const auto file = findPicture (folders, path);
    return file == juce::File() ? juce::Image() : loadImage (file);
}

void ZTUIElement::loadPictureIfPathChanged (const ZTPresetFolders* folders, const juce::String& path,
                                            juce::String& currentPath, juce::Image& image)
{
    const auto portable = path.replaceCharacter ('\\', '/');
    // Compared after the slashes are unified, so "a\b.png" and "a/b.png" count as the same
    // picture.
    if (portable == currentPath)
        return;
    image = loadImageRelativeToPreset (folders, portable);
    // Stored even when loading failed: the image is then invalid, and the missing file is not
    // searched for again until the path changes.
    currentPath = portable;
}

void ZTUIElement::paintBoundingBox (juce::Graphics& g)
{
    if (showBoundingBoxes != nullptr && *showBoundingBoxes)
    {
        g.setColour (boundingBoxColour());
        g.fillRect (getLocalBounds());
    }
}

bool ZTUIElement::isOnMessageThread()
{
    // Asking must not create a message manager; without one the answer is false.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

void ZTUIElement::adoptElement (juce::ValueTree element, juce::ValueTree::Listener& listener)
{
    // The listener has to leave before the tree is reassigned: a ValueTree that still has
    // listeners would tell them it was redirected.
    tree.removeListener (&listener);
    // The qualified name bypasses a kind's override, which would recurse if it called adoptElement
    // itself.
    ZTUIElement::setValueTree (element);
    tree.addListener (&listener);
}

void ZTUIElement::updateNowOrLater (juce::AsyncUpdater& update)
{
    if (! isOnMessageThread())
        return update.triggerAsyncUpdate();
    // Cancelled before the update runs, not after, so a change another thread posts meanwhile
    // keeps its own update.
    update.cancelPendingUpdate();
    update.handleAsyncUpdate();
}
