#include "modulation/ZTBindingCodes.h"

#include <gtest/gtest.h>

#include <utility>

using namespace ZTBindingCodes;

TEST (ZTBindingCodes, LoopModesAndTriggersReadWordsAndCodes)
{
    const std::pair<const char*, int> loopModes[] { { "reverse", reverseLoop }, { "2", reverseLoop }, { "0", noLoopMode },
                                                    { "4", randomNoRepeatLoop }, { "7", noLoopMode }, { "-1", noLoopMode },
                                                    { "", noLoopMode }, { "Forward", noLoopMode } };
    for (const auto& [text, code] : loopModes)
        EXPECT_EQ (loopModeFromText (text), code) << text;

    const std::pair<const char*, int> triggers[] { { "on", triggerOn }, { "0", triggerOn }, { "1", triggerOff },
                                                   { "2", triggerMidiKey }, { "5", triggerMidiKey }, { "midi_key", triggerMidiKey } };
    for (const auto& [text, code] : triggers)
        EXPECT_EQ (triggerBehaviourFromText (text), code) << text;
}
