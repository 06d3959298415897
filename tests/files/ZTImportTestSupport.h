#pragma once

// What the import tests compare: a value tree as one line of text.

#include <juce_data_structures/juce_data_structures.h>

/** A tree as compact text: type{name=value,...}[children]. */
inline juce::String describeTree (const juce::ValueTree& tree)
{
    juce::String text = tree.getType().toString() + "{";
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        text << (i > 0 ? "," : "") << name.toString() << "=" << tree[name].toString();
    }
    text << "}";
    if (tree.getNumChildren() > 0)
    {
        text << "[";
        for (int i = 0; i < tree.getNumChildren(); ++i)
            text << (i > 0 ? "," : "") << describeTree (tree.getChild (i));
        text << "]";
    }
    return text;
}
