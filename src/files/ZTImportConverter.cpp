#include "files/ZTImportConverter.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTWavChunkCheck.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace ids = ZTIdentifiers;

namespace
{
// Written by the EXS conversion and consumed by the loop-crossfade pass; never part of a preset
// the model reads.
const juce::Identifier loopCrossfadeMilliseconds ("loopCrossfadeMilliseconds");

const juce::Identifier presetRoot ("Zentaro");

//==============================================================================
// The template

void addEffect (juce::ValueTree& effects, const char* type,
                std::initializer_list<std::pair<const juce::Identifier*, const char*>> attributes)
{
    juce::ValueTree effect (ids::effect);
    effect.setProperty (ids::type, type, nullptr);
    for (const auto& [name, value] : attributes)
        effect.setProperty (*name, value, nullptr);
    effects.appendChild (effect, nullptr);
}

struct TemplateKnob
{
    const char* x;
    const char* label;
    const char* type;
    const char* minValue;
    const char* maxValue;
    const char* value;
    const char* textColor;
    const char* bindingType;
    const char* position;
    const char* parameter;
    std::vector<std::pair<const juce::Identifier*, const char*>> bindingExtras;
};

const std::vector<TemplateKnob>& templateKnobs()
{
    static const std::vector<TemplateKnob> knobs = {
        { "255", "Attack", "float", "0.0", "5", "0.2", "AA000000", "amp", "0", "ENV_ATTACK", {} },
        { "330", "Decay", "float", "0.0", "5", "1", "AA000000", "amp", "0", "ENV_DECAY", {} },
        { "405", "Sustain", "float", "0.0", "1", "1", "AA000000", "amp", "0", "ENV_SUSTAIN", {} },
        { "480", "Release", "float", "0.01", "4.0", "0.1", "AA000000", "amp", "0", "ENV_RELEASE", {} },
        { "562", "Chorus", "float", "0.0", "1", "0", "AA000000", "effect", "1", "FX_MIX", {} },
        { "635", "Tone", "float", "0.5", "1", "1", "AA000000", "effect", "0", "FX_FILTER_FREQUENCY",
          { { &ids::translation, "table" },
            { &ids::translationTable, "0,33;0.3,150;0.4,450;0.5,1100;0.7,4100;0.9,11000;1.0001,22000" } } },
        { "710", "Reverb", "percent", "0", "100", "50", "CC000000", "effect", "2", "FX_REVERB_WET_LEVEL",
          { { &ids::translation, "linear" }, { &ids::translationOutputMin, "0" }, { &ids::translationOutputMax, "1" } } },
    };
    return knobs;
}

juce::ValueTree makeKnob (const TemplateKnob& knob)
{
    juce::ValueTree element (ids::labeledKnobHyphenated);
    for (const auto& [name, value] : std::initializer_list<std::pair<const juce::Identifier*, const char*>> {
             { &ids::x, knob.x }, { &ids::y, "80" }, { &ids::width, "100" }, { &ids::label, knob.label },
             { &ids::type, knob.type }, { &ids::minValue, knob.minValue }, { &ids::maxValue, knob.maxValue },
             { &ids::value, knob.value }, { &ids::textSize, "16" }, { &ids::textColor, knob.textColor },
             { &ids::trackForegroundColor, "CC000000" }, { &ids::trackBackgroundColor, "66999999" } })
        element.setProperty (*name, value, nullptr);

    juce::ValueTree binding (ids::binding);
    binding.setProperty (ids::type, knob.bindingType, nullptr);
    binding.setProperty (ids::level, "instrument", nullptr);
    binding.setProperty (ids::position, knob.position, nullptr);
    binding.setProperty (ids::parameter, knob.parameter, nullptr);
    for (const auto& [name, value] : knob.bindingExtras)
        binding.setProperty (*name, value, nullptr);
    element.appendChild (binding, nullptr);
    return element;
}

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

//==============================================================================
// EXS elements

juce::ValueTree makeExsGroup (const ZTExsData::Group& group)
{
    juce::ValueTree element (ids::group);
    if (group.name.isNotEmpty())
        element.setProperty (ids::name, group.name, nullptr);
    if (group.pan != 0)
        element.setProperty (ids::pan, group.pan, nullptr);
    if (group.volume != 0)
        element.setProperty (ids::volume, juce::String (group.volume) + "dB", nullptr);
    if (group.sequencePosition != 0)
        element.setProperty (ids::seqPosition, group.sequencePosition, nullptr);
    return element;
}

juce::ValueTree makeExsSample (const ZTExsData::Zone& zone, const ZTExsData::Sample& sample)
{
    juce::ValueTree element (ids::sample);
    element.setProperty (ids::path, sample.fileName, nullptr);
    element.setProperty (ids::name, zone.name, nullptr);
    if (! zone.pitchTracking)
        element.setProperty (ids::pitchKeyTrack, 0, nullptr);
    element.setProperty (ids::rootNote, zone.rootKey, nullptr);
    element.setProperty (ids::loNote, zone.keyLow, nullptr);
    element.setProperty (ids::hiNote, zone.keyHigh, nullptr);
    element.setProperty (ids::loVel, zone.velocityRangeOn ? zone.velocityLow : 0, nullptr);
    element.setProperty (ids::hiVel, zone.velocityRangeOn ? zone.velocityHigh : 127, nullptr);

    const auto tuning = (float) zone.fineTune / 100.0f + (float) zone.coarseTune;
    if (tuning != 0.0f)
        element.setProperty (ids::tuning, tuning, nullptr);
    if (zone.pan != 0)
        element.setProperty (ids::pan, zone.pan, nullptr);
    if (zone.volume != 0.0f)
        element.setProperty (ids::volume, juce::String (zone.volume) + "dB", nullptr);
    if (zone.sampleStart != 0)
        element.setProperty (ids::start, zone.sampleStart, nullptr);
    if (zone.sampleEnd != 0)
        element.setProperty (ids::end, (juce::int64) zone.sampleEnd - 1, nullptr);

    if (zone.loopOn)
    {
        element.setProperty (ids::loopEnabled, true, nullptr);
        element.setProperty (ids::loopStart, zone.loopStart, nullptr);
        element.setProperty (ids::loopEnd, zone.loopEnd > 0 ? zone.loopEnd - 1 : 0, nullptr);
        if (zone.loopCrossfade != 0)
        {
            element.setProperty (loopCrossfadeMilliseconds, zone.loopCrossfade, nullptr);
            element.setProperty (ids::loopCrossfade, (juce::int64) zone.loopCrossfade * 48, nullptr);
        }
        element.setProperty (ids::loopCrossfadeMode, zone.loopEqualPower ? "equal_power" : "linear", nullptr);
    }
    return element;
}

//==============================================================================
// Files named by sample paths

/** The file a path names: relative paths are taken from the working folder. */
juce::File fileNamedBy (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** Only a regular file counts: a device or a pipe named by a hostile instrument could block. */
bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
}

bool namesExistingFile (const juce::String& path)
{
    return path.isNotEmpty() && isRegularFile (fileNamedBy (path));
}

} // namespace

//==============================================================================
ZTImportConverter::ZTImportConverter (std::ostream& outputStream, std::ostream& errorStream)
    : output (outputStream), errors (errorStream)
{
    formatManager.registerBasicFormats();
}

void ZTImportConverter::reportMissing (const juce::String& path)
{
    errors << ("Sample file \"" + path + "\" not found.").toStdString() << "\n";
}

void ZTImportConverter::addTemplate()
{
    juce::ValueTree effects (ids::effects);
    addEffect (effects, "lowpass", { { &ids::frequency, "22000.0" } });
    addEffect (effects, "chorus", { { &ids::mix, "0.0" }, { &ids::modDepth, "0.2" }, { &ids::modRate, "0.2" } });
    addEffect (effects, "reverb", { { &ids::wetLevel, "0.5" } });
    root.appendChild (effects, nullptr);

    juce::ValueTree ui (ids::ui);
    ui.setProperty (ids::width, "812", nullptr);
    ui.setProperty (ids::height, "375", nullptr);
    ui.setProperty (ids::bgImage, "Images/background.jpg", nullptr);
    juce::ValueTree tab (ids::tab);
    tab.setProperty (ids::name, "main", nullptr);
    for (const auto& knob : templateKnobs())
        tab.appendChild (makeKnob (knob), nullptr);
    ui.appendChild (tab, nullptr);
    root.appendChild (ui, nullptr);
}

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

//==============================================================================
void ZTImportConverter::convertExs (ZTExsData data)
{
    root = juce::ValueTree (presetRoot);
    addTemplate();
    juce::ValueTree groups (ids::groups);
    root.appendChild (groups, nullptr);
    leftOut = {};

    for (const auto& zone : data.zones)
    {
        if (zone.groupIndex < -1)
            leftOut.add ("zone", "with a group index below -1");
        if (zone.groupIndex < 0)
            continue;
        if (zone.groupIndex > 100)
        {
            output << "This zone's group index is greater than 100. This converter may not support this file.";
            leftOut.add ("zone", "with a group index above 100");
            continue;
        }
        while ((size_t) zone.groupIndex >= data.groups.size())
        {
            ZTExsData::Group placeholder;
            placeholder.name = "Couldn't find group index " + juce::String (zone.groupIndex);
            placeholder.predecessor = -1;
            data.groups.push_back (placeholder);
        }
    }

    // The zones of each group in file order; index 0 holds the zones outside any group.
    std::vector<std::vector<const ZTExsData::Zone*>> zonesByGroup (data.groups.size() + 1);
    for (const auto& zone : data.zones)
        if (zone.groupIndex >= -1 && zone.groupIndex < (juce::int32) data.groups.size())
            zonesByGroup[(size_t) (zone.groupIndex + 1)].push_back (&zone);

    int largestPosition = 0;
    const ZTExsData::Group outsideAnyGroup { {}, 0, 0, -1, 0 };
    for (int r = -1; r < (int) data.groups.size(); ++r)
    {
        const auto& record = r < 0 ? outsideAnyGroup : data.groups[(size_t) r];
        auto group = makeExsGroup (record);
        largestPosition = std::max (largestPosition, record.sequencePosition);

        for (const auto* zone : zonesByGroup[(size_t) (r + 1)])
            if (zone->sampleIndex >= 0 && (size_t) zone->sampleIndex < data.samples.size())
                group.appendChild (makeExsSample (*zone, data.samples[(size_t) zone->sampleIndex]), nullptr);
            else
                leftOut.add ("zone", "without a sample");

        if (group.getNumChildren() > 0)
            groups.appendChild (group, nullptr);
    }

    for (auto group : groups)
        if (group.hasProperty (ids::seqPosition))
        {
            group.setProperty (ids::seqLength, largestPosition, nullptr);
            group.setProperty (ids::seqMode, "round_robin", nullptr);
        }
}

//==============================================================================
// Finding the samples of an EXS import

juce::File ZTImportConverter::searchBelow (const juce::File& folder, const juce::String& fileName)
{
    // Breadth first, so the file nearest the instrument wins; symbolic links are not followed,
    // so a link back up the tree cannot loop.
    juce::Array<juce::File> level { folder };
    int entriesRead = 0;
    for (int depth = 0; depth < searchDepth && ! level.isEmpty(); ++depth)
    {
        juce::Array<juce::File> next;
        for (const auto& current : level)
        {
            for (const auto& entry : current.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            {
                if (++entriesRead > searchEntryLimit)
                    return {};
                if (entry.isSymbolicLink())
                    continue;
                if (entry.isDirectory())
                    next.add (entry);
                else if (entry.getFileName() == fileName && isRegularFile (entry))
                    return entry;
            }
        }
        level.swapWith (next);
    }
    return {};
}

bool ZTImportConverter::locateSample (juce::ValueTree element, const juce::File& exsFolder, const juce::String& exsName)
{
    if (! element.hasProperty (ids::path))
        return true;

    const auto path = element[ids::path].toString();
    if (namesExistingFile (path))
    {
        output << ("Sample file \"" + path + "\" found.").toStdString() << "\n";
        element.setProperty (ids::path, fileNamedBy (path).getFullPathName(), nullptr);
        return true;
    }

    juce::File found;
    if (path.isNotEmpty())
    {
        for (const auto& candidate : { exsFolder.getChildFile (exsName).getChildFile (path),
                                       exsFolder.getChildFile ("Samples").getChildFile (path) })
            if (isRegularFile (candidate))
            {
                found = candidate;
                break;
            }

        if (found == juce::File() && exsFolder.isDirectory())
            found = searchBelow (exsFolder, path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false));
    }

    if (found == juce::File())
    {
        reportMissing (path);
        return false;
    }

    element.setProperty (ids::path, found.getFullPathName(), nullptr);
    output << ("Sample file path changed to \"" + found.getFullPathName() + "\".").toStdString() << "\n";
    return true;
}

bool ZTImportConverter::forEachPathElement (const std::function<bool (juce::ValueTree&, Level)>& visit)
{
    auto groups = root.getChildWithName (ids::groups);
    if (! visit (groups, Level::groups))
        return false;

    for (auto group : groups)
    {
        if (! group.hasType (ids::group))
            continue;
        if (! visit (group, Level::group))
            return false;

        for (auto sample : group)
        {
            if (! sample.hasType (ids::sample))
                continue;
            if (! visit (sample, Level::sample))
            {
                reportMissing (sample[ids::path].toString());
                return false;
            }
        }
    }
    return true;
}

bool ZTImportConverter::locateSamples (const juce::File& exsFolder, const juce::String& exsName)
{
    // Only a missing sample stops the pass; a path on a group level is looked for all the same.
    return forEachPathElement ([&] (juce::ValueTree& element, Level level) {
        const auto found = locateSample (element, exsFolder, exsName);
        return level != Level::sample || found;
    });
}

bool ZTImportConverter::finishLoopCrossfade (juce::ValueTree element, int inheritedMilliseconds)
{
    const auto milliseconds = element.hasProperty (loopCrossfadeMilliseconds) ? (int) element[loopCrossfadeMilliseconds]
                                                                               : inheritedMilliseconds;
    element.removeProperty (loopCrossfadeMilliseconds, nullptr);

    if (milliseconds == -1 || ! element.hasProperty (ids::path))
        return true;

    const auto path = element[ids::path].toString();
    if (! namesExistingFile (path))
    {
        reportMissing (path);
        return false;
    }

    auto reader = createCheckedReader (formatManager, fileNamedBy (path));
    if (reader == nullptr)
    {
        // Not readable as audio: the frames at 48 kHz written by the conversion stay.
        errors << ("Sample file \"" + path + "\" could not be read as audio.").toStdString() << "\n";
        return true;
    }

    const auto rate = (double) (juce::int64) reader->sampleRate;
    element.setProperty (ids::loopCrossfade, (juce::int64) (rate * ((double) (float) milliseconds * 0.001)), nullptr);
    return true;
}

bool ZTImportConverter::finishLoopCrossfades()
{
    auto takeOwnValue = [] (juce::ValueTree& element, int fallback) {
        const auto value = element.hasProperty (loopCrossfadeMilliseconds) ? (int) element[loopCrossfadeMilliseconds] : fallback;
        element.removeProperty (loopCrossfadeMilliseconds, nullptr);
        return value;
    };

    // A level without its own value takes the one above it.
    int groupsValue = -1, groupValue = -1;
    return forEachPathElement ([&] (juce::ValueTree& element, Level level) {
        switch (level)
        {
            case Level::groups:
                groupsValue = takeOwnValue (element, -1);
                return finishLoopCrossfade (element, 0);
            case Level::group:
                groupValue = takeOwnValue (element, groupsValue);
                return finishLoopCrossfade (element, groupValue);
            case Level::sample:
                break;
        }
        return finishLoopCrossfade (element, groupValue);
    });
}

bool ZTImportConverter::makeSamplePathRelative (juce::ValueTree element, const juce::File& exsFolder)
{
    if (! element.hasProperty (ids::path))
        return true;

    const auto path = element[ids::path].toString();
    if (! namesExistingFile (path))
    {
        reportMissing (path);
        return false;
    }

    const auto relative = fileNamedBy (path).getRelativePathFrom (exsFolder);
    element.setProperty (ids::path, relative, nullptr);
    output << ("Sample file path changed to \"" + relative + "\".").toStdString() << "\n";
    return true;
}

bool ZTImportConverter::makeSamplePathsRelative (const juce::File& exsFolder)
{
    return forEachPathElement ([&] (juce::ValueTree& element, Level) { return makeSamplePathRelative (element, exsFolder); });
}
