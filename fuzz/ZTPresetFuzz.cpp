// A preset file as the load reads it: bytes to text, text to a document, the document's file
// references checked as "Validate Preset..." checks them.
#include "ZTFuzzSupport.h"

#include "files/ZTHostStateDocument.h"
#include "files/ZTPresetValidation.h"
#include "foundation/ZTTextParsing.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& folder = ZTFuzz::workFolder();
    auto document = parseOutsideXml (textFromOutsideBytes (data, size));
    if (document == nullptr)
        return 0;

    ZTHostStateDocument::renameLegacyAttributes (*document);
    ZTHostStateDocument::expandLibraryRootTokens (*document, folder);
    juce::Array<ZTValidationReport::Issue> issues;
    ZTPresetValidation::checkReferences (*document, folder, issues);

    // "Validate Preset..." reads the file itself.
    const auto file = ZTFuzz::writeInput (data, size, "input.ztpreset");
    ZTPresetValidation::validate (juce::URL (file), {});
    return 0;
}
