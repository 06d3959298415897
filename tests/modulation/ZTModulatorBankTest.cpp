/*
 * Checks how a modulator bank turns a tree of modulator elements into modulators and renders their
 * bindings into a snapshot, one row per slice of the block. Most tests use a factory of counting
 * modulators, whose value is their sample position, so the numbers in a row show when it was
 * taken. A test updates the banks from a tree first, then renders and reads the rows or the
 * recorded calls. One test leaves the factory out to see what a bank builds by itself.
 */
#include "modulation/ZTModulatorBank.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A tag's index is its position in the list. Names are only ever appended, so an index once given
// stays valid and can be turned back into its name through names.
class TagNames : public ZTTagIndexSource
{
public:
    int getOrCreateTagIndex (const juce::String& name) override
    {
        if (! names.contains (name))
            names.add (name);
        return names.indexOf (name);
    }

    juce::StringArray names;
};

/*  A modulator whose value is the number of samples it has moved, so an entry tells at which
    sample of the block it was taken; it records how the bank moved it. */
class CountingModulator : public ZTModulator
{
public:
    using ZTModulator::ZTModulator;

    void advance() override
    {
        ++position;
        calls.push_back ("advance");
    }

    void skip (int numSamples) override
    {
        position += numSamples;
        calls.push_back ("skip " + std::to_string (numSamples));
    }

    float getValue() const override { return (float) position; }

    // Returning false tells the bank to leave this modulator out of the slice, without writing its
    // bindings or moving it.
    bool readBankState (const ZTModulatorMidiState& state) noexcept override
    {
        return ! sitsOutWithoutMpe || state.mpeActive;
    }

    int position = 0;
    bool sitsOutWithoutMpe = false;
    // Recording a call can make this list grow, so a test that counts allocations has to reserve
    // room first.
    std::vector<std::string> calls;
};

/*  Builds counting modulators for the kinds a test names; the others stay unavailable. */
class TestFactory : public ZTModulatorFactory
{
public:
    explicit TestFactory (juce::StringArray kindsToBuild) : kinds (std::move (kindsToBuild)) {}

    std::unique_ptr<ZTModulator> createModulator (const juce::ValueTree& element, ZTTagIndexSource& instrument,
                                                  ZTRenderEpoch& epoch) const override
    {
        const auto kind = element.getType().toString();

        if (! kinds.contains (kind))
            return {};

        // The bindings need the input range of the kind, for example -1 to 1 for an LFO, to
        // translate values, so it is passed on just as it is for the kind named in the element.
        auto modulator = std::make_unique<CountingModulator> (instrument, epoch, element, kind,
                                                              getInputRange (kind).getStart(),
                                                              getInputRange (kind).getEnd());
        // Of the kinds built here, this one alone depends on MPE being active; the others take
        // part in each slice.
        modulator->sitsOutWithoutMpe = kind == "mpeTimbre";
        return modulator;
    }

    juce::StringArray kinds;
};

juce::ValueTree modulatorsFrom (const char* xml)
{
    return juce::ValueTree::fromXml (xml);
}

// A global and a voice bank that share one tag source, one epoch and one factory. Those three are
// declared before the banks because the banks are constructed from them, and members are destroyed
// in reverse order. Both banks are updated from the same tree, and the scope alone decides which
// modulators each one takes.
struct Banks
{
    TagNames tags;
    ZTRenderEpoch epoch;
    TestFactory factory { { "lfo", "envelope", "mpeTimbre" } };
    ZTModulatorBank global { tags, epoch, &factory };
    ZTModulatorBank voice { tags, epoch, &factory };

    void update (const juce::ValueTree& modulators)
    {
        global.updateModulators (modulators, 48000.0, ZTModulatorBank::globalScope);
        voice.updateModulators (modulators, 48000.0, ZTModulatorBank::voiceScope);
    }
};

// The cast holds only for banks that use TestFactory, which builds nothing but counting
// modulators. A position past the end throws from at() instead of reading beyond the list.
CountingModulator& modulatorAt (const ZTModulatorBank& bank, size_t position)
{
    return static_cast<CountingModulator&> (*bank.getModulators().at (position));
}

std::vector<double> valuesOfRow (const ZTModulationData& snapshot, int row)
{
    std::vector<double> values;
    for (const auto& entry : snapshot.getRow (row))
        values.push_back (entry.value);
    return values;
}
} // namespace

TEST (ZTModulatorBank, BlockIsRenderedInSlicesOfAtMostSixtyFourSamples)
{
    Banks banks;
    banks.update (modulatorsFrom (R"(<modulators>
        <envelope><binding parameter="AMP_VOLUME" level="group" type="amp" groupIndex="2"/></envelope>
      </modulators>)"));

    ZTModulationData snapshot (3, 4);
    // 130 samples split into slices of 64, 64 and 2. The entries are taken before the modulator
    // moves through the slice, so the rows read 0, 64 and 128.
    banks.global.renderModulation (snapshot, 130);

    EXPECT_EQ (snapshot.getNumRowsInUse(), 3);
    EXPECT_EQ (valuesOfRow (snapshot, 0), (std::vector<double> { 0.0 }));
    EXPECT_EQ (valuesOfRow (snapshot, 1), (std::vector<double> { 64.0 }));
    EXPECT_EQ (valuesOfRow (snapshot, 2), (std::vector<double> { 128.0 }));
    // Each slice is crossed by a skip over all but its last sample and one advance for that last
    // sample: 63 + 1, 63 + 1 and 1 + 1.
    EXPECT_EQ (modulatorAt (banks.global, 0).calls,
               (std::vector<std::string> { "skip 63", "advance", "skip 63", "advance", "skip 1", "advance" }));

    const auto& entry = snapshot.getRow (0)[0];
    EXPECT_EQ (entry.parameter, ZTBindingCodes::Parameter::AMP_VOLUME);
    EXPECT_EQ (entry.level, ZTBindingCodes::groupLevel);
    EXPECT_EQ (entry.type, ZTBindingCodes::ampType);
    EXPECT_EQ (entry.groupIndex, 2);

    // A block of no samples, or of a negative number, has no slices, so no row may be written.
    ZTModulationData untouched (3, 4);
    for (auto numSamples : { 0, -5 })
        banks.global.renderModulation (untouched, numSamples);
    EXPECT_FALSE (untouched.hasEntries());
}

TEST (ZTModulatorBank, EachBindingWritesOneTranslatedEntryPerSliceInBindingOrder)
{
    Banks banks;
    // The first binding has no translation and passes the modulator's value on unchanged. The
    // second maps it to 0 .. 100, so the two columns of a row show both paths for the same
    // modulator value.
    banks.update (modulatorsFrom (R"(<modulators>
        <lfo>
          <binding parameter="FX_FILTER_FREQUENCY" level="instrument" type="effect" effectIndex="1"
                   modBehavior="add" tags="low,high"/>
          <binding parameter="PAN" translation="linear" translationOutputMin="0" translationOutputMax="100"/>
        </lfo>
      </modulators>)"));

    EXPECT_EQ (banks.global.getTotalNumBindings(), 2);

    ZTModulationData snapshot (2, 4);
    banks.global.renderModulation (snapshot, 128);

    // The LFO's bindings take -1 .. 1 as the input range: 64 maps linearly to 50 + 50 x 64.
    EXPECT_EQ (valuesOfRow (snapshot, 0), (std::vector<double> { 0.0, 50.0 }));
    // The counting value 64 lies far outside -1 .. 1, and the linear translation carries on past
    // its output range to 3250 without being limited to 100.
    EXPECT_EQ (valuesOfRow (snapshot, 1), (std::vector<double> { 64.0, 50.0 + 50.0 * 64.0 }));

    const auto& first = snapshot.getRow (1)[0];
    EXPECT_EQ (first.parameter, ZTBindingCodes::Parameter::FX_FILTER_FREQUENCY);
    EXPECT_EQ (first.effectIndex, 1);
    EXPECT_EQ (first.behaviour, ZTBindingCodes::addBehaviour);
    ASSERT_EQ (first.tags.size(), 2);
    // The list "low,high" is split at the comma and its order is kept, so the second index leads
    // back to "high".
    EXPECT_EQ (banks.tags.names[first.tags.indices[1]], "high");
    EXPECT_EQ (snapshot.getRow (1)[1].parameter, ZTBindingCodes::Parameter::PAN);
}

TEST (ZTModulatorBank, ScopeDecidesWhichBankHoldsAModulator)
{
    Banks banks;
    // Without a scope attribute a modulator is global. The scope is compared exactly, so "Voice"
    // with a capital belongs to neither bank, and the unknown kind is left out because the factory
    // returns nothing for it.
    const auto modulators = modulatorsFrom (R"(<modulators>
        <lfo scope="voice" name="first"/>
        <lfo name="second"/>
        <envelope scope="global" name="third"/>
        <envelope scope="Voice" name="neither"/>
        <sparkle scope="voice" name="not a kind"/>
      </modulators>)");

    // Elements that a bank passes over must not upset the match between elements and modulators,
    // so repeated updates with the same tree have to give the same lists.
    for (int update = 0; update < 3; ++update)
    {
        banks.update (modulators);

        ASSERT_EQ (banks.global.getModulators().size(), 2u) << "update " << update;
        EXPECT_EQ (banks.global.getModulators()[0]->getTree()["name"].toString(), "second");
        EXPECT_EQ (banks.global.getModulators()[1]->getTree()["name"].toString(), "third");
        ASSERT_EQ (banks.voice.getModulators().size(), 1u) << "update " << update;
        EXPECT_EQ (banks.voice.getModulators()[0]->getTree()["name"].toString(), "first");
    }

    EXPECT_EQ (banks.global.getSampleRate(), 48000);
}

TEST (ZTModulatorBank, UnchangedUpdateKeepsTheModulatorsAndTheirState)
{
    Banks banks;
    auto modulators = modulatorsFrom (R"(<modulators><lfo/><envelope/><lfo/></modulators>)");
    banks.update (modulators);
    // A copy of the list, so that the state before can still be compared after the bank has been
    // updated.
    const auto before = banks.global.getModulators();

    ZTModulationData snapshot (2, 4);
    banks.global.renderModulation (snapshot, 100);
    banks.update (modulators);

    EXPECT_EQ (banks.global.getModulators(), before);
    EXPECT_EQ (modulatorAt (banks.global, 0).position, 100) << "running state survives";

    // Another kind at a position replaces that modulator; removing the last child drops it.
    modulators.removeChild (1, nullptr);
    // The children were lfo, envelope, lfo. The edits put a new lfo at position 1 and drop the old
    // last one, leaving two. Modulators are matched by position and kind: position 0 stays, while
    // position 1 changes from envelope to lfo and needs a new modulator, even though the bank had
    // a second lfo at position 2.
    modulators.addChild (juce::ValueTree ("lfo"), 1, nullptr);
    modulators.removeChild (2, nullptr);
    banks.update (modulators);

    const auto& after = banks.global.getModulators();
    ASSERT_EQ (after.size(), 2u);
    EXPECT_EQ (after[0], before[0]);
    EXPECT_NE (after[1], before[1]);
    EXPECT_EQ (after[1]->getTypeName(), "lfo");
    // Two ValueTree objects are equal only when they refer to the same node, so this proves that
    // the new modulator is tied to the inserted child and not to an equal looking one.
    EXPECT_EQ (after[1]->getTree(), modulators.getChild (1));
}

TEST (ZTModulatorBank, WithoutTheEngineTheBankBuildsTheKindsThatNeedNoWaveTablesAndLogsNothing)
{
    ZTScopedTemporaryHome home;
    { ZTLog::ScopedUser closeEarlierLog; }
    ZTLog::ScopedUser log;

    TagNames tags;
    ZTRenderEpoch epoch;
    // No factory is passed, so the bank falls back on what it can build by itself.
    ZTModulatorBank bank (tags, epoch);
    const auto modulators = modulatorsFrom (R"(<modulators>
        <lfo/><envelope/><random/><midiCC/><midiVelocity/><mpePressure/><mpeTimbre/><lfo/>
      </modulators>)");

    bank.updateModulators (modulators, 44100.0, ZTModulatorBank::globalScope);
    bank.updateModulators (modulators, 44100.0, ZTModulatorBank::globalScope);

    juce::StringArray built;
    for (const auto& modulator : bank.getModulators())
        built.add (modulator->getTypeName());

    // The lfo and the envelope are left out silently, even on the second update, and the remaining
    // kinds keep the order of the tree.
    EXPECT_EQ (built.joinIntoString (" "), "random midiCC midiVelocity mpePressure mpeTimbre");
    EXPECT_TRUE (ZTLog::getInstance()->getLines().isEmpty());
    epoch.collect();
}

TEST (ZTModulatorBank, ModulatorThatSitsOutASliceWritesNothingAndDoesNotMove)
{
    Banks banks;
    banks.update (modulatorsFrom (R"(<modulators>
        <mpeTimbre><binding parameter="PAN"/></mpeTimbre>
      </modulators>)"));

    ZTModulationData snapshot (2, 4);
    banks.global.renderModulation (snapshot, 128);
    EXPECT_FALSE (snapshot.hasEntries());
    EXPECT_TRUE (modulatorAt (banks.global, 0).calls.empty());

    // The flag is set in the bank's own state, which it hands to its modulators for each slice. No
    // new update is needed for the modulator to join in, and the 128 samples then fill two rows.
    banks.global.getMidiState().mpeActive = true;
    banks.global.renderModulation (snapshot, 128);
    EXPECT_EQ (snapshot.getNumRowsInUse(), 2);
}

TEST (ZTModulatorBank, ChangedBindingReachesTheNextBlock)
{
    Banks banks;
    auto modulators = modulatorsFrom (R"(<modulators><lfo><binding parameter="PAN"/></lfo></modulators>)");
    banks.update (modulators);

    // A ValueTree is a handle to a shared node, so setting properties here changes the very
    // element the bank was updated from. The next render has to pick this up without another call
    // to updateModulators.
    auto binding = modulators.getChild (0).getChild (0);
    binding.setProperty (ZTIdentifiers::parameter, "LEVEL", nullptr);
    binding.setProperty (ZTIdentifiers::modBehavior, "multiply", nullptr);

    ZTModulationData snapshot (1, 4);
    banks.global.renderModulation (snapshot, 64);

    EXPECT_EQ (snapshot.getRow (0)[0].parameter, ZTBindingCodes::Parameter::LEVEL);
    EXPECT_EQ (snapshot.getRow (0)[0].behaviour, ZTBindingCodes::multiplyBehaviour);
}

TEST (ZTModulatorBank, RenderingAllocatesNothing)
{
    Banks banks;
    banks.update (modulatorsFrom (R"(<modulators>
        <lfo><binding parameter="PAN"/><binding parameter="LEVEL" tags="a,b,c"/></lfo>
        <envelope><binding parameter="FX_FILTER_FREQUENCY" type="effect" level="group"/></envelope>
      </modulators>)"));

    // 512 samples make 8 slices of 64, one per row, and the capacity is the number of bindings, so
    // the three entries of a slice just fit.
    ZTModulationData snapshot (8, banks.global.getTotalNumBindings());
    // One block is rendered before counting starts, so that storage which grows on first use is
    // already there.
    banks.global.renderModulation (snapshot, 512);
    snapshot.reset();

    // Each slice records two calls, so eleven blocks of 8 slices come to 176 per modulator, well
    // within the 1000 reserved. Without this the recording itself would be counted as an
    // allocation.
    for (auto& modulator : banks.global.getModulators())
        static_cast<CountingModulator&> (*modulator).calls.reserve (1000);

    const ZTAllocationCounter counter;
    for (int block = 0; block < 10; ++block)
    {
        snapshot.reset();
        banks.global.renderModulation (snapshot, 512);
    }

    EXPECT_EQ (counter.getCount(), 0u);
}
