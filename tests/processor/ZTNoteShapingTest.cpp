/*
 * Checks that the sampler uses the processor's own velocity and MPE settings, first by comparing
 * addresses, then by changing them through the processor and reading the result through the
 * sampler.
 */
#include "processor/ZTAudioProcessor.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

TEST (ZTProcessorNoteShaping, TheEngineShapesNotesWithTheProcessorsVelocityAndMpeRecords)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    auto& sampler = processor.getSampler();

    ASSERT_EQ (sampler.getVelocityPreprocessor(), &processor.getVelocityPreprocessor());
    ASSERT_EQ (sampler.getMpeCurves(), &processor.getMpeCurveSettings());

    // A settings screen's change is what the next note reads.
    processor.getVelocityPreprocessor().outHigh = 100;
    EXPECT_EQ (sampler.getVelocityPreprocessor()->processWithoutSpread (127), 100);
    processor.getMpeCurveSettings().timbreMax = 0.5f;
    // Full timbre is scaled by the new maximum: 16383 * 0.5 = 8191.5, which comes out as 8192.
    EXPECT_EQ (sampler.getMpeCurves()->applyTimbreCurve14 (16383), 8192);
}
