/*
 * Keeps the host parameters and the attributes of the loaded preset in step, in both directions.
 * showPreset labels the parameters, sets their ranges and values and records in bindings what each
 * follows; controlPropertyChanged later carries changes of the tree to them. A host's change
 * arrives in parameterValueChanged, which writes it into the tree at once on the message thread
 * and otherwise leaves a bit in pendingMask for later. A parameter that merely follows the tree
 * ends up there too, and applyHostParameterChange stops the loop by writing nothing when both
 * sides agree. createParameters must run before a preset is shown.
 */
#include "ZTHostParameters.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"
#include "model/ZTInstrument.h"

namespace id = ZTIdentifiers;

namespace
{
    constexpr int pendingChangesIntervalMs = 30;

    // Slot 7 gives "param007". Hosts store automation and state under this ID, so changing its
    // form would detach saved projects from their parameters.
    juce::String slotId (int slot)
    {
        return "param" + juce::String (slot).paddedLeft ('0', 3);
    }

    bool isKnob (const juce::ValueTree& control)
    {
        const auto type = control.getType();
        return type == id::labeledKnob || type == id::labeledKnobHyphenated || type == id::control;
    }

    // Presence decides, not content: an empty label still wins over the parameter name and the
    // default.
    juce::String nameOf (const juce::ValueTree& control, const juce::String& defaultName)
    {
        if (control.hasProperty (id::label))
            return control[id::label].toString();
        if (control.hasProperty (id::parameterName))
            return control[id::parameterName].toString();
        return defaultName;
    }

    // Preset attributes may be text or numbers; text that does not start with a number counts as
    // 0.
    double numberOf (const juce::var& attribute)
    {
        return attribute.isString() ? attribute.toString().getDoubleValue() : (double) attribute;
    }

    // Set while this thread shows a preset still to load: what the parameters take then belongs
    // to that preset, not to the one loaded now.
    thread_local bool showingAPresetToCome = false;
}

ZTHostParameters::ZTHostParameters (juce::AudioProcessor& p, juce::UndoManager& um,
                                    juce::ValueTree::Listener* listenerToExclude, ZTInstrument& i)
    : processor (p), undoManager (um), excludedListener (listenerToExclude), instrument (i)
{
    pendingChangesCall.apply = [this] { applyPendingChanges(); };
}

void ZTHostParameters::createParameters()
{
    jassert (parameters[0] == nullptr);
    const auto add = [this] (int index, std::unique_ptr<ZTAudioParameterFloat> parameter)
    {
        // The array index must equal the parameter's index in the processor, because
        // parameterValueChanged receives the latter and uses it for both. The processor owns the
        // parameter after release(); the pointer kept here only borrows it.
        parameters[(size_t) index] = parameter.get();
        parameter->addListener (this);
        processor.addParameter (parameter.release());
    };

    add (mainVolumeIndex, std::make_unique<ZTAudioParameterFloat> (
        juce::ParameterID ("mainVolume", 1), "Main Volume", juce::NormalisableRange<float> (0.0f, 4.0f, 0.0000001f),
        1.0f, "dB", gainToDecibelText, decibelTextToGain));
    add (mainTuningIndex, std::make_unique<ZTAudioParameterFloat> (
        juce::ParameterID ("mainTuning", 1), "Main Tuning", juce::NormalisableRange<float> (-36.0f, 36.0f, 0.01f),
        0.0f, "semitones"));
    for (int slot = 0; slot < numGenericSlots; ++slot)
        add (2 + slot, std::make_unique<ZTAudioParameterFloat> (
            juce::ParameterID (slotId (slot), 1), juce::String(), juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), 0.0f));

    startTimer (pendingChangesIntervalMs);
}

ZTHostParameters::~ZTHostParameters()
{
    // Changes are stopped before the listeners go, so a late callback finds shuttingDown set. The
    // parameters belong to the processor and must still exist at this point.
    shutDown();
    for (auto* parameter : parameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
}

void ZTHostParameters::shutDown()
{
    // Set first: it also ends the loop of a render thread waiting in waitForHostChangesOffline,
    // which would otherwise run until its limit once the timer is stopped.
    shuttingDown = true;
    stopTimer();
    pendingChangesCall.cancelPendingUpdate();
}

ZTHostParameters::Binding ZTHostParameters::getBinding (int index) const
{
    // An index without a binding gives one with an invalid tree, which applyHostParameterChange
    // takes as nothing to write.
    return juce::isPositiveAndBelow (index, bindings.size()) ? bindings.getReference (index) : Binding();
}

void ZTHostParameters::clearBindings()
{
    bindings.clearQuick();
}

double ZTHostParameters::volumeAttributeToGain (const juce::var& attribute)
{
    return gainTextToLinear (attribute.toString());
}

double ZTHostParameters::readBoundValue (const Binding& binding) const
{
    // Read as the model reads it: a missing `volume` is unity gain, any other missing value 0.
    const auto attribute = binding.tree[binding.property];
    if (binding.property == id::volume)
        return attribute.isVoid() ? 1.0 : volumeAttributeToGain (attribute);
    return attribute.isVoid() ? 0.0 : numberOf (attribute);
}

void ZTHostParameters::bind (int index, const juce::ValueTree& tree, const juce::Identifier& property)
{
    // Gaps are filled with empty bindings so that the position in the array stays the parameter
    // index.
    while (bindings.size() <= index)
        bindings.add ({});
    bindings.getReference (index) = { tree, property };
}

void ZTHostParameters::clearSlot (int index)
{
    auto& parameter = getParameter (index);
    // The slot keeps its place in the host's list and only loses its name, range and value; with
    // no binding, later host changes to it are not written anywhere.
    parameter.setDisplayName ({});
    parameter.setRange (0.0f, 1.0f, 0.0f);
    parameter.setPlainValueNotifyingHost (0.0);
}

void ZTHostParameters::updateHostParameters (const juce::ValueTree& presetTree, float instrumentVolume)
{
    showPreset (presetTree, instrumentVolume, true);
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
}

void ZTHostParameters::showPresetToCome (const juce::ValueTree& presetTree)
{
    // The flag belongs to this thread, so the values set below are not taken for host changes,
    // while a real change arriving on another thread at the same time still counts.
    const juce::ScopedValueSetter<bool> showing (showingAPresetToCome, true);
    const auto volume = presetTree.getChildWithName (id::groups)[id::volume];
    showPreset (presetTree, volume.isVoid() ? 1.0f : (float) volumeAttributeToGain (volume), false);
}

void ZTHostParameters::showPreset (const juce::ValueTree& presetTree, float instrumentVolume, bool bindToIt)
{
    // Old bindings go before the first value is set; otherwise the new preset's values would be
    // written into the elements of the previous one.
    if (bindToIt)
        clearBindings();
    const auto follow = [&] (int index, const juce::ValueTree& tree, const juce::Identifier& property)
    {
        if (bindToIt)
            bind (index, tree, property);
    };
    // The host sees a control's value from the start, not only after its next change: a host
    // that sends back what it was shown then writes nothing.
    const auto followControl = [&] (int index, const juce::ValueTree& control, const juce::Identifier& property)
    {
        // Bound before the value is set, so the resulting callback compares the parameter with the
        // very attribute it came from and finds nothing to write.
        follow (index, control, property);
        updateHostParameterFromControl (getParameter (index), control, property, {});
    };
    const auto groups = presetTree.getChildWithName (id::groups);

    auto& volume = getParameter (mainVolumeIndex);
    volume.setDisplayName ("Main Volume");
    volume.setRange (0.0f, 4.0f, volume.getNormalisableRange().interval);
    volume.setPlainValueNotifyingHost (instrumentVolume);
    follow (mainVolumeIndex, groups, id::volume);

    auto& tuning = getParameter (mainTuningIndex);
    tuning.setDisplayName ("Main Tuning");
    tuning.setRange (-36.0f, 36.0f, 0.0f);
    tuning.setPlainValueNotifyingHost (numberOf (groups.getProperty (id::globalTuning, 0.0)));
    follow (mainTuningIndex, groups, id::globalTuning);

    juce::Array<juce::ValueTree> controls;
    for (const auto& child : presetTree.getChildWithName (id::ui).getChildWithName (id::tab))
        if (isKnob (child) || child.hasType (id::xyPad))
            controls.add (child);

    // Slots are handed out in the order of the controls: a knob, an XY pad and another knob take
    // index 2, indices 3 and 4, and index 5. Controls beyond the last slot stay without a host
    // parameter.
    int next = 2;
    for (int position = 0; position < controls.size() && next < numParameters; ++position)
    {
        const auto& control = controls.getReference (position);
        if (isKnob (control))
        {
            auto& parameter = getParameter (next);
            updateHostParameterFromControl (parameter, control, id::name, "Parameter " + juce::String (next + 1));
            // The range is set before the value, which would otherwise be fitted into the range
            // left by the slot's previous control.
            updateHostParameterFromControl (parameter, control, id::valueType, {});
            followControl (next++, control, id::value);
        }
        else if (next + 1 < numParameters)
        {
            // A pad needs two free slots. With only the last one left it is passed over, and a
            // later knob can still take that slot. The default name counts controls here, whereas
            // a knob's counts parameters.
            const auto base = nameOf (control, "Parameter " + juce::String (position + 1));
            const juce::Identifier axes[] = { id::xValue, id::yValue };
            const char* suffixes[] = { " X", " Y" };
            for (int axis = 0; axis < 2; ++axis)
            {
                auto& parameter = getParameter (next);
                parameter.setDisplayName (base + suffixes[axis]);
                updateHostParameterFromControl (parameter, control, id::valueType, {});
                followControl (next++, control, axes[axis]);
            }
        }
    }

    // Slots used by the previous preset but not by this one must not keep showing its names and
    // values.
    for (int index = next; index < numParameters; ++index)
        clearSlot (index);
}

void ZTHostParameters::updateHostParameterFromControl (ZTAudioParameterFloat& parameter, const juce::ValueTree& control,
                                                       const juce::Identifier& property, const juce::String& defaultName)
{
    if (property == id::name)
    {
        parameter.setDisplayName (nameOf (control, defaultName));
    }
    else if (property == id::valueType || property == id::minValue || property == id::maxValue)
    {
        // A change of the type, minimum or maximum rebuilds the whole range, since the type
        // decides whether the limits count: "musical_time" is 0 to 24 and "multi_state" 0 to 1000
        // whatever the control says. An interval of 0 means no steps.
        const auto valueType = control.getProperty (id::valueType, control.getProperty (id::type, "float")).toString();
        const auto minimum = (float) numberOf (control.getProperty (id::minValue, 0.0));
        const auto maximum = (float) numberOf (control.getProperty (id::maxValue, 1.0));
        if (valueType == "musical_time")
            parameter.setRange (0.0f, 24.0f, 1.0f);
        else if (valueType == "integer")
            parameter.setRange (minimum, maximum, 1.0f);
        else if (valueType == "multi_state")
            parameter.setRange (0.0f, 1000.0f, 1.0f);
        else
            parameter.setRange (minimum, maximum, 0.0f);
    }
    else if (property == id::value || property == id::xValue || property == id::yValue)
    {
        parameter.setPlainValueNotifyingHost (numberOf (control.getProperty (property, 0.0)));
    }
}

void ZTHostParameters::controlPropertyChanged (const juce::ValueTree& tree, const juce::Identifier& property)
{
    for (int index = 0; index < bindings.size(); ++index)
    {
        const auto& binding = bindings.getReference (index);
        if (binding.tree != tree)
            continue;
        if (property == id::valueType)
        {
            updateHostParameterFromControl (getParameter (index), tree, id::valueType, {});
            return;
        }
        // Both axes of a pad share one tree, so the property tells them apart: a change of yValue
        // passes over the xValue binding and stops at the next one.
        if (binding.property == property)
        {
            getParameter (index).setPlainValueNotifyingHost (readBoundValue (binding));
            return;
        }
    }
}

void ZTHostParameters::parameterValueChanged (int index, float)
{
    if (shuttingDown || showingAPresetToCome || ! juce::isPositiveAndBelow (index, numParameters))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyHostParameterChange (index);
        return;
    }
    applyToTheSound (index);
    // Bit before count, or an offline render could see its change counted as applied while it is
    // still unwritten. Two quick changes of parameter 5 set the same bit and raise the count by 2;
    // one pass then writes the latest value and accounts for both.
    pendingMask.fetch_or (juce::uint64 (1) << index, std::memory_order_release);
    changesFlagged.fetch_add (1, std::memory_order_acq_rel);
}

void ZTHostParameters::applyToTheSound (int index)
{
    // Only a value the instrument does not hold yet: a parameter that merely follows the preset
    // (its range is narrower than the instrument's) must not clip what the preset set.
    auto& parameter = getParameter (index);
    const auto value = parameter.get();
    // The held value is snapped like the parameter's own before the two are compared. An
    // instrument tuned to 40 semitones snaps to 36, equals a parameter standing at 36, and so
    // keeps its 40.
    const auto differs = [&parameter, value] (float held)
    {
        const auto& range = parameter.getNormalisableRange();
        return std::abs (parameter.snapToRange (held) - value) > 1.0e-6f * juce::jmax (1.0f, range.end - range.start);
    };

    if (index == mainVolumeIndex && differs (instrument.getVolume()))
        instrument.setVolume (value, false);
    else if (index == mainTuningIndex && differs (instrument.getGlobalTuning()))
        instrument.setGlobalTuning (value, false);
}

void ZTHostParameters::timerCallback()
{
    applyPendingChanges();
}

void ZTHostParameters::applyPendingChanges()
{
    // Every change counted here has its bit set already: it is counted after its bit.
    const auto flagged = changesFlagged.load (std::memory_order_acquire);
    // Taking and clearing the mask is one step, so a bit set while the loop runs stays for the
    // next pass.
    const auto pending = pendingMask.exchange (0, std::memory_order_acquire);
    for (int index = 0; index < numParameters; ++index)
        if ((pending >> index) & 1)
            applyHostParameterChange (index);
    // Stored only after the loop, so a waiting render goes on when the values are in the tree, not
    // when work on them has begun.
    changesApplied.store (flagged, std::memory_order_release);
}

bool ZTHostParameters::waitForHostChangesOffline (bool mayPost, int limitMs)
{
    // Fixed on entry: changes that arrive during the wait do not prolong it.
    const auto target = changesFlagged.load (std::memory_order_acquire);
    // The signed difference survives the counter's wrap: with 4294967295 applied and a target of 1
    // it is -2, so the wait goes on, where a plain comparison would end it.
    const auto caughtUp = [this, target] {
        return (juce::int32) (changesApplied.load (std::memory_order_acquire) - target) >= 0;
    };
    if (shuttingDown || caughtUp())
    {
        offlineWaitRanOut = false;
        return false;
    }
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Waiting here would block the very thread that has to apply the changes.
        applyPendingChanges();
        return false;
    }
    // Without this a busy message thread would cost an export the full limit in every block; the
    // flag is cleared above once a block finds everything applied.
    if (offlineWaitRanOut)
        return false;

    if (mayPost)
        pendingChangesCall.triggerAsyncUpdate();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! caughtUp() && ! shuttingDown)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            offlineWaitRanOut = true;
            break;
        }
        juce::Thread::yield();
    }
    // Also true when the limit ran out, so the result does not tell whether the changes arrived.
    return true;
}

void ZTHostParameters::applyHostParameterChange (int index)
{
    const auto binding = getBinding (index);
    if (! binding.tree.isValid() || shuttingDown)
        return;

    // Both sides pass through the parameter's own snapping, so texts such as "-6dB" or a value
    // between two steps count as unchanged and are never rewritten.
    auto& parameter = getParameter (index);
    const auto current = parameter.get();
    const auto stored = parameter.snapToRange (readBoundValue (binding));
    const auto& range = parameter.getNormalisableRange();
    // The tolerance grows with the range: 0.000004 for the volume's 0 to 4, 0.000072 for the
    // tuning's 72 semitones, and never less than 0.000001.
    const auto tolerance = 1.0e-6f * juce::jmax (1.0f, range.end - range.start);
    if (std::abs (current - stored) <= tolerance)
        return;

    // Consecutive writes of one parameter (a drag, an automation ramp) form one undo step, as
    // long as nothing else entered the undo history in between.
    if (index != lastWrittenIndex || undoManager.getNumActionsInCurrentTransaction() != actionsAfterLastWrite)
        undoManager.beginNewTransaction();

    // The copy refers to the same node, so the preset itself is changed. A volume stored as "-6dB"
    // becomes a plain linear gain with the first real change.
    auto tree = binding.tree;
    tree.setPropertyExcludingListener (excludedListener, binding.property, (double) current, &undoManager);
    lastWrittenIndex = index;
    // Read after the write, as the mark for the next one: if this leaves 3 actions and another
    // edit makes it 4, the next write of the same parameter starts a new undo step.
    actionsAfterLastWrite = undoManager.getNumActionsInCurrentTransaction();
}
