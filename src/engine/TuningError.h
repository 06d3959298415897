#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace Tunings
{
/** Why a scale, a keyboard mapping or a tuning built from them was refused. The message is
    meant for the user ("Scale error: " + message). */
class TuningError : public std::runtime_error
{
public:
    explicit TuningError (const juce::String& message) : std::runtime_error (message.toStdString()) {}

    juce::String getMessage() const { return juce::String::fromUTF8 (what()); }
};
} // namespace Tunings
