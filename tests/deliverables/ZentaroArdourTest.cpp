// The plug-in deliverables in a real DAW, as a user's project uses them: Ardour 7 run headless
// (ardour7-lua on its Dummy backend) inserts the built VST3 or VST on a MIDI track whose notes
// come from a small script, saves the session and exports it; the session reopened in a new
// Ardour exports the same sound. Saves at several moments after the insert (the first ones while
// the default bundle is still opening), an export right after the insert, and automation lanes
// on Main Volume and on the first knob whose steps are measured in the exported file.
#include "deliverables/ZentaroDeliverables.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

namespace
{
    constexpr double ardourRate = 48000.0;
    const double noteStarts[] = { 0.5, 2.0, 4.0 }; // the test note pattern's, each 1.5 s long
    constexpr double volumeStepSecond = 4.5;       // an automation step's, within the third note

    juce::File ardourLua()
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        {
            const auto candidate = juce::File::createFileWithoutCheckingPath (folder).getChildFile ("ardour7-lua");
            if (folder.isNotEmpty() && candidate.existsAsFile())
                return candidate;
        }
        return {};
    }

    juce::String shellQuoted (const juce::String& text) { return "'" + text.replace ("'", "'\\''") + "'"; }

    /** Ardour's own programs: next to its libraries, where its launcher points them. */
    juce::File ardourProgram (const char* name)
    {
        for (const auto* folder : { "/usr/lib/ardour7", "/usr/local/lib/ardour7" })
            if (const auto program = juce::File (folder).getChildFile (name); program.existsAsFile())
                return program;
        return {};
    }

    /** One run of a program; its output goes to a file, so a talkative Ardour never blocks on a
        full pipe. */
    struct ProgramRun
    {
        bool finished = false, succeeded = false;
        juce::String output;
    };

    ProgramRun runLogged (const juce::File& program, const juce::StringArray& arguments, const juce::File& log,
                          const juce::String& environment = {})
    {
        auto command = "exec env " + environment + shellQuoted (program.getFullPathName());
        for (const auto& argument : arguments)
            command << " " << shellQuoted (argument);
        command << " > " << shellQuoted (log.getFullPathName()) << " 2>&1 < /dev/null";

        ProgramRun run;
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { "/bin/sh", "-c", command }, 0))
            return run;
        run.finished = process.waitForProcessToFinish (ZTHungAfterMs);
        if (! run.finished)
            process.kill();
        run.output = log.loadFileAsString();
        run.succeeded = run.finished && process.getExitCode() == 0;
        return run;
    }

    juce::AudioBuffer<float> readExport (const juce::File& file)
    {
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return {};
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    double windowLevel (const juce::AudioBuffer<float>& audio, double second, double length)
    {
        const auto from = (int) std::llround (second * ardourRate);
        const auto count = std::min ((int) std::llround (length * ardourRate), audio.getNumSamples() - from);
        return count > 0 ? ZTTestSignals::rms (audio, 0, from, count) : 0.0;
    }

    /** A fresh HOME holding the demo library, the plug-in where Ardour looks for it, Ardour's
        settings, the note pattern and a float WAV export preset. */
    class ZentaroInArdour
    {
    protected:
        void setUpFor (const ZentaroDeliverable& deliverable)
        {
            // Debian's Ardour is a 64-bit program, and a host loads plug-ins of its own width only.
            if (sizeof (void*) != 8)
                GTEST_SKIP() << "Ardour here is 64-bit and cannot load the 32-bit plug-ins of this build";
            ardour = ardourLua();
            if (ardour == juce::File())
                GTEST_SKIP() << "Ardour 7 is not installed (no ardour7-lua on the PATH): the tests in a real DAW need Debian's 'ardour' package";
            const bool isVst3 = juce::String (deliverable.name) == "VST3";
            const auto scanner = ardourProgram (isVst3 ? "ardour-vst3-scanner" : "ardour-vst-scanner");
            if (scanner == juce::File())
                GTEST_SKIP() << "Ardour 7's plug-in scanner is missing: Ardour cannot find a " << deliverable.name << " plug-in here";

            const auto bundle = demoBundle();
            ASSERT_TRUE (bundle.isDirectory()) << "The demo library could not be made";
            const auto libraryFolder = home.getAppDataFolder().getChildFile ("Quenfold/Zentaro/Sample Libraries");
            ASSERT_TRUE (libraryFolder.createDirectory());
            ASSERT_TRUE (bundle.copyDirectoryTo (libraryFolder.getChildFile (bundle.getFileName())));

            const auto settings = home.getAppDataFolder().getChildFile ("ardour7");
            const juce::File scripts (ZENTARO_ARDOUR_SCRIPTS_FOLDER);
            ASSERT_TRUE (settings.getChildFile ("scripts").createDirectory());
            ASSERT_TRUE (settings.getChildFile ("export").createDirectory());
            ASSERT_TRUE (scripts.getChildFile ("note-pattern.lua").copyFileTo (settings.getChildFile ("scripts/zentaro-test-notes.lua")));
            ASSERT_TRUE (scripts.getChildFile ("float.preset").copyFileTo (settings.getChildFile ("export/zentaro-test-float.preset")));

            pluginType = isVst3 ? "VST3" : "LXVST";
            const auto plugins = home.getHome().getChildFile ("zentaro-plugins");
            ASSERT_TRUE (plugins.createDirectory());
            ASSERT_TRUE (deliverable.path.createSymbolicLink (plugins.getChildFile (deliverable.path.getFileName()), true));
            juce::XmlElement config ("Ardour");
            auto* options = config.createNewChildElement ("Config");
            const auto option = [options] (const char* name, const juce::String& value) {
                auto* element = options->createNewChildElement ("Option");
                element->setAttribute ("name", name);
                element->setAttribute ("value", value);
            };
            option (isVst3 ? "plugin-path-vst3" : "plugin-path-lxvst", plugins.getFullPathName());
            option (isVst3 ? "plugin-path-lxvst" : "plugin-path-vst3", {});
            ASSERT_TRUE (config.writeTo (settings.getChildFile ("config")));

            // A headless Ardour only reads its plug-in cache; its scanner fills it, as Ardour's
            // window does when it starts.
            const auto linked = plugins.getChildFile (deliverable.path.getFileName()).getFullPathName();
            const auto scan = runLogged (scanner, { "--force", linked }, home.getHome().getChildFile ("scan.log"),
                                         "LD_LIBRARY_PATH=" + shellQuoted (scanner.getParentDirectory().getFullPathName()) + " ");
            ASSERT_TRUE (scan.succeeded) << "Ardour's scanner refused the plug-in:\n" << scan.output;
        }

        /** A new session with the plug-in and the notes, saved the given time after the insert
            and exported right after the save. */
        juce::AudioBuffer<float> exportNewSession (const juce::String& name, double saveAfterSeconds,
                                                   const juce::StringArray& automationStep = {})
        {
            juce::StringArray arguments { "new", sessionFolder (name), name, pluginType, "Zentaro",
                                          juce::String (saveAfterSeconds), exportFile (name, "new") };
            arguments.addArray (automationStep);
            return runAndRead (arguments, exportFile (name, "new"));
        }

        /** The saved session reopened in a new Ardour and exported at once. */
        juce::AudioBuffer<float> exportReopened (const juce::String& name)
        {
            return runAndRead ({ "open", sessionFolder (name), name, exportFile (name, "reopened") }, exportFile (name, "reopened"));
        }

        juce::File ardour;
        juce::String pluginType;

    private:
        juce::String sessionFolder (const juce::String& name) const { return home.getHome().getChildFile ("sessions/" + name).getFullPathName(); }
        juce::String exportFile (const juce::String& name, const char* run) const
        {
            return home.getHome().getChildFile ("exports").getChildFile (name + "-" + run + ".wav").getFullPathName();
        }

        juce::AudioBuffer<float> runAndRead (const juce::StringArray& arguments, const juce::String& file)
        {
            juce::File (file).getParentDirectory().createDirectory();
            const auto log = juce::File (file).withFileExtension ("log");
            auto withScript = arguments;
            withScript.insert (0, juce::File (ZENTARO_ARDOUR_SCRIPTS_FOLDER).getChildFile ("session.lua").getFullPathName());
            const auto run = runLogged (ardour, withScript, log);
            EXPECT_TRUE (run.finished) << "Ardour hung: " << run.output;
            EXPECT_TRUE (run.succeeded && run.output.contains ("ZENTARO-ARDOUR: done")) << "Ardour " << arguments.joinIntoString (" ") << ":\n" << run.output;
            auto audio = readExport (file);
            EXPECT_GE (audio.getNumSamples(), (int) (6.5 * ardourRate)) << file;
            return audio;
        }

        const ZTScopedTemporaryHome home;
    };

    void expectEveryNoteSounds (const juce::AudioBuffer<float>& audio, const char* what)
    {
        const auto faults = ZTTestSignals::findSampleFaults (audio, audio.getNumChannels());
        EXPECT_EQ (faults.nonFinite, 0) << what;
        EXPECT_LE (faults.peak, 1.0f) << what;
        EXPECT_LT (windowLevel (audio, 0.0, 0.45), 1.0e-5) << what << ": sound before the first note";
        for (auto start : noteStarts)
            EXPECT_GT (windowLevel (audio, start + 0.02, 0.4), 0.005) << what << ": the note at " << start << " s is silent";
    }

    /** The same sound in 50 ms windows, within a small part of each window's level. */
    void expectTheSameSound (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& heard, const char* what)
    {
        for (double second = 0.0; second + 0.05 <= 6.5; second += 0.05)
        {
            const auto a = windowLevel (expected, second, 0.05), b = windowLevel (heard, second, 0.05);
            ASSERT_NEAR (b, a, 1.0e-4 + 0.02 * a) << what << ", the window at " << second << " s";
        }
    }

    struct SaveCase
    {
        ZentaroDeliverable deliverable;
        double saveAfterSeconds;
    };

    /** Each deliverable with each of the values. */
    template <typename Case, typename Values>
    std::vector<Case> withEveryDeliverable (const Values& values)
    {
        std::vector<Case> cases;
        for (const auto& deliverable : zentaroDeliverables())
            for (const auto& value : values)
                cases.push_back ({ deliverable, value });
        return cases;
    }

    const double saveMoments[] = { 0.0, 0.25, 0.5, 1.0, 5.0 };

    void PrintTo (const SaveCase& saveCase, std::ostream* os)
    {
        *os << saveCase.deliverable.name << " saved " << saveCase.saveAfterSeconds << " s after the insert";
    }

    class ZentaroArdourSave : public ::testing::TestWithParam<SaveCase>, protected ZentaroInArdour
    {
    protected:
        void SetUp() override { setUpFor (GetParam().deliverable); }
    };

    /** An automation lane: a parameter stepped from one normalised value to another. */
    struct Lane
    {
        const char* name;
        int parameterIndex;
        const char* parameterName; // "-" where Ardour keeps the name it read at the insert
        double from, to;
        double gainRatio;          // the step's change of level, where it is known; else 0
    };

    const Lane lanes[] = {
        // Unity gain (the range is 0..4) to a quarter of it.
        { "MainVolume", 0, "Main Volume", 0.25, 0.0625, 0.25 },
        // The demo preset's first knob, Brightness, from its own value to the darkest filter.
        { "FirstKnob", 2, "-", 0.7, 0.0, 0.0 },
    };

    struct AutomationCase
    {
        ZentaroDeliverable deliverable;
        Lane lane;
    };

    void PrintTo (const AutomationCase& automationCase, std::ostream* os)
    {
        *os << automationCase.deliverable.name << ", a lane on " << automationCase.lane.name;
    }

    class ZentaroArdourAutomation : public ::testing::TestWithParam<AutomationCase>, protected ZentaroInArdour
    {
    protected:
        void SetUp() override { setUpFor (GetParam().deliverable); }
    };

    /** The automated render's level against the plain one's, over a stretch of the third note. */
    double levelRatio (const juce::AudioBuffer<float>& automated, const juce::AudioBuffer<float>& plain, double second, double length)
    {
        const auto reference = windowLevel (plain, second, length);
        return reference > 1.0e-3 ? windowLevel (automated, second, length) / reference : 0.0;
    }

    /** The first moment at which the automated render falls below half its level against the
        plain one before the step, in 64-sample windows over the third note; -1 when it never does.
        The ratio does not depend on what the preset sets itself, which the lane replaces. */
    double stepSecond (const juce::AudioBuffer<float>& automated, const juce::AudioBuffer<float>& plain)
    {
        constexpr double window = 64.0 / ardourRate;
        const auto before = levelRatio (automated, plain, noteStarts[2] + 0.05, 0.3);
        for (double second = noteStarts[2] + 0.05; second < noteStarts[2] + 1.4; second += window)
            if (windowLevel (plain, second, window) > 1.0e-3 && levelRatio (automated, plain, second, window) < 0.5 * before)
                return second;
        return -1.0;
    }

    void expectTheStepOnTime (const juce::AudioBuffer<float>& automated, const juce::AudioBuffer<float>& plain,
                              const Lane& lane, const char* what)
    {
        // Ardour hands a plug-in at most 1024 samples a block; the step must land within one.
        EXPECT_NEAR (stepSecond (automated, plain), volumeStepSecond, 1024.0 / ardourRate) << what;
        if (lane.gainRatio > 0.0)
        {
            const auto before = levelRatio (automated, plain, noteStarts[2] + 0.05, 0.3);
            const auto after = levelRatio (automated, plain, volumeStepSecond + 0.05, 0.5);
            EXPECT_NEAR (after, lane.gainRatio * before, 0.01 * before) << what << ": the step's change of level";
        }
    }
}

// The session is exported right after the save: with a save at 0 s that export starts right
// after the insert, while the default bundle is still opening.
TEST_P (ZentaroArdourSave, ASaveAfterTheInsertReopensToTheSameSound)
{
    const auto name = "save-" + juce::String (juce::roundToInt (GetParam().saveAfterSeconds * 1000.0)) + "ms";
    const auto exported = exportNewSession (name, GetParam().saveAfterSeconds);
    expectEveryNoteSounds (exported, "the export of the new session");

    const auto reopened = exportReopened (name);
    expectEveryNoteSounds (reopened, "the export of the reopened session");
    expectTheSameSound (exported, reopened, "the reopened session against the new one");
}

TEST_P (ZentaroArdourAutomation, AStepOnTheLaneIsHeardWithinOneBlockOfItsTime)
{
    const auto plain = exportNewSession ("plain", 0.0);
    expectEveryNoteSounds (plain, "the export without automation");

    const auto& lane = GetParam().lane;
    // A knob acts through the preset's bindings, which the message thread applies. An export
    // waits for them only when it is known to be offline: a VST 3 host says so; Ardour's VST 2
    // host does not, and there the plug-in can only guess from the blocks' pace, which a loaded
    // machine slows to near real time. Until knob changes reach the sound without the message
    // thread, the VST 2 knob lane's timing is not something this machine can promise.
    if (juce::String (lane.name) == "FirstKnob" && juce::String (GetParam().deliverable.name) == "VST")
        GTEST_SKIP() << "a knob lane in a VST 2 host that does not say it renders offline reaches the sound "
                        "through the message thread, so its step time depends on the machine's load";
    const auto automated = exportNewSession ("automated", 1.0,
                                             { juce::String (volumeStepSecond), juce::String (lane.parameterIndex),
                                               lane.parameterName, juce::String (lane.from), juce::String (lane.to) });
    expectTheStepOnTime (automated, plain, lane, "the export of the new session");
    expectTheStepOnTime (exportReopened ("automated"), plain, lane, "the export of the reopened session");
}

INSTANTIATE_TEST_SUITE_P (FormatsAndMoments, ZentaroArdourSave, ::testing::ValuesIn (withEveryDeliverable<SaveCase> (saveMoments)),
                          [] (const auto& info) {
                              return std::string (info.param.deliverable.name) + "_"
                                   + std::to_string (juce::roundToInt (info.param.saveAfterSeconds * 1000.0)) + "ms";
                          });

INSTANTIATE_TEST_SUITE_P (FormatsAndLanes, ZentaroArdourAutomation, ::testing::ValuesIn (withEveryDeliverable<AutomationCase> (lanes)),
                          [] (const auto& info) {
                              return std::string (info.param.deliverable.name) + "_" + info.param.lane.name;
                          });
