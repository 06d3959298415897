#pragma once

#include <juce_core/juce_core.h>

/*  Turns a tag name into the instrument's tag index. The instrument implements it; bindings and
    modulators keep a reference only to resolve the tag names they read. Message thread. */
class ZTTagIndexSource
{
public:
    virtual ~ZTTagIndexSource() = default;

    /** The index of the tag with exactly this name, creating the tag when there is none. */
    virtual int getOrCreateTagIndex (const juce::String& name) = 0;
};
