#pragma once

// A preset of the test's own making, built into groups whose sample zones are real sounds over a
// real sample-file registry, with sample files generated in a temporary folder.

#include "engine/ZTSamplerSound.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "foundation/ZTIdentifiers.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestInstrument.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

/** Builds sounds the way the processor's side will, and records what the groups ask of it. */
struct ZTTestGroupServices : ZTGroupServices
{
    ZTTestGroupServices (ZTWaveCacheRegistry& r, ZTTestInstrument& i) : registry (r), instrument (i) {}

    ZTSampleZone::Ptr createSampleZone (ZTGroup& group, const juce::ValueTree& sample, const juce::ValueTree& groupTree,
                                        const juce::ValueTree& groupsTree) override
    {
        return new ZTSamplerSound (registry, instrument, &group, sample, groupTree, groupsTree);
    }

    void removeSoundFromEngine (ZTSampleZone& zone) override { removedFromEngine.add (&zone); }
    void removeSampleFile (ZTWaveCacheFile* file) override { registry.remove (file); }

    /** Opens the files of the waiting zones, as the file manager's sample load does. */
    void beginSampleLoad() override
    {
        ++sampleLoads;
        for (auto* zone : instrument.samplesToLoad)
            static_cast<ZTSamplerSound*> (zone)->readAttribute (ZTIdentifiers::path, true);
        instrument.samplesToLoad.clear();
    }

    const ZTPresetFolders& getPresetFolders() const override { return registry.getFolders(); }

    ZTWaveCacheRegistry& registry;
    ZTTestInstrument& instrument;
    juce::Array<ZTSampleZone*> removedFromEngine;
    int sampleLoads = 0;
};

struct ZTZoneTestFixture : ::testing::Test
{
    using Attributes = std::vector<std::pair<juce::Identifier, juce::var>>;

    ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    ZTTestFolders folders;
    juce::ValueTree root { "Zentaro" };
    juce::ValueTree groups { ZTIdentifiers::groups };
    ZTWaveCacheRegistry registry { folders, [this] { return root; } };
    ZTTestInstrument instrument;
    ZTTestGroupServices services { registry, instrument };
    int fileCount = 0;

    ZTZoneTestFixture()
    {
        folders.presetFolder = temp.get();
        folders.sampleFolder = temp.get();
        root.appendChild (groups, nullptr);
    }

    /** Appends a `group` element with these attributes and builds its model. */
    ZTGroup& addGroup (const Attributes& attributes = {}, std::initializer_list<juce::ValueTree> children = {})
    {
        const auto group = element (ZTIdentifiers::group, attributes, children);
        groups.appendChild (group, nullptr);
        return *instrument.groups.add (new ZTGroup (services, instrument, group, groups, instrument.groups.size()));
    }

    /** An element of that type with these attributes and children. */
    static juce::ValueTree element (const juce::Identifier& type, const Attributes& attributes = {},
                                    std::initializer_list<juce::ValueTree> children = {})
    {
        juce::ValueTree tree (type);
        for (auto& [name, value] : attributes)
            tree.setProperty (name, value, nullptr);
        for (auto& child : children)
            tree.appendChild (child, nullptr);
        return tree;
    }

    static juce::ValueTree sample (const Attributes& attributes = {}) { return element (ZTIdentifiers::sample, attributes); }

    /** A `sample` element over a sine file written for it (a fresh name each time), with these
        attributes besides its path. */
    juce::ValueTree sineSample (const ZTTestSine& sine, const Attributes& attributes)
    {
        const auto name = "Sine" + juce::String (++fileCount) + ".wav";
        writeSineFile (temp / name, sine);

        auto tree = sample ({ { ZTIdentifiers::path, name } });
        for (auto& [key, value] : attributes)
            tree.setProperty (key, value, nullptr);
        return tree;
    }

    static ZTSamplerSound& zone (ZTGroup& group, int index = 0)
    {
        return *static_cast<ZTSamplerSound*> (group.getSampleSounds()[index].get());
    }

    /** Loads the waiting zones' files and lets their file facts arrive on the message thread. */
    void loadSamples()
    {
        services.beginSampleLoad();
        dispatchUntil ([this] {
            for (auto* group : instrument.groups)
                for (auto* z : group->getSampleSounds())
                    if (auto* f = z->getWaveCacheFile(); f != nullptr && f->isOpened()
                                                         && ! static_cast<ZTSamplerSound*> (z)->isFileInfoReady())
                        return false;
            return true;
        });
    }

    /** Runs the message loop until the condition holds (at most a few seconds on a busy machine). */
    template <typename Condition>
    static bool dispatchUntil (Condition condition)
    {
        for (int waited = 0; waited < 5000; waited += 5)
        {
            if (condition())
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return condition();
    }
};
