/*
 * Checks the conversion between words and integer codes for loop modes and trigger behaviours, in
 * both directions. Reading is exact and case-sensitive, and text that is not a known word falls
 * back to the default code, noLoopMode or triggerMidiKey.
 */
#include "modulation/ZTBindingCodes.h"

#include <gtest/gtest.h>

#include <utility>

using namespace ZTBindingCodes;

TEST (ZTBindingCodes, LoopModesAndTriggersReadTheirWordsOnly)
{
    // Numbers are no words: they read as the defaults, as any other unknown text.
    const std::pair<const char*, int> loopModes[] { { "forward", forwardLoop }, { "reverse", reverseLoop },
                                                    { "random", randomLoop }, { "random_no_repeat", randomNoRepeatLoop },
                                                    { "2", noLoopMode }, { "4", noLoopMode }, { "-1", noLoopMode },
                                                    { "", noLoopMode }, { "Forward", noLoopMode } };
    for (const auto& [text, code] : loopModes)
        EXPECT_EQ (loopModeFromText (text), code) << text;

    const std::pair<const char*, int> triggers[] { { "on", triggerOn }, { "off", triggerOff }, { "midi_key", triggerMidiKey },
                                                   { "0", triggerMidiKey }, { "1", triggerMidiKey }, { "On", triggerMidiKey } };
    for (const auto& [text, code] : triggers)
        EXPECT_EQ (triggerBehaviourFromText (text), code) << text;
}

TEST (ZTBindingCodes, TheWordsOfLoopModesAndTriggersReadBackAsTheirCodes)
{
    // Counting through the codes relies on the loop modes from forwardLoop to randomNoRepeatLoop
    // being consecutive integers; a new mode placed between them needs a word of its own in both
    // directions.
    for (int code = forwardLoop; code <= randomNoRepeatLoop; ++code)
        EXPECT_EQ (loopModeFromText (loopModeWord (code)), code) << code;
    // Checked apart because the loop above starts at forwardLoop.
    EXPECT_EQ (loopModeFromText (loopModeWord (noLoopMode)), noLoopMode);
    for (int code = triggerOn; code <= triggerMidiKey; ++code)
        EXPECT_EQ (triggerBehaviourFromText (triggerBehaviourWord (code)), code) << code;
}
