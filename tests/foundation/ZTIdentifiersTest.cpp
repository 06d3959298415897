/*
 * Checks the shared table of names for preset elements and properties: its size, its spelling and
 * its use with parsed XML. The texts must match those in preset files exactly, so the tests
 * compare the strings themselves as well as the identifiers.
 */
#include "foundation/ZTIdentifiers.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <set>

namespace IDs = ZTIdentifiers;

TEST (ZTIdentifiers, VocabularyHoldsNineHundredThirtySixDistinctTexts)
{
    std::set<juce::String> texts;
    for (const auto& id : IDs::getAll())
        texts.insert (id.toString());

    EXPECT_EQ (IDs::getAll().size(), 936u);
    // A set drops repeats, so two constants with the same text would make this count smaller than
    // the one above.
    EXPECT_EQ (texts.size(), 936u);
    EXPECT_EQ (texts.count ("Zentaro"), 0u) << "the root element is not part of the vocabulary";
}

TEST (ZTIdentifiers, BothSpellingsOfTheLabeledKnobExist)
{
    EXPECT_EQ (IDs::labeledKnob.toString(), "labeledKnob");
    EXPECT_EQ (IDs::labeledKnobHyphenated.toString(), "labeled-knob");
    EXPECT_NE (IDs::labeledKnob, IDs::labeledKnobHyphenated);
}

TEST (ZTIdentifiers, ConstantsArePooledWithTextsReadFromAPreset)
{
    // A parsed preset creates its identifiers from the XML texts; they must be the same objects.
    auto tree = juce::ValueTree::fromXml ("<sample loCC64=\"10\" _fileLength=\"5\" price_raw=\"1\"/>");

    EXPECT_EQ (tree.getType(), IDs::sample);
    // Identifiers compare by their pooled text, so element 64 must have been built as exactly
    // "loCC64".
    EXPECT_EQ (tree.getPropertyName (0), IDs::loCC[64]);
    EXPECT_EQ (tree.getPropertyName (1), IDs::_fileLength);
    EXPECT_EQ (tree.getPropertyName (2), IDs::price_raw);
}

TEST (ZTIdentifiers, ControllerWindowsAreNumberedFromZeroWithoutLeadingZeros)
{
    // The ends and one single-digit number are checked: index 7 must read "loCC7", not "loCC007",
    // and 127 is the highest MIDI controller number.
    const std::pair<const IDs::ControllerWindowNames*, const char*> windows[] = {
        { &IDs::onLoCC, "onLoCC" }, { &IDs::onHiCC, "onHiCC" }, { &IDs::loCC, "loCC" }, { &IDs::hiCC, "hiCC" }
    };

    for (const auto& [names, prefix] : windows)
    {
        EXPECT_EQ ((*names)[0].toString(), juce::String (prefix) + "0");
        EXPECT_EQ ((*names)[7].toString(), juce::String (prefix) + "7");
        EXPECT_EQ ((*names)[127].toString(), juce::String (prefix) + "127");
    }
}
