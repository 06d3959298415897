#pragma once

#include "modulation/ZTBindingCodes.h"
#include "modulation/ZTTagIndexList.h"
#include "modulation/ZTTagIndexSource.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/*  One `binding` element: a routing of a control, a MIDI source or a modulator onto one parameter,
    named by level, type, indices or tags and a parameter code, with the translation that turns a
    source value into the parameter's value (translate) and how that value acts (modBehavior).

    The binding keeps its element and parses the whole element again whenever one of the
    element's own attributes changes. A copy shares the element but does not listen to it, so a
    copy is a stable record: owners publish copies to the audio thread and replace them when the
    element changes (docs/threading.md). Parsing, copying and destroying allocate and run on the
    message thread; translate() and translateNumber() are const and may run on the audio thread.
*/
class ZTBinding : public juce::ValueTree::Listener
{
public:
    /** One point of a translation table. */
    struct TablePoint
    {
        float x = 0.0f;
        float y = 0.0f;

        bool operator== (const TablePoint& other) const noexcept { return x == other.x && y == other.y; }
    };

    /** A binding with the defaults and no element; its creator gives it the element at once
        through setTree(). Tag names resolve through `tagSource` (the instrument). */
    explicit ZTBinding (ZTTagIndexSource& tagSource);

    /** Copies every field and shares the element; the copy does not listen to it. */
    ZTBinding (const ZTBinding& other);

    /** Copies every field; this binding stops listening and becomes a copy. */
    ZTBinding& operator= (const ZTBinding& other);

    ~ZTBinding() override;

    /** Stops listening to the element it had, adopts this one, parses it and listens to it. */
    void setTree (const juce::ValueTree& bindingElement);

    /** Parses every attribute of the element into the fields. */
    void readFromTree();

    /** True for the binding that setTree() registered, false for copies. */
    bool isListening() const noexcept { return listening; }

    /** The translated source value: the fixed value itself, or value x factor, mirrored in the
        input range when reversed, then mapped linearly or through the table. A linear mapping of
        an empty input range (inputMin equal to inputMax) gives outputMin. Allocates only for a
        fixed text value. */
    juce::var translate (double value, double inputMin, double inputMax) const;

    /** translate() with the binding's own input range. */
    juce::var translateValue (double value) const;

    /** translate() as a number, for the audio thread: a fixed value is read as a number. */
    double translateNumber (double value, double inputMin, double inputMax) const noexcept;

    /** Replaces the table (the kind stays). Message thread. */
    void setTranslationTable (std::vector<TablePoint> points);

    ZTTagIndexSource& instrument;
    juce::ValueTree tree;

    bool enabled = true;
    int level = ZTBindingCodes::noLevel;
    int type = ZTBindingCodes::noType;
    int busIndex = -1;
    int bindingIndex = -1;
    int colorIndex = -1;
    int controlIndex = -1;
    int effectIndex = -1;
    int groupIndex = -1;
    int midiElementIndex = -1;
    int stateIndex = -1;
    int modulatorIndex = -1;
    int parameter = 0;
    float factor = 1.0f;
    juce::String identifier;
    juce::String seqPlayerIdentifier;
    bool seqFollowGlobalTempo = true;
    ZTTagIndexList tags;
    ZTTagIndexList groupTags;
    ZTTagIndexList effectTags;
    ZTTagIndexList modulatorTags;
    ZTTagIndexList controlTags;
    int seqIndex = -1;
    float seqPlaybackRate = 1.0f;
    int seqLoopMode = ZTBindingCodes::noLoopMode;
    int seqTransposeWithRootNote = -1;
    int seqTranspose = 0;
    float seqTrackMidiInputVelocity = 1.0f;
    int seqTriggerBehavior = ZTBindingCodes::triggerMidiKey;
    bool triggerOnLoad = true;
    int modBehavior = ZTBindingCodes::setBehaviour;
    int translationKind = ZTBindingCodes::noTranslation;
    double inputMin = 0.0;
    double inputMax = 1.0;
    double outputMin = 0.0;
    double outputMax = 1.0;
    juce::var translationValue;
    bool translationReversed = false;
    std::vector<TablePoint> translationTable;

    static constexpr const char* tableMustStartAtZeroMessage = "ERROR: The first index in a translation table must be at 0.";

private:
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;

    void copyFieldsFrom (const ZTBinding& other);
    void stopListening();
    void readIndices();
    void fillIndexFromPosition();
    void readSequenceFields();
    void readTagLists();
    void readTagList (const juce::Identifier& attribute, ZTTagIndexList& list, bool trimPieces);
    void readTranslation();
    void readTranslationTable();

    double mapThroughTable (double v) const noexcept;

    bool listening = false;
};
