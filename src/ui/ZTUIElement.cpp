#include "ZTUIElement.h"

#include "model/ZTPresetFolders.h"
#include "foundation/ZTImageCheck.h"
#include "foundation/ZTLog.h"

namespace
{
/** The file's PNG declarations (see ZTImageCheck: a damaged PNG must never reach the decoder). */
ZTImageCheck::PngInspection inspectPng (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return ZTImageCheck::inspectPng (bytes.getData(), bytes.getSize());
}

void logRefusedImage (const juce::File& file, juce::int64 width, juce::int64 height)
{
    ZTLog::getInstance()->logWarning ("Image " + file.getFullPathName() + " of " + juce::String (width) + " x "
                                      + juce::String (height) + " pixels is too large to show");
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
    if (value.isDouble())
        return (int) (double) value != 0;
    const auto text = value.toString().trim();
    if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
        return true;
    return text.getIntValue() != 0;
}

bool ZTUIElement::readNotFalse (const juce::var& value)
{
    return value.toString() != "false";
}

float ZTUIElement::readFiniteFloat (const juce::ValueTree& element, const juce::Identifier& name, float fallback)
{
    if (! element.hasProperty (name))
        return fallback;
    const auto value = (float) element[name];
    return std::isfinite (value) ? value : fallback;
}

juce::Image ZTUIElement::loadImage (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    // The cache keys its images by the full path's hash, as getFromFile does.
    auto cached = juce::ImageCache::getFromHashCode (file.hashCode64());
    if (cached.isValid())
        return cached;

    // No picture within the pixel cap needs a file larger than its raw pixels.
    if (file.getSize() > maximumImagePixels * 4 + 1024 * 1024)
    {
        ZTLog::getInstance()->logWarning ("Image " + file.getFullPathName() + " is too large to show");
        return {};
    }
    const auto png = inspectPng (file);
    if (png.isPng && png.width * png.height > maximumImagePixels)
    {
        logRefusedImage (file, png.width, png.height);
        return {};
    }
    if (png.isPng && (! png.intact || png.width == 0 || png.height == 0))
    {
        ZTLog::getInstance()->logWarning ("Image " + file.getFullPathName() + " is damaged and not shown");
        return {};
    }
    auto image = juce::ImageCache::getFromFile (file);
    if (image.isValid() && (juce::int64) image.getWidth() * image.getHeight() > maximumImagePixels)
    {
        logRefusedImage (file, image.getWidth(), image.getHeight());
        return {};
    }
    return image;
}

juce::Image ZTUIElement::loadImageRelativeToPreset (const ZTPresetFolders* folders, const juce::String& path)
{
    if (folders == nullptr || path.isEmpty())
        return {};
    const auto found = folders->getFileRelativeToPreset (path.replaceCharacter ('\\', '/'));
    return found.isEmpty() ? juce::Image() : loadImage (juce::File (found));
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
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

void ZTUIElement::adoptElement (juce::ValueTree element, juce::ValueTree::Listener& listener)
{
    tree.removeListener (&listener);
    ZTUIElement::setValueTree (element);
    tree.addListener (&listener);
}

void ZTUIElement::updateNowOrLater (juce::AsyncUpdater& update)
{
    if (! isOnMessageThread())
        return update.triggerAsyncUpdate();
    update.cancelPendingUpdate();
    update.handleAsyncUpdate();
}
