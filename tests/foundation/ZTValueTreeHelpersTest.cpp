/*
 * Checks lookups among the children of a value tree that mixes several types, and the test for
 * control elements. One helper goes from a position among children of one type to the node, the
 * other from the node back to that position. Both count only children of the wanted type, and both
 * have a defined answer for invalid trees: an invalid tree or -1.
 */
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTValueTreeHelpers.h"

#include <gtest/gtest.h>

namespace IDs = ZTIdentifiers;

namespace
{
// groups: group, effects, group, sample, group
struct MixedChildren : ::testing::Test
{
    juce::ValueTree parent { IDs::groups };
    // Kept as members because ValueTree is a handle to a shared node: after SetUp these refer to
    // the very children the parent holds, and == compares nodes.
    juce::ValueTree group0 { IDs::group }, effects { IDs::effects }, group1 { IDs::group }, sample { IDs::sample },
        group2 { IDs::group };

    void SetUp() override
    {
        // Appending in this order puts the groups at child indices 0, 2 and 4, so a helper that
        // used plain indices would fail. The null argument means no undo manager.
        for (auto* child : { &group0, &effects, &group1, &sample, &group2 })
            parent.appendChild (*child, nullptr);
    }
};
} // namespace

TEST_F (MixedChildren, NthChildCountsOnlyChildrenOfThatType)
{
    EXPECT_EQ (getNthChildOfType (parent, IDs::group, 0), group0);
    EXPECT_EQ (getNthChildOfType (parent, IDs::group, 1), group1);
    EXPECT_EQ (getNthChildOfType (parent, IDs::group, 2), group2);
    EXPECT_EQ (getNthChildOfType (parent, IDs::sample, 0), sample);

    // Three groups make 0 to 2 the valid positions; either side of that gives an invalid tree.
    EXPECT_FALSE (getNthChildOfType (parent, IDs::group, 3).isValid());
    EXPECT_FALSE (getNthChildOfType (parent, IDs::group, -1).isValid());
    EXPECT_FALSE (getNthChildOfType (parent, IDs::bus, 0).isValid());
    EXPECT_FALSE (getNthChildOfType ({}, IDs::group, 0).isValid());
}

TEST_F (MixedChildren, IndexAmongSiblingsComparesNodesNotContents)
{
    EXPECT_EQ (indexAmongSiblingsOfType (IDs::group, parent, group0), 0);
    EXPECT_EQ (indexAmongSiblingsOfType (IDs::group, parent, group1), 1);
    EXPECT_EQ (indexAmongSiblingsOfType (IDs::group, parent, group2), 2);

    EXPECT_EQ (indexAmongSiblingsOfType (IDs::group, parent, sample), -1) << "a child of another type";
    EXPECT_EQ (indexAmongSiblingsOfType (IDs::group, parent, juce::ValueTree (IDs::group)), -1)
        << "an equal node that is not a child";
    // createCopy makes new nodes with equal contents, so a search by content would wrongly find
    // this one.
    EXPECT_EQ (indexAmongSiblingsOfType (IDs::group, parent, group1.createCopy()), -1) << "a copy is another node";
    EXPECT_EQ (indexAmongSiblingsOfType (IDs::group, parent, {}), -1);
}

TEST (ZTValueTreeHelpers, ControlElementsAreTheNineControlTypes)
{
    // Both spellings of the labelled knob count, each with its own identifier.
    for (const auto* type : { &IDs::button, &IDs::control, &IDs::image, &IDs::label, &IDs::labeledKnobHyphenated,
                              &IDs::labeledKnob, &IDs::multiFrameImage, &IDs::menu, &IDs::xyPad })
        EXPECT_TRUE (isControlElement (juce::ValueTree (*type))) << type->toString();

    // Containers, plain shapes and a menu's options are near relatives that must stay out.
    for (const auto* type : { &IDs::ui, &IDs::tab, &IDs::rectangle, &IDs::line, &IDs::keyboard, &IDs::option })
        EXPECT_FALSE (isControlElement (juce::ValueTree (*type))) << type->toString();

    EXPECT_FALSE (isControlElement ({}));
}
