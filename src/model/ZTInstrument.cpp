/*
 * Turns a preset tree into lists of groups, tags, buses and global effects plus a few global
 * values, and passes control changes on to their bindings. loadFromTree reads everything in a
 * fixed order with listening switched off, then publishes the lists and listens again. After that,
 * ValueTree callbacks drive the work: adding, removing or moving a group changes groupList,
 * renumbers the groups and publishes, while a changed control value runs the bindings attached to
 * it. Readers of the render lists get a separate copy, so a change to the lists here reaches them
 * only through publishRenderLists.
 */
#include "model/ZTInstrument.h"

#include "model/ZTGroup.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"
#include "foundation/ZTValueTreeHelpers.h"
#include "foundation/ZTLog.h"

#include <algorithm>
#include <cmath>

namespace ids = ZTIdentifiers;

namespace
{
/** Clamped into the range; a value that is not finite becomes the fallback. */
float clampFinite (double value, float low, float high, float fallback)
{
    // Needed because juce::jlimit lets NaN through: it compares false with both limits.
    return std::isfinite (value) ? juce::jlimit (low, high, (float) value) : fallback;
}

bool isKnobOrControl (const juce::ValueTree& tree)
{
    return tree.hasType (ids::labeledKnob) || tree.hasType (ids::labeledKnobHyphenated) || tree.hasType (ids::control);
}

double numberOf (const juce::ValueTree& tree, const juce::Identifier& property, double fallback)
{
    // The fallback covers only a missing property. One that is present but holds no number
    // converts to 0.
    return tree.hasProperty (property) ? (double) tree[property] : fallback;
}
} // namespace

ZTInstrument::ZTInstrument (const ZTPresetFolders& folders, juce::UndoManager* um, const juce::ValueTree& tree)
    : presetFolders (folders), undoManager (um), presetTree (tree)
{
    // The constructor listens to the tree but reads nothing from it; the lists stay empty until
    // loadFromTree.
    startListening();
    // Publishes empty lists, so a reader finds a valid set before the first load.
    publishRenderLists();
}

ZTInstrument::~ZTInstrument()
{
    stopListening();
}

void ZTInstrument::startListening()
{
    // The flag keeps start and stop paired, so repeated calls do not register or remove the
    // listener twice.
    if (presetTree.isValid() && ! listeningToTree)
    {
        presetTree.addListener (this);
        listeningToTree = true;
    }
}

void ZTInstrument::stopListening()
{
    if (presetTree.isValid() && listeningToTree)
        presetTree.removeListener (this);

    listeningToTree = false;
}

void ZTInstrument::publishRenderLists()
{
    // A new object is made each time and the published one is never altered. The copied shared
    // pointers keep groups, tags and buses alive for whoever still holds the older set.
    auto next = std::make_shared<RenderLists>();
    next->groups = groupList;
    next->tags = tagList;
    next->buses = busList;
    renderLists.publish (std::move (next));
}

//==============================================================================
void ZTInstrument::attachChildTrees()
{
    // Shared by loadFromTree and clear, so both begin from unity volume and no mapped notes.
    volume = 1.0f;
    mappedNotes.fill (false);

    // The elements a preset lacks are part of it from the start, not an edit: undoing their
    // creation would leave the editors working on elements that are no longer in the preset.
    uiTree = presetTree.getOrCreateChildWithName (ids::ui, nullptr);
    effectsTree = presetTree.getOrCreateChildWithName (ids::effects, nullptr);
    groupsTree = presetTree.getOrCreateChildWithName (ids::groups, nullptr);
    tagsTree = presetTree.getOrCreateChildWithName (ids::tags, nullptr);
    busesTree = presetTree.getOrCreateChildWithName (ids::buses, nullptr);
    midiTree = presetTree.getOrCreateChildWithName (ids::midi, nullptr);
    modulatorsTree = presetTree.getOrCreateChildWithName (ids::modulators, nullptr);
    noteSequencesTree = presetTree.getOrCreateChildWithName (ids::noteSequences, nullptr);

    midiMappings.setTrees (midiTree, uiTree);
    // The control may be set before or after a preset is loaded. Here it gets the sequences of a
    // new preset; setSequenceControl covers the other order.
    if (sequenceControl != nullptr)
        sequenceControl->setSequencesTree (noteSequencesTree);
}

void ZTInstrument::updateMappedNotes()
{
    // Starts from nothing, so notes of removed zones disappear. A note counts as mapped when at
    // least one sample zone takes it; oscillator sounds are not looked at.
    mappedNotes.fill (false);
    for (int index = 0; index < getNumGroups(); ++index)
        if (auto* group = getGroup (index))
            for (auto* zone : group->getSampleSounds())
                for (int note = 0; note < 128; ++note)
                    if (zone->appliesToNote (note))
                        mappedNotes[(size_t) note] = true;
}

void ZTInstrument::setSequenceControl (ZTSequenceControl* control)
{
    sequenceControl = control;
    bindingApplier.setSequenceControl (control);

    if (sequenceControl != nullptr)
        sequenceControl->setSequencesTree (noteSequencesTree);
}

void ZTInstrument::loadFromTree (const juce::ValueTree& tree)
{
    // Must come before the assignment: a ValueTree that has listeners takes them along to the tree
    // assigned to it, and the elements created during reading would then come back as edits.
    stopListening();
    presetTree = tree;
    // While this is set, getOrCreateTagIndex does not publish for each new tag; the lists go out
    // once, complete, at the end.
    loading = true;

    attachChildTrees();

    for (auto* property : { &ids::globalTuning, &ids::globalPan, &ids::pitchBendRange, &ids::volume })
        readGroupsAttribute (*property);

    // The buses, groups and effects are appended to their lists, so loading over an earlier preset
    // needs clear() first.
    readBuses();
    readTags(); // before the groups: names they mention resolve to the listed tags first
    readGroups();
    readControlBindings();
    readMidiBindings();
    readEffects();

    loading = false;
    publishRenderLists();
    startListening();
}

// Empties the lists but keeps the current tree attached. It does not take sounds out of the
// engine.
void ZTInstrument::clear()
{
    attachChildTrees();

    groupList.clear();
    globalEffects.clear();
    tagList.clear();
    busList.clear();
    mappedNotes.fill (false);
    midiMappings.clear();
    // Otherwise the next sample load would still open the files of zones that belonged to the
    // cleared preset.
    samplesToLoad.clear();

    // The records stay alive in the retired lists until no block can see them.
    publishRenderLists();
}

// Handles one attribute, both on load and after an edit. A missing one falls back to its default:
// volume 1, pan 0, tuning 0, bend range 2.
void ZTInstrument::readGroupsAttribute (const juce::Identifier& property)
{
    if (property == ids::volume)
    {
        const auto gain = groupsTree.hasProperty (ids::volume) ? gainTextToLinear (groupsTree[ids::volume].toString()) : 1.0;
        volume = clampFinite (gain, 0.0f, 16.0f, 1.0f);
    }
    else if (property == ids::globalPan)
    {
        // The attribute is a percentage: -30 becomes -0.3, and 250 is limited to 1.
        globalPan = clampFinite (numberOf (groupsTree, ids::globalPan, 0.0) / 100.0, -1.0f, 1.0f, 0.0f);
    }
    else if (property == ids::globalTuning)
    {
        globalTuning = clampFinite (numberOf (groupsTree, ids::globalTuning, 0.0), -36.0f, 36.0f, 0.0f);
    }
    else if (property == ids::pitchBendRange)
    {
        const int range = groupsTree.hasProperty (ids::pitchBendRange) ? (int) groupsTree[ids::pitchBendRange] : 2;
        pitchBendRange = juce::jlimit (0, 48, range);
    }
}

void ZTInstrument::readBuses()
{
    for (const auto& child : busesTree)
        if (child.hasType (ids::bus))
            busList.push_back (std::make_shared<ZTAudioBusSetting> (presetFolders, undoManager, child));
}

void ZTInstrument::readTags()
{
    // The first tag of a name wins. A duplicate would take up a position that findTagIndex can
    // never return.
    for (const auto& child : tagsTree)
        if (child.hasType (ids::tag))
            if (findTagIndex (child.getProperty (ids::name, "").toString()) < 0)
                tagList.push_back (std::make_shared<ZTSampleTag> (child));
}

void ZTInstrument::readGroups()
{
    int index = 0;
    // The index counts group elements only, so with effects, group, group as children the groups
    // get 0 and 1.
    for (const auto& child : groupsTree)
        if (child.hasType (ids::group))
            if (auto group = makeGroup (child, index++))
                groupList.push_back (std::move (group));
}

std::shared_ptr<ZTGroup> ZTInstrument::makeGroup (const juce::ValueTree& groupElement, int index)
{
    // Without services no group can be built and groupList stays empty. A group keeps references
    // to the services and to this instrument, so both must outlive it.
    if (groupServices == nullptr)
        return {};

    return std::make_shared<ZTGroup> (*groupServices, *this, groupElement, groupsTree, index);
}

ZTGroup* ZTInstrument::getGroup (int index) const
{
    // Gives null for a negative index or one past the end, which callers use as their range check.
    return juce::isPositiveAndBelow (index, (int) groupList.size()) ? groupList[(size_t) index].get() : nullptr;
}

void ZTInstrument::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // The listener sits on the whole preset, so additions anywhere below it arrive here. Only a
    // group placed directly in the groups element counts.
    if (! child.hasType (ids::group) || parent != groupsTree)
        return;

    auto index = indexAmongSiblingsOfType (ids::group, groupsTree, child);
    auto group = makeGroup (child, index);
    if (index < 0 || group == nullptr)
        return;

    // The list can be shorter than the number of group elements, for instance when some were added
    // while no services were set, so the position is limited to the end.
    groupList.insert (groupList.begin() + juce::jmin (index, (int) groupList.size()), std::move (group));
    groupListChanged();
}

void ZTInstrument::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (! child.hasType (ids::group) || parent != groupsTree)
        return;

    // The group viewing that element (the element's index counts siblings of other types too).
    const auto removed = std::find_if (groupList.begin(), groupList.end(),
                                       [&] (const auto& group) { return group != nullptr && group->getGroupTree() == child; });
    // The element may have no group in the list, because groups are built only when services are
    // set.
    if (removed == groupList.end())
        return;

    // Its zones and oscillator sounds leave the engine first (they name the group), then the
    // group lives on in the retired list until no block can see it.
    (*removed)->removeAllSounds();
    groupList.erase (removed);
    groupListChanged();
}

// The two positions are ignored because they count children of every type; the order is worked out
// again from the elements.
void ZTInstrument::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent != groupsTree)
        return;

    // The list follows the elements' new order; a group whose element is not found keeps its
    // place after them.
    std::vector<std::shared_ptr<ZTGroup>> reordered;
    reordered.reserve (groupList.size());

    for (const auto& child : groupsTree)
    {
        // The null test also skips entries already moved out, since a moved-from shared pointer is
        // null. With the list A, B, C and the elements C, A, B the result is C, A, B.
        const auto found = std::find_if (groupList.begin(), groupList.end(),
                                         [&] (const auto& group) { return group != nullptr && group->getGroupTree() == child; });
        if (found != groupList.end())
            reordered.push_back (std::move (*found));
    }

    for (auto& group : groupList)
        if (group != nullptr)
            reordered.push_back (std::move (group));

    if (reordered.size() != groupList.size())
        return; // cannot happen: every group was moved over once

    groupList = std::move (reordered);
    groupListChanged();
}

void ZTInstrument::groupListChanged()
{
    // The list position is the group index everywhere: effect chains, modulation entries and
    // bindings address groups by it, so every group takes its new position before anything
    // keyed by it is rebuilt.
    for (size_t i = 0; i < groupList.size(); ++i)
        if (groupList[i] != nullptr)
            groupList[i]->setGroupIndex ((int) i);

    // Comes before groupsRenumbered, so whatever the services rebuild meets the new order already
    // published.
    publishRenderLists();

    if (groupServices != nullptr)
        groupServices->groupsRenumbered();
}

void ZTInstrument::readEffects()
{
    for (const auto& child : effectsTree)
        if (child.hasType (ids::effect))
            globalEffects.push_back (std::make_shared<ZTEffectSetting> (presetFolders, child));
}

//==============================================================================
int ZTInstrument::findTagIndex (const juce::String& name) const
{
    // Compares names exactly. Groups store the positions found here, so tags must not be moved or
    // removed while groups still refer to them.
    for (size_t i = 0; i < tagList.size(); ++i)
        if (tagList[i]->getName() == name)
            return (int) i;

    return -1;
}

bool ZTInstrument::groupHasAnyTag (int groupIndex, const ZTTagIndexList& tags) const
{
    if (groupIndex < 0 || groupIndex >= (int) groupList.size())
        return false;

    const auto& group = *groupList[(size_t) groupIndex];
    // The count is read again on every pass, so the loop ends early if readTags sets it to 0
    // meanwhile.
    for (int i = 0; i < group.getTagCount(); ++i)
        if (tags.contains (group.getTagIndices()[i]))
            return true;

    return false;
}

juce::String ZTInstrument::getTagName (int tagIndex) const
{
    return tagIndex >= 0 && tagIndex < (int) tagList.size() ? tagList[(size_t) tagIndex]->getName() : juce::String();
}

juce::ValueTree ZTInstrument::getTagTree (int tagIndex) const
{
    return tagIndex >= 0 && tagIndex < (int) tagList.size() ? tagList[(size_t) tagIndex]->getTree() : juce::ValueTree();
}

// Always returns a valid index. A new tag goes into the tree as well as the list, with volume 1
// and pan 0 and without an undo step.
int ZTInstrument::getOrCreateTagIndex (const juce::String& name)
{
    if (auto found = findTagIndex (name); found >= 0)
        return found;

    juce::ValueTree element (ids::tag);
    element.setProperty (ids::name, name, nullptr)
        .setProperty (ids::volume, 1, nullptr)
        .setProperty (ids::pan, 0, nullptr);
    tagsTree.appendChild (element, nullptr);
    tagList.push_back (std::make_shared<ZTSampleTag> (element));

    // During a load this would publish once for each new tag; loadFromTree does it once at the end
    // instead.
    if (! loading)
        publishRenderLists();

    return (int) tagList.size() - 1;
}

void ZTInstrument::setVolume (float gain, bool writeToTree)
{
    // A gain that is not finite becomes silence here, whereas readGroupsAttribute falls back to 1.
    volume = clampFinite (gain, 0.0f, 16.0f, 0.0f);

    if (! writeToTree)
        return;

    // Reads back the limited value, so the text written matches what is in force: a request for 20
    // is stored as 16 and written as about 24.08dB.
    const auto stored = getVolume();
    // log10 of 0 is minus infinity, so silence is written as -100 dB, which is also the floor for
    // very small gains. A gain of 0.5 gives about -6.02 dB.
    const auto decibels = stored > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (stored)) : -100.0f;
    // Leaving this listener out stops the change from coming straight back and replacing the
    // volume with a value parsed from rounded text.
    groupsTree.setPropertyExcludingListener (this, ids::volume, juce::String (decibels) + "dB", undoManager);
}

void ZTInstrument::setGlobalTuning (float semitones, bool writeToTree)
{
    // An unchanged value writes nothing to the tree. NaN equals nothing, so it needs the separate
    // test.
    if (semitones == getGlobalTuning() || ! std::isfinite (semitones))
        return;

    globalTuning = juce::jlimit (-36.0f, 36.0f, semitones);

    // Written without an undo step, while setVolume passes the undo manager.
    if (writeToTree)
        groupsTree.setPropertyExcludingListener (this, ids::globalTuning, getGlobalTuning(), nullptr);
}

//==============================================================================
void ZTInstrument::applyBinding (ZTBinding binding, const juce::var& value, float inputMin, float inputMax,
                                 int eventKind, int note, int sampleOffset)
{
    bindingApplier.applyBinding (binding, value, inputMin, inputMax, eventKind, note, sampleOffset);
}

void ZTInstrument::applyBindingChildren (const juce::ValueTree& element, const juce::var& value, float inputMin,
                                         float inputMax, bool honourTriggerOnLoad)
{
    for (const auto& child : element)
    {
        if (! child.hasType (ids::binding))
            continue;

        // Built from the element each time, so an edited binding takes effect on its next use.
        // setTree must run before triggerOnLoad is looked at.
        ZTBinding binding (*this);
        binding.setTree (child);

        // Holds a binding back only while reapplyControlValues runs; when the user moves the
        // control the same binding applies.
        if (honourTriggerOnLoad && reapplyingControlValues && ! binding.triggerOnLoad)
            continue;

        applyBinding (binding, value, inputMin, inputMax, controlEvent, 0, 0);
    }
}

void ZTInstrument::applyElementBindings (const juce::ValueTree& element, const juce::var& value, float inputMin, float inputMax)
{
    applyBindingChildren (element, value, inputMin, inputMax, true);
}

void ZTInstrument::applyControlValue (const juce::ValueTree& control)
{
    const double v = control[ids::value];

    // A multi-state control runs the bindings of its current state first and then its own list
    // below.
    if (control[ids::valueType].toString() == "multi_state")
        applyStateBindings (control);

    // The range goes along with the value for the binding to scale by; controls that give none are
    // taken as 0 .. 1.
    const auto lo = (float) numberOf (control, ids::minValue, 0.0);
    const auto hi = (float) numberOf (control, ids::maxValue, 1.0);

    // The control's own list, whichever tab it lies in; its bindings apply whatever their
    // triggerOnLoad says.
    const auto bindings = midiMappings.getControlBindings (control);
    for (const auto& binding : *bindings)
        applyBinding (binding, v, lo, hi, controlEvent, 0, 0);
}

void ZTInstrument::applyStateBindings (const juce::ValueTree& control)
{
    // The value is cut to a whole number, so 1.9 selects state 1.
    const int n = control[ids::value];
    int numStates = 0;

    for (const auto& child : control)
        if (child.hasType (ids::state))
            ++numStates;

    // Covers an element without states as well: with numStates at 0, every n is turned away.
    if (n < 0 || n >= numStates)
        return;

    // The state number is the value and the states are its range: state 1 of 3 sends 1 in 0 .. 2,
    // the middle.
    applyElementBindings (getNthChildOfType (control, ids::state, n), n, 0.0f, (float) (numStates - 1));
}

void ZTInstrument::applyMenuBindings (const juce::ValueTree& menu)
{
    const int k = menu[ids::value];
    const int position = k >= 1 ? k - 1 : k; // values count options from 1; 0 also picks the first
    // Value 3 picks the child at position 2. A position outside the children gives an invalid
    // tree, which fails the type test below.
    const auto option = menu.getChild (position);

    if (! option.hasType (ids::option))
        return;

    const auto lo = (float) numberOf (menu, ids::minValue, 0.0);
    const auto hi = (float) numberOf (menu, ids::maxValue, 1.0);
    // The bindings get a fixed 1.0, not the option's number. Passing false makes them apply during
    // reapplyControlValues too, whatever their triggerOnLoad says.
    applyBindingChildren (option, 1.0, lo, hi, false);
}

void ZTInstrument::applyXYPadBindings (const juce::ValueTree& pad, const juce::Identifier& child, const juce::Identifier& property)
{
    // The axis value comes from the pad itself, while the bindings lie in the child element for
    // that axis. The range is fixed at 0 .. 1.
    applyElementBindings (pad.getChildWithName (child), (double) pad[property], 0.0f, 1.0f);
}

// Runs the handler as if each value had just changed, without writing to the tree. It visits
// direct children of the tabs, and only those that have a value.
void ZTInstrument::reapplyControlValues()
{
    // Restores the flag on every way out, so later user changes run all their bindings again.
    const juce::ScopedValueSetter<bool> reapplying (reapplyingControlValues, true);

    for (auto tab : uiTree)
        for (auto control : tab)
            if (control.hasProperty (ids::value))
                valueTreePropertyChanged (control, ids::value);
}

//==============================================================================
void ZTInstrument::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Hears changes from the whole preset; those that match no branch are ignored. An edit to the
    // groups element updates just the global value it names.
    if (property == ids::value && isKnobOrControl (tree))
        applyControlValue (tree);
    else if (property == ids::value && tree.hasType (ids::button))
        applyStateBindings (tree);
    else if (property == ids::value && tree.hasType (ids::menu))
        applyMenuBindings (tree);
    else if (tree.hasType (ids::groups))
        readGroupsAttribute (property);
    else if (tree.hasType (ids::xyPad) && property == ids::xValue)
        applyXYPadBindings (tree, ids::x, ids::xValue);
    else if (tree.hasType (ids::xyPad) && property == ids::yValue)
        applyXYPadBindings (tree, ids::y, ids::yValue);
}
