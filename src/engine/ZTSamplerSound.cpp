/*
 * Models one zone of an instrument: it reads its attributes from three nested ValueTrees, binds to
 * a shared wave file, answers the matching questions asked of it and supplies its frames. A
 * property change runs through readAttribute into the zone's fields. Binding a path leads, through
 * the file's callback and an async update, to window positions clamped to the file and a call for
 * the listeners to prepare the zone. setPreloadSize then builds the start of the sample in memory;
 * reads copy from that preload where it covers them and go to the file otherwise.
 */
#include "engine/ZTSamplerSound.h"

#include "engine/ZTSoundAttributeText.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "model/ZTGroup.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrumentContext.h"
#include "model/ZTPresetFolders.h"
#include "foundation/ZTSharedCurves.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTTextParsing.h"
#include "modulation/ZTBindingCodes.h"
#include "modulation/ZTOutputTargets.h"

#include <cmath>
#include <limits>

namespace ids = ZTIdentifiers;
using namespace ZTSoundAttributeText;

namespace
{
//==============================================================================
int toNote (const juce::var& value)
{
    return parseMidiNote (value.toString());
}

/** The code of the first keyword the text equals, or the fallback. */
int keywordCode (const juce::String& text, std::initializer_list<std::pair<const char*, int>> keywords,
                 int fallback, bool ignoreCase)
{
    // A text that matches nothing becomes the fallback instead of an error. The trigger list
    // relies on this: "attack" is not in it, so it and a misspelt word both give attackTrigger.
    for (auto& [word, code] : keywords)
        if (ignoreCase ? text.equalsIgnoreCase (word) : text == word)
            return code;

    return fallback;
}

/** N in "loCC7"-style names, or -1 when the name has another prefix or N is out of range. */
int controllerNumber (const juce::Identifier& name, const char* prefix)
{
    auto text = name.toString();
    if (! text.startsWith (prefix))
        return -1;

    auto digits = text.substring ((int) strlen (prefix));
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return -1;

    auto number = digits.getIntValue();
    return number < ZTSamplerSound::numControllers ? number : -1;
}

juce::String afterLastSeparator (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}
} // namespace

//==============================================================================
ZTSamplerSound::ZTSamplerSound (ZTWaveCacheRegistry& registryToUse, ZTInstrumentContext& instrumentToUse,
                                ZTGroup* owningGroup, const juce::ValueTree& sample, const juce::ValueTree& groupElement,
                                const juce::ValueTree& groupsElement)
    : registry (registryToUse), instrument (instrumentToUse), group (owningGroup), sampleTree (sample),
      groupTree (groupElement), groupsTree (groupsElement)
{
    outputs[0].target = 1;

    // The path is not read here, so a zone starts without a file. The end and the loop points are
    // also left out: loop defaults come from the file, and readFileWindow reads them all once it
    // is open.
    for (auto* name : { &ids::enabled, &ids::start, &ids::seqMode, &ids::seqLength, &ids::seqPosition })
        readAttribute (*name, true);

    // Volume belongs to the sample alone: a group's volume is not inherited here, and
    // readCommonAttribute and the change callback keep to the same rule.
    readAttribute (ids::volume, false);
    readAttribute (ids::rootNote, true);
    readAttribute (ids::loVel, true);
    readControllerWindows (true);

    for (auto* name : { &ids::tuning, &ids::pan, &ids::playbackMode, &ids::loNote, &ids::hiNote, &ids::ampEnvEnabled,
                        &ids::attack, &ids::attackCurve, &ids::decay, &ids::decayCurve, &ids::sustain, &ids::release,
                        &ids::releaseCurve, &ids::pitchKeyTrack, &ids::trigger, &ids::releaseTriggerDecay,
                        &ids::loopCrossfadeMode, &ids::tags, &ids::legatoInterval, &ids::silencedByTags,
                        &ids::silencingDecay, &ids::silencingMode, &ids::previousNote, &ids::previousNotes,
                        &ids::ampVelTrack, &ids::glideTime, &ids::glideMode, &ids::delay, &ids::delayUnit,
                        &ids::retriggerEnabled, &ids::retriggerInterval, &ids::retriggerIntervalUnit })
        readAttribute (*name, true);

    for (int i = 0; i < numOutputs; ++i)
    {
        readAttribute (outputTargetId (i), true);
        readAttribute (outputVolumeId (i), true);
    }

    // Listening at the outermost element is enough, as a ValueTree also reports changes in its
    // descendants. It comes last, so the callback does not run on fields that are still being
    // filled.
    groupsTree.addListener (this);
}

ZTSamplerSound::~ZTSamplerSound()
{
    cancelPendingUpdate();
    groupsTree.removeListener (this);
    detachFromFile();
}

//==============================================================================
juce::var ZTSamplerSound::getPropertyWithFallback (const juce::Identifier& name, bool useFallback,
                                                   const juce::var& defaultValue) const
{
    if (auto* value = sampleTree.getPropertyPointer (name))
        return *value;

    if (useFallback && group != nullptr)
    {
        if (auto* value = groupTree.getPropertyPointer (name))
            return *value;
        if (auto* value = groupsTree.getPropertyPointer (name))
            return *value;
    }

    return defaultValue;
}

const juce::ValueTree* ZTSamplerSound::firstLevelWith (const juce::Identifier& name) const
{
    for (auto* level : { &sampleTree, &groupTree, &groupsTree })
        if (level->hasProperty (name))
            return level;

    return nullptr;
}

juce::StringArray ZTSamplerSound::getTokensFromAllLevels (const juce::Identifier& name) const
{
    // Unlike getPropertyWithFallback, the levels add up: "a" on the groups element and "b,c" on
    // the sample give a, b, c. Going from the outside in matters to readTagList, which stops at
    // maxTags and so keeps the outer tags first.
    juce::StringArray tokens;
    for (auto* level : { &groupsTree, &groupTree, &sampleTree })
        tokens.addTokens ((*level)[name].toString(), ",", "\"");

    return tokens;
}

//==============================================================================
void ZTSamplerSound::readAttribute (const juce::Identifier& name, bool useFallback)
{
    // Each reader returns true once it has taken the name, and || stops there. A name that none of
    // them knows changes nothing, so the change callback can pass on whatever property was edited.
    readCommonAttribute (name, useFallback) || readEnvelopeAttribute (name, useFallback)
        || readPlaybackAttribute (name, useFallback) || readSampleWindowAttribute (name, useFallback)
        || readOutputAttribute (name, useFallback) || readControllerAttribute (name, useFallback);
}

bool ZTSamplerSound::readCommonAttribute (const juce::Identifier& name, bool useFallback)
{
    // The value is looked up afresh with its default, so a removed property is handled like a
    // changed one: the next level out, or the default given here, takes over.
    auto get = [&] (const juce::var& fallback) { return getPropertyWithFallback (name, useFallback, fallback); };

    if (name == ids::enabled)
        enabled = toBool (get (true));
    else if (name == ids::seqMode)
        sequenceMode = keywordCode (get ("always"), { { "always", always }, { "round_robin", roundRobin },
                                                      { "true_random", trueRandom }, { "random", random } },
                                    always, false);
    else if (name == ids::seqLength)
        setSequenceLength (toInt (get (0)));
    else if (name == ids::seqPosition)
        sequencePosition = toInt (get (1));
    else if (name == ids::volume)
        volume = juce::jlimit (0.0f, 16.0f, (float) gainTextToLinear (getPropertyWithFallback (name, false, 1).toString()));
    else if (name == ids::rootNote)
        rootNote = toNote (get (48));
    else if (name == ids::loVel || name == ids::hiVel)
        readVelocityRange (useFallback);
    else if (name == ids::loNote || name == ids::hiNote)
        readKeyRange (useFallback);
    else if (name == ids::tuning)
        tuning = (float) toNumber (get (0));
    else if (name == ids::pan)
        setPan ((float) toNumber (get (0)) / 100.0f);
    else if (name == ids::tags)
        readTagList (name, tagIndices);
    else if (name == ids::silencedByTags)
        readTagList (name, silencedByTagIndices);
    else if (name == ids::legatoInterval)
        legatoInterval = toInt (get (-99));
    else if (name == ids::silencingDecay)
        silencingDecay = juce::jmax (0.0f, (float) toNumber (get (0)));
    else if (name == ids::silencingMode)
        silencingMode = keywordCode (get ("fast"), { { "normal", silenceNormal } }, silenceFast, true);
    else if (name == ids::previousNote || name == ids::previousNotes)
        readPreviousNotes (useFallback);
    else
        return false;

    return true;
}

bool ZTSamplerSound::readEnvelopeAttribute (const juce::Identifier& name, bool useFallback)
{
    auto number = [&] (double fallback) { return (float) toNumber (getPropertyWithFallback (name, useFallback, fallback)); };

    if (name == ids::ampEnvEnabled)
        ampEnvEnabled = toBool (getPropertyWithFallback (name, useFallback, true));
    else if (name == ids::attack)
        attack = number (0.0);
    else if (name == ids::attackCurve)
        attackCurve = number (-100.0);
    else if (name == ids::decay)
        decay = number (0.0);
    else if (name == ids::decayCurve)
        decayCurve = number (100.0);
    else if (name == ids::sustain)
        sustain = juce::jlimit (0.0f, 1.0f, number (1.0));
    else if (name == ids::release)
        release = number (0.5);
    else if (name == ids::releaseCurve)
        releaseCurve = number (100.0);
    else if (name == ids::ampVelTrack)
        ampVelTrack = juce::jlimit (0.0f, 1.0f, number (1.0));
    else
        return false;

    return true;
}

bool ZTSamplerSound::readPlaybackAttribute (const juce::Identifier& name, bool useFallback)
{
    auto get = [&] (const juce::var& fallback) { return getPropertyWithFallback (name, useFallback, fallback); };

    if (name == ids::playbackMode)
        setPlaybackMode (get ("auto").toString().equalsIgnoreCase ("memory") ? memory : followEngine);
    else if (name == ids::pitchKeyTrack)
        pitchKeyTrack = juce::jlimit (0.0f, 1.0f, (float) toNumber (get (1)));
    else if (name == ids::trigger)
        trigger = keywordCode (get ("attack"), { { "continuous", continuousTrigger }, { "release", releaseTrigger },
                                                 { "cc", ccTrigger }, { "first", firstTrigger },
                                                 { "legato", legatoTrigger } },
                               attackTrigger, true);
    else if (name == ids::releaseTriggerDecay)
        releaseTriggerDecay = releaseTriggerDecayFrom (get ("0.0").toString());
    else if (name == ids::glideTime)
        setGlideTime ((float) toNumber (get (0)));
    else if (name == ids::glideMode)
        glideMode = keywordCode (get ("legato"), { { "off", glideOff }, { "always", glideAlways } }, glideLegato, false);
    else if (name == ids::delay)
        delay = juce::jmax (0.0f, (float) toNumber (get (0)));
    else if (name == ids::delayUnit)
        delayUnit = keywordCode (get ("seconds"), { { "beats", beats }, { "samples", samples } }, seconds, true);
    else if (name == ids::retriggerEnabled)
        retriggerEnabled = toBool (get (false));
    else if (name == ids::retriggerInterval)
        retriggerInterval = juce::jmax (0.0f, (float) toNumber (get (4)));
    else if (name == ids::retriggerIntervalUnit)
        retriggerIntervalUnit = keywordCode (get ("beats"), { { "seconds", seconds }, { "samples", samples } }, beats, true);
    else if (name == ids::path)
        readPath (useFallback);
    else
        return false;

    return true;
}

bool ZTSamplerSound::readSampleWindowAttribute (const juce::Identifier& name, bool useFallback)
{
    auto* currentFile = getWaveCacheFile();
    auto fileIsOpen = currentFile != nullptr && currentFile->isOpened();

    // Frame positions are kept inside the file once it is open (and never below 0), so that no
    // window arithmetic, here or on the audio thread, meets a value near the ends of int.
    const auto lastFrame = fileIsOpen ? juce::jmax (0, currentFile->getLengthInSamples() - 1) : std::numeric_limits<int>::max();
    const auto frame = [&] (const juce::var& fallback) {
        return juce::jlimit (0, lastFrame, toInt (getPropertyWithFallback (name, useFallback, fallback)));
    };

    if (name == ids::start)
    {
        setStart (frame (0));
    }
    else if (name == ids::end)
    {
        // -1 (or any negative end) plays to the end of the file.
        auto value = toInt (getPropertyWithFallback (name, useFallback, -1));
        // For a 1000-frame file, an end of 2000 becomes 999, while -1 stays -1 and getEffectiveEnd
        // turns it into the last frame at each call.
        if (value < 0)
            value = -1;
        else if (fileIsOpen && value > currentFile->getLengthInSamples())
            value = currentFile->getLengthInSamples() - 1;
        setEnd (value);
    }
    else if (name == ids::loopStart)
    {
        // The stored loop start cannot pass the loop end or the zone's end: with loopEnd at 3000,
        // a start of 5000 is first stored, then pulled back to 3000. The loop end therefore has to
        // be read before this.
        setLoopStart (frame (fileIsOpen ? currentFile->getLoopStart() : 0));
        if (getEffectiveLoopStart() != loopStart)
            setLoopStart (getEffectiveLoopStart());
    }
    else if (name == ids::loopEnd)
    {
        setLoopEnd (frame (fileIsOpen ? currentFile->getLoopEnd() : 0));
        if (getEffectiveLoopEnd() != loopEnd)
            setLoopStart (getEffectiveLoopStart());
    }
    else if (name == ids::loopCrossfade)
    {
        setLoopCrossfade (frame (0));
        if (getEffectiveLoopCrossfade() != loopCrossfade)
            setLoopCrossfade (getEffectiveLoopCrossfade());
    }
    else if (name == ids::loopEnabled)
    {
        // Without the attribute, a zone loops as soon as it has a loop end above 0, be it from an
        // attribute or from the file.
        setLoopEnabled (toBool (getPropertyWithFallback (name, useFallback, loopEnd > 0)));
    }
    else if (name == ids::loopCrossfadeMode)
    {
        auto text = getPropertyWithFallback (name, useFallback, "equal_power").toString();
        setLoopCrossfadeMode (text.equalsIgnoreCase ("linear") ? linear : equalPower);
    }
    else
    {
        return false;
    }

    return true;
}

bool ZTSamplerSound::readOutputAttribute (const juce::Identifier& name, bool useFallback)
{
    for (int i = 0; i < numOutputs; ++i)
    {
        if (name == outputTargetId (i))
        {
            auto fallback = i == 0 ? "MAIN_OUTPUT" : "NO_OUTPUT";
            outputs[(size_t) i].target = parseOutputTarget (getPropertyWithFallback (name, useFallback, fallback).toString(), true);
            return true;
        }

        if (name == outputVolumeId (i))
        {
            outputs[(size_t) i].volume = (float) toNumber (getPropertyWithFallback (name, useFallback, 1));
            return true;
        }
    }

    return false;
}

bool ZTSamplerSound::readControllerAttribute (const juce::Identifier& name, bool useFallback)
{
    // Either name of a pair re-reads the whole window, since the two bounds are checked against
    // each other there.
    for (auto* prefix : { "onLoCC", "onHiCC" })
        if (auto n = controllerNumber (name, prefix); n >= 0)
        {
            readTriggerWindow (n, useFallback);
            return true;
        }

    for (auto* prefix : { "loCC", "hiCC" })
        if (auto n = controllerNumber (name, prefix); n >= 0)
        {
            readControllerWindow (n, useFallback);
            return true;
        }

    return false;
}

//==============================================================================
void ZTSamplerSound::readVelocityRange (bool useFallback)
{
    // Velocities are kept as fractions of 127. A hiVel below loVel is raised to it, so loVel 100
    // with hiVel 50 leaves just the step at 100.
    auto low = (float) toInt (getPropertyWithFallback (ids::loVel, useFallback, 0)) / 127.0f;
    auto high = (float) toInt (getPropertyWithFallback (ids::hiVel, useFallback, 127)) / 127.0f;
    velocityLow = low;
    velocityHigh = juce::jmax (high, low);
}

void ZTSamplerSound::readKeyRange (bool useFallback)
{
    auto low = toNote (getPropertyWithFallback (ids::loNote, useFallback, 0));
    auto high = toNote (getPropertyWithFallback (ids::hiNote, useFallback, 127));

    // An inverted key range is left empty, unlike an inverted velocity range: with loNote 60 and
    // hiNote 50 no key passes.
    for (int key = 0; key < 128; ++key)
        keyRange[(size_t) key] = key >= low && key <= high;

    for (int key = juce::jmax (0, low); key <= juce::jmin (127, high); ++key)
        instrument.markMappedNote (key);
}

void ZTSamplerSound::readControllerWindows (bool useFallback)
{
    // Back to unrestricted: {0, 128} takes every MIDI value, and {-1, -1} stands for no trigger
    // window. readControllerWindow only adds bits to narrowedControllers, so they are cleared
    // here.
    for (auto& bits : narrowedControllers)
        bits.store (0);
    for (auto& window : controllerWindows)
        window.set ({ 0, 128 });
    for (auto& window : triggerWindows)
        window.set ({ -1, -1 });

    // Gathers the numbers named by either bound at any level, because a window can be split, such
    // as loCC1 on the group and hiCC1 on the sample.
    auto collect = [this] (const char* lowPrefix, const char* highPrefix) {
        juce::Array<int> numbers;
        for (auto* level : { &sampleTree, &groupTree, &groupsTree })
            for (int i = 0; i < level->getNumProperties(); ++i)
            {
                auto name = level->getPropertyName (i);
                auto n = juce::jmax (controllerNumber (name, lowPrefix), controllerNumber (name, highPrefix));
                if (n >= 0)
                    numbers.addIfNotAlreadyThere (n);
            }
        return numbers;
    };

    for (auto n : collect ("loCC", "hiCC"))
        readControllerWindow (n, useFallback);

    for (auto n : collect ("onLoCC", "onHiCC"))
        readTriggerWindow (n, useFallback);
}

void ZTSamplerSound::readControllerWindow (int n, bool useFallback)
{
    // The upper bound is stored one past the last value taken, so hiCC 64 gives {0, 65}. With loCC
    // 100 and hiCC 50 the bound is lifted to 100, which leaves {100, 100}, a window without width.
    auto low = toInt (getPropertyWithFallback (ids::loCC[(size_t) n], useFallback, 0));
    auto high = toInt (getPropertyWithFallback (ids::hiCC[(size_t) n], useFallback, 127));
    controllerWindows[(size_t) n].set ({ low, juce::jmax (low, high + 1) });

    // Listed after the window is stored, so that a match which finds the bit also finds the
    // narrowed bounds. A window widened again later stays listed and is still tested, with the
    // right result.
    const auto window = controllerWindows[(size_t) n].get();
    if (window.low > 0 || window.high < 128)
        listNarrowedController (n);
}

void ZTSamplerSound::listNarrowedController (int controller) noexcept
{
    // One bit per controller: number 74 is bit 10 of word 1.
    narrowedControllers[(size_t) controller / 64].fetch_or ((juce::uint64) 1 << (controller % 64));
}

void ZTSamplerSound::readTriggerWindow (int n, bool useFallback)
{
    // A trigger window needs both bounds. With onLoCC64 at 64 and onHiCC64 at 127 it is {64, 128};
    // with one of them missing or negative it goes back to {-1, -1}.
    auto low = toInt (getPropertyWithFallback (ids::onLoCC[(size_t) n], useFallback, -1));
    auto high = toInt (getPropertyWithFallback (ids::onHiCC[(size_t) n], useFallback, -1));

    if (low >= 0 && high >= 0)
        triggerWindows[(size_t) n].set ({ low, juce::jmax (low, high + 1) });
    else
        triggerWindows[(size_t) n].set ({ -1, -1 });
}

void ZTSamplerSound::readTagList (const juce::Identifier& name, TagList& list)
{
    // Replaces the list: the count drops first, so the audio thread never reads a half-written entry.
    list.count.store (0, std::memory_order_release);

    int count = 0;
    for (auto& tagName : getTokensFromAllLevels (name))
        if (count < maxTags)
            list.indices[(size_t) count++] = instrument.getOrCreateTagIndex (tagName);

    list.count.store (count, std::memory_order_release);
}

void ZTSamplerSound::readPreviousNotes (bool useFallback)
{
    // previousNote and previousNotes fill one set: both are read again whenever either changes.
    std::array<bool, 128> notes {};
    auto addNote = [&notes] (const juce::String& text) {
        auto note = parseMidiNote (text);
        if (note >= 0 && note < 128)
            notes[(size_t) note] = true;
    };

    auto single = getPropertyWithFallback (ids::previousNote, useFallback, juce::String()).toString();
    if (single.isNotEmpty())
        addNote (single);

    for (auto& text : getTokensFromAllLevels (ids::previousNotes))
        addNote (text);

    // While the flag is off, previousNotesMatch lets every note through, so a check that begins
    // during the copy does not test a half-filled set. The flag comes back only if a valid note
    // was found: a list without one restricts nothing.
    hasPreviousNotes = false;
    for (size_t key = 0; key < notes.size(); ++key)
        previousNotes[key] = notes[key];
    hasPreviousNotes = std::find (notes.begin(), notes.end(), true) != notes.end();
}

//==============================================================================
juce::String ZTSamplerSound::readPathText() const
{
    return getPropertyWithFallback (ids::path, true, juce::String()).toString();
}

void ZTSamplerSound::readPath (bool useFallback)
{
    openPath (getPropertyWithFallback (ids::path, useFallback, juce::String()).toString());
}

void ZTSamplerSound::openPath (const juce::String& path)
{
    // A helper thread of a load may open this zone while the message thread re-reads its path:
    // binding under the zone's lock lets the later bind win whole, so the zone is listed by
    // exactly the file it names. Lock order: the zone's lock, then the registry's, then the file's.
    const juce::ScopedLock sl (lock);

    // Once leavePreset has run, a load thread that arrives late must not bind the zone again. Both
    // take this lock, so the flag cannot change halfway through.
    if (leftThePreset)
        return;

    auto* current = getWaveCacheFile();
    if (current != nullptr && current->getPath() == path)
        return;

    bindToFile (registry.getOrCreate (path));

    {
        const juce::ScopedLock sl (fileNameLock);
        fileName = afterLastSeparator (path);
    }

    // A file that is already open, perhaps through another zone, is treated as just loaded.
    // Otherwise it is asked to load; bindToFile has already made this zone a listener, so the
    // file's report can reach it.
    auto* newFile = getWaveCacheFile();
    if (newFile->isOpened())
        waveCacheFileLoaded (newFile);
    else
        newFile->load();
}

void ZTSamplerSound::bindToFile (ZTWaveCacheFile* newFile)
{
    // The old file is let go first, since detachFromFile finds it through the pointer that is
    // replaced below. The new pointer is set before the zone starts listening, because
    // waveCacheFileLoaded ignores a file that is not the current one.
    detachFromFile();
    markUnprepared(); // the preload was read from the file this zone leaves
    file = newFile;

    if (newFile != nullptr)
        newFile->addListener (this);
}

void ZTSamplerSound::leavePreset()
{
    const juce::ScopedLock sl (lock);
    leftThePreset = true;
    detachFromFile();
}

void ZTSamplerSound::detachFromFile()
{
    const juce::ScopedLock sl (lock);

    // Swapping the pointer out makes a repeated call do nothing. The memory flag is swapped in the
    // same way, so one acquire is answered by one release.
    auto* old = file.exchange (nullptr);
    if (old == nullptr)
        return;

    if (holdingMemoryCopy.exchange (false))
        old->releaseMemoryCopy();

    if (old->isListening (this))
        old->removeListener (this);
}

void ZTSamplerSound::setHoldsMemoryCopy (bool shouldHold)
{
    // The engine may prepare a zone on the loading thread (a buffer rebuild at the end of a load)
    // while the message thread prepares it for its newly applied file facts: one of them counts.
    const juce::ScopedLock sl (lock);

    auto* current = getWaveCacheFile();
    // Calls that change nothing stop here, so a zone holds at most one claim on its file's memory
    // copy however often it is prepared.
    if (current == nullptr || shouldHold == holdingMemoryCopy.load())
        return;

    if (! shouldHold)
    {
        holdingMemoryCopy = false;
        current->releaseMemoryCopy();
        return;
    }

    try
    {
        current->acquireMemoryCopy();
    }
    catch (const std::bad_alloc&)
    {
        throw LoadingError { getFileName(), "out of Memory!" };
    }
    // Set only after the acquire has succeeded: if it throws, the zone owes no release.
    holdingMemoryCopy = true;
}

juce::String ZTSamplerSound::getFileName() const
{
    const juce::ScopedLock sl (fileNameLock);
    return fileName;
}

void ZTSamplerSound::waveCacheFileLoaded (ZTWaveCacheFile* loadedFile)
{
    // The zone may have moved to another file since it asked for this one, so a late report is
    // ignored. triggerAsyncUpdate merges repeated calls and moves the work to the message thread.
    if (loadedFile == getWaveCacheFile())
        triggerAsyncUpdate();
}

void ZTSamplerSound::waveCacheFileReleased (ZTWaveCacheFile* releasedFile)
{
    // Clears the pointer only if it still names the released file; a zone already bound elsewhere
    // keeps its file and its memory flag. The flag is just dropped, without a releaseMemoryCopy
    // call on the file that is going.
    if (file.compare_exchange_strong (releasedFile, nullptr))
        holdingMemoryCopy = false;
}

void ZTSamplerSound::handleAsyncUpdate()
{
    auto* current = getWaveCacheFile();
    if (current == nullptr || ! current->isOpened())
        return;

    {
        const juce::ScopedLock sl (fileNameLock);
        fileName = current->getFile().getFileName();
    }

    // The facts go into the sample element first, so readFileWindow sees them as attributes.
    // fileInfoReady is raised before the listeners run; from then on an edit that makes the
    // preload stale asks for preparing by itself.
    writeFileFacts();
    readFileWindow();
    writeRelativePath();

    fileInfoReady = true;
    listeners.call ([this] (Listener& listener) { listener.soundNeedsPreparing (this); });
}

void ZTSamplerSound::writeFileFacts()
{
    // Values that already agree are not written, and this zone is left out of the notification
    // because handleAsyncUpdate reads the window right afterwards.
    for (const auto& fact : getWaveCacheFile()->getFactsAsAttributes())
        if (sampleTree[fact.name] != fact.value)
            sampleTree.setPropertyExcludingListener (this, fact.name, fact.value, nullptr);
}

// The order of the names matters: the loop points are limited by the end, the loop start also by
// the loop end and the crossfade by both, and the loopEnabled default asks whether loopEnd is
// above 0. With loopStart first, it would be clamped against an outdated loop end.
void ZTSamplerSound::readFileWindow()
{
    // Binding to the file clamps the window to it.
    for (auto* name : { &ids::start, &ids::end, &ids::loopEnd, &ids::loopStart, &ids::loopCrossfade, &ids::loopEnabled })
        readAttribute (*name, true);

    // A loop without an end runs to the end of the sample.
    if (loopEnabled && loopEnd == 0)
        setLoopEnd (getEffectiveEnd());
}

void ZTSamplerSound::writeRelativePath()
{
    // A path inherited from the group is rewritten on the group; writing it to the sample would
    // give the zone a path of its own that hides later group edits.
    auto* level = firstLevelWith (ids::path);
    if (level == nullptr)
        return;

    auto presetFolder = registry.getFolders().getPresetFolder();
    auto relative = getWaveCacheFile()->getFile().getRelativePathFrom (presetFolder);

    if ((*level)[ids::path].toString() != relative)
        juce::ValueTree (*level).setPropertyExcludingListener (this, ids::path, relative, nullptr);
}

void ZTSamplerSound::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& name)
{
    if (tree != sampleTree && tree != groupTree && tree != groupsTree)
        return;

    if (name == ids::path && group != nullptr && group->getSoundForTree (sampleTree).get () != this)
        return; // the zone has left its group (its element may be shown again by a new zone): it binds nothing

    // A zone that plays must not let go of its file under its players: it leaves the engine
    // while it binds the file its edited path names, and joins it again afterwards.
    if (name == ids::path && group != nullptr && getWaveCacheFile () != nullptr
        && getWaveCacheFile ()->getPath () != readPathText ())
    {
        const Ptr keepAlive (this);
        group->zoneFileChanging (*this);
        readAttribute (name, true);
        group->zoneFileChanged (*this);
        return;
    }

    // Taken before the read because the setters may call markUnprepared; comparing the two states
    // shows whether this edit is what made the preload stale.
    const bool wasPrepared = isPrepared ();
    readAttribute (name, name != ids::volume);

    // An edited range or loop of a zone that plays makes its preload stale, and a zone without
    // one does not start; the engine builds the new one now, so the edit is heard at once.
    if (wasPrepared && ! isPrepared () && fileInfoReady)
        listeners.call ([this] (Listener& listener) { listener.soundNeedsPreparing (this); });
}

//==============================================================================
bool ZTSamplerSound::appliesToNote (int note)
{
    return note >= 0 && note < 128 && keyRange[(size_t) note].load (std::memory_order_relaxed);
}

bool ZTSamplerSound::velocityMatches (float velocity) const noexcept
{
    // The top step reaches up to the next MIDI value, so velocities between two values still find
    // a zone. With hiVel 100, a velocity of 100.5/127 matches.
    return velocity >= velocityLow && velocity < velocityHigh + 1.0f / 127.0f;
}

bool ZTSamplerSound::ccWindowsMatch (const int ccValues[numControllers]) const noexcept
{
    // Controller values are MIDI's, 0..127, which every window left as it was takes.
    for (size_t word = 0; word < narrowedControllers.size(); ++word)
        for (auto bits = narrowedControllers[word].load(); bits != 0; bits &= bits - 1)
        {
            // Each round takes the lowest set bit, and bits &= bits - 1 then clears it, so only
            // listed controllers cost a test. Bit 10 of word 1 gives 1 * 64 + 10 = 74. The loop
            // condition keeps 0 away from __builtin_ctzll, whose result is undefined for it.
            const auto controller = (int) word * 64 + __builtin_ctzll (bits);
            if (! controllerWindows[(size_t) controller].get().contains (ccValues[controller]))
                return false;
        }

    return true;
}

bool ZTSamplerSound::triggerControllerMatches (int controller, int value) const noexcept
{
    return controller >= 0 && controller < numControllers && triggerWindows[(size_t) controller].get().contains (value);
}

bool ZTSamplerSound::legatoIntervalMatches (const bool heldNotes[128], int note) const noexcept
{
    if (legatoInterval == -99)
        return true;

    // One held key at the right distance is enough. An interval of 2 matches note 62 while 60 is
    // held, and -2 matches 60 while 62 is held.
    for (int key = 0; key < 128; ++key)
        if (heldNotes[key] && note - key == legatoInterval)
            return true;

    return false;
}

bool ZTSamplerSound::previousNotesMatch (const bool previous[128]) const noexcept
{
    if (! hasPreviousNotes.load())
        return true;

    for (int key = 0; key < 128; ++key)
        if (previousNotes[(size_t) key] && previous[key])
            return true;

    return false;
}

ZTCurvedADSR::Parameters ZTSamplerSound::getEnvelopeParameters() const noexcept
{
    ZTCurvedADSR::Parameters parameters;
    parameters.attack = attack;
    parameters.decay = decay;
    parameters.sustain = sustain;
    parameters.release = release;
    parameters.attackCurve = attackCurve;
    parameters.decayCurve = decayCurve;
    parameters.releaseCurve = releaseCurve;
    return parameters;
}

bool ZTSamplerSound::hasPreviousNote (int note) const noexcept
{
    return note >= 0 && note < 128 && previousNotes[(size_t) note];
}

ZTSamplerSound::Window ZTSamplerSound::getControllerWindow (int controller) const noexcept
{
    return juce::isPositiveAndBelow (controller, numControllers) ? controllerWindows[(size_t) controller].get() : Window {};
}

ZTSamplerSound::Window ZTSamplerSound::getTriggerWindow (int controller) const noexcept
{
    return juce::isPositiveAndBelow (controller, numControllers) ? triggerWindows[(size_t) controller].get() : Window { -1, -1 };
}

int ZTSamplerSound::getOutputTarget (int output) const noexcept
{
    // Outputs are numbered from 1 here but stored from 0, so output 1 reads outputs[0]. A number
    // outside 1..numOutputs gives 0, as it does in getOutputVolume.
    return output >= 1 && output <= numOutputs ? outputs[(size_t) output - 1].target.load() : 0;
}

float ZTSamplerSound::getOutputVolume (int output) const noexcept
{
    return output >= 1 && output <= numOutputs ? outputs[(size_t) output - 1].volume.load() : 0.0f;
}

float ZTSamplerSound::getTuningSemitones (const ZTModulationData::Row* row) const noexcept
{
    using namespace ZTBindingCodes;

    // Bindings in the row act on the group's and the instrument's tuning, one after another on the
    // running value, while the zone's own tuning is added untouched at the end.
    double groupTuning = group != nullptr ? group->getTuning() : 0.0;
    double globalTuning = instrument.getGlobalTuning();

    if (row != nullptr)
    {
        for (auto& entry : *row)
        {
            if (entry.matches (ampType, groupLevel, Parameter::GROUP_TUNING, getGroupIndex(), -1,
                               getGroupTagIndices(), getGroupTagCount()))
                groupTuning = entry.applyTo (groupTuning);
            else if (entry.level == instrumentLevel && entry.type == ampType && entry.parameter == Parameter::GLOBAL_TUNING)
                globalTuning = entry.applyTo (globalTuning);
        }
    }

    return (float) (groupTuning + globalTuning) + tuning;
}

int ZTSamplerSound::getGroupIndex() const noexcept
{
    return group != nullptr ? group->getGroupIndex() : -1;
}

const int* ZTSamplerSound::getGroupTagIndices() const noexcept
{
    return group != nullptr ? group->getTagIndices() : nullptr;
}

int ZTSamplerSound::getGroupTagCount() const noexcept
{
    return group != nullptr ? group->getTagCount() : 0;
}

//==============================================================================
int ZTSamplerSound::getEffectiveEnd() const noexcept
{
    // The end is the last frame played, not one past it. A 1000-frame file gives 999 for a stored
    // -1 or 1000, and 500 stays 500. Without an open file the stored value is returned, which can
    // be -1.
    auto* current = getWaveCacheFile();
    if (current == nullptr || ! current->isOpened())
        return end;

    auto lastFrame = current->getLengthInSamples() - 1;
    auto storedEnd = end.load();
    return (storedEnd == -1 || storedEnd > lastFrame) ? lastFrame : storedEnd;
}

int ZTSamplerSound::getEffectiveStart() const noexcept
{
    auto* current = getWaveCacheFile();
    auto storedStart = start.load();
    return (current != nullptr && current->isOpened()) ? juce::jmin (storedStart, getEffectiveEnd()) : storedStart;
}

int ZTSamplerSound::getEffectiveLoopEnd() const noexcept
{
    return juce::jmin (loopEnd.load(), getEffectiveEnd());
}

int ZTSamplerSound::getEffectiveLoopStart() const noexcept
{
    return juce::jmin (loopStart.load(), loopEnd.load(), getEffectiveEnd());
}

int ZTSamplerSound::getEffectiveLoopCrossfade() const noexcept
{
    // The fade-in material lies just before the loop start, so the fade cannot be longer than what
    // precedes it: a loop start of 100 cuts a crossfade of 500 to 100, whose fade-in then begins
    // at frame 0.
    return juce::jmin (juce::jmin (loopCrossfade.load(), loopStart.load()), juce::jmin (loopEnd.load(), getEffectiveEnd()));
}

//==============================================================================
template <typename Value>
void ZTSamplerSound::setWindowValue (std::atomic<Value>& field, Value newValue, bool changeUnprepares)
{
    // setPreloadSize holds this lock while it builds, so a change made through here waits and then
    // marks the result stale; in the middle of a build it would leave prepared set over old
    // frames. An equal value leaves the preload alone, which matters because readFileWindow stores
    // the same positions again whenever it runs.
    const juce::ScopedLock sl (lock);
    if (changeUnprepares && field != newValue)
        markUnprepared();
    field = newValue;
}

void ZTSamplerSound::setStart (int newStart) { setWindowValue (start, newStart, true); }
void ZTSamplerSound::setEnd (int newEnd) { end = newEnd; }
void ZTSamplerSound::setLoopStart (int newLoopStart) { setWindowValue (loopStart, newLoopStart, true); }
void ZTSamplerSound::setLoopEnd (int newLoopEnd) { setWindowValue (loopEnd, newLoopEnd, true); }
void ZTSamplerSound::setLoopCrossfade (int newLoopCrossfade) { setWindowValue (loopCrossfade, newLoopCrossfade, true); }
void ZTSamplerSound::setLoopCrossfadeMode (int newMode) { setWindowValue (loopCrossfadeMode, newMode, true); }
void ZTSamplerSound::setLoopEnabled (bool shouldLoop) { setWindowValue (loopEnabled, shouldLoop, true); }
// The playback mode does not alter the preloaded frames, so it leaves them valid.
void ZTSamplerSound::setPlaybackMode (int newMode) { setWindowValue (playbackMode, newMode, false); }

void ZTSamplerSound::setPan (float newPan)
{
    pan = juce::jlimit (-1.0f, 1.0f, newPan);
}

void ZTSamplerSound::setGlideTime (float newGlideTime)
{
    glideTime = juce::jlimit (0.0f, 10.0f, newGlideTime);
}

void ZTSamplerSound::setSequenceLength (int newLength)
{
    // The range matches the rows of ZTRoundRobinTable, where row 0 serves the zones without a
    // sequence length.
    sequenceLength = juce::jlimit (0, 99, newLength);
}


//==============================================================================
// Reading and preloading
namespace
{
std::atomic<juce::int64> refusedReads { 0 };

/** Frames read at a time into stack buffers, so that crossfaded reads allocate nothing. */
constexpr int crossfadePiece = 256;

/** A two-channel view of planar storage, made without allocating. */
struct PlanarView
{
    PlanarView (float* left, float* right, int length) : channels { left, right }, buffer (channels, 2, length) {}

    // Declared before buffer because members are initialised in this order and buffer's
    // constructor reads the two pointers.
    float* channels[2];
    juce::AudioBuffer<float> buffer;
};

int writableChannels (const juce::AudioBuffer<float>& buffer)
{
    return juce::jmin (2, buffer.getNumChannels());
}
} // namespace

juce::int64 ZTSamplerSound::getRefusedReads() noexcept
{
    return refusedReads.load();
}

bool ZTSamplerSound::hasSampleAt (int position) const noexcept
{
    auto* current = getWaveCacheFile();
    if (current == nullptr)
        return false;
    if (loopEnabled)
        return true;
    if (! current->isReady())
        return false;
    return position < getEffectiveEnd();
}

void ZTSamplerSound::setPreloadSize (int frames)
{
    const juce::ScopedLock sl (lock);

    // A load prepares a zone when its file opens, again as the engine takes it and again when
    // the message thread applies the file's facts: only the first builds, unless the size, the
    // window, the loop or the file changed in between.
    if (prepared && currentPreload != nullptr && currentPreload->requestedSize == frames
        && currentPreload->firstFrame == getEffectiveStart())
        return;

    // Lowered before anything can fail: if the file is not open or memory runs out, the zone stays
    // unprepared.
    prepared = false;

    auto* source = getWaveCacheFile();
    if (source == nullptr || ! source->isOpened())
    {
        ZTLog::getInstance()->log (500, "Attempted to setPreloadSize() on a sample with a bad file. This hsould never happen.");
        return;
    }

    // Built aside while streams go on reading the current preload; if an allocation throws, that
    // one is still in place.
    auto next = std::make_unique<Preload>();
    try
    {
        buildPreload (*next, frames, *source);
    }
    catch (const std::bad_alloc&)
    {
        throw LoadingError { getFileName(), "out of Memory!" };
    }

    // Published whole; the replaced preload waits until no stream can be reading it.
    if (currentPreload != nullptr)
        retiredPreloads.push_back (std::move (currentPreload));
    // currentPreload owns the new preload and the atomic only points to it. The old one has moved
    // to the retired list and is not freed before the store, so a stream that picked it up can
    // finish.
    currentPreload = std::move (next);
    preload.store (currentPreload.get());
    releaseRetiredPreloads();

    prepared = true;
}

void ZTSamplerSound::buildPreload (Preload& next, int frames, ZTWaveCacheFile& source) const
{
    auto effectiveStart = getEffectiveStart();
    auto framesToEnd = juce::jmax (0, source.getLengthInSamples() - effectiveStart);
    // A negative size asks for everything from the start to the end of the file. With 1000 frames
    // and a start of 200, requests of -1 and 900 both give 800, and 500 gives 500.
    auto length = (frames < 0 || frames > framesToEnd) ? framesToEnd : frames;

    next.firstFrame = effectiveStart;
    next.requestedSize = frames;
    next.plainLength = length;
    // One block holds the left channel followed by the right; the minimum of 1 avoids a zero-sized
    // allocation when nothing is left to read.
    next.plain.malloc ((size_t) juce::jmax (1, length) * 2);
    {
        PlanarView view (next.plain.get(), next.plain.get() + length, length);
        source.readSamples (view.buffer, 0, length, effectiveStart);
    }
    next.resumePosition = effectiveStart + length;

    // A loop that ends inside the requested size plays from memory, unrolled, crossfades included.
    if (loopEnabled && getEffectiveLoopEnd() < frames)
    {
        // The new preload is its own source, so frames in its plain part are copied and the rest
        // come from the file. With a start of 0, a loop from 100 to 199 and 450 frames, the first
        // 200 run to the loop end, two full rounds add 200, and 50 more leave resumePosition at
        // 150.
        next.looped.malloc ((size_t) frames * 2);
        PlanarView view (next.looped.get(), next.looped.get() + frames, frames);
        next.resumePosition = readWithLoopFrom (&next, view.buffer, frames, effectiveStart, 0, false);
        next.loopedLength = frames;
    }
}

int ZTSamplerSound::getNumRetiredPreloads() const
{
    const juce::ScopedLock sl (lock);
    return (int) retiredPreloads.size();
}

void ZTSamplerSound::releaseRetiredPreloads()
{
    // A stream counted here may have begun on a replaced preload, so the list is emptied only when
    // none is running.
    if (activeStreams.load() == 0)
        retiredPreloads.clear();
}

//==============================================================================
void ZTSamplerSound::readSamples (juce::AudioBuffer<float>& buffer, int numSamples, int filePosition, int destStart,
                                  bool crossfadeLoop, bool fromAudioThread) const
{
    // The preload pointer is loaded once and handed down, so one call never mixes two preloads,
    // even if a new one is published meanwhile.
    readSamplesFrom (preload.load(), buffer, numSamples, filePosition, destStart, crossfadeLoop, fromAudioThread);
}

int ZTSamplerSound::readWithLoop (juce::AudioBuffer<float>& buffer, int numSamples, int position, int destStart,
                                  bool fromAudioThread) const
{
    return readWithLoopFrom (preload.load(), buffer, numSamples, position, destStart, fromAudioThread);
}

void ZTSamplerSound::readSamplesFrom (const Preload* source, juce::AudioBuffer<float>& buffer, int numSamples,
                                      int filePosition, int destStart, bool crossfadeLoop, bool fromAudioThread) const
{
    if (numSamples <= 0)
        return;

    // readCrossfaded divides by the fade length, so a length of 0 has to take the plain path.
    if (crossfadeLoop && loopEnabled && getEffectiveLoopCrossfade() > 0)
        readCrossfaded (source, buffer, numSamples, filePosition, destStart, fromAudioThread);
    else
        readPlain (source, buffer, numSamples, filePosition, destStart, fromAudioThread);
}

void ZTSamplerSound::readPlain (const Preload* source, juce::AudioBuffer<float>& buffer, int numSamples,
                                int filePosition, int destStart, bool fromAudioThread) const
{
    if (numSamples <= 0)
        return;

    // The preload serves a request only if it holds all of it. With 500 frames from 200, reading
    // 50 at 650 is a memory copy, while 51 at 650 goes to the file as a whole.
    if (source != nullptr && source->plainLength > 0 && filePosition >= source->firstFrame
        && filePosition + numSamples <= source->firstFrame + source->plainLength)
    {
        auto offset = filePosition - source->firstFrame;
        for (int ch = 0; ch < writableChannels (buffer); ++ch)
            buffer.copyFrom (ch, destStart, source->getPlainChannel (ch) + offset, numSamples);
        return;
    }

    auto* current = getWaveCacheFile();
    if (current == nullptr)
        return;

    // Other threads may wait for the file, but the audio thread may not: a refused read is counted
    // and not tried again here.
    if (! fromAudioThread)
        current->readSamples (buffer, destStart, numSamples, filePosition);
    else if (! current->readSamplesWithoutWaiting (buffer, destStart, numSamples, filePosition))
        refusedReads.fetch_add (1);
}

void ZTSamplerSound::readCrossfaded (const Preload* source, juce::AudioBuffer<float>& buffer, int numSamples,
                                     int filePosition, int destStart, bool fromAudioThread) const
{
    // The frames up to the loop end fade out while those before the loop start fade in. With a
    // loop from 1000 to 2000 and a fade of 100, the tail covers 1901..2000 and the head 900..999,
    // so frame 1000, played next, follows on from the head.
    auto fadeLength = getEffectiveLoopCrossfade();
    auto fadeInStart = juce::jmax (0, getEffectiveLoopStart() - fadeLength);
    auto fadeStart = getEffectiveLoopEnd() - fadeLength + 1;
    auto mode = loopCrossfadeMode.load();

    // Before the crossfade zone the frames are read as they are.
    auto plainFrames = juce::jlimit (0, numSamples, fadeStart - filePosition);
    readPlain (source, buffer, plainFrames, filePosition, destStart, fromAudioThread);

    // In that example, a read of 100 frames at 1851 gives 50 plain frames, then offset 0 and 50
    // fade frames. A read that starts inside the fade, at 1950, has no plain frames and begins at
    // offset 49. Past the fade, fadeFrames is 0 or negative and the loop below is skipped.
    auto done = plainFrames;
    auto offset = filePosition + done - fadeStart;
    auto fadeFrames = juce::jmin (numSamples - done, fadeLength - offset);

    float tailL[crossfadePiece], tailR[crossfadePiece], headL[crossfadePiece], headR[crossfadePiece];

    // Works in pieces that fit the four stack arrays; 600 fade frames take 256, 256 and 88.
    for (int piece = 0; piece < fadeFrames; piece += crossfadePiece)
    {
        auto count = juce::jmin (crossfadePiece, fadeFrames - piece);
        PlanarView tail (tailL, tailR, count), head (headL, headR, count);
        // readPlain writes nothing when the zone has no file; clearing first turns that into
        // silence instead of leftover stack contents.
        tail.buffer.clear();
        head.buffer.clear();
        readPlain (source, tail.buffer, count, filePosition + done + piece, 0, fromAudioThread);
        readPlain (source, head.buffer, count, fadeInStart + offset + piece, 0, fromAudioThread);

        for (int i = 0; i < count; ++i)
        {
            // x grows from 0 at the first fade frame to just below 1, 0.99 for the last of 100. It
            // depends on the position in the fade rather than in the read, so splitting a read
            // does not change the result.
            auto x = (float) (offset + piece + i) / (float) fadeLength;
            auto fadeIn = mode == linear ? x : equalPowerGain (x, false);
            auto fadeOut = mode == linear ? 1.0f - x : equalPowerGain (x, true);

            for (int ch = 0; ch < writableChannels (buffer); ++ch)
                buffer.setSample (ch, destStart + done + piece + i,
                                  fadeIn * head.channels[ch][i] + fadeOut * tail.channels[ch][i]);
        }
    }

    // Callers split reads at the loop end; anything asked beyond the crossfade zone reads plainly.
    done += juce::jmax (0, fadeFrames);
    readPlain (source, buffer, numSamples - done, filePosition + done, destStart + done, fromAudioThread);
}

int ZTSamplerSound::readWithLoopFrom (const Preload* source, juce::AudioBuffer<float>& buffer, int numSamples,
                                      int position, int destStart, bool fromAudioThread) const
{
    if (numSamples < 1)
        return position;

    if (! loopEnabled)
    {
        readPlain (source, buffer, numSamples, position, destStart, fromAudioThread);
        // The zone's end is not checked here: ZTSampleLoader shortens its last read and fills the
        // rest with silence.
        return position + numSamples;
    }

    auto loopStartFrame = getEffectiveLoopStart();
    auto loopEndFrame = getEffectiveLoopEnd();
    auto loopLength = loopEndFrame - loopStartFrame + 1;
    auto done = 0;

    while (done < numSamples)
    {
        // Folds an unrolled position back into the loop: with 100..199, position 250 becomes 100 +
        // 150 % 100 = 150. The length test guards the modulo against 0.
        if (position > loopEndFrame && loopLength > 0)
            position = loopStartFrame + (position - loopStartFrame) % loopLength;

        auto remaining = numSamples - done;
        // Taken when the read stops short of the loop end frame. A read that ends exactly on it
        // goes through the part below, so the returned position is already back at the loop start.
        if (position + remaining <= loopEndFrame || loopLength <= 0)
        {
            readSamplesFrom (source, buffer, remaining, position, destStart + done, true, fromAudioThread);
            return position + remaining;
        }

        // At least 1, since the position has been folded to the loop end or before it, so each
        // round moves forward.
        auto toLoopEnd = loopEndFrame - position + 1;
        readSamplesFrom (source, buffer, toLoopEnd, position, destStart + done, true, fromAudioThread);
        done += toLoopEnd;
        position = loopStartFrame;
    }

    return position;
}
