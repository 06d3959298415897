// The import conversion, SFZ: the parsed tree mapped onto groups and samples, opcode by opcode.
#include "files/ZTImportConverter.h"
#include "files/ZTImportConverterShared.h"

#include "foundation/ZTIdentifiers.h"

#include <algorithm>
#include <map>

namespace ids = ZTIdentifiers;
using namespace ZTImportConverterShared;

namespace
{
//==============================================================================
// SFZ values

/** An SFZ key as a MIDI note: a number, or a name such as c4, C#4 or eb3 with middle C (c4) as
    60, as SFZ libraries write them. -1 when the text is neither. */
int sfzNoteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return -1;
    if (trimmed.containsOnly ("-0123456789"))
        return trimmed.getIntValue();

    static const std::map<juce::juce_wchar, int> semitones { { 'c', 0 }, { 'd', 2 }, { 'e', 4 }, { 'f', 5 },
                                                             { 'g', 7 }, { 'a', 9 }, { 'b', 11 } };
    const auto letter = semitones.find (juce::CharacterFunctions::toLowerCase (trimmed[0]));
    if (letter == semitones.end())
        return -1;

    auto note = letter->second;
    auto rest = trimmed.substring (1);
    if (rest.startsWithChar ('#'))
        ++note, rest = rest.substring (1);
    else if (rest.startsWithChar ('b') && rest.length() > 1)
        --note, rest = rest.substring (1);

    if (rest.isEmpty() || ! rest.containsOnly ("-0123456789") || rest.length() > 3)
        return -1;
    const auto midi = (rest.getIntValue() + 1) * 12 + note;
    return midi >= 0 && midi <= 127 ? midi : -1;
}

juce::var sfzNote (const juce::String& text)
{
    const auto note = sfzNoteNumber (text);
    return note >= 0 ? juce::var (note) : juce::var (text);
}

double leadingNumber (const juce::String& text) { return text.trim().getDoubleValue(); }

/** Opcodes whose value is copied as text, with a prefix or a suffix where the preset needs one. */
struct TextOpcode
{
    const char* opcode;
    const juce::Identifier* attribute;
    const char* prefix = "";
    const char* suffix = "";
};

const TextOpcode textOpcodes[] = {
    { "ampeg_attack", &ids::attack },
    { "ampeg_decay", &ids::decay },
    { "ampeg_release", &ids::release },
    // Exclusive groups become tags: a sound silences those tagged with its off_by group.
    { "group", &ids::tags, "voice-group-" },
    { "off_by", &ids::silencedByTags, "voice-group-" },
    { "off_mode", &ids::silencingMode },
    { "end", &ids::end },
    { "offset", &ids::start },
    { "lovel", &ids::loVel },
    { "hivel", &ids::hiVel },
    { "loop_start", &ids::loopStart },
    { "loop_end", &ids::loopEnd },
    { "sample", &ids::path },
    { "seq_position", &ids::seqPosition },
    { "seq_length", &ids::seqLength },
    { "volume", &ids::volume, "", "dB" },
    { "pan", &ids::pan },
};

/** Opcodes that name keys, and the attributes each one sets. */
struct KeyOpcode
{
    const char* opcode;
    std::vector<const juce::Identifier*> attributes;
};

const std::vector<KeyOpcode>& keyOpcodes()
{
    static const std::vector<KeyOpcode> opcodes {
        { "key", { &ids::rootNote, &ids::loNote, &ids::hiNote } },
        { "lokey", { &ids::loNote } },
        { "hikey", { &ids::hiNote } },
        { "pitch_keycenter", { &ids::rootNote } },
        { "sw_previous", { &ids::previousNote } },
    };
    return opcodes;
}

/** The opcodes that turn their value into a number or a keyword; false for any other name. */
bool mapComputedOpcode (const juce::String& name, const juce::String& value, juce::ValueTree& target)
{
    if (name == "amp_veltrack")
        target.setProperty (ids::ampVelTrack, leadingNumber (value) / 100.0, nullptr);
    else if (name == "ampeg_sustain") // SFZ gives the level in percent, the preset as a fraction
        target.setProperty (ids::sustain, leadingNumber (value) / 100.0, nullptr);
    else if (name == "tune") // whole cents
        target.setProperty (ids::tuning, value.getIntValue() / 100.0, nullptr);
    else if (name == "loop_mode")
    {
        // A sustain loop is a loop too; the engine keeps looping through the release.
        if (value == "loop_continuous" || value == "loop_sustain")
            target.setProperty (ids::loopEnabled, "true", nullptr);
        // The file's own loop points would otherwise make the zone loop.
        else if (value == "no_loop" || value == "one_shot")
            target.setProperty (ids::loopEnabled, "false", nullptr);
        // Without its envelope a zone ignores the note-off and plays to its end.
        if (value == "one_shot")
            target.setProperty (ids::ampEnvEnabled, "false", nullptr);
    }
    else if (name == "trigger")
    {
        // The engine's release trigger starts the zone when its key is let go, whichever of
        // the two release kinds the instrument names.
        target.setProperty (ids::trigger, value == "release_key" ? juce::String ("release") : value, nullptr);
    }
    else
        return false;

    return true;
}
} // namespace

//==============================================================================
void ZTImportConverter::convertSfz (const juce::ValueTree& sfzRoot)
{
    root = juce::ValueTree (presetRoot);
    addTemplate();

    juce::ValueTree groups (ids::groups);
    mapSfzOpcodes (sfzRoot, groups, 0);
    root.appendChild (groups, nullptr);

    for (const auto& sfzGroup : sfzRoot)
    {
        if (! sfzGroup.hasType ("group"))
            continue;

        juce::ValueTree group (ids::group);
        mapSfzOpcodes (sfzGroup, group, 1);
        for (const auto& region : sfzGroup)
        {
            juce::ValueTree sample (ids::sample);
            mapSfzOpcodes (region, sample, 2);
            group.appendChild (sample, nullptr);
        }
        groups.appendChild (group, nullptr);
    }
}

void ZTImportConverter::mapSfzOpcodes (const juce::ValueTree& source, juce::ValueTree& target, int level)
{
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i).toString();
        const auto value = source[source.getPropertyName (i)].toString();

        if (name == "group_label")
        {
            if (level == 1)
                target.setProperty (ids::name, value, nullptr);
            continue;
        }
        if (mapComputedOpcode (name, value, target))
            continue;

        const auto key = std::find_if (keyOpcodes().begin(), keyOpcodes().end(), [&] (const auto& k) { return name == k.opcode; });
        if (key != keyOpcodes().end())
        {
            for (auto* attribute : key->attributes)
                target.setProperty (*attribute, sfzNote (value), nullptr);
            continue;
        }

        for (const auto& text : textOpcodes)
            if (name == text.opcode)
                target.setProperty (*text.attribute, text.prefix + value + text.suffix, nullptr);
        if (name == "seq_position" || name == "seq_length")
            target.setProperty (ids::seqMode, "round_robin", nullptr);
    }
}

bool ZTImportConverter::mapsSfzOpcode (const juce::String& name, const juce::String& value, int level)
{
    // The mapping itself decides, so that this answer can never drift from what it writes.
    juce::ValueTree source ("opcode");
    source.setProperty (name, value, nullptr);
    juce::ValueTree target ("probe");
    mapSfzOpcodes (source, target, level);
    return target.getNumProperties() > 0;
}
