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
#define ZT_ADD_PARAMETER(name, code) add (#name, code);
        ZT_BINDING_PARAMETERS (ZT_ADD_PARAMETER)
#undef ZT_ADD_PARAMETER
    }

    void add (const char* name, int code)
    {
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
    return lookUp (table, text, setBehaviour);
}

namespace
{
/** A code written as its number (as a binding bound to it writes it): the number when it lies in
    first..last, else the fallback. -1 when the text is not a whole number. */
int codeFromNumber (const juce::String& text, int first, int last, int fallback)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return -1;

    const int code = text.getIntValue();
    return code >= first && code <= last ? code : fallback;
}
} // namespace

int loopModeFromText (const juce::String& text)
{
    if (const int code = codeFromNumber (text, noLoopMode, randomNoRepeatLoop, noLoopMode); code >= 0)
        return code;

    static const NamedCode table[] = { { "forward", forwardLoop }, { "reverse", reverseLoop },
                                       { "random", randomLoop }, { "random_no_repeat", randomNoRepeatLoop } };
    return lookUp (table, text, noLoopMode);
}

int triggerBehaviourFromText (const juce::String& text)
{
    if (const int code = codeFromNumber (text, triggerOn, triggerMidiKey, triggerMidiKey); code >= 0)
        return code;

    static const NamedCode table[] = { { "on", triggerOn }, { "off", triggerOff } };
    return lookUp (table, text, triggerMidiKey);
}

int parameterFromName (const juce::String& name)
{
    const auto& codes = parameterTable().codes;
    auto found = codes.find (name.toStdString());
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
