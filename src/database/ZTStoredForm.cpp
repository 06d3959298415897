/*
 * Converts strings, URLs, versions and binary blocks to std::string and back; the other
 * conversions all pass through fromString and toString, so those two alone settle the encoding.
 */
#include "database/ZTStoredForm.h"

namespace ZTStoredForm
{
    std::string fromString (const juce::String& text)
    {
        return text.toStdString();
    }

    juce::String toString (const std::string& stored)
    {
        return juce::String::fromUTF8 (stored.data(), (int) stored.size());
    }

    std::string fromUrl (const juce::URL& url)
    {
        return fromString (url.toString (false));
    }

    juce::URL toUrl (const std::string& stored)
    {
        return juce::URL (toString (stored));
    }

    std::string fromVersion (const ZTVersionNumber& version)
    {
        return fromString (version.toString());
    }

    ZTVersionNumber toVersion (const std::string& stored)
    {
        return ZTVersionNumber::fromString (toString (stored));
    }

    std::string fromBookmark (const juce::MemoryBlock& block)
    {
        return fromString (block.toBase64Encoding());
    }

    void readBookmark (const std::string& stored, juce::MemoryBlock& block)
    {
        // fromBase64Encoding writes into the block it is called on, so a local one is decoded and
        // the caller's is replaced only on success.
        juce::MemoryBlock decoded;

        if (decoded.fromBase64Encoding (toString (stored)))
            block = std::move (decoded);
    }
}
