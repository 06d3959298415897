#pragma once

#include "processor/ZTAudioParameterFloat.h"

class ZTInstrument;

#include <array>
#include <atomic>

/** The 34 host parameters and their bindings to the preset: "mainVolume" and "mainTuning"
    follow the `groups` element, the 32 generic slots "param000".."param031" follow the knobs and
    XY pads of the preset's first tab.

    Threads: relabelling and control changes run on the thread that changed the tree (message or
    loading thread). A host change that arrives off the message thread is stored in a fixed slot
    per parameter (the latest value wins) and applied by this object's message-thread timer, so
    the audio thread neither allocates nor locks. The main volume and the main tuning reach the
    sound at once as well, through the instrument's atomic values: an export runs many times
    faster than the timer, and a host's automation must sound in the block it is sent for. Every
    write into the preset goes through the undo manager and leaves out the given tree listener,
    so it is not echoed back. */
class ZTHostParameters : private juce::AudioProcessorParameter::Listener,
                         private juce::Timer
{
public:
    static constexpr int numGenericSlots = 32;
    static constexpr int numParameters = 2 + numGenericSlots;
    static constexpr int mainVolumeIndex = 0;
    static constexpr int mainTuningIndex = 1;

    /** What host parameter i follows: an attribute of a preset element. */
    struct Binding
    {
        juce::ValueTree tree;
        juce::Identifier property;
    };

    ZTHostParameters (juce::AudioProcessor& processor, juce::UndoManager& undoManager,
                      juce::ValueTree::Listener* listenerToExclude, ZTInstrument& instrument);

    /** Creates the 34 parameters and adds them to the processor, in index order. Called once. */
    void createParameters();
    ~ZTHostParameters() override;

    /** Relabels and rebinds every parameter from the preset tree (its `ui` and `groups`). */
    void updateHostParameters (const juce::ValueTree& presetTree, float instrumentVolume);

    /** Shows the host the names, ranges and values of a preset that is still to load (a host's
        state, applied later on the message thread), without binding to it or writing anything
        into the preset loaded now. Any thread; the host is told of the values only. */
    void showPresetToCome (const juce::ValueTree& presetTree);

    /** Applies one property of a control to one parameter: `name`, a range property, or a value. */
    void updateHostParameterFromControl (ZTAudioParameterFloat& parameter, const juce::ValueTree& control,
                                         const juce::Identifier& property, const juce::String& defaultName);

    /** A bound element's attribute changed: the bound parameter follows it. */
    void controlPropertyChanged (const juce::ValueTree& tree, const juce::Identifier& property);

    /** Forgets every binding (the preset is being unloaded). */
    void clearBindings();

    /** Message thread: writes a parameter's value into its bound attribute when it differs. */
    void applyHostParameterChange (int index);

    /** Stops applying changes: set before the owner starts tearing things down. */
    void shutDown();

    /** For a render that runs offline: waits, at most limitMs, until the message thread has
        written every host change made so far into the preset, so the block about to render
        hears it (an export runs many times faster than the timer that applies changes
        otherwise). On the message thread the changes are applied at once. With mayPost (a
        render the host declares offline) the message thread is asked to apply them now;
        otherwise its timer does. After one wait has run out, blocks do not wait again until
        the message thread has caught up. Returns whether the block waited. */
    bool waitForHostChangesOffline (bool mayPost, int limitMs);

    ZTAudioParameterFloat& getParameter (int index) const { return *parameters[(size_t) index]; }
    Binding getBinding (int index) const;
    int getNumBindings() const { return bindings.size(); }

    /** The `volume` attribute as a linear gain: "<n>dB" is decibels (clamped to -100..24, -100
        giving 0), a plain number the gain itself. */
    static double volumeAttributeToGain (const juce::var& attribute);

private:
    void parameterValueChanged (int index, float normalisedValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;
    void applyPendingChanges();

    void showPreset (const juce::ValueTree& presetTree, float instrumentVolume, bool bindToIt);
    void applyToTheSound (int index);
    void bind (int index, const juce::ValueTree& tree, const juce::Identifier& property);
    void clearSlot (int index);
    double readBoundValue (const Binding& binding) const;

    juce::AudioProcessor& processor;
    juce::UndoManager& undoManager;
    juce::ValueTree::Listener* excludedListener;
    ZTInstrument& instrument;
    std::array<ZTAudioParameterFloat*, numParameters> parameters {};
    juce::Array<Binding> bindings;
    int lastWrittenIndex = -1, actionsAfterLastWrite = -1;
    std::atomic<bool> shuttingDown { false }; // read on the host's threads

    std::atomic<juce::uint64> pendingMask { 0 }; // bit i: parameter i changed off the message thread
    // Changes flagged off the message thread so far, and how many of them the message thread
    // has written into the preset: an offline render waits for the two to meet.
    std::atomic<juce::uint32> changesFlagged { 0 }, changesApplied { 0 };
    std::atomic<bool> offlineWaitRanOut { false };

    struct PendingChangesCall : juce::AsyncUpdater
    {
        std::function<void()> apply;
        void handleAsyncUpdate() override { apply(); }
    };
    PendingChangesCall pendingChangesCall;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTHostParameters)
};
