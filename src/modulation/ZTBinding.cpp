/*
 * Parses the attributes of one element into plain fields, then uses those fields to turn a source
 * value into a parameter value. A parse has a fixed order: the position attribute and the tag
 * fallbacks depend on level and type, so readIndices() comes first. A change to the element
 * overwrites the parsed fields, including values set by hand. translateNumber() does the
 * arithmetic; translate() and translateValue() lead to it, except that they hand back a fixed
 * value untouched. The listening flag tells whether this object is registered with its tree, and
 * copying leaves it false.
 */
#include "modulation/ZTBinding.h"

#include "foundation/ZTFolders.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"
#include "foundation/ZTLog.h"

#include <cmath>
#include <cstdlib>

namespace ids = ZTIdentifiers;
using namespace ZTBindingCodes;

namespace
{
// Absence, not emptiness, selects the fallback: an attribute present with empty text gives the
// empty text. An invalid tree has no properties and so gives the fallback too.
juce::String textOf (const juce::ValueTree& tree, const juce::Identifier& name, const juce::String& fallback = {})
{
    return tree.hasProperty (name) ? tree[name].toString() : fallback;
}

int intOf (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    // Text that is not a number still counts as present and reads as 0, not as the fallback.
    return tree.hasProperty (name) ? (int) tree[name] : fallback;
}

float floatOf (const juce::ValueTree& tree, const juce::Identifier& name, float fallback)
{
    return tree.hasProperty (name) ? (float) (double) tree[name] : fallback;
}

bool boolOf (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
{
    // Text is true when it is a non-zero number, "true" or "yes"; any other text present is false,
    // even where the fallback is true.
    return tree.hasProperty (name) ? (bool) tree[name] : fallback;
}

bool isValidTablePoint (const juce::StringArray& parts)
{
    return parts.size() == 2;
}
} // namespace

ZTBinding::ZTBinding (ZTTagIndexSource& tagSource) : instrument (tagSource) {}

ZTBinding::ZTBinding (const ZTBinding& other) : juce::ValueTree::Listener(), instrument (other.instrument)
{
    copyFieldsFrom (other);
}

ZTBinding& ZTBinding::operator= (const ZTBinding& other)
{
    if (this != &other)
    {
        // Must come before the fields are copied: a ValueTree keeps its listeners when another
        // tree is assigned to it, so this binding would otherwise go on listening, now to the
        // other's element.
        stopListening();
        copyFieldsFrom (other);
    }

    return *this;
}

ZTBinding::~ZTBinding()
{
    stopListening();
}

// Copies field by field and leaves out two members: instrument, a reference that cannot be
// rebound, and listening, which describes the object itself. A new field has to be added here, or
// copies silently keep its default or old value.
void ZTBinding::copyFieldsFrom (const ZTBinding& o)
{
    tree = o.tree;
    enabled = o.enabled;
    level = o.level;
    type = o.type;
    busIndex = o.busIndex;
    bindingIndex = o.bindingIndex;
    colorIndex = o.colorIndex;
    controlIndex = o.controlIndex;
    effectIndex = o.effectIndex;
    groupIndex = o.groupIndex;
    midiElementIndex = o.midiElementIndex;
    stateIndex = o.stateIndex;
    modulatorIndex = o.modulatorIndex;
    parameter = o.parameter;
    factor = o.factor;
    identifier = o.identifier;
    seqPlayerIdentifier = o.seqPlayerIdentifier;
    seqFollowGlobalTempo = o.seqFollowGlobalTempo;
    tags = o.tags;
    groupTags = o.groupTags;
    effectTags = o.effectTags;
    modulatorTags = o.modulatorTags;
    controlTags = o.controlTags;
    seqIndex = o.seqIndex;
    seqPlaybackRate = o.seqPlaybackRate;
    seqLoopMode = o.seqLoopMode;
    seqTransposeWithRootNote = o.seqTransposeWithRootNote;
    seqTranspose = o.seqTranspose;
    seqTrackMidiInputVelocity = o.seqTrackMidiInputVelocity;
    seqTriggerBehavior = o.seqTriggerBehavior;
    triggerOnLoad = o.triggerOnLoad;
    modBehavior = o.modBehavior;
    translationKind = o.translationKind;
    inputMin = o.inputMin;
    inputMax = o.inputMax;
    outputMin = o.outputMin;
    outputMax = o.outputMax;
    translationValue = o.translationValue;
    translationReversed = o.translationReversed;
    translationTable = o.translationTable;
}

void ZTBinding::stopListening()
{
    if (listening)
        tree.removeListener (this);

    listening = false;
}

void ZTBinding::setTree (const juce::ValueTree& bindingElement)
{
    stopListening();
    tree = bindingElement;
    // Parsed before registering, so a property change during the parse cannot call back into it.
    readFromTree();

    if (tree.isValid())
    {
        tree.addListener (this);
        listening = true;
    }
}

void ZTBinding::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier&)
{
    // Changes in child elements arrive here as well; comparing trees checks for the same shared
    // node, not for equal content.
    if (changedTree == tree)
        readFromTree();
}

void ZTBinding::readFromTree()
{
    readIndices();
    // Needs level, type and the indices still at -1, which the call above has just set.
    fillIndexFromPosition();

    identifier = textOf (tree, ids::identifier);
    parameter = parameterFromName (textOf (tree, ids::parameter));

    readSequenceFields();
    readTagLists();
    readTranslation();
    translationReversed = textOf (tree, ids::translationReversed, "false").equalsIgnoreCase ("true");
}

void ZTBinding::readIndices()
{
    busIndex = intOf (tree, ids::busIndex, -1);
    bindingIndex = intOf (tree, ids::bindingIndex, -1);
    colorIndex = intOf (tree, ids::colorIndex, -1);
    level = levelFromText (textOf (tree, ids::level));
    modBehavior = behaviourFromText (textOf (tree, ids::modBehavior));
    // noteIndex stands in when midiElementIndex is missing; if both are present, midiElementIndex
    // wins.
    midiElementIndex = intOf (tree, ids::midiElementIndex, intOf (tree, ids::noteIndex, -1));
    stateIndex = intOf (tree, ids::stateIndex, -1);
    type = typeFromText (textOf (tree, ids::type));
    controlIndex = intOf (tree, ids::controlIndex, -1);
    effectIndex = intOf (tree, ids::effectIndex, -1);
    enabled = boolOf (tree, ids::enabled, true);
    factor = floatOf (tree, ids::factor, 1.0f);
    groupIndex = intOf (tree, ids::groupIndex, -1);
    modulatorIndex = intOf (tree, ids::modulatorIndex, -1);
    triggerOnLoad = boolOf (tree, ids::triggerOnLoad, true);
}

// Lets the single attribute position supply whichever index the level and type call for. With
// level "group", type "effect" and position "2", effectIndex becomes 2 and groupIndex stays as
// read; with type "amp" it is groupIndex that becomes 2. At bus level the position names the bus,
// so an effect there gets no effectIndex from it.
void ZTBinding::fillIndexFromPosition()
{
    if (! tree.hasProperty (ids::position))
        return;

    // Read the way atol reads: leading number, 0 when there is none.
    const auto position = (int) std::atol (textOf (tree, ids::position, "-1").toRawUTF8());
    const bool groupOrInstrument = level == groupLevel || level == instrumentLevel;

    auto fill = [position] (int& index) {
        // An index given explicitly wins over the position; one written as -1 counts as missing.
        if (index == -1)
            index = position;
    };

    if (level == busLevel)
        fill (busIndex);

    if (type == effectType && groupOrInstrument)
        fill (effectIndex);

    if ((type == ampType || type == generalType) && groupOrInstrument)
        fill (groupIndex);

    if (type == modulatorType && groupOrInstrument)
        fill (modulatorIndex);

    if (type == controlType)
        fill (controlIndex);
}

void ZTBinding::readSequenceFields()
{
    seqIndex = intOf (tree, ids::seqIndex, -1);
    seqLoopMode = loopModeFromText (textOf (tree, ids::seqLoopMode));
    seqFollowGlobalTempo = boolOf (tree, ids::seqFollowGlobalTempo, true);
    // The lower limit keeps the rate above zero, so a zero or negative attribute becomes 0.001.
    seqPlaybackRate = juce::jlimit (0.001f, 8096.0f, floatOf (tree, ids::seqPlaybackRate, 1.0f));
    // Without the attribute a generated identifier is requested on each parse; a copy keeps the
    // one it was copied with.
    seqPlayerIdentifier = tree.hasProperty (ids::seqPlayerIdentifier) ? textOf (tree, ids::seqPlayerIdentifier)
                                                                       : generateRandomIdentifier();
    seqTrackMidiInputVelocity = floatOf (tree, ids::seqTrackMidiInputVelocity, 1.0f);
    seqTranspose = intOf (tree, ids::seqTranspose, 0);
    seqTransposeWithRootNote = parseMidiNote (textOf (tree, ids::seqTransposeWithRootNote, "-1"));
    seqTriggerBehavior = triggerBehaviourFromText (textOf (tree, ids::seqTriggerBehavior, "midi_key"));
}

void ZTBinding::readTagList (const juce::Identifier& attribute, ZTTagIndexList& list, bool trimPieces)
{
    // Cleared first because a parse repeats on changes; names would otherwise pile up from earlier
    // ones.
    list.clear();

    for (auto piece : splitTagNames (textOf (tree, attribute)))
    {
        if (trimPieces)
        {
            piece = piece.trim();

            if (piece.isEmpty())
                continue;
        }

        // Every name becomes a tag of the preset; the list keeps the first 128.
        list.add (instrument.getOrCreateTagIndex (piece));
    }
}

void ZTBinding::readTagLists()
{
    readTagList (ids::tags, tags, false);
    readTagList (ids::groupTags, groupTags, true);
    readTagList (ids::effectTags, effectTags, true);
    readTagList (ids::modulatorTags, modulatorTags, true);
    readTagList (ids::controlTags, controlTags, true);

    if (tags.isEmpty())
        return;

    // The general tags stand in for one specific list, and only if that list is empty. The chain
    // below stops at its first match: at group level the tags go to groupTags even when the type
    // is control.
    auto fillWhenEmpty = [this] (ZTTagIndexList& list) {
        if (list.isEmpty())
            list = tags;
    };

    if (level == groupLevel)
        fillWhenEmpty (groupTags);
    else if (level == instrumentLevel && type == effectType)
        fillWhenEmpty (effectTags);
    else if (level == instrumentLevel && type == modulatorType)
        fillWhenEmpty (modulatorTags);
    else if (type == controlType || level == tagLevel)
        fillWhenEmpty (controlTags);
}

// An attribute translation that is present, even empty, hides translationType. The kind starts as
// none and changes only when the attributes it needs exist, so "linear" with just one output limit
// leaves the value without a mapping. Fields of a kind not chosen keep their former contents,
// which is harmless because the kind decides what is read.
void ZTBinding::readTranslation()
{
    const auto kindText = tree.hasProperty (ids::translation) ? textOf (tree, ids::translation)
                                                              : textOf (tree, ids::translationType);
    translationKind = noTranslation;

    if (kindText == "fixed_value" && tree.hasProperty (ids::translationValue))
    {
        translationKind = fixedValueTranslation;
        translationValue = tree[ids::translationValue];
    }
    else if (kindText == "linear" && tree.hasProperty (ids::translationOutputMin)
             && tree.hasProperty (ids::translationOutputMax))
    {
        translationKind = linearTranslation;
        outputMin = (double) (float) textOf (tree, ids::translationOutputMin, "0").getDoubleValue();
        outputMax = (double) (float) textOf (tree, ids::translationOutputMax, "1").getDoubleValue();
    }
    else if (kindText == "table")
    {
        translationKind = tableTranslation;
        readTranslationTable();
    }
}

void ZTBinding::readTranslationTable()
{
    // A missing table gives the two points of the identity mapping.
    const auto pieces = juce::StringArray::fromTokens (textOf (tree, ids::translationTable, "0,0;1,1"), ";", "");
    translationTable.clear();

    for (int i = 0; i < pieces.size(); ++i)
    {
        const auto parts = juce::StringArray::fromTokens (pieces[i], ",", "");

        if (! isValidTablePoint (parts))
            continue;

        const TablePoint point { (float) parts[0].getDoubleValue(), (float) parts[1].getDoubleValue() };

        // A table whose first point lies past 0 gets a start at the origin, and the matching step
        // below adds an end at (1, 1). "0.5,1" therefore becomes (0,0), (0.5,1), (1,1). Points
        // keep their written order; nothing sorts them.
        if (i == 0 && point.x != 0.0f)
        {
            ZTLog::getInstance()->log (ZTLog::levelInfo, tableMustStartAtZeroMessage);
            translationTable.push_back ({ 0.0f, 0.0f });
        }

        translationTable.push_back (point);

        if (i == pieces.size() - 1 && point.x != 1.0f)
            translationTable.push_back ({ 1.0f, 1.0f });
    }
}

void ZTBinding::setTranslationTable (std::vector<TablePoint> points)
{
    translationTable = std::move (points);
}

// Finds the segment containing v and interpolates in it. For the points (0,0), (0.5,1), (1,0), v =
// 0.75 falls in the second segment and gives 1 + (0 - 1) / 0.5 x 0.25 = 0.5.
double ZTBinding::mapThroughTable (double v) const noexcept
{
    const auto numPoints = translationTable.size();

    // Written as i + 1 because the size is unsigned: subtracting from an empty table's size would
    // wrap around.
    for (size_t i = 0; i + 1 < numPoints; ++i)
    {
        const double x0 = translationTable[i].x, y0 = translationTable[i].y;
        const double x1 = translationTable[i + 1].x, y1 = translationTable[i + 1].y;
        // Segments exclude their right end, so a shared x belongs to the later segment; only the
        // last includes its end. With two inner points at x = 0.5, an input of 0.5 takes the
        // second one's y.
        const bool isLastSegment = i + 2 == numPoints;

        if (x0 <= v && (v < x1 || (isLastSegment && v == x1)))
        {
            // A segment of zero width only holds its own x: take its start, never 0 / 0.
            if (x1 == x0)
                return y0;

            return y0 + (y1 - y0) / (x1 - x0) * (v - x0);
        }
    }

    // Values outside the table, or a table of fewer than two points, pass through unchanged.
    return v;
}

// The factor applies before the mirroring, and the result is not clamped. With factor 2, reversed,
// input range 0 to 1 and linear output 0 to 10, a value of 0.1 becomes 0.2, then 0.8, then 8. A
// table sees the value as it stands, not scaled to the input range.
double ZTBinding::translateNumber (double value, double inMin, double inMax) const noexcept
{
    if (translationKind == fixedValueTranslation)
        return (double) translationValue;

    double v = value * (double) factor;

    if (translationReversed)
        v = inMax - (v - inMin);

    if (translationKind == linearTranslation)
    {
        // An empty input range (a single-state button, minValue equal to maxValue) maps to the
        // low end of the output range instead of dividing by zero.
        if (inMax == inMin)
            return outputMin;

        v = outputMin + (outputMax - outputMin) / (inMax - inMin) * (v - inMin);
    }
    else if (translationKind == tableTranslation)
    {
        v = mapThroughTable (v);
    }

    return v;
}

juce::var ZTBinding::translate (double value, double inMin, double inMax) const
{
    // Returned as the var itself, so a text value stays text where translateNumber() would convert
    // it to a number.
    if (translationKind == fixedValueTranslation)
        return translationValue;

    return translateNumber (value, inMin, inMax);
}

juce::var ZTBinding::translateValue (double value) const
{
    // Parsing does not touch this range: it stays 0 to 1 unless the public fields are set.
    return translate (value, inputMin, inputMax);
}
