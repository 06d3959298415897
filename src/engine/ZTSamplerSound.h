#pragma once

#include "engine/LoadingError.h"
#include "engine/ZTCurvedADSR.h"
#include "engine/ZTWaveCacheFile.h"
#include "model/ZTSampleZone.h"
#include "modulation/ZTModulationData.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ZTGroup;
class ZTInstrumentContext;
class ZTWaveCacheRegistry;

/**
    One sample zone: the typed, always-current view of one `sample` element, with the shared
    sample file it plays.

    Every attribute is read from the `sample` element, else from its `group`, else from `groups`,
    else from the default (presence decides, not the value). `volume` does not fall back; the list
    attributes (`tags`, `silencedByTags`, `previousNotes`) are the union of the three levels.

    Threads:
    - Construction, attribute re-reads, handleAsyncUpdate and the listener calls run on the
      message thread; the sample load opens the path it read there on its own threads
      (openPath), so no other thread reads the tree.
      Listeners may register and leave on any thread but the audio thread: the list has its own
      lock, held while the listeners are told (so it comes after the engine lock and before the
      sound's own lock).
    - The audio thread and the streaming threads call the zone tests and the getters. Every stored
      value is a single atomic number (a window's two bounds, an output's target and volume may be
      seen half changed for one block); the tag lists live in fixed storage that a re-read
      overwrites in place after dropping their count, and never reallocates.
    - The sample window and loop settings change under the sound's lock, which preloading holds;
      binding to a file (openPath, detachFromFile) holds it too, and takes the registry's and the
      file's locks inside it.
    - Preloads are immutable once built. setPreloadSize builds the next one beside the current one
      and publishes it with one atomic store; the replaced one is kept until no stream reads the
      sound (beginStreaming / endStreaming), so no read ever sees a half-built buffer.
*/
class ZTSamplerSound : public ZTSampleZone,
                       private juce::ValueTree::Listener,
                       private ZTWaveCacheFile::Listener,
                       private juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZTSamplerSound>;

    static constexpr int numControllers = 128;
    static constexpr int numOutputs = 8;
    static constexpr int maxTags = 128;

    enum SequenceMode { always = 0, roundRobin = 1, trueRandom = 2, random = 3 };
    enum Trigger { attackTrigger = 1, releaseTrigger = 2, ccTrigger = 3, firstTrigger = 4, legatoTrigger = 5,
                   continuousTrigger = 6 };
    enum CrossfadeMode { equalPower = 1, linear = 2 };
    enum PlaybackMode { followEngine = 0, memory = 1 };
    enum GlideMode { glideOff = 0, glideLegato = 1, glideAlways = 2 };
    enum TimeUnit { seconds = 0, beats = 1, samples = 2 };
    enum SilencingMode { silenceNormal = 1, silenceFast = 2 };

    /** {low, high-exclusive}: a value v passes when low <= v < high. */
    struct Window
    {
        int low = 0;
        int high = 128;
        bool contains (int value) const noexcept { return value >= low && value < high; }
    };

    struct Output
    {
        int target = 0;
        float volume = 1.0f;
    };

    /** Fixed storage for tag indices, so that a re-read never frees what the audio thread reads. */
    struct TagList
    {
        std::array<int, maxTags> indices {};
        std::atomic<int> count { 0 };
        const int* data() const noexcept { return indices.data(); }
        int size() const noexcept { return count.load (std::memory_order_acquire); }
    };

    /** Told on the message thread once the file's facts are applied and buffers must be prepared. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void soundNeedsPreparing (ZTSamplerSound* sound) = 0;
    };

    ZTSamplerSound (ZTWaveCacheRegistry& registry, ZTInstrumentContext& instrument, ZTGroup* group,
                    const juce::ValueTree& sampleTree, const juce::ValueTree& groupTree,
                    const juce::ValueTree& groupsTree);
    ~ZTSamplerSound() override;

    /** Re-reads the attribute (or attribute pair) that the name designates; other names do nothing. */
    void readAttribute (const juce::Identifier& name, bool useFallback);

    /** The zone's `path` with its fallbacks, as a re-read of it finds it. Message thread. */
    juce::String readPathText() const;

    /** Binds the zone to the file of that path and opens the file when it is not open yet, as a
        re-read of `path` does, without reading the tree: the sample load takes the path on the
        message thread and opens it on its own threads. Message or loading thread, under the
        sound's lock, so two binds at once never leave the zone listed by two files. */
    void openPath (const juce::String& path);

    /** Any thread but the audio thread: the engine registers from the sample-loading thread
        while the message thread may be telling the listeners. */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // ZTSampleZone
    const juce::ValueTree& getSampleTree() const noexcept override { return sampleTree; }
    ZTWaveCacheFile* getWaveCacheFile() const noexcept override { return file.load(); }
    void detachFromFile() override;
    void leavePreset() override;

    /** A zone that plays from memory holds its file's memory copy; letting go frees it with the
        last zone of the file. Message or loading thread, under the sound's lock. Throws
        LoadingError, holding nothing, when the copy cannot be allocated. */
    void setHoldsMemoryCopy (bool shouldHold);
    bool holdsMemoryCopy() const noexcept { return holdingMemoryCopy.load(); }

    bool isFileInfoReady() const noexcept { return fileInfoReady.load(); }

    /** The file has opened and its facts (the window and loop it gives the zone) wait for the
        message thread: until then the zone plays as if its file had no loop. Any thread. */
    bool areFileFactsPending() const noexcept { return isUpdatePending(); }

    /** Applies the file's facts now when they still wait: for a render on the message thread
        that cannot let the message loop run first. Message thread. */
    void applyPendingFileFacts() { handleUpdateNowIfNeeded(); }

    /** The part of the file's path after its last separator; empty until a path was read. */
    juce::String getFileName() const;

    //==============================================================================
    // Zone tests (any thread; allocate nothing)
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int) override { return true; }
    bool velocityMatches (float velocity) const noexcept;
    bool ccWindowsMatch (const int ccValues[numControllers]) const noexcept;
    bool triggerControllerMatches (int controller, int value) const noexcept;
    bool legatoIntervalMatches (const bool heldNotes[128], int note) const noexcept;
    bool previousNotesMatch (const bool previousNotes[128]) const noexcept;

    //==============================================================================
    // Stored values
    bool isEnabled() const noexcept { return enabled; }
    int getSequenceMode() const noexcept { return sequenceMode; }
    int getSequenceLength() const noexcept { return sequenceLength; }
    int getSequencePosition() const noexcept { return sequencePosition; }
    float getVolume() const noexcept { return volume; }
    int getRootNote() const noexcept { return rootNote; }
    float getVelocityLow() const noexcept { return velocityLow; }
    float getVelocityHigh() const noexcept { return velocityHigh; }
    Window getControllerWindow (int controller) const noexcept;
    Window getTriggerWindow (int controller) const noexcept;
    float getTuning() const noexcept { return tuning; }
    float getPan() const noexcept { return pan; }
    int getPlaybackMode() const noexcept { return playbackMode; }
    bool isAmpEnvelopeEnabled() const noexcept { return ampEnvEnabled; }
    ZTCurvedADSR::Parameters getEnvelopeParameters() const noexcept;
    float getPitchKeyTrack() const noexcept { return pitchKeyTrack; }
    int getTrigger() const noexcept { return trigger; }
    float getReleaseTriggerDecay() const noexcept { return releaseTriggerDecay; }
    int getLoopCrossfadeMode() const noexcept { return loopCrossfadeMode; }
    const TagList& getTags() const noexcept { return tagIndices; }
    const TagList& getSilencedByTags() const noexcept { return silencedByTagIndices; }
    int getLegatoInterval() const noexcept { return legatoInterval; }
    float getSilencingDecay() const noexcept { return silencingDecay; }
    int getSilencingMode() const noexcept { return silencingMode; }
    bool hasPreviousNote (int note) const noexcept;
    float getAmpVelTrack() const noexcept { return ampVelTrack; }
    float getGlideTime() const noexcept { return glideTime; }
    int getGlideMode() const noexcept { return glideMode; }
    float getDelay() const noexcept { return delay; }
    int getDelayUnit() const noexcept { return delayUnit; }
    bool isRetriggerEnabled() const noexcept { return retriggerEnabled; }
    float getRetriggerInterval() const noexcept { return retriggerInterval; }
    int getRetriggerIntervalUnit() const noexcept { return retriggerIntervalUnit; }
    int getOutputTarget (int output) const noexcept;
    float getOutputVolume (int output) const noexcept;

    int getStart() const noexcept { return start; }
    int getEnd() const noexcept { return end; }
    int getLoopStart() const noexcept { return loopStart; }
    int getLoopEnd() const noexcept { return loopEnd; }
    int getLoopCrossfade() const noexcept { return loopCrossfade; }
    bool isLoopEnabled() const noexcept { return loopEnabled; }

    // Effective sample window, computed from the stored values and the file's length.
    int getEffectiveEnd() const noexcept;
    int getEffectiveStart() const noexcept;
    int getEffectiveLoopEnd() const noexcept;
    int getEffectiveLoopStart() const noexcept;
    int getEffectiveLoopCrossfade() const noexcept;

    /** The zone's whole tuning in semitones: its group's and the instrument's tuning, each folded
        with the row's entries that address it (a row of one 64-sample slice, or null), plus the
        zone's own. Audio thread; allocates nothing. */
    float getTuningSemitones (const ZTModulationData::Row* row) const noexcept;

    // The owning group, as the zone selection and modulation matching see it.
    ZTGroup* getGroup() const noexcept { return group; }
    int getGroupIndex() const noexcept;
    const int* getGroupTagIndices() const noexcept;
    int getGroupTagCount() const noexcept;

    //==============================================================================
    // Setters (the sample window and loop settings under the sound's lock)
    void setStart (int newStart);
    void setEnd (int newEnd);
    void setLoopStart (int newLoopStart);
    void setLoopEnd (int newLoopEnd);
    void setLoopCrossfade (int newLoopCrossfade);
    void setLoopCrossfadeMode (int newMode);
    void setLoopEnabled (bool shouldLoop);
    void setPlaybackMode (int newMode);
    void setPan (float newPan);
    void setGlideTime (float newGlideTime);
    void setSequenceLength (int newLength);

    //==============================================================================
    // Reading and preloading

    /** The first frames of the zone kept in memory, from the effective start, immutable once
        published. Two planar channels: left at getChannel (0), right at getChannel (1). */
    struct Preload
    {
        int firstFrame = 0;     ///< the file frame of the plain buffer's first frame
        int plainLength = 0;    ///< frames in the plain buffer
        int loopedLength = 0;   ///< frames in the loop-unrolled buffer; 0 when there is none
        int requestedSize = 0;
        int resumePosition = 0; ///< where reading continues after the buffer in use
        juce::HeapBlock<float, true> plain, looped;

        bool usesLoopedBuffer() const noexcept { return loopedLength > 0; }
        int getLength() const noexcept { return usesLoopedBuffer() ? loopedLength : plainLength; }
        const float* getChannel (int channel) const noexcept
        {
            return usesLoopedBuffer() ? looped.get() + channel * loopedLength : getPlainChannel (channel);
        }
        const float* getPlainChannel (int channel) const noexcept { return plain.get() + channel * plainLength; }
    };

    /** Builds the preload: `frames` frames from the effective start (-1: to the end of the file),
        and for a loop that ends before `frames` the loop-unrolled buffer of that size. Message or
        loading thread. Throws LoadingError when the memory cannot be had. */
    void setPreloadSize (int frames);

    /** The preload in use (the loop-unrolled buffer when one was built), or null. */
    const Preload* getPreloadBuffer() const noexcept { return preload.load(); }

    bool isPrepared() const noexcept { return prepared.load(); }

    /** Whether the zone has audio at this file position (always, while it loops). */
    bool hasSampleAt (int position) const noexcept;

    /** Writes numSamples frames of both channels into the buffer from frame destStart on, taken
        from file frame filePosition on, with the loop crossfade applied when crossfadeLoop is set.
        fromAudioThread reads the file without waiting for any lock (frames it cannot read so are
        zeros, counted by getRefusedReads). Allocates nothing. */
    void readSamples (juce::AudioBuffer<float>& buffer, int numSamples, int filePosition, int destStart,
                      bool crossfadeLoop, bool fromAudioThread = false) const;

    /** Reads numSamples frames into the buffer from frame destStart on, wrapping at the loop
        while it is enabled; returns the file position at which the next read continues. */
    int readWithLoop (juce::AudioBuffer<float>& buffer, int numSamples, int position, int destStart = 0,
                      bool fromAudioThread = false) const;

    /** A stream starts or stops reading this zone's preload (any thread, lock-free). Replaced
        preloads are freed only while no stream reads. */
    void beginStreaming() noexcept { activeStreams.fetch_add (1); }
    void endStreaming() noexcept { activeStreams.fetch_sub (1); }
    int getNumStreams() const noexcept { return activeStreams.load(); }

    /** Replaced preloads still kept for streams that may read them (message thread). */
    int getNumRetiredPreloads() const;

    /** Reads of the audio thread that found the file busy and gave zeros (process-wide). */
    static juce::int64 getRefusedReads() noexcept;

private:
    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& name) override;
    // ZTWaveCacheFile::Listener
    void waveCacheFileLoaded (ZTWaveCacheFile* loadedFile) override;
    void waveCacheFileReleased (ZTWaveCacheFile* releasedFile) override;
    // juce::AsyncUpdater
    void handleAsyncUpdate() override;

    juce::var getPropertyWithFallback (const juce::Identifier& name, bool useFallback, const juce::var& defaultValue) const;
    juce::StringArray getTokensFromAllLevels (const juce::Identifier& name) const;
    const juce::ValueTree* firstLevelWith (const juce::Identifier& name) const;

    bool readCommonAttribute (const juce::Identifier& name, bool useFallback);
    bool readEnvelopeAttribute (const juce::Identifier& name, bool useFallback);
    bool readPlaybackAttribute (const juce::Identifier& name, bool useFallback);
    bool readSampleWindowAttribute (const juce::Identifier& name, bool useFallback);
    bool readOutputAttribute (const juce::Identifier& name, bool useFallback);
    bool readControllerAttribute (const juce::Identifier& name, bool useFallback);

    void readVelocityRange (bool useFallback);
    void readKeyRange (bool useFallback);
    void readControllerWindows (bool useFallback);
    void readControllerWindow (int controller, bool useFallback);
    void listNarrowedController (int controller) noexcept;
    void readTriggerWindow (int controller, bool useFallback);
    void readTagList (const juce::Identifier& name, TagList& list);
    void readPreviousNotes (bool useFallback);
    void readPath (bool useFallback);
    void readFileWindow();
    void writeFileFacts();
    void writeRelativePath();

    void bindToFile (ZTWaveCacheFile* newFile);

    template <typename Value>
    void setWindowValue (std::atomic<Value>& field, Value newValue, bool changeUnprepares);
    void markUnprepared() noexcept { prepared = false; }

    void buildPreload (Preload& next, int frames, ZTWaveCacheFile& source) const;
    void releaseRetiredPreloads();
    void readPlain (const Preload* source, juce::AudioBuffer<float>& buffer, int numSamples, int filePosition,
                    int destStart, bool fromAudioThread) const;
    void readCrossfaded (const Preload* source, juce::AudioBuffer<float>& buffer, int numSamples, int filePosition,
                         int destStart, bool fromAudioThread) const;
    void readSamplesFrom (const Preload* source, juce::AudioBuffer<float>& buffer, int numSamples, int filePosition,
                          int destStart, bool crossfadeLoop, bool fromAudioThread) const;
    int readWithLoopFrom (const Preload* source, juce::AudioBuffer<float>& buffer, int numSamples, int position,
                          int destStart, bool fromAudioThread) const;

    ZTWaveCacheRegistry& registry;
    ZTInstrumentContext& instrument;
    ZTGroup* const group;
    juce::ValueTree sampleTree;
    juce::ValueTree groupTree;
    juce::ValueTree groupsTree;

    // Locked: registration comes from the loading thread, the calls from the message thread,
    // which holds the list's lock while it tells the listeners.
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    // Stored values (message thread writes, audio thread reads)
    template <typename Value>
    using Shared = std::atomic<Value>;

    struct SharedWindow
    {
        Shared<int> low { 0 }, high { 128 };
        void set (Window w) noexcept { low = w.low; high = w.high; }
        Window get() const noexcept { return { low.load (std::memory_order_relaxed), high.load (std::memory_order_relaxed) }; }
    };

    struct SharedOutput
    {
        Shared<int> target { 0 };
        Shared<float> volume { 1.0f };
    };

    Shared<bool> enabled { true };
    Shared<int> trigger { attackTrigger };
    Shared<int> sequenceMode { always };
    Shared<int> sequenceLength { 0 };
    Shared<int> sequencePosition { 1 };
    Shared<int> legatoInterval { -99 };
    Shared<int> glideMode { glideLegato };
    Shared<float> glideTime { 0.0f };
    Shared<float> delay { 0.0f };
    Shared<int> delayUnit { seconds };
    Shared<bool> retriggerEnabled { false };
    Shared<float> retriggerInterval { 4.0f };
    Shared<int> retriggerIntervalUnit { beats };
    Shared<int> silencingMode { silenceFast };
    Shared<float> silencingDecay { 0.0f };
    Shared<float> releaseTriggerDecay { 0.0f };

    std::array<Shared<bool>, 128> keyRange {};
    Shared<float> velocityLow { 0.0f };
    Shared<float> velocityHigh { 1.0f };
    std::array<SharedWindow, numControllers> controllerWindows;
    // One bit for each controller whose window was narrowed, so that a note-on tests those
    // alone: every other window takes any controller value, 0..127. Bits are set, not written,
    // so threads reading the zone's attributes at once never lose one another's; a window
    // widened again keeps its bit until all windows are read again.
    std::array<Shared<juce::uint64>, numControllers / 64> narrowedControllers {};
    std::array<SharedWindow, numControllers> triggerWindows;
    std::array<Shared<bool>, 128> previousNotes {};
    Shared<bool> hasPreviousNotes { false };
    TagList tagIndices;
    TagList silencedByTagIndices;

    Shared<int> rootNote { 48 };
    Shared<float> tuning { 0.0f };
    Shared<float> pan { 0.0f };
    Shared<float> volume { 1.0f };
    Shared<float> ampVelTrack { 1.0f };
    Shared<float> pitchKeyTrack { 1.0f };
    // The envelope, attack to release curve, in the order of ZTCurvedADSR::Parameters.
    Shared<float> attack { 0.0f }, decay { 0.0f }, sustain { 1.0f }, release { 0.5f };
    Shared<float> attackCurve { -100.0f }, decayCurve { 100.0f }, releaseCurve { 100.0f };
    Shared<bool> ampEnvEnabled { true };
    std::array<SharedOutput, numOutputs> outputs;

    // Sample window (under the lock)
    mutable juce::CriticalSection lock;
    Shared<int> start { 0 };
    Shared<int> end { -1 };
    Shared<int> loopStart { 0 };
    Shared<int> loopEnd { 0 };
    Shared<int> loopCrossfade { 0 };
    Shared<bool> loopEnabled { false };
    Shared<int> loopCrossfadeMode { equalPower };
    Shared<int> playbackMode { followEngine };
    std::atomic<bool> prepared { false };

    // Preloads (built under the lock, read lock-free)
    std::atomic<const Preload*> preload { nullptr };
    std::unique_ptr<Preload> currentPreload;
    std::vector<std::unique_ptr<Preload>> retiredPreloads;
    std::atomic<int> activeStreams { 0 };

    // The file
    std::atomic<ZTWaveCacheFile*> file { nullptr };
    juce::String fileName;
    mutable juce::CriticalSection fileNameLock;
    std::atomic<bool> holdingMemoryCopy { false };
    bool leftThePreset = false; // under the sound's lock
    std::atomic<bool> fileInfoReady { false };

    JUCE_DECLARE_NON_COPYABLE (ZTSamplerSound)
};
