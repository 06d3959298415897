/*
 * Recognises sample library paths and reads and writes the small XML info file inside a library
 * folder. Reading and writing both go through parseInfoElement, so a missing file, failed parse or
 * wrong root tag counts as no info. A read changes only the values the file supplies, so the
 * caller's values act as defaults. A write starts from the element already on disk and updates it.
 */
#include "model/ZTLibraryInfoFile.h"

#include "foundation/ZTLog.h"
#include "foundation/ZTTextParsing.h"

namespace
{
    constexpr const char* infoFileName = "ZTLibraryInfo.xml";
    constexpr const char* rootTag = "ZentaroLibraryInfo";

    const juce::Identifier nameAttribute ("name");
    const juce::Identifier productIdAttribute ("productId");
    const juce::Identifier versionAttribute ("version");
    const juce::Identifier coverArtAttribute ("coverArt");

    /** The file's root when it is the info element. The file may come from a downloaded
        archive, so it is read as outside input; an info file is a few lines, anything larger
        is no info file. */
    std::unique_ptr<juce::XmlElement> parseInfoElement (const juce::File& file)
    {
        if (! file.existsAsFile())
            return {};

        constexpr juce::int64 maxInfoFileBytes = 1024 * 1024;
        auto root = parseOutsideXmlFile (file, nullptr, maxInfoFileBytes);
        if (root == nullptr || ! root->hasTagName (rootTag))
            return {};
        return root;
    }
}

bool isSampleLibraryPath (const juce::File& file)
{
    // The name alone decides here, without looking at the disk; a folder with another name needs
    // the info file inside.
    if (file.getFileName().endsWithIgnoreCase (".ztlibrary") || file.getFileName().endsWithIgnoreCase (".ztbundle"))
        return true;

    return file.isDirectory() && file.getChildFile (infoFileName).existsAsFile();
}

void readLibraryInfoFile (const juce::File& folder, juce::String& name, juce::String& productId,
                          juce::URL& coverArt, ZTVersionNumber& version)
{
    if (! folder.isDirectory())
        return;

    const auto info = parseInfoElement (folder.getChildFile (infoFileName));

    if (info == nullptr)
        return;

    // A present but empty name replaces the caller's value, whereas an empty version below leaves
    // it alone.
    if (info->hasAttribute (nameAttribute))
        name = info->getStringAttribute (nameAttribute);

    if (info->hasAttribute (productIdAttribute))
        productId = info->getStringAttribute (productIdAttribute);

    if (const auto versionText = info->getStringAttribute (versionAttribute); versionText.isNotEmpty())
        version = ZTVersionNumber::fromString (versionText);

    // The stored path is resolved against the folder: "art/cover.png" in /Lib becomes a URL for
    // /Lib/art/cover.png.
    if (info->hasAttribute (coverArtAttribute))
        coverArt = juce::URL (folder.getChildFile (info->getStringAttribute (coverArtAttribute)));
}

bool writeLibraryInfoFile (const juce::File& folder, const juce::String& name, const juce::String& productId,
                           const juce::URL& coverArt, const ZTVersionNumber& version)
{
    if (! folder.isDirectory() && ! folder.getFileName().endsWithIgnoreCase (".ztbundle"))
        return false;

    const auto file = folder.getChildFile (infoFileName);
    // Reusing the parsed element keeps attributes and children this function doesn't set.
    auto info = parseInfoElement (file);

    if (info == nullptr)
        info = std::make_unique<juce::XmlElement> (rootTag);

    info->setAttribute (nameAttribute, name);

    // Unlike the name, an empty product id is not written, so the stored one stays; a zero version
    // behaves likewise.
    if (productId.isNotEmpty())
        info->setAttribute (productIdAttribute, productId);

    // Only a local cover is stored, relative to the folder; a web URL leaves the old attribute in
    // place.
    if (! coverArt.isEmpty() && coverArt.isLocalFile())
        if (const auto relative = coverArt.getLocalFile().getRelativePathFrom (folder); relative.isNotEmpty())
            info->setAttribute (coverArtAttribute, relative);

    if (! version.isZero())
        info->setAttribute (versionAttribute, version.toString());

    // The declaration, lines wrapped at 60 characters and "\r\n" line ends are the defaults.
    if (info->writeTo (file))
        return true;

    ZTLog::getInstance()->logError ("Unable to write a ZTLibraryInfo.xml file to " + file.getFullPathName());
    return false;
}
