/*
 * Turns an incoming controller change into a `binding` in the preset tree, and finds and removes
 * such bindings. start() stores a target and its kind; the next handleController() call runs
 * completeLearn(), which finds or adds the `cc` element, then the `binding`, then writes its
 * range. A valid `target` is the sole mark of a pending learn, so cancel() serves both to abandon
 * a learn and to close a completed one. Learning and listing share addressesTarget(), which keeps
 * their idea of a matching binding in one place, while its last two arguments set how strict each
 * is.
 */
#include "ZTMidiLearn.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"

namespace ids = ZTIdentifiers;

namespace
{
    // Compared with the bindings a preset already holds and, except for labeledKnobType, also
    // written into new ones; a changed spelling would leave existing bindings unfound.
    const juce::String uiLevel ("ui"), instrumentLevel ("instrument");
    const juce::String controlType ("control"), labeledKnobType ("labeled_knob"), ampType ("amp");
    const juce::String valueParameter ("VALUE"), tuningParameter ("GLOBAL_TUNING"), volumeParameter ("AMP_VOLUME");

    // A missing property reads as an empty string, so an incomplete binding simply fails to match.
    juce::String text (const juce::ValueTree& tree, const juce::Identifier& name)
    {
        return tree[name].toString();
    }

    /** How strictly a binding's parameter is compared: a learn also reuses a parameter written
        in lower case, the mapping list shows only exact ones. */
    enum class ParameterMatch
    {
        ignoringCase,
        exact
    };

    /** True when `binding` addresses the learn target of `kind`; `position` is the control's
        place in the page (kind 0 only). */
    bool addressesTarget (const juce::ValueTree& binding, int kind, int position, ParameterMatch match,
                          bool examineControlParameter)
    {
        if (! binding.hasType (ids::binding))
            return false;

        const auto parameter = match == ParameterMatch::ignoringCase ? text (binding, ids::parameter).toUpperCase()
                                                                      : text (binding, ids::parameter);
        const auto type = text (binding, ids::type);

        // Position is compared as text: for position 2, a stored 2 or "2" matches but "02" does
        // not. Learning insists on the VALUE parameter, so a binding to another parameter of the
        // same control is not overwritten; the listing skips that test and reports it too.
        if (kind == ZTMidiLearn::controlTarget)
            return text (binding, ids::level) == uiLevel && (type == labeledKnobType || type == controlType)
                && text (binding, ids::position) == juce::String (position)
                && (! examineControlParameter || parameter == valueParameter);

        // Every kind other than the control and the tuning is taken as the global volume.
        const auto& wanted = kind == ZTMidiLearn::globalTuningTarget ? tuningParameter : volumeParameter;
        return text (binding, ids::level) == instrumentLevel && type == ampType && parameter == wanted;
    }

    /** The control's index among every child of the page, the way the mapping list counts. */
    int positionInPage (const juce::ValueTree& ui, const juce::ValueTree& control)
    {
        // indexOf() looks for the very same tree node, not one with equal properties, and gives -1
        // when the control is not a direct child of the page or there is no page.
        return ui.getChildWithName (ids::tab).indexOf (control);
    }
}

ZTMidiLearn::ZTMidiLearn (ZTInstrument& instrumentToUse, juce::UndoManager& undo, std::function<void()> onStateChange)
    : instrument (instrumentToUse), undoManager (undo), stateChanged (std::move (onStateChange))
{
}

void ZTMidiLearn::start (const juce::ValueTree& newTarget, int kind)
{
    // Both fields are set before the callback runs, so a listener that asks isActive() or
    // getTargetKind() sees the new learn.
    target = newTarget;
    targetKind = kind;
    if (stateChanged != nullptr)
        stateChanged();
}

void ZTMidiLearn::cancel()
{
    // Clearing the target is enough to end the learn; targetKind keeps its last value and means
    // nothing until the next start().
    target = {};
    if (stateChanged != nullptr)
        stateChanged();
}

void ZTMidiLearn::handleController (int, int controllerNumber, int value)
{
    if (isActive())
    {
        // On failure the target stays set, so the learn is still pending, and this change is not
        // passed to the instrument.
        if (! completeLearn (controllerNumber))
            return;
        // Must follow completeLearn(), which still reads the target for its index and range.
        cancel();
    }

    // The change that completed a learn moves its new target at once.
    instrument.handleController (controllerNumber, value);
}

bool ZTMidiLearn::completeLearn (int controllerNumber)
{
    int controlIndex = -1;
    if (targetKind == controlTarget)
    {
        // Looked up before the transaction begins, so a failed learn leaves both the preset and
        // the undo history untouched. The global kinds keep the index at -1 and never use it.
        controlIndex = instrument.getControlIndex (target);
        if (controlIndex < 0)
        {
            ZTLog::getInstance()->logError ("The MIDI Learn functionality was unable to find the target control. "
                                            "This should never happen.");
            return false;
        }
    }

    undoManager.beginNewTransaction(); // the whole learn undoes as one step
    auto controller = findOrAddControllerElement (controllerNumber);
    auto binding = findOrAddBinding (controller, controlIndex);
    setLearnedRange (binding);
    return true;
}

juce::ValueTree ZTMidiLearn::findOrAddControllerElement (int controllerNumber)
{
    auto midi = instrument.getPresetTree().getChildWithName (ids::midi);

    // Only `cc` elements hold controller bindings: a `note` element that happens to carry the
    // same number must not receive a controller's binding.
    for (auto child : midi)
        if (child.hasType (ids::cc) && child.hasProperty (ids::number) && (int) child[ids::number] == controllerNumber)
            return child;

    juce::ValueTree controller (ids::cc);
    // Needs no undo entry of its own: the element is not in the preset yet, and undoing the append
    // below takes it out together with its number.
    controller.setProperty (ids::number, controllerNumber, nullptr);
    if (midi.isValid())
        midi.appendChild (controller, &undoManager);
    return controller;
}

juce::ValueTree ZTMidiLearn::findOrAddBinding (juce::ValueTree& controller, int controlIndex)
{
    // Learning the same target twice on one controller reuses its binding instead of adding a
    // duplicate. Bindings under other `cc` elements are not looked at, so one target can be tied
    // to several controllers.
    for (auto child : controller)
        if (addressesTarget (child, targetKind, controlIndex, ParameterMatch::ignoringCase, true))
            return child;

    juce::ValueTree binding (ids::binding);
    auto set = [&] (const juce::Identifier& name, const juce::var& value) { binding.setProperty (name, value, &undoManager); };

    if (targetKind == controlTarget)
    {
        set (ids::level, uiLevel);
        set (ids::type, controlType);
        set (ids::parameter, valueParameter);
        // Stored as text, the form in which addressesTarget() compares it.
        set (ids::position, juce::String (controlIndex));
    }
    else if (targetKind == globalTuningTarget)
    {
        set (ids::level, instrumentLevel);
        set (ids::type, ampType);
        set (ids::parameter, tuningParameter);
        // setLearnedRange() writes no output limits for the tuning, so a new binding gets them
        // here; a reused one keeps the limits it already has.
        set (ids::translation, "linear");
        set (ids::translationOutputMin, "-12.0");
        set (ids::translationOutputMax, "12");
    }
    else
    {
        set (ids::level, instrumentLevel);
        set (ids::type, ampType);
        set (ids::parameter, volumeParameter);
    }

    controller.appendChild (binding, &undoManager);
    return binding;
}

// Runs for reused bindings as well as new ones, so learning again replaces an older translation
// and takes up the control's present limits. A control with minValue 20 and maxValue 500 gives an
// output range of 20 to 500.
void ZTMidiLearn::setLearnedRange (juce::ValueTree& binding) const
{
    binding.setProperty (ids::translation, "linear", nullptr);
    if (targetKind == globalTuningTarget)
        return; // the tuning keeps its range of -12 to 12 semitones

    // A control's own range; the `groups` element of the global volume has none, so 0 to 1.
    binding.setProperty (ids::translationOutputMin, target.getProperty (ids::minValue, 0), nullptr);
    binding.setProperty (ids::translationOutputMax, target.getProperty (ids::maxValue, 1), nullptr);
}

juce::Array<ZTMidiLearn::MappingLocation> ZTMidiLearn::findMappings (int kind, const juce::ValueTree& control) const
{
    juce::Array<MappingLocation> found;
    const auto& preset = instrument.getPresetTree();

    int position = -1;
    if (kind == controlTarget)
    {
        // Without the early return, a control missing from the page would go on as position -1 and
        // could match a binding that has "-1" written in it.
        position = positionInPage (preset.getChildWithName (ids::ui), control);
        if (position < 0)
            return found;
    }

    const auto midi = preset.getChildWithName (ids::midi);
    // Counts all children of `midi`, including those skipped below, because removeMapping() uses
    // the index with getChild() on the same list.
    for (int ccIndex = 0; ccIndex < midi.getNumChildren(); ++ccIndex)
    {
        const auto controller = midi.getChild (ccIndex);
        const int number = controller.getProperty (ids::number, -1);
        if (! controller.hasType (ids::cc) || number == -1)
            continue;

        for (int bindingIndex = 0; bindingIndex < controller.getNumChildren(); ++bindingIndex)
            if (addressesTarget (controller.getChild (bindingIndex), kind, position, ParameterMatch::exact, false))
                found.add ({ ccIndex, bindingIndex, number });
    }
    return found;
}

// Locations are plain indices, so they hold only until the tree changes: after binding 0 of a `cc`
// is removed, the former binding 1 is found at 0. Call findMappings() again before removing
// another.
void ZTMidiLearn::removeMapping (const MappingLocation& location)
{
    auto controller = instrument.getPresetTree().getChildWithName (ids::midi).getChild (location.ccIndex);
    // getChild() gives an invalid tree for an index out of range, so an outdated location of that
    // sort returns before an empty undo step is begun.
    if (! controller.getChild (location.bindingIndex).isValid())
        return;

    undoManager.beginNewTransaction();
    controller.removeChild (location.bindingIndex, &undoManager);
}
