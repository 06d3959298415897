#pragma once

#include "foundation/ZTVersionNumber.h"

#include <juce_core/juce_core.h>

#include <string>

/**
    How the database's in-memory values are written into their stored form and read back. The
    column accessors of the storage are the only callers, so every conversion happens here.

    - String text: the characters as UTF-8; read by decoding the whole stored text as UTF-8.
    - URL text: the URL's own text without its query parameters; read by constructing a URL from
      the text, which moves any part after "?" into the URL's parameters.
    - Version text: "major.minor.patch"; read with ZTVersionNumber's parsing ("1.2" is 1.2.0,
      "abc" is 0.0.0).
    - Bookmark text: the framework's base-64 form of the block (the byte count, "." and the
      characters); a text without "." leaves the block as it was.

    None of the conversions can fail.
*/
namespace ZTStoredForm
{
    std::string fromString (const juce::String& text);
    juce::String toString (const std::string& stored);

    std::string fromUrl (const juce::URL& url);
    juce::URL toUrl (const std::string& stored);

    std::string fromVersion (const ZTVersionNumber& version);
    ZTVersionNumber toVersion (const std::string& stored);

    std::string fromBookmark (const juce::MemoryBlock& block);
    void readBookmark (const std::string& stored, juce::MemoryBlock& block);
}
