#include "ZTUIElement.h"

#include "model/ZTPresetFolders.h"
#include "processor/ZTLog.h"

namespace
{
/** Width and height a PNG file declares in its header, without decoding it; {-1, -1} for any other
    file. Other formats are checked after decoding. */
std::pair<juce::int64, juce::int64> declaredPngSize (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::uint8 header[24] = {};
    if (! in.openedOk() || in.read (header, sizeof (header)) != (int) sizeof (header))
        return { -1, -1 };
    static const juce::uint8 signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (memcmp (header, signature, sizeof (signature)) != 0)
        return { -1, -1 };
    return { (juce::int64) juce::ByteOrder::bigEndianInt (header + 16),
             (juce::int64) juce::ByteOrder::bigEndianInt (header + 20) };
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

    const auto [width, height] = declaredPngSize (file);
    if (width * height > maximumImagePixels)
    {
        logRefusedImage (file, width, height);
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
