/*
 * Two test doubles stand in for an instrument and its sequence players, so binding code can run
 * without either. The first keeps no lists of its own: each query walks the tree again, so an edit
 * to the tree shows in the next answer. Tag indices are child positions in the `tags` section, and
 * they link name lookup, tag lookup and the group test. The second plays nothing and keeps its
 * play and stop requests in one list, in the order they arrive.
 */
#pragma once

#include "model/ZTBindingTargets.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTSequenceControl.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/*  A preset tree with the groups and tags that the binding application asks about, read straight
    from the tree: a group's tags are the names of its `tags` attribute, untrimmed as groups read them. */
class ZTFakeInstrument : public ZTBindingTargets
{
public:
    explicit ZTFakeInstrument (const juce::String& presetXml = "<Zentaro/>")
    {
        root = juce::ValueTree::fromXml (presetXml);
        /* Missing sections are added empty, so later lookups and appends have a valid tree to work
           on; sections already in the XML stay as they are. */
        for (const auto* name : { "ui", "effects", "groups", "tags", "buses", "midi", "modulators", "noteSequences" })
            if (! root.getChildWithName (name).isValid())
                root.appendChild (juce::ValueTree (name), nullptr);
    }

    juce::ValueTree child (const juce::Identifier& type) const { return root.getChildWithName (type); }

    const juce::ValueTree& getPresetTree() const override { return root; }

    int getNumGroups() const override
    {
        int n = 0;
        for (const auto& g : child (ZTIdentifiers::groups))
            n += g.hasType (ZTIdentifiers::group) ? 1 : 0;
        return n;
    }

    bool groupHasAnyTag (int groupIndex, const ZTTagIndexList& tags) const override
    {
        int n = 0;
        for (const auto& g : child (ZTIdentifiers::groups))
        {
            /* The count rises only for children of the group type, because the first test
               short-circuits. With children group, other, group, index 1 therefore means the third
               child. An index out of range matches nothing and gives false. */
            if (! g.hasType (ZTIdentifiers::group) || n++ != groupIndex)
                continue;

            for (const auto& name : juce::StringArray::fromTokens (g[ZTIdentifiers::tags].toString(), ",", "\""))
                if (tags.contains (findTagIndex (name)))
                    return true;
        }
        return false;
    }

    int findTagIndex (const juce::String& name) const override
    {
        const auto tagsTree = child (ZTIdentifiers::tags);
        /* Every child counts here whatever its type, which keeps the result usable in
           getTagTree(). Of two equal names the first wins. */
        for (int i = 0; i < tagsTree.getNumChildren(); ++i)
            if (tagsTree.getChild (i)[ZTIdentifiers::name].toString() == name)
                return i;
        return -1;
    }

    juce::String getTagName (int tagIndex) const override { return getTagTree (tagIndex)[ZTIdentifiers::name].toString(); }

    juce::ValueTree getTagTree (int tagIndex) const override { return child (ZTIdentifiers::tags).getChild (tagIndex); }

    int getOrCreateTagIndex (const juce::String& name) override
    {
        const int found = findTagIndex (name);
        if (found >= 0)
            return found;

        auto tagsTree = child (ZTIdentifiers::tags);
        /* Appending at the end leaves existing indices unchanged: with three tags present, a new
           name gets index 3. */
        tagsTree.appendChild (juce::ValueTree (ZTIdentifiers::tag).setProperty (ZTIdentifiers::name, name, nullptr), nullptr);
        return tagsTree.getNumChildren() - 1;
    }

    juce::ValueTree root;
};

/** Records what the binding application asks of the sequence players. */
class ZTRecordingSequenceControl : public ZTSequenceControl
{
public:
    struct Call
    {
        bool posted;
        bool stopAll;
        /* Left at its default when stopAll is true. */
        Request request;
    };

    void setSequencePlaying (const Request& r) noexcept override { calls.push_back ({ false, false, r }); }
    void stopAllSequences() noexcept override { calls.push_back ({ false, true, {} }); }
    void postSequencePlaying (const Request& r) override { calls.push_back ({ true, false, r }); }
    void postStopAllSequences() override { calls.push_back ({ true, true, {} }); }
    void setSequencesTree (const juce::ValueTree& noteSequences) override { sequencesTree = noteSequences; }

    std::vector<Call> calls;
    juce::ValueTree sequencesTree;
};
