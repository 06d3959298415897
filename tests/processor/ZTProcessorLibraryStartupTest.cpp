/*
 * Checks which instrument a new processor ends up with when the default library holds one: the
 * default instrument once the start-up delay has passed, or the state a host hands over before
 * then. Each test first sets up a temporary home and writes the instrument into it, because the
 * processor settles its library folder while it is being constructed. The delayed opening needs
 * the message loop, so a test decides how far start-up gets by running that loop or leaving it
 * alone. Saved states pass from one instance to the next through a memory block only.
 */
#include "processor/ZTAudioProcessor.h"

#include "foundation/ZTFolders.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
/** The default instrument in the default library folder, with one preset. */
juce::File writeDefaultInstrument()
{
    const auto bundle = getDefaultSampleLibraryFolder().getChildFile ("Tessaline.ztbundle");
    bundle.createDirectory();
    const auto preset = bundle.getChildFile ("Tessaline.ztpreset");
    // The empty groups element makes a valid preset without samples, so no audio files are needed.
    preset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zentaro><groups/></Zentaro>\n");
    return preset;
}
} // namespace

TEST (ZTProcessorLibraryStartup, OpensTheDefaultInstrumentAfterTheStartupDelay)
{
    const ZTScopedTemporaryHome home;
    const auto preset = writeDefaultInstrument();

    ZTAudioProcessor processor;
    auto& files = processor.getFileManager();
    EXPECT_EQ (files.getSampleLibraryFolder(), getDefaultSampleLibraryFolder().getFullPathName());
    EXPECT_EQ (processor.getSampleLibraryFolder(), getDefaultSampleLibraryFolder());
    // The installed library makes the default folder the configured one, written for the next start.
    EXPECT_EQ (files.getLoadingStatus().libraryLocationStatus.load(), 0);
    const auto settingsText = home.getHome().getChildFile (".config/Quenfold/Zentaro/Zentaro.xml").loadFileAsString();
    EXPECT_TRUE (settingsText.contains ("sampleLibraryDirectory")) << settingsText;
    EXPECT_TRUE (settingsText.contains (getDefaultSampleLibraryFolder().getFullPathName())) << settingsText;

    // Running the loop for 100 ms gives an opening that ignores the delay the chance to show
    // itself; without dispatching, the next check would prove little.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (files.getCurrentUrl().isEmpty()); // still inside the delay

    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! files.getCurrentUrl().isEmpty(); }));
    EXPECT_TRUE (processor.isPastStartupDelay());
    EXPECT_EQ (files.getCurrentUrl(), juce::URL (preset));
    // The current URL names the preset file, while the canonical one names the bundle folder
    // around it.
    EXPECT_EQ (files.getCanonicalUrl(), juce::URL (preset.getParentDirectory()));
    EXPECT_EQ (files.getPresetName(), "Tessaline");
}

TEST (ZTProcessorLibraryStartup, AStoredHostStateWinsOverTheDefaultInstrument)
{
    const ZTScopedTemporaryHome home;
    writeDefaultInstrument();

    juce::MemoryBlock state;
    {
        // This instance lives only in this block, and the state it writes is all that remains of
        // it for the next one.
        ZTAudioProcessor saved;
        auto document = std::make_unique<juce::XmlElement> ("Zentaro");
        document->createNewChildElement ("groups");
        ASSERT_TRUE (saved.getFileManager().loadStateFromXML (document, {}, {}, {}, "From the host", {}, 3));
        saved.getStateInformation (state);
    }

    ZTAudioProcessor processor;
    // The state arrives before the test dispatches any messages, hence within the start-up delay.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return processor.getFileManager().isInitialLoadDone(); }));
    // The loop runs on after the initial load, so that a default instrument opened late would
    // replace the name checked next.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (processor.getFileManager().getPresetName(), "From the host");
    EXPECT_FALSE (processor.getFileManager().getCurrentUrl().toString (false).contains ("Tessaline"));
}

namespace
{
/** When a host saves a fresh instance's state: before the start-up delay has passed, or once
    the default instrument has loaded. */
struct SaveMoment
{
    const char* name;
    bool afterTheDefaultInstrumentLoaded;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the struct's raw bytes.
void PrintTo (const SaveMoment& moment, std::ostream* os) { *os << moment.name; }

class ZTProcessorStartupSave : public ::testing::TestWithParam<SaveMoment> {};
} // namespace

TEST_P (ZTProcessorStartupSave, AProjectSavedRightAfterTheInsertReopensToTheDefaultInstrument)
{
    const ZTScopedTemporaryHome home;
    const auto preset = writeDefaultInstrument();
    // A named group replaces the empty groups element, so the checks below can tell the reloaded
    // instrument from an empty preset.
    ASSERT_TRUE (preset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<Zentaro><groups><group name=\"Default\"/></groups></Zentaro>\n"));

    juce::MemoryBlock state;
    {
        ZTAudioProcessor inserted;
        // Without this wait the state is saved straight after construction, before the test has
        // dispatched a single message.
        if (GetParam().afterTheDefaultInstrumentLoaded)
        {
            ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! inserted.getFileManager().isInstrumentOnItsWay(); }));
        }
        inserted.getStateInformation (state);
    }

    // The project reopens: a state given during the start-up delay wins over the default
    // instrument, so only what the state says can bring that instrument back.
    ZTAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! reopened.getFileManager().isInstrumentOnItsWay(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (reopened.getFileManager().getCurrentUrl(), juce::URL (preset));
    // With no groups loaded, getChild returns an invalid tree whose name reads as an empty string,
    // so the check fails without crashing.
    EXPECT_EQ (reopened.getPresetTree().getChildWithName ("groups").getChild (0)["name"].toString(), "Default");

    // And what it saves now is that instrument, no longer the mark of a fresh instance.
    juce::MemoryBlock savedAgain;
    reopened.getStateInformation (savedAgain);
    const auto document = juce::AudioProcessor::getXmlFromBinary (savedAgain.getData(), (int) savedAgain.getSize());
    // getXmlFromBinary returns null for data it cannot read, so this has to stop the test before
    // the document is used.
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("_presetName"), "Tessaline");
    ASSERT_NE (document->getChildByName ("groups"), nullptr);
    EXPECT_EQ (document->getChildByName ("groups")->getNumChildElements(), 1);
}

// The lambda turns each moment's name into the test's suffix, so the names must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P (Moments, ZTProcessorStartupSave,
                          ::testing::Values (SaveMoment { "BeforeTheStartupDelayPassed", false },
                                             SaveMoment { "AfterTheDefaultInstrumentLoaded", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
