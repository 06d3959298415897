#include "ZTAudioProcessor.h"

#include "engine/ZTOscillatorSound.h"
#include "files/ZTTrash.h"
#include "model/ZTGroup.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTMidiAppender.h"
#include "processor/ZTProcessWideResources.h"

namespace ids = ZTIdentifiers;

namespace
{
    ZTAudioProcessor::LifecycleObserver& lifecycleObserver()
    {
        static ZTAudioProcessor::LifecycleObserver observer;
        return observer;
    }

}

juce::AudioProcessor::BusesProperties ZTAudioProcessor::makeBuses()
{
    auto buses = BusesProperties().withOutput ("Main Output", juce::AudioChannelSet::stereo(), true);
    for (int aux = 1; aux < numOutputBuses; ++aux)
        buses = buses.withOutput ("Aux Output " + juce::String (aux), juce::AudioChannelSet::stereo(), false);
    return buses;
}

namespace
{
    ZTAudioProcessor::EditorFactory& editorFactory()
    {
        static ZTAudioProcessor::EditorFactory factory;
        return factory;
    }
}

void ZTAudioProcessor::setEditorFactory (EditorFactory factory) { editorFactory() = std::move (factory); }

juce::AudioProcessorEditor* ZTAudioProcessor::createEditor()
{
    return editorFactory() != nullptr ? editorFactory() (*this) : nullptr;
}

bool ZTAudioProcessor::hasEditor() const { return editorFactory() != nullptr; }

void ZTAudioProcessor::setLifecycleObserver (LifecycleObserver observer)
{
    lifecycleObserver() = std::move (observer);
}

void ZTAudioProcessor::reportStep (const juce::String& step)
{
    if (auto& observer = lifecycleObserver())
        observer (step);
}

int ZTAudioProcessor::startupDelayForHost (juce::PluginHostType::HostType host)
{
    using Host = juce::PluginHostType;
    switch (host)
    {
        case Host::AbletonLive6: case Host::AbletonLive7: case Host::AbletonLive8: case Host::AbletonLive9:
        case Host::AbletonLive10: case Host::AbletonLive11: case Host::AbletonLiveGeneric:
            return abletonLiveStartupDelayMs;
        default:
            return defaultStartupDelayMs;
    }
}

juce::File ZTAudioProcessor::getSampleLibraryFolder()
{
    const auto folder = fileManager.getSampleLibraryFolder();
    return juce::File::isAbsolutePath (folder) ? juce::File (folder) : getDefaultSampleLibraryFolder();
}

bool ZTAudioProcessor::moveToTrash (const juce::File& item)
{
    return ZTTrash::moveToTrash (item);
}

ZTAudioProcessor::ZTAudioProcessor (juce::PluginHostType::HostType host)
    : juce::AudioProcessor (makeBuses())
{
    reportStep ("members");
    random.setSeedRandomly();
    ZTLog::getInstance()->logDebug ("ZTAudioProcessor constructor called.");

    startupDelayMs = startupDelayForHost (host);
    reportStep ("startupDelay");

    hostParameters.createParameters();
    reportStep ("hostParameters");

    settingsFiles.openFiles();
    userSettings = settingsFiles.getUserSettings();
    programSettings.applyAtConstruction();
    midiSettingsRefresh.refresh = [this] { programSettings.applyMidiSettings(); };
    offlineStarter.refresh = [this] { startTheInstrumentOffline(); };
    offlineWaitReport.refresh = [] {
        ZTLog::getInstance()->logWarning ("processBlock(): an offline render went on after waiting "
                                          + juce::String (offlineWaitLimitMs / 1000) + " s for the samples to load");
    };
    sampler.setNoteShaping (&velocityPreprocessor, &mpeCurveSettings); // every note through the user's curves
    reportStep ("settings");

    launchTime = juce::Time::getMillisecondCounter();
    reportStep ("launchTime");

    formatManager.registerBasicFormats();
    reportStep ("audioFormats");

    sampler.addListener (this);
    reportStep ("samplerListener");

    instrument.setGroupServices (this);
    instrument.attachChildTrees();
    instrument.setSequenceControl (&sequenceManager); // sequence bindings start and stop its players
    undoManager.clearUndoHistory(); // the empty preset's elements are not an edit to undo
    reportStep ("instrumentTrees");

    valueTreeState.state.addListener (this);
    stateForHostThreads.follow (valueTreeState.state);
    reportStep ("presetTreeListener");

    sampler.rebuildEffectChains();
    reportStep ("effectChains");

    fileManager.initialise();
    reportStep ("fileManager");

    onlineManager.initialise (*this);
    reportStep ("onlineManager");

    startTimer (100);
    reportStep ("timer");
}

ZTAudioProcessor::~ZTAudioProcessor()
{
    beingDestroyed = true;
    loginRestore.stopTimer();
    midiSettingsRefresh.cancelPendingUpdate();
    offlineStarter.cancelPendingUpdate();
    offlineWaitReport.cancelPendingUpdate();
    hostParameters.shutDown();
    reportStep ("beingDestroyed");

    stopTimer();
    reportStep ("timerStopped");

    onlineManager.shutDown();
    reportStep ("onlineManagerShutDown");

    fileManager.stopSampleLoading (1000);
    reportStep ("sampleLoadingStopped");

    valueTreeState.state.removeListener (this);
    sampler.removeListener (this);
    sampler.setNoteShaping (nullptr, nullptr); // the records go before the engine
    instrument.setSequenceControl (nullptr); // the players go before the instrument
    // The user interface's shared typefaces go with the processor and come back on their next use.
    ZTProcessWideResources::releaseAll();
    reportStep ("members");
}

//==============================================================================
juce::String ZTAudioProcessor::getVersionString() const
{
    return juce::String (productName) + " " + versionNumber + " ("
         + juce::AudioProcessor::getWrapperTypeDescription (wrapperType) + ")";
}

bool ZTAudioProcessor::isPastStartupDelayAt (juce::uint32 millisecondCounter) const
{
    return (float) (millisecondCounter - launchTime) > (float) startupDelayMs;
}

bool ZTAudioProcessor::isPastStartupDelay() const
{
    // The delay keeps a host's plug-in scan from loading anything; an offline render (a host's
    // export, bounce or freeze) wants its instrument at once.
    return isRenderingOffline() || isPastStartupDelayAt (juce::Time::getMillisecondCounter());
}

void ZTAudioProcessor::setNonRealtime (bool shouldBeNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (shouldBeNonRealtime);
    offlineWaitGaveUp = false;
}

void ZTAudioProcessor::followTheRenderPace (int numSamples) noexcept
{
    renderPace.blockArrived (numSamples, juce::Time::getMillisecondCounterHiRes());

    // A render found to run ahead of time gets its own bounded wait, as a declared one does.
    const auto aheadOfTime = renderPace.isAheadOfTime();
    if (aheadOfTime && ! wasAheadOfTime)
        offlineWaitGaveUp = false;
    wasAheadOfTime = aheadOfTime;
}

bool ZTAudioProcessor::waitForTheInstrumentOffline()
{
    // An offline render does not wait for the clock, so its blocks wait for the instrument: the
    // start-up load, a host state given just before, and the samples. Bounded, then it goes on.
    if (offlineWaitGaveUp || ! fileManager.isInstrumentOnItsWay())
        return false;

    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) offlineWaitLimitMs;
    // Only a render the host declares offline posts to the message thread (posting may
    // allocate): one found by its pace leaves the message thread's own timers and messages to
    // bring the instrument, as they do, its start-up delay being over.
    const auto mayPost = isNonRealtime();
    while (fileManager.isInstrumentOnItsWay())
    {
        if (onMessageThread)
            startTheInstrumentOffline();
        else if (mayPost)
            offlineStarter.triggerAsyncUpdate();

        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            offlineWaitGaveUp = true;
            if (mayPost)
                offlineWaitReport.triggerAsyncUpdate();
            return true;
        }
        juce::Thread::sleep (2);
    }
    return true;
}

void ZTAudioProcessor::startTheInstrumentOffline()
{
    fileManager.runStartupLoadIfDue();
    fileManager.deliverFinishedLibraryWalks(); // their posted messages wait behind this render
    if (fileManager.isHostStatePending())
        fileManager.loadStateInformationAsNeeded();

    // The loops and windows of the opened files come in messages that this thread, waiting
    // here, cannot dispatch: applied here as the message loop would.
    fileManager.applyPendingFileFacts();
}

void ZTAudioProcessor::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void ZTAudioProcessor::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void ZTAudioProcessor::callListeners (void (Listener::*notification)())
{
    // In order of registration; a listener removed by an earlier one is skipped.
    const auto snapshot = listeners;
    for (auto* listener : snapshot)
        if (listeners.contains (listener))
            (listener->*notification)();
}

void ZTAudioProcessor::notifyPresetUnloadedForLowMemory()
{
    callListeners (&Listener::presetUnloadedForLowMemory);
}

void ZTAudioProcessor::notifyMidiLearnStateChanged()
{
    callListeners (&Listener::midiLearnStateChanged);
}

float ZTAudioProcessor::getEstimatedMemoryUsage() const
{
    constexpr double bytesPerSample = 4.0;
    double bytes = 0.0;

    switch (sampler.getEngineModeSetting())
    {
        case ZTProgramSettings::engineModeDiskStreaming:
            bytes = (double) sampler.getReadBufferSize() * ZTMPESampler::numMpeVoices;
            for (auto* sound : sampler.copySounds())
            {
                const auto* file = sound->getWaveCacheFile();
                const auto* preload = sound->getPreloadBuffer();
                if (file != nullptr && preload != nullptr)
                    bytes += bytesPerSample * file->getNumChannels() * (preload->plainLength + preload->loopedLength);
            }
            break;

        case ZTProgramSettings::engineModeInMemory:
            bytes = (double) waveCacheRegistry.getMemoryUsage();
            break;

        default:
            break;
    }
    return 10.0f + (float) (bytes / 1048576.0);
}

//==============================================================================
void ZTAudioProcessor::updateHostParameters()
{
    hostParameters.updateHostParameters (valueTreeState.state, instrument.getVolume());
}

//==============================================================================
void ZTAudioProcessor::replacePresetTree (const juce::ValueTree& newTree)
{
    // The state object is replaced, so the processor moves its listener onto the new tree.
    valueTreeState.state.removeListener (this);
    // The edits of the previous preset belong to a tree that is gone: undoing one would change
    // nothing the user sees, or strip the new preset.
    undoManager.clearUndoHistory();
    valueTreeState.replaceState (newTree);
    valueTreeState.state.addListener (this);
    stateForHostThreads.follow (valueTreeState.state);
    valueTreeRedirected (valueTreeState.state);

    // A learn aimed at an element of the previous preset has nothing left to complete.
    if (midiLearn.isActive())
        midiLearn.cancel();
}

juce::ValueTree ZTAudioProcessor::copyPresetState()
{
    // A host thread never reads the tree that the message thread edits.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return valueTreeState.copyState();
    return stateForHostThreads.get();
}

void ZTAudioProcessor::clearHostParameterBindings()
{
    hostParameters.clearBindings();
}

void ZTAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = fileManager.createStateXml (true);
    ZTHostStateDocument::writeBlock (*state, destData);
}

void ZTAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host reads the parameters back as soon as this returns (and redraws its lanes), while
    // the preset loads later, on the message thread: they show the state's values from now on.
    if (const auto document = ZTHostStateDocument::readBlock (data, sizeInBytes))
        hostParameters.showPresetToCome (juce::ValueTree::fromXml (*document));
    fileManager.setStateInformation (data, sizeInBytes);
}

void ZTAudioProcessor::memoryWarningReceived()
{
    fileManager.unloadPreset (true, true);
    notifyPresetUnloadedForLowMemory();
}

ZTFileManagerHost::PerformanceOverrides ZTAudioProcessor::getPerformanceValues()
{
    PerformanceOverrides values;
    values.velocityOutHigh = velocityPreprocessor.outHigh.load();
    values.velocityOutLow = velocityPreprocessor.outLow.load();
    values.velocityDrive = velocityPreprocessor.drive.load();
    values.velocityCompression = velocityPreprocessor.compression.load();
    values.velocityRandom = velocityPreprocessor.random.load();
    values.mpeTimbreSensitivity = mpeCurveSettings.timbreSensitivity.load();
    values.mpeTimbreMin = mpeCurveSettings.timbreMin.load();
    values.mpeTimbreMax = mpeCurveSettings.timbreMax.load();
    values.mpePressureSensitivity = mpeCurveSettings.pressureSensitivity.load();
    values.mpePressureMin = mpeCurveSettings.pressureMin.load();
    values.mpePressureMax = mpeCurveSettings.pressureMax.load();
    return values;
}

void ZTAudioProcessor::applyPerformanceOverrides (const PerformanceOverrides& overrides)
{
    programSettings.loadVelocityPreprocessorSettings();
    auto apply = [] (auto& field, const auto& value) {
        if (value.has_value())
            field = *value;
    };
    apply (velocityPreprocessor.outHigh, overrides.velocityOutHigh);
    apply (velocityPreprocessor.outLow, overrides.velocityOutLow);
    apply (velocityPreprocessor.drive, overrides.velocityDrive);
    apply (velocityPreprocessor.compression, overrides.velocityCompression);
    apply (velocityPreprocessor.random, overrides.velocityRandom);

    programSettings.loadMpeSensitivitySettings();
    apply (mpeCurveSettings.timbreSensitivity, overrides.mpeTimbreSensitivity);
    apply (mpeCurveSettings.timbreMin, overrides.mpeTimbreMin);
    apply (mpeCurveSettings.timbreMax, overrides.mpeTimbreMax);
    apply (mpeCurveSettings.pressureSensitivity, overrides.mpePressureSensitivity);
    apply (mpeCurveSettings.pressureMin, overrides.mpePressureMin);
    apply (mpeCurveSettings.pressureMax, overrides.mpePressureMax);
}

juce::ReferenceCountedArray<ZTSamplerSound> ZTAudioProcessor::buildInstrumentModel()
{
    // The instrument shares the preset tree. The zones it lists for loading move to the file
    // manager's load, which keeps the missing ones.
    instrument.loadFromTree (valueTreeState.state);
    undoManager.clearUndoHistory(); // whatever reading the preset wrote is not the user's edit

    juce::ReferenceCountedArray<ZTSamplerSound> sounds;
    const auto waiting = instrument.getSamplesToLoad();
    for (auto* zone : waiting)
    {
        if (auto* sound = dynamic_cast<ZTSamplerSound*> (zone))
            sounds.add (sound);
        instrument.removeSampleToLoad (zone);
    }
    return sounds;
}

ZTSampleZone::Ptr ZTAudioProcessor::createSampleZone (ZTGroup& group, const juce::ValueTree& sample,
                                                     const juce::ValueTree& groupTree, const juce::ValueTree& groupsTree)
{
    return new ZTSamplerSound (waveCacheRegistry, instrument, &group, sample, groupTree, groupsTree);
}

juce::SynthesiserSound::Ptr ZTAudioProcessor::createOscillatorSound (ZTGroup& group, const juce::ValueTree& oscillator,
                                                                    const juce::ValueTree& groupTree,
                                                                    const juce::ValueTree& groupsTree)
{
    return new ZTOscillatorSound (instrument, instrument.getRenderEpoch(), &getPresetFolders(), &group, oscillator,
                                  groupTree, groupsTree);
}

void ZTAudioProcessor::removeSoundFromEngine (ZTSampleZone& zone)
{
    if (auto* sound = dynamic_cast<ZTSamplerSound*> (&zone))
        sampler.removeSound (sound);
}

void ZTAudioProcessor::removeOscillatorSoundsFromEngine (ZTGroup& group, const juce::SynthesiserSound* sound)
{
    sampler.removeOscillatorSounds (group, sound);
}

bool ZTAudioProcessor::isHeldByALiveGroup (const ZTSamplerSound& sound) const
{
    // The group is looked for by address first: a zone's group may already be gone.
    for (const auto& group : instrument.getGroups())
        if (group != nullptr && group.get() == sound.getGroup())
            return group->getSoundForTree (sound.getSampleTree()).get() == &sound;
    return false;
}

void ZTAudioProcessor::beginSampleLoad()
{
    // Zones added to a loaded preset (an edit or an undo, not a load) open their files on the
    // file manager's load threads, as a load's do; each plays once its file has opened.
    juce::ReferenceCountedArray<ZTSamplerSound> sounds;
    for (auto* zone : juce::ReferenceCountedArray<ZTSampleZone> (instrument.getSamplesToLoad()))
    {
        // Only a zone its group still holds may play: a zone left over from an element or a
        // group that has gone would outlive its group in the engine.
        auto* sound = dynamic_cast<ZTSamplerSound*> (zone);
        if (sound == nullptr)
            continue;
        if (isHeldByALiveGroup (*sound))
            sounds.add (sound);
        instrument.removeSampleToLoad (zone);
    }

    fileManager.loadSamplesOfEdits (std::move (sounds), [this] (ZTSamplerSound& sound, bool opened) {
        // The edit may have been undone while the file opened; a file that failed is tried
        // again by the next edit's load.
        if (! isHeldByALiveGroup (sound))
            return;
        if (opened)
            sampler.addSound (&sound);
        else
            instrument.addSampleToLoad (&sound);
    });
}

void ZTAudioProcessor::clearEngine()
{
    sampler.turnOffAllVoices (false);
    sampler.clearSounds();
    for (int bus = 0; bus < sampler.getNumOutputBuses(); ++bus)
        sampler.getOutputBus (bus).getChain().clear();
    sampler.getGlobalModulators().clear();
}

void ZTAudioProcessor::prepareEngineAfterLoad()
{
    sampler.getZoneIndex().rebuild(); // every loaded zone is found by the first note after the load
    sampler.rebuildBuffersIfNeeded();
    programSettings.applyMidiSettings();

    // The players run on the audio thread through every load, so the reset is posted to them:
    // the first block that runs from now on carries it out, before its own notes.
    sequenceManager.resetAll();
}

void ZTAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    ZTLog::getInstance()->logDebug ("Value tree property changed: " + tree.getType().toString() + " >> "
                                    + property.toString());

    // Controls, the main volume and the main tuning: the host parameters bound to them follow.
    hostParameters.controlPropertyChanged (tree, property);

    // The master pitch-bend range defaults to the instrument's, so the MIDI settings follow it.
    // They are applied on the message thread's next turn, once the instrument has read the new
    // range itself (its listener may come after this one).
    if (tree.hasType (ids::groups) && property == ids::pitchBendRange)
        midiSettingsRefresh.triggerAsyncUpdate();
}

void ZTAudioProcessor::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    ZTLog::getInstance()->logDebug ("Value tree removed: " + child.getType().toString());
}

void ZTAudioProcessor::valueTreeRedirected (juce::ValueTree& tree)
{
    ZTLog::getInstance()->logDebug ("Value tree redirected: " + tree.getType().toString());
}

void ZTAudioProcessor::timerCallback()
{
    if (! startupStepDone && isPastStartupDelay())
    {
        startupStepDone = true;
        stopTimer();
        scheduleLoginRestore();

        // The random notes keep going when the mode was switched on before the delay passed.
        if (randomNoteTestEnabled)
            startTimer (ZTRandomNoteTest::tickIntervalMs);
    }

    if (randomNoteTestEnabled)
        randomNotes.tick();
}

void ZTAudioProcessor::scheduleLoginRestore()
{
    // The login restore waits a little longer, so that hosts scanning plug-ins never reach the
    // account service.
    const auto delay = 5000 + (int) (5000.0f * random.nextFloat());
    loginRestore.restore = [this] { onlineManager.restoreSession(); };
    loginRestore.delayMs = delay;
    loginRestore.startTimer (delay);
}

void ZTAudioProcessor::setRandomNoteTestEnabled (bool shouldBeOn)
{
    if (shouldBeOn == randomNoteTestEnabled)
        return;

    randomNoteTestEnabled = shouldBeOn;
    if (shouldBeOn)
    {
        instrument.updateMappedNotes(); // the test mode may press a held key again only where a sound answers it
        randomNotes.reset();
        startTimer (ZTRandomNoteTest::tickIntervalMs);
        return;
    }

    randomNotes.releaseAll();
    stopTimer();

    // Switching the mode off early must not cancel the login restore that start-up schedules.
    if (! startupStepDone)
        startTimer (100);
}

void ZTAudioProcessor::controllerChanged (int channel, int controller, int value)
{
    handleMidiLearnController (channel, controller, value);
}

void ZTAudioProcessor::deviceTokenRefreshed (const juce::String& token)
{
    if (token.isNotEmpty())
        onlineManager.registerDeviceToken (token);
}

//==============================================================================
void ZTAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    sampler.prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    renderPace.prepare (sampleRate);

    // During a load the sample buffers are rebuilt at the end of the load instead.
    if (! fileManager.getLoadingStatus().isLoadInProgress())
        sampler.rebuildBuffersIfNeeded();

    engineOutput.prepare (maximumExpectedSamplesPerBlock);
    notePrePass.prepare();
    pieceMidi.ensureSize (ZTNotePrePass::defaultCapacityBytes);

    // The limiter runs over the main output's two channels only: the auxiliary outputs keep the
    // level the engine gives them, which presets balanced on them rely on.
    masterLimiter.setNumChannels (2);
    masterLimiter.prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);

    tempoManager.setSampleRate (sampleRate);
}

bool ZTAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    auto monoOrStereo = [] (const juce::AudioChannelSet& set) {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    // A bus the layout does not name counts as disabled; input buses are not looked at.
    if (! monoOrStereo (layouts.getMainOutputChannelSet()))
        return false;

    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
        if (! layouts.outputBuses[bus].isDisabled() && ! monoOrStereo (layouts.outputBuses[bus]))
            return false;

    return true;
}

void ZTAudioProcessor::processNoteBindings (juce::MidiBuffer& midi) noexcept
{
    notePrePass.process (midi, instrument, getGlobalModulators());
}

ZTModulatorBank* ZTAudioProcessor::getGlobalModulators() noexcept
{
    return &sampler.getGlobalModulators();
}

void ZTAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Before the block's epoch opens: the load waited for may itself wait for open blocks. The
    // pace is measured in every block, without a lock; only a render found to be offline looks
    // at the load, which takes one.
    followTheRenderPace (buffer.getNumSamples());
    if (isRenderingOffline() && waitForTheInstrumentOffline())
        renderPace.restartAfterAWait (juce::Time::getMillisecondCounterHiRes());

    // The knobs a host automates act through the preset, which only the message thread writes:
    // an offline block waits for it, so it hears the host's change of this block. (Main volume
    // and tuning reach the sound at once anyway.)
    if (isRenderingOffline() && hostParameters.waitForHostChangesOffline (isNonRealtime(), hostChangeWaitLimitMs))
        renderPace.restartAfterAWait (juce::Time::getMillisecondCounterHiRes());

    const ZTLog::RealtimeScope realtime;
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    // The block is opened on the epoch before anything of the model is read or the load mark is
    // looked at: a load or unload that sets the mark then waits for this block, so nothing it
    // tears down is in use here.
    const ZTRenderEpoch::ScopedBlock block (instrument.getRenderEpoch());

    tempoManager.updateFromHost (getPlayHead());
    keyboardBridge.processNextMidiBuffer (midi, numSamples);
    sequenceManager.carryOutPostedCommands();
    processNoteBindings (midi);
    sequenceManager.renderNextBlock (midi, numSamples);
    pitchBendModWheelState.trackPitchBendAndModWheel (midi, numSamples);

    buffer.clear();

    // While a load runs the block stays silent and the peaks keep their last values; the MIDI
    // side above and below goes on.
    if (! fileManager.getLoadingStatus().isLoadInProgress())
    {
        renderEngine (buffer, midi);
        masterLimiter.processBlock (buffer, midi);
        ZTLimiterProcessor::silenceNonFinite (buffer, masterLimiter.getNumChannels());
        ZTEngineOutput::recordPeaks (buffer, engineStatus);
    }

    if (! programSettings.isMidiOutputEnabled())
        midi.clear();
}

void ZTAudioProcessor::renderEngine (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    // A host that sends more than it announced is served in pieces of the prepared size, each
    // with its own MIDI moved to the piece's start.
    const auto numSamples = buffer.getNumSamples();
    const auto capacity = engineOutput.getCapacity();
    if (capacity <= 0)
        return;

    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto length = juce::jmin (capacity, numSamples - start);
        const auto& pieceEvents = length == numSamples ? midi : pieceMidi;
        if (length != numSamples)
        {
            pieceMidi.clear();
            ZTMidiAppender (pieceMidi).addEvents (midi, start, length, -start);
        }

        auto& output = engineOutput.beginPiece (length);
        sampler.renderNextBlock (output, pieceEvents, length);
        engineOutput.copyToOutputs (*this, buffer, start, length);
    }
}
