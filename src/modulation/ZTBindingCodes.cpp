/*
 * Translates between preset words and integer codes. The small vocabularies are arrays searched in
 * order by lookUp() and, in the other direction, wordOf(). The large parameter vocabulary is
 * expanded from one macro list into hash maps, held by a single table that is built on first use
 * and only read afterwards.
 */
#include "modulation/ZTBindingCodes.h"

#include <unordered_map>

namespace ZTBindingCodes
{
namespace
{
struct NamedCode
{
    const char* text;
    int code;
};

// The array size is deduced from the argument, so a table can grow without a count to update. The
// caller picks the fallback, since the default is not 0 in every vocabulary.
template <size_t size>
int lookUp (const NamedCode (&table)[size], const juce::String& text, int fallback)
{
    for (const auto& entry : table)
        if (text == entry.text)
            return entry.code;

    return fallback;
}

struct ParameterTable
{
    ParameterTable()
    {
// Turns a list entry such as P (AMP_VOLUME, 4) into add ("AMP_VOLUME", 4). The constants in the
// header come from the same list, so names and codes cannot drift apart.
#define ZT_ADD_PARAMETER(name, code) add (#name, code);
        ZT_BINDING_PARAMETERS (ZT_ADD_PARAMETER)
#undef ZT_ADD_PARAMETER
    }

    void add (const char* name, int code)
    {
        // emplace keeps the first entry for a repeated key, so a name or code listed twice would
        // still resolve to its first partner, while names would hold both.
        codes.emplace (name, code);
        names.add (name);
        namesByCode.emplace (code, name);
    }

    std::unordered_map<std::string, int> codes;
    std::unordered_map<int, juce::String> namesByCode;
    juce::StringArray names;
};

const ParameterTable& parameterTable()
{
    // Initialisation of a local static is thread-safe, and the references returned from it stay
    // valid until the program ends.
    static const ParameterTable table; // built once, on first use
    return table;
}
} // namespace

int levelFromText (const juce::String& text)
{
    static const NamedCode table[] = { { "bus", busLevel }, { "group", groupLevel }, { "instrument", instrumentLevel },
                                       { "midi", midiLevel }, { "tag", tagLevel }, { "ui", uiLevel } };
    return lookUp (table, text, noLevel);
}

int typeFromText (const juce::String& text)
{
    // Two words share controlType, so the code alone does not tell which one the preset used.
    static const NamedCode table[] = { { "amp", ampType },
                                       { "button_state_binding", buttonStateBindingType },
                                       { "cc_binding", ccBindingType },
                                       { "effect", effectType },
                                       { "general", generalType },
                                       { "keyboard_color", keyboardColorType },
                                       { "labeled_knob", controlType },
                                       { "control", controlType },
                                       { "modulator", modulatorType },
                                       { "note", noteType },
                                       { "note_binding", noteBindingType },
                                       { "note_sequence", noteSequenceType },
                                       { "velocity_binding", velocityBindingType } };
    return lookUp (table, text, noType);
}

int behaviourFromText (const juce::String& text)
{
    static const NamedCode table[] = { { "add", addBehaviour }, { "multiply", multiplyBehaviour } };
    // Unknown or missing text means that the value replaces the parameter's value.
    return lookUp (table, text, setBehaviour);
}

namespace
{
// Presets name loop modes and triggers by their words only; any other text, a number
// included, is the default.
const NamedCode loopModeWords[] = { { "forward", forwardLoop }, { "reverse", reverseLoop },
                                    { "random", randomLoop }, { "random_no_repeat", randomNoRepeatLoop } };
// "on" has code 0 here, so 0 cannot also serve as the mark for unknown text; the reader falls back
// to triggerMidiKey instead.
const NamedCode triggerWords[] = { { "on", triggerOn }, { "off", triggerOff }, { "midi_key", triggerMidiKey } };

template <size_t N>
juce::String wordOf (const NamedCode (&table)[N], int code)
{
    for (const auto& entry : table)
        if (entry.code == code)
            return entry.text;
    // Reached for a code without a word, such as noLoopMode; reading the empty text back gives
    // noLoopMode again.
    return {};
}
} // namespace

int loopModeFromText (const juce::String& text)
{
    return lookUp (loopModeWords, text, noLoopMode);
}

int triggerBehaviourFromText (const juce::String& text)
{
    return lookUp (triggerWords, text, triggerMidiKey);
}

juce::String loopModeWord (int code)
{
    return wordOf (loopModeWords, code);
}

juce::String triggerBehaviourWord (int code)
{
    return wordOf (triggerWords, code);
}

int parameterFromName (const juce::String& name)
{
    const auto& codes = parameterTable().codes;
    auto found = codes.find (name.toStdString());
    // 0 can stand for "not found" because the listed codes start at 1.
    return found == codes.end() ? 0 : found->second;
}

juce::String parameterName (int code)
{
    const auto& names = parameterTable().namesByCode;
    auto found = names.find (code);
    return found == names.end() ? juce::String() : found->second;
}

const juce::StringArray& getAllParameterNames()
{
    return parameterTable().names;
}
} // namespace ZTBindingCodes
