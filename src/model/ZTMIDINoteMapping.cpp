/*
 * Parses the note range and event type texts of MIDI mappings and words the messages for malformed
 * elements; the parsers signal failure through their result and leave reporting to the caller.
 */
#include "model/ZTMIDINoteMapping.h"

#include "foundation/ZTTextParsing.h"

namespace
{
bool isMidiNote (int note) noexcept
{
    return note >= 0 && note <= 127;
}
} // namespace

bool ZTMIDINoteMapping::parseNoteRange (const juce::String& text, int& lo, int& hi)
{
    const auto pieces = juce::StringArray::fromTokens (text, "-", {});

    if (pieces.size() < 2)
    {
        lo = hi = parseMidiNote (text);
    }
    else
    {
        lo = parseMidiNote (pieces[0]);
        hi = parseMidiNote (pieces[1]);
    }

    // Both ends are written even when the result is false, and their order is not checked: "72-60"
    // passes with lo 72 and hi 60.
    return isMidiNote (lo) && isMidiNote (hi);
}

bool ZTMIDINoteMapping::parseEventType (const juce::String& text, bool& noteOn, bool& noteOff)
{
    if (text != "note_on" && text != "note_off" && text != "any")
        return false;

    // "any" equals neither word, so both flags become true; "note_on" gives true and false.
    // Unknown texts returned above with the flags untouched.
    noteOn = text != "note_off";
    noteOff = text != "note_on";
    return true;
}

juce::String ZTMIDINoteMapping::invalidNoteMessage (const juce::String& noteText)
{
    return "Invalid MIDI Note " + noteText + " in MIDI bindings.";
}

juce::String ZTMIDINoteMapping::invalidEventTypeMessage (const juce::String& eventType)
{
    return "Invalid eventType " + eventType + " in MIDI bindings.";
}

juce::String ZTMIDINoteMapping::invalidControllerMessage (const juce::String& numberText)
{
    return "Invalid CC Number " + numberText + " in MIDI bindings.";
}

juce::String ZTMIDINoteMapping::badControllerOnAddMessage (int number)
{
    return "ZTInstrument::valueTreeChildAdded just received a call to add a <cc> element with a bad "
           "controller number: "
           + juce::String (number);
}
