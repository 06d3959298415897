#include "ZTUIElement.h"

#include "model/ZTPresetFolders.h"
#include "foundation/ZTLog.h"

#include <array>

namespace
{
juce::uint32 crc32 (const juce::uint8* data, size_t size)
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    juce::uint32 c = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

/** What a PNG file declares, read without decoding it. */
struct PngInspection
{
    bool isPng = false;
    bool intact = false; // every chunk complete with a matching checksum, up to the end chunk
    juce::int64 width = 0, height = 0;
};

/** The decoder this program links cannot recover from a damaged PNG (its error path crashes),
    so a file is decoded only when its chunks are whole and their checksums match. */
PngInspection inspectPng (const juce::File& file)
{
    PngInspection result;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 8)
        return result;
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    static const juce::uint8 signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (memcmp (data, signature, sizeof (signature)) != 0)
        return result;
    result.isPng = true;
    if (bytes.getSize() >= 24 && memcmp (data + 12, "IHDR", 4) == 0)
    {
        result.width = juce::ByteOrder::bigEndianInt (data + 16);
        result.height = juce::ByteOrder::bigEndianInt (data + 20);
    }

    size_t position = 8;
    bool first = true;
    while (position + 12 <= bytes.getSize())
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (data + position);
        if (length > bytes.getSize() - position - 12)
            return result;
        const auto* type = data + position + 4;
        const auto stored = juce::ByteOrder::bigEndianInt (data + position + 8 + length);
        if (crc32 (type, length + 4) != stored)
            return result;
        if (first && (memcmp (type, "IHDR", 4) != 0 || length < 8))
            return result;
        first = false;
        if (memcmp (type, "IEND", 4) == 0)
        {
            result.intact = true;
            return result;
        }
        position += length + 12;
    }
    return result;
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
