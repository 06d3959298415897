// Scale and keyboard-mapping files come from anywhere: mutated text must parse or fail with
// the tuning error, and whatever parses must give every key a finite pitch. The seeds are the
// tuning tests' texts; ZENTARO_FUZZ_RUNS raises the count for a long run.
#include "engine/ZTKeyboardMapping.h"
#include "engine/ZTScalaScale.h"
#include "engine/ZTTuningTable.h"
#include "engine/TuningError.h"
#include "foundation/ZTTextParsing.h"

#include "ZTTuningTestTexts.h"
#include "support/ZTMutationFuzzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace zentaro::test;

namespace
{
template <typename Parsed>
std::optional<Parsed> parsedOrNothing (const juce::String& text)
{
    try
    {
        return Parsed::parse (text);
    }
    catch (const Tunings::TuningError&)
    {
        return std::nullopt;
    }
}

/** Keys whose tuned note is not a finite number; none when the pair makes no tuning (the
    tuning error refuses it as a whole). */
int keysWithoutFinitePitch (const ZTScalaScale& scale, const ZTKeyboardMapping& mapping)
{
    try
    {
        const ZTTuningTable table (scale, mapping);
        int bad = 0;
        for (int key = ZTTuningTable::lowestKey; key <= ZTTuningTable::highestKey; ++key)
            if (! std::isfinite (table.getTunedNote (key)))
                ++bad;
        return bad;
    }
    catch (const Tunings::TuningError&)
    {
        return 0;
    }
}
} // namespace

TEST (ZTTuningTextFuzz, MutatedScalesAndMappingsParseOrFailWithTheTuningError)
{
    std::vector<FuzzBytes> corpus;
    for (const auto* text : { centsScale, sevenKeyMapping, justScale, whiteKeyMapping })
        corpus.push_back (bytesOfText (text));

    ZTMutationFuzzer fuzzer (std::move (corpus), { 0x7363616c61ULL, 3000, 16 * 1024 });
    int index = 0;
    const auto result = fuzzer.run ([&] (const FuzzBytes& input) {
        SCOPED_TRACE ("input " + std::to_string (index++));
        // As the tuning state reads a file's bytes.
        const auto text = textFromOutsideBytes (input.data(), input.size());
        const auto scale = parsedOrNothing<ZTScalaScale> (text);
        const auto mapping = parsedOrNothing<ZTKeyboardMapping> (text);

        if (scale)
        {
            EXPECT_EQ (keysWithoutFinitePitch (*scale, ZTKeyboardMapping::standard()), 0);
        }
        if (mapping)
        {
            EXPECT_EQ (keysWithoutFinitePitch (ZTScalaScale::twelveToneEqual(), *mapping), 0);
        }
        if (scale && mapping)
        {
            EXPECT_EQ (keysWithoutFinitePitch (*scale, *mapping), 0);
        }
    });

    EXPECT_GE (result.inputsTried, 3000);
}
