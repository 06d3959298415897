/*
 * Captures log messages for tests, plays the engine's part behind a file manager, and writes small
 * presets with sine files to load. During a load the host builds sounds from the preset tree,
 * preloads them and collects them in engineSounds. renderBlock reads that same list from the audio
 * side without a lock, so it enters the instrument's epoch first and gives up while a load is in
 * progress. Blocks that are heard with an unexpected number of sounds are counted for the tests to
 * check afterwards.
 */
#include "ZTFileManagerTestSupport.h"

#include "support/ZTMessageLoop.h"

//==============================================================================
ZTLogCapture::ZTLogCapture (int minimumLevel)
    : log (ZTLog::getInstance()), previousLevel (log->getMinimumLevel()),
      marker ("-- capture " + juce::Uuid().toString() + " --")
{
    log->setMinimumLevel (minimumLevel);
    // Written at the level that passes whatever minimum was asked for, so even a capture with a
    // high minimum can find where it began. The fresh Uuid keeps captures that share the one log
    // apart.
    log->log (ZTLog::levelAlwaysWritten, marker);
}

ZTLogCapture::~ZTLogCapture()
{
    log->setMinimumLevel (previousLevel);
}

juce::StringArray ZTLogCapture::getLines() const
{
    juce::StringArray lines;
    for (const auto& line : log->getLines()) // newest first
    {
        // Cuts only up to the first ": ", so a later one inside the message, as in "copyFolder():
        // unable to copy", stays.
        const auto message = line.fromFirstOccurrenceOf (": ", false, false);
        if (message == marker)
            break;
        lines.insert (0, message);
    }
    return lines;
}

juce::StringArray ZTLogCapture::linesContaining (const juce::String& text) const
{
    juce::StringArray found;
    for (const auto& line : getLines())
        if (line.contains (text))
            found.add (line);
    return found;
}

//==============================================================================
ZTTestFileManagerHost::ZTTestFileManagerHost (ZTFileManagerDelegate* delegate) : fileManager (*this, delegate) {}

ZTTestFileManagerHost::~ZTTestFileManagerHost()
{
    // engineSounds and scratch are declared after fileManager and so are destroyed before it.
    // Unloading here happens while both still exist.
    fileManager.unloadPreset (false, true);
}

juce::ReferenceCountedArray<ZTSamplerSound> ZTTestFileManagerHost::buildInstrumentModel()
{
    instrument.loadFromTree (presetTree);

    juce::ReferenceCountedArray<ZTSamplerSound> sounds;
    const auto groups = presetTree.getChildWithName (ZTIdentifiers::groups);
    for (const auto& group : groups)
        for (const auto& sample : group)
            if (sample.hasType (ZTIdentifiers::sample))
                sounds.add (new ZTSamplerSound (registry, soundContext, nullptr, sample, group, groups));
    return sounds;
}

void ZTTestFileManagerHost::prepareEngineAfterLoad()
{
    ++enginePreparations;
    if (prepareHook)
        prepareHook();
}

void ZTTestFileManagerHost::clearEngine()
{
    ++engineClears;
    engineSounds.clear();
}

void ZTTestFileManagerHost::preloadSound (ZTSamplerSound& sound)
{
    // The hook runs before the preload size is set, so a hook that blocks holds the load at a
    // sound that has not been preloaded yet.
    if (preloadHook)
        preloadHook (sound);
    sound.setPreloadSize (holdInMemory ? -1 : 4096);
}

void ZTTestFileManagerHost::addSoundToEngine (ZTSamplerSound::Ptr sound)
{
    engineSounds.add (sound);
}

int ZTTestFileManagerHost::getNumEngineSounds() const
{
    return engineSounds.size();
}

juce::StringArray ZTTestFileManagerHost::getEngineSoundNames() const
{
    juce::StringArray names;
    for (auto* sound : engineSounds)
        names.add (sound->getFileName());
    return names;
}

float ZTTestFileManagerHost::renderBlock (juce::AudioBuffer<float>& buffer)
{
    // Entered before the check for a load. The other way round, a load could start between the
    // check and the entry, while no block was marked as running.
    const ZTRenderEpoch::ScopedBlock block (instrument.getRenderEpoch());
    buffer.clear();
    if (fileManager.isLoadInProgress())
        return 0.0f;

    const auto numSamples = juce::jmin (buffer.getNumSamples(), scratch.getNumSamples());
    // Read once, so the number of sounds mixed is the number compared with expectedSounds below.
    const auto numSounds = engineSounds.size();
    for (int i = 0; i < numSounds; ++i)
    {
        auto* file = engineSounds.getUnchecked (i)->getWaveCacheFile();
        if (file == nullptr || ! file->isOpened())
            continue;
        file->readSamplesWithoutWaiting (scratch, 0, numSamples, 0);
        // Scratch has two channels, so output channels beyond the second repeat its channel 1.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.addFrom (ch, 0, scratch, juce::jmin (ch, 1), 0, numSamples);
    }

    const auto peak = buffer.getMagnitude (0, numSamples);
    // An empty engine is silent and does not count. With 32 expected, an audible block over 20
    // sounds does.
    if (peak > 0.0f && numSounds != expectedSounds.load())
    {
        ++halfLoadedBlocks;
        lastHalfLoadedCount = numSounds;
    }
    return peak;
}

bool ZTTestFileManagerHost::runUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return ZTRunMessageLoopUntil (condition, timeoutMs);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> ZTTestPresetWriter::makePreset (const juce::File& folder, int count,
                                                                  juce::Array<int> missing, double seconds,
                                                                  int channels, const juce::String& prefix)
{
    auto preset = std::make_unique<juce::XmlElement> ("Zentaro");
    auto* groups = preset->createNewChildElement ("groups");
    auto* group = groups->createNewChildElement ("group");

    for (int i = 0; i < count; ++i)
    {
        const auto name = prefix + juce::String (i) + ".wav";
        // A missing index still gets its sample element below. With count 3 and missing {1},
        // s0.wav and s2.wav are written while the preset also names s1.wav.
        if (! missing.contains (i))
        {
            ZTTestSine sine;
            sine.numChannels = channels;
            sine.lengthInSamples = (int) (seconds * sine.sampleRate);
            sine.frequency = 220.0 + 10.0 * i;
            writeSineFile (folder.getChildFile (name), sine);
        }

        auto* sample = group->createNewChildElement ("sample");
        sample->setAttribute ("path", name);
        sample->setAttribute ("rootNote", 60);
        sample->setAttribute ("loNote", 0);
        sample->setAttribute ("hiNote", 127);
    }
    return preset;
}
