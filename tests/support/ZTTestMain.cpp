// One main() for every test executable: JUCE's message manager exists for the whole run, so
// code that posts to the message thread or asserts it can be tested without a window.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
