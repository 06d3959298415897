// MPE curve preset files come from anywhere (copied in by hand, shared): files once found to
// break the reader must load or be refused, promptly.

#include "dialogs/ZTMPECurvePresets.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace
{
size_t indexOf (ZTMPECurveSettings::Field field)
{
    for (size_t i = 0; i < std::size (ZTMPECurveSettings::allFields); ++i)
        if (ZTMPECurveSettings::allFields[i] == field)
            return i;
    return 0;
}
} // namespace

TEST (ZTMPECurvePresets, FilesOnceFoundToBreakTheReaderLoadOrAreRefused)
{
    ZTScopedTempFolder temp;
    const juce::File fixtures (ZT_DIALOGS_FIXTURES);
    for (const auto& fixture : fixtures.findChildFiles (juce::File::findFiles, false, "mpecurve-*"))
        ASSERT_TRUE (fixture.copyFileTo (temp / fixture.getFileName()));
    const ZTMPECurvePresets presets (temp.get());

    // Malformed UTF-8 once read past the end of the text.
    EXPECT_FALSE (presets.load ("mpecurve-utf8-overread").has_value());

    // A processing instruction inside the element never returned; now the load comes back.
    presets.load ("mpecurve-pi-hang");

    // An exponent beyond the reader's integers is simply a very large number, clamped.
    const auto huge = presets.load ("mpecurve-number-overflow");
    ASSERT_TRUE (huge.has_value());
    const auto timbreMin = ZTMPECurveSettings::Field::timbreMin;
    EXPECT_EQ ((*huge)[indexOf (timbreMin)], ZTMPECurveSettings::limitsOf (timbreMin).getEnd());
}
