#pragma once

#include "ZTControlTestSupport.h"

#include "processor/ZTAudioProcessor.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTTestSampleFiles.h"
#include "ui/ZTPerformanceView.h"

/** A processor with a preset loaded from an XML text, and a stand-in for the screen that shows
    the performance view, recording what the page asks of it. */
namespace ZTPerformanceTest
{
inline bool loadPreset (ZTAudioProcessor& processor, const juce::String& xml, const juce::File& folder)
{
    auto document = juce::parseXML (xml);
    if (document == nullptr)
        return false;
    folder.createDirectory ();
    if (!processor.getFileManager ().loadStateFromXML (document, {}, {}, {}, "Test",
                                                       folder.getFullPathName (), 3))
        return false;
    return ZTRunMessageLoopUntil ([&] { return !processor.getFileManager ().isLoadInProgress (); });
}

/** Prepares the processor to play and loads one group answering loNote..hiNote with a sine of
    the given length, written into `folder`. */
inline bool loadTonePreset (ZTAudioProcessor& processor, const juce::File& folder, int loNote, int hiNote,
                            int lengthInSamples)
{
    processor.setPlayConfigDetails (0, 2, 44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    folder.createDirectory ();
    ZTTestSine tone;
    tone.lengthInSamples = lengthInSamples;
    writeSineFile (folder.getChildFile ("tone.wav"), tone);
    return loadPreset (processor,
                       "<Zentaro><groups><group><sample path='tone.wav' rootNote='60' loNote='" +
                           juce::String (loNote) + "' hiNote='" + juce::String (hiNote) +
                           "'/></group></groups></Zentaro>",
                       folder);
}

struct Screen : public ZTPerformanceViewTab::Host
{
    bool forcesBarebonesLayout () const override { return barebones; }
    void showMidiLearnMenu (int kind, juce::ValueTree target) override
    {
        menuKinds.add (kind);
        menuTargets.push_back (target);
    }
    juce::Point<int> getPerformanceViewPosition () const override { return position; }
    void setPerformanceViewPosition (juce::Point<int> p) override
    {
        position = p;
        ++positionChanges;
    }

    bool barebones = false;
    juce::Array<int> menuKinds;
    std::vector<juce::ValueTree> menuTargets;
    juce::Point<int> position;
    int positionChanges = 0;
};
} // namespace ZTPerformanceTest
