#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <sys/utsname.h>
#include <unistd.h>

/*  The plug-in deliverables as built files, and how a host finds and loads them. */
struct ZentaroDeliverable
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    juce::File path;
    bool hasBuses;          // VST 2 has no buses: a host sees its 34 output channels
    const char* listedName; // a VST 2 host names the plug-in after its file
};

/** The VST3 bundle as the framework's host code finds it. The bundle keeps its 32-bit module in
    "Contents/i386-linux", as VST3 hosts expect; the framework's host code looks under the running
    kernel's machine name instead ("x86_64-linux" on a 64-bit system, whatever the host's own
    build). A 32-bit test run therefore shows the framework the same module through a link, in a
    folder of its own that goes when the run ends. */
inline juce::File vst3BundleForHosting()
{
    const auto bundle = juce::File (ZENTARO_VST3_FOLDER).getParentDirectory().getParentDirectory();
    if (sizeof (void*) != 4)
        return bundle;

    struct utsname machine {};
    if (uname (&machine) != 0 || juce::String (machine.machine) == "i386")
        return bundle;

    struct View
    {
        juce::TemporaryFile folder { "zentaro-vst3-" + juce::String ((int) getpid()) };
        ~View() { folder.getFile().deleteRecursively(); }
    };
    static View view;
    const auto linked = view.folder.getFile().getChildFile (bundle.getFileName());
    const auto module = linked.getChildFile ("Contents").getChildFile (juce::String (machine.machine) + "-linux")
                            .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    if (! module.exists())
    {
        module.getParentDirectory().createDirectory();
        juce::File (ZENTARO_VST3_FOLDER).getChildFile (module.getFileName()).createSymbolicLink (module, true);
    }
    return linked;
}

inline std::vector<ZentaroDeliverable> zentaroDeliverables()
{
    return { { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, vst3BundleForHosting(), true, "Zentaro" },
             { "VST", [] { return std::make_unique<juce::VSTPluginFormat>(); }, juce::File (ZENTARO_VST_PATH), false,
               "libZentaro" } };
}

inline void PrintTo (const ZentaroDeliverable& deliverable, std::ostream* os) { *os << deliverable.name; }

/** The one plug-in description in a deliverable's file; empty when there is not exactly one. */
inline std::unique_ptr<juce::PluginDescription> describe (const ZentaroDeliverable& deliverable, juce::AudioPluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, deliverable.path.getFullPathName());
    if (found.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*found[0]);
}

/** The demo library made by the project's own script; made here when the test fixture of the
    test run has not made it yet. */
inline juce::File demoBundle()
{
    const juce::File folder (ZENTARO_DEMO_LIBRARY_FOLDER);
    auto bundle = folder.getChildFile ("Tessaline.ztbundle");
    if (! bundle.isDirectory())
    {
        juce::ChildProcess script;
        if (script.start (juce::StringArray { "python3", ZENTARO_DEMO_LIBRARY_SCRIPT, "--library-folder", folder.getFullPathName() }))
            script.waitForProcessToFinish (120000);
    }
    return bundle;
}
