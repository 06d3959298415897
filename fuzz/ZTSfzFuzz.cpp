// An SFZ instrument as the import reads it: the file's bytes, its includes beside it, and the
// conversion into a preset.
#include "ZTFuzzSupport.h"

#include "files/ZTImportConverter.h"
#include "files/ZTSfzParser.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = ZTFuzz::writeInput (data, size, "input.sfz");
    // An include of the input itself, or of a second copy, exercises the include budget.
    file.copyFileTo (ZTFuzz::workFolder().getChildFile ("other.sfz"));

    std::ostringstream errors;
    ZTSfzParser parser (errors, 1 << 20);
    parser.parseFile (file);
    ZTImportConverter converter;
    converter.convertSfz (parser.getRoot());
    return 0;
}
