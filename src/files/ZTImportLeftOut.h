#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <map>
#include <vector>

/**
    What an import had to leave out because the preset has nothing to map it to, counted by
    name within each kind ("header", "opcode", "chunk", ...), in the order the kinds were first
    met. The importer fills it; the loading dialog and the log show its one-line description.
*/
class ZTImportLeftOut
{
public:
    void add (const juce::String& kind, const juce::String& name, int times = 1)
    {
        auto kindEntry = std::find_if (kinds.begin(), kinds.end(), [&kind] (const Kind& k) { return k.name == kind; });
        if (kindEntry == kinds.end())
            kindEntry = kinds.insert (kinds.end(), Kind { kind, {} });
        kindEntry->counts[name] += times;
    }

    void addAll (const ZTImportLeftOut& other)
    {
        for (const auto& k : other.kinds)
            for (const auto& [name, number] : k.counts)
                add (k.name, name, number);
    }

    bool isEmpty() const noexcept { return kinds.empty(); }

    /** How often the name was left out. */
    int count (const juce::String& kind, const juce::String& name) const
    {
        for (const auto& k : kinds)
            if (k.name == kind)
                if (const auto found = k.counts.find (name); found != k.counts.end())
                    return found->second;
        return 0;
    }

    /** "Left out of the import (not mapped to Zentaro): headers <curve> x2, <effect> x1;
        opcodes cutoff x12." Names in alphabetical order within their kind; empty when nothing
        was left out. */
    juce::String describe() const
    {
        if (kinds.empty())
            return {};

        juce::StringArray parts;
        for (const auto& k : kinds)
        {
            juce::StringArray names;
            for (const auto& [name, number] : k.counts)
                names.add (name + " x" + juce::String (number));
            parts.add (k.name + "s " + names.joinIntoString (", "));
        }
        return "Left out of the import (not mapped to Zentaro): " + parts.joinIntoString ("; ") + ".";
    }

private:
    struct Kind
    {
        juce::String name;
        std::map<juce::String, int> counts;
    };

    std::vector<Kind> kinds;
};
