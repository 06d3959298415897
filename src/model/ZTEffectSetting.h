#pragma once

#include "model/ZTPresetFolders.h"

#include <juce_data_structures/juce_data_structures.h>

/*  One `effect` element of the preset (in the instrument's, a group's or a bus's `effects`): the
    effect's type code and parameters, read from the element and re-read whenever one of its
    attributes changes. The setting processes no audio; the processor that an effect chain builds
    for it listens to it.

    Every float parameter that the element does not give holds exactly -1.0; after the first
    reading the effect's type replaces -1.0 in the parameters it uses by its own defaults.

    Message thread only: the setting is created, re-read and destroyed where the preset tree is
    edited, and listeners are called there. A processor copies what it needs in onSettingsChanged
    and hands it to the audio thread itself; the audio thread never reads these members.
*/
class ZTEffectSetting : public juce::ValueTree::Listener
{
public:
    /** Type codes; "notch" reads as peakType, and no keyword gives 5 or 15. */
    enum TypeCode : int
    {
        noType = 0,
        chorusType = 1,
        convolutionType = 2,
        delayType = 3,
        gainType = 4,
        lowpassType = 6,
        onePoleLowpassType = 7,
        bandpassType = 8,
        highpassType = 9,
        phaserType = 10,
        reverbType = 11,
        waveFolderType = 12,
        waveShaperType = 13,
        peakType = 14,
        pitchShiftType = 16,
        stereoSimulatorType = 17,
        bitCrusherType = 18
    };

    /** Told after any attribute of the setting's element was re-read (message thread). */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called with the setting that changed; an implementation checks it is its own. */
        virtual void onSettingsChanged (ZTEffectSetting* setting) = 0;
    };

    /** Keeps the folders (to find `irFile`) and the element, reads every attribute and applies the
        type's defaults, then listens to the element. */
    ZTEffectSetting (const ZTPresetFolders& folders, const juce::ValueTree& effectElement);

    ~ZTEffectSetting() override;

    /** The type code of a `type` keyword (exact, case-sensitive); 0 for any other text. */
    static int typeFromKeyword (const juce::String& keyword);

    const juce::ValueTree& getTree() const noexcept { return effectTree; }

    juce::ListenerList<Listener> listeners; // a listener added twice is held once

    int type = noType;
    juce::String irFile;
    bool enabled = true;
    float frequency = -1.0f;
    float resonance = -1.0f;
    float level = -1.0f;
    int levelUnit = 0; // 0 decibels, 1 linear
    float threshold = -1.0f;
    float release = -1.0f;
    float damping = -1.0f;
    float roomSize = -1.0f;
    float wetLevel = -1.0f;
    float mix = -1.0f;
    float modDepth = -1.0f;
    float modRate = -1.0f;
    float centerFrequency = -1.0f;
    float feedback = -1.0f;
    float delayTime = -1.0f;
    float stereoOffset = -1.0f;
    int delayTimeFormat = 0; // 1 musical time
    float drive = -1.0f;
    float outputLevel = -1.0f;
    float driveBoost = -1.0f;
    bool highQuality = true;
    float gain = -1.0f;
    float q = -1.0f;
    float pitchShift = -1.0f;
    int algorithm = 2; // 0 lauridsen, 1 schroeder, 2 adt
    float width = -1.0f;
    float bitDepth = -1.0f;
    float sampleRateReduction = -1.0f;

private:
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;

    void readAttribute (const juce::Identifier& name, const juce::var& value);
    float* plainNumberMember (const juce::Identifier& name) noexcept;
    float readLevel (const juce::var& value) const;
    void applyTypeDefaults();

    const ZTPresetFolders& presetFolders;
    juce::ValueTree effectTree;

    JUCE_DECLARE_NON_COPYABLE (ZTEffectSetting)
};
