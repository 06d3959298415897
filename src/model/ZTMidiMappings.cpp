/*
 * Turns the binding elements of the preset tree into lists and applies them when notes and
 * controllers arrive. setTrees only starts following the trees; the read methods fill the lists,
 * and the tree callbacks rebuild them after edits. Velocity and note lists are published for the
 * audio thread, while controller and control lists are plain members used on the message thread. A
 * note walks the published mappings, and a binding that cannot act at once passes through a queue
 * that a timer empties.
 */
#include "model/ZTMidiMappings.h"

#include "foundation/ZTFolders.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTValueTreeHelpers.h"
#include "foundation/ZTLog.h"

namespace id = ZTIdentifiers;

namespace
{
// Milliseconds between timer runs that drain the queued note bindings, so a queued tree write can
// lag its note by about this long, or longer when the message thread is busy.
constexpr int deliveryIntervalMs = 10;

bool isKnobOrGenericControl (const juce::ValueTree& tree)
{
    return tree.hasType (id::labeledKnob) || tree.hasType (id::labeledKnobHyphenated) || tree.hasType (id::control);
}

bool isMidiSource (const juce::ValueTree& tree)
{
    return tree.hasType (id::velocity) || tree.hasType (id::cc) || tree.hasType (id::note);
}

void log (int level, const juce::String& message)
{
    auto logger = ZTLog::getInstance();
    if (logger != nullptr && logger->passesLevel (level))
        logger->log (level, message);
}

/** Holds a flag set for as long as the scope lasts. */
struct ScopedFlag
{
    // Remembering the previous value instead of clearing to false lets scopes nest: an inner one
    // leaves the flag set for the outer.
    explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
    ~ScopedFlag() { flag = previous; }
    bool& flag;
    bool previous;
};
} // namespace

ZTMidiMappings::ZTMidiMappings (ZTBindingTargets& targets, ZTBindingApplier& bindingApplier, ZTRenderEpoch& renderEpoch)
    : instrument (targets), applier (bindingApplier), velocityBindings (renderEpoch), noteMappings (renderEpoch)
{
    // Empty lists go out before anything is read, because readMidiBindings and readNoteMapping
    // dereference the shared note set without a null check.
    velocityBindings.publish (std::make_shared<const ZTBindingList>());
    noteMappings.publish (std::make_shared<const ZTMIDINoteMappingSet>());
    startTimer (deliveryIntervalMs);
}

ZTMidiMappings::~ZTMidiMappings()
{
    stopTimer();
    midiTree.removeListener (this);
    uiTree.removeListener (this);
}

void ZTMidiMappings::setTrees (const juce::ValueTree& midi, const juce::ValueTree& ui)
{
    // Listeners belong to the member ValueTree objects, so they are taken off before the members
    // are pointed at other trees and put back afterwards. The lists keep their old content until
    // the read methods run.
    midiTree.removeListener (this);
    uiTree.removeListener (this);
    midiTree = midi;
    uiTree = ui;
    midiTree.addListener (this);
    uiTree.addListener (this);
}

// The input range is that of the source: 0..1 for MIDI elements, minValue..maxValue for controls.
// The event handlers pass their own range when applying, such as 0..127 for a controller.
ZTBinding ZTMidiMappings::makeBinding (const juce::ValueTree& bindingElement, double inputMin, double inputMax)
{
    ZTBinding reader (instrument);
    reader.setTree (bindingElement);
    reader.inputMin = inputMin;
    reader.inputMax = inputMax;

    // A copy that does not listen: the stored binding never changes; an edit rebuilds the list.
    return ZTBinding (reader);
}

std::shared_ptr<ZTBindingList> ZTMidiMappings::readBindingChildren (const juce::ValueTree& element, double inputMin,
                                                                     double inputMax)
{
    // Element order is kept, since a queued note binding is found again by its place in this list.
    auto list = std::make_shared<ZTBindingList>();

    for (const auto& child : element)
        if (child.hasType (id::binding))
            list->push_back (makeBinding (child, inputMin, inputMax));

    return list;
}

void ZTMidiMappings::reportLoadingError (const juce::String& message)
{
    if (onLoadingError)
        onLoadingError (message);

    log (ZTLog::levelDetail, message);
}

void ZTMidiMappings::readControlBindings()
{
    // While the flag is set, the tree callbacks return at once, so the `_index` writes below start
    // no rebuild.
    const ScopedFlag readingScope (reading);
    controlBindings.clear();
    int tabOrdinal = 0;

    for (const auto& tab : uiTree)
    {
        if (! tab.hasType (id::tab))
            continue;

        // The position counts children of all types, not just knobs: in a tab holding a label and
        // then a knob, the knob's key ends in 1.
        for (int position = 0; position < tab.getNumChildren(); ++position)
        {
            auto control = tab.getChild (position);
            // Comparing as int leaves an `_index` that was loaded as text alone when it already
            // names this place. The null undo manager keeps the write out of the undo history.
            if (! control.hasProperty (id::_index) || (int) control[id::_index] != position)
                control.setProperty (id::_index, position, nullptr);

            ZTBindingListPtr list = std::make_shared<const ZTBindingList>();
            if (isKnobOrGenericControl (control))
                list = readBindingChildren (control, (double) control.getProperty (id::minValue, 0.0),
                                            (double) control.getProperty (id::maxValue, 1.0));

            controlBindings[{ tabOrdinal, position }] = std::move (list);
        }

        ++tabOrdinal;
    }
}

void ZTMidiMappings::readMidiBindings()
{
    // The new lists are built aside and swapped in at the end. The note set is a copy because the
    // audio thread may be walking the published one.
    const ScopedFlag readingScope (reading);
    auto velocity = std::make_shared<ZTBindingList>();
    std::unordered_map<int, ZTBindingListPtr> controllers;

    // Existing mappings are found again by their `_uid`.
    auto mappings = std::make_shared<ZTMIDINoteMappingSet> (*noteMappings.getShared());

    for (const auto& child : midiTree)
    {
        if (child.hasType (id::velocity))
        {
            // Several velocity elements add up in one list, whereas a later cc element replaces an
            // earlier one with the same number.
            for (const auto& bindingElement : child)
                if (bindingElement.hasType (id::binding))
                    velocity->push_back (makeBinding (bindingElement, 0.0, 1.0));
        }
        else if (child.hasType (id::cc))
        {
            // The range is checked before truncation: 64.7 becomes controller 64, but -0.5 is
            // rejected although truncating it would give 0. A missing number counts as 0.
            const auto number = (float) (double) child.getProperty (id::number, 0);
            if (number >= 0.0f && number <= 127.0f)
                controllers[(int) number] = readBindingChildren (child, 0.0, 1.0);
            else
                reportLoadingError (ZTMIDINoteMapping::invalidControllerMessage (child[id::number].toString()));
        }
        else if (child.hasType (id::note))
        {
            readNoteMappingInto (*mappings, child);
        }
    }

    velocityBindings.publish (std::move (velocity));
    // Needs no publishing: controllers are looked up on the message thread only.
    ccBindings = std::move (controllers);
    noteMappings.publish (std::move (mappings));
}

void ZTMidiMappings::readNoteMapping (const juce::ValueTree& noteElement)
{
    const ScopedFlag readingScope (reading);
    auto mappings = std::make_shared<ZTMIDINoteMappingSet> (*noteMappings.getShared());
    readNoteMappingInto (*mappings, noteElement);
    noteMappings.publish (std::move (mappings));
}

void ZTMidiMappings::readNoteMappingInto (ZTMIDINoteMappingSet& mappings, const juce::ValueTree& noteElement)
{
    const auto noteText = noteElement[id::note].toString();
    const auto eventType = noteElement.getProperty (id::eventType, "any").toString();

    auto mapping = std::make_shared<ZTMIDINoteMapping>();
    mapping->swallowNotes = (bool) noteElement.getProperty (id::swallowNotes, false);
    mapping->enabled = (bool) noteElement.getProperty (id::enabled, true);

    // Both parse failures return before the set or the element is touched, so a mapping already
    // stored under this `_uid` stays in force.
    if (! ZTMIDINoteMapping::parseEventType (eventType, mapping->onNoteOn, mapping->onNoteOff))
    {
        reportLoadingError (ZTMIDINoteMapping::invalidEventTypeMessage (eventType));
        return;
    }

    if (! ZTMIDINoteMapping::parseNoteRange (noteText, mapping->loNote, mapping->hiNote))
    {
        reportLoadingError (ZTMIDINoteMapping::invalidNoteMessage (noteText));
        return;
    }

    const auto uid = noteElement[id::_uid].toString();
    // An empty `_uid` matches nothing, so an element without one is added as a new mapping.
    auto existing = std::find_if (mappings.begin(), mappings.end(), [&] (const ZTMIDINoteMappingPtr& m) {
        return uid.isNotEmpty() && m->uid == uid;
    });

    if (existing != mappings.end())
    {
        mapping->uid = uid;
    }
    else
    {
        // Also reached when the element has a `_uid` that the set does not know, for instance
        // after clear(); it is then overwritten with a fresh one.
        mapping->uid = generateRandomIdentifier();
        // The temporary ValueTree shares the element's data, which allows a write through the
        // const reference.
        juce::ValueTree (noteElement).setProperty (id::_uid, mapping->uid, nullptr);
    }

    mapping->bindings = std::move (*readBindingChildren (noteElement, 0.0, 1.0));

    // The iterator is still valid because nothing was inserted since the search. Replacing in
    // place keeps the order of the mappings.
    if (existing != mappings.end())
        *existing = std::move (mapping);
    else
        mappings.push_back (std::move (mapping));
}

// Queued note bindings are left alone: their entries keep the old mappings alive and are still
// delivered.
void ZTMidiMappings::clear()
{
    controlBindings.clear();
    velocityBindings.publish (std::make_shared<const ZTBindingList>());
    noteMappings.publish (std::make_shared<const ZTMIDINoteMappingSet>());
    ccBindings.clear();
}

ZTBindingListPtr ZTMidiMappings::getCCBindings (int controllerNumber, bool insertIfMissing)
{
    const auto found = ccBindings.find (controllerNumber);
    if (found != ccBindings.end())
        return found->second;

    auto empty = std::make_shared<const ZTBindingList>();
    if (insertIfMissing)
        ccBindings[controllerNumber] = empty;

    return empty;
}

ZTBindingListPtr ZTMidiMappings::getControlBindings (int position) const
{
    const auto found = controlBindings.find ({ 0, position });
    return found != controlBindings.end() ? found->second : std::make_shared<const ZTBindingList>();
}

bool ZTMidiMappings::findControlKey (const juce::ValueTree& control, ControlKey& key) const
{
    const auto tab = control.getParent();
    if (! tab.hasType (id::tab) || tab.getParent() != uiTree)
        return false;

    // Must count as readControlBindings does, tab elements only, or the keys would not match. The
    // ordinal is the number of tabs before this one.
    int tabOrdinal = 0;
    for (const auto& child : uiTree)
    {
        if (child == tab)
            break;

        if (child.hasType (id::tab))
            ++tabOrdinal;
    }

    // The position stored when the bindings were read, which outlasts a reordering.
    const int position = control.hasProperty (id::_index) ? (int) control[id::_index] : tab.indexOf (control);
    key = { tabOrdinal, position };
    return true;
}

ZTBindingListPtr ZTMidiMappings::getControlBindings (const juce::ValueTree& control) const
{
    ControlKey key;
    if (findControlKey (control, key))
    {
        const auto found = controlBindings.find (key);
        if (found != controlBindings.end())
            return found->second;
    }

    return std::make_shared<const ZTBindingList>();
}

int ZTMidiMappings::getControlIndex (const juce::ValueTree& control) const
{
    // Unlike `_index`, this skips children that are not control elements: with one such child in
    // front, the first control has position 1 but control index 0.
    int index = 0;
    for (const auto& child : uiTree.getChildWithName (id::tab))
    {
        if (! isControlElement (child))
            continue;

        if (child == control)
            return index;

        ++index;
    }

    return -1;
}

juce::ValueTree ZTMidiMappings::getControlTreeAtIndex (int controlIndex) const
{
    int index = 0;
    // The counter moves only when the type test passes, so other children use up no index. A
    // negative index matches none.
    for (const auto& child : uiTree.getChildWithName (id::tab))
        if (isControlElement (child) && index++ == controlIndex)
            return child;

    return {};
}

void ZTMidiMappings::handleController (int controllerNumber, int value)
{
    // The shared pointer keeps this list alive through the loop, even if applying a binding writes
    // the tree and a callback replaces the stored list.
    const auto list = getCCBindings (controllerNumber, false);

    for (const auto& binding : *list)
        applier.applyBinding (binding, value, 0.0, 127.0, ZTBindingApplier::controllerEvent, controllerNumber, 0);
}

void ZTMidiMappings::handleNoteOn (int note, float velocity, int sampleOffset) noexcept
{
    handleNote (note, velocity, sampleOffset, true);
}

void ZTMidiMappings::handleNoteOff (int note, float velocity, int sampleOffset) noexcept
{
    handleNote (note, velocity, sampleOffset, false);
}

void ZTMidiMappings::handleNote (int note, float velocity, int sampleOffset, bool isNoteOn) noexcept
{
    // A plain pointer is enough here: the published set stays valid until the current block ends.
    const auto* mappings = noteMappings.get();
    if (mappings == nullptr)
        return;

    const int eventKind = isNoteOn ? ZTBindingApplier::noteOnEvent : ZTBindingApplier::noteOffEvent;

    for (const auto& mapping : *mappings)
    {
        if (! mapping->reactsTo (note, isNoteOn))
            continue;

        for (int i = 0; i < (int) mapping->bindings.size(); ++i)
        {
            // The loop runs by index because the queue stores the binding's place next to its
            // mapping. A false result means the binding must write the tree, which is left to the
            // message thread.
            const auto& binding = mapping->bindings[(size_t) i];
            if (! applier.applyWithoutTree (binding, velocity, 0.0, 1.0, eventKind, note, sampleOffset))
                pendingNoteBindings.push (mapping, i, velocity, eventKind, note, sampleOffset);
        }
    }
}

bool ZTMidiMappings::isNoteSwallowed (int note) const noexcept
{
    const auto* mappings = noteMappings.get();
    if (mappings == nullptr)
        return false;

    // One swallowing mapping is enough, even when others also answer the note.
    for (const auto& mapping : *mappings)
        if (mapping->swallows (note))
            return true;

    return false;
}

void ZTMidiMappings::deliverPendingNoteBindings()
{
    pendingNoteBindings.drain ([this] (const ZTNoteBindingQueue::Entry& entry) {
        // The entry holds the mapping that was current when the note arrived. Mappings never
        // change once built, so the index still fits even after a replacement.
        const auto& binding = entry.mapping->bindings[(size_t) entry.bindingIndex];
        applier.applyBinding (binding, entry.value, 0.0, 1.0, entry.eventKind, entry.note, entry.sampleOffset);
    });
}

void ZTMidiMappings::addControllerBinding (const juce::ValueTree& ccElement, const juce::ValueTree& bindingElement)
{
    const int number = (int) ccElement[id::number];
    if (number < 0 || number > 127)
    {
        log (ZTLog::levelError, ZTMIDINoteMapping::badControllerOnAddMessage (number));
        return;
    }

    // Copying before appending leaves lists already handed out by getCCBindings unchanged.
    auto list = std::make_shared<ZTBindingList> (*getCCBindings (number, true));
    list->push_back (makeBinding (bindingElement, 0.0, 1.0));
    ccBindings[number] = std::move (list);
}

void ZTMidiMappings::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (reading)
        return;

    if (tree.hasType (id::note) && tree.getParent() == midiTree)
    {
        // Of a note element's own properties, only `enabled` takes effect at once; other changes
        // wait for the next read of the element.
        if (property == id::enabled)
            readNoteMapping (tree);
        return;
    }

    if (! tree.hasType (id::binding))
        return;

    // Stored bindings do not listen to their elements: an edited binding rebuilds its owner's list.
    const auto owner = tree.getParent();
    // A note's edit rebuilds that one mapping, while a velocity or cc edit rereads all of `midi`
    // and a control's edit rereads all tabs. Notes are tested first because isMidiSource accepts
    // them too.
    if (owner.hasType (id::note) && owner.getParent() == midiTree)
        readNoteMapping (owner);
    else if (isMidiSource (owner) && owner.getParent() == midiTree)
        readMidiBindings();
    else if (isKnobOrGenericControl (owner) && owner.getParent().hasType (id::tab))
        readControlBindings();
}

void ZTMidiMappings::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (! reading && parent.hasType (id::cc) && child.hasType (id::binding))
        addControllerBinding (parent, child);
}

void ZTMidiMappings::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    // The child has already left its parent when this is called, so reading the tree again yields
    // lists without it.
    if (! reading && (parent.hasType (id::cc) || parent.hasType (id::velocity)))
        readMidiBindings();
}
