/*
 * Matches a scope's modulators to preset elements, then turns their values into snapshot entries.
 * An update never edits the list in use: it assembles another, sharing the modulators it keeps,
 * and publishes it whole. Rendering fetches the published list once and uses it for the entire
 * block. Each modulator reads the bank's MIDI state before its value is taken, so that state must
 * be current before rendering starts.
 */
#include "modulation/ZTModulatorBank.h"

#include "foundation/ZTIdentifiers.h"

namespace
{
// The bank holds its factory by reference, so the default one is a static that outlives the
// constructor call; a factory passed in must likewise outlive the bank.
const ZTModulatorFactory& builtInFactory()
{
    static const ZTModulatorFactory factory;
    return factory;
}

bool belongsToScope (const juce::ValueTree& child, int scope)
{
    const auto scopeName = child.getProperty (ZTIdentifiers::scope, "global").toString();
    // Text other than "global" or "voice" matches neither scope, so such a child is left out of
    // both kinds of bank.
    return scopeName == (scope == ZTModulatorBank::globalScope ? "global" : "voice");
}

// Fills a reused entry; only the binding's tags in use are copied, not the whole tag array.
void fillEntry (ZTModulationEntry& entry, const ZTBinding& binding, double value) noexcept
{
    entry.level = binding.level;
    entry.type = binding.type;
    entry.parameter = binding.parameter;
    entry.groupIndex = binding.groupIndex;
    entry.effectIndex = binding.effectIndex;
    // Adding appends, so without this the reused entry would still carry the previous binding's
    // tags.
    entry.tags.clear();

    for (auto tag : binding.tags)
        entry.tags.add (tag);

    entry.behaviour = binding.modBehavior;
    entry.value = value;
}
} // namespace

ZTModulatorBank::ZTModulatorBank (ZTTagIndexSource& tagSource, ZTRenderEpoch& renderEpoch,
                                  const ZTModulatorFactory* factoryToUse)
    : instrument (tagSource),
      epoch (renderEpoch),
      factory (factoryToUse != nullptr ? *factoryToUse : builtInFactory()),
      modulators (renderEpoch)
{
    // getModulators dereferences the published pointer, so an empty list has to be there before
    // the first update; clear() publishes an empty list for the same reason.
    modulators.publish (std::make_shared<ModulatorList>());
}

ZTModulatorBank::~ZTModulatorBank() = default;

void ZTModulatorBank::updateModulators (const juce::ValueTree& modulatorsElement,
                                        double newSampleRate, int scope)
{
    sampleRate = (int) newSampleRate;
    const auto& previous = getModulators();
    auto next = std::make_shared<ModulatorList>();

    for (const auto& child : modulatorsElement)
    {
        const auto kind = child.getType().toString();

        if (! belongsToScope (child, scope) || ! ZTModulatorFactory::isModulatorKind (kind))
            continue;

        // The position counts modulators accepted so far, not children of the element. If
        // "random", "midiCC" becomes just "midiCC", position 0 held a "random", so a new "midiCC"
        // is built and the old one's state is not carried over.
        const auto position = next->size();

        if (position < previous.size() && previous[position]->getTypeName() == kind)
        {
            const auto& kept = previous[position];
            kept->setTree (child);
            kept->setSampleRate (sampleRate);
            next->push_back (kept);
            continue;
        }

        if (std::shared_ptr<ZTModulator> created = factory.createModulator (child, instrument, epoch))
        {
            created->setSampleRate (sampleRate);
            next->push_back (std::move (created));
        }
    }

    modulators.publish (std::move (next));
}

void ZTModulatorBank::clear()
{
    modulators.publish (std::make_shared<ModulatorList>());
}

// An upper bound for a slice: modulators that renderModulation passes over are counted too.
int ZTModulatorBank::getTotalNumBindings() const noexcept
{
    int total = 0;

    for (const auto& modulator : getModulators())
        total += modulator->getNumBindings();

    return total;
}

void ZTModulatorBank::renderModulation (ZTModulationData& snapshot, int numSamples)
{
    const auto& list = getModulators();
    constexpr auto sliceLength = ZTModulationData::samplesPerRow;
    ZTModulationEntry entry;

    for (int start = 0, row = 0; start < numSamples; start += sliceLength, ++row)
    {
        const auto length = juce::jmin (sliceLength, numSamples - start);

        for (const auto& modulator : list)
        {
            // A modulator that declines the state writes no entries and does not move forward in
            // time for this slice.
            if (! modulator->readBankState (midiState))
                continue;

            const auto value = (double) modulator->getValue();

            for (const auto& binding : modulator->getBindings())
            {
                fillEntry (entry, binding, binding.translateNumber (value, binding.inputMin, binding.inputMax));
                snapshot.addEntry (row, entry);
            }

            // Together these move the modulator by exactly the slice's length, after its starting
            // value was written. With 64-sample rows, a block of 100 gives row 0 a skip of 63 and
            // row 1 a skip of 35, each followed by one advance.
            modulator->skip (length - 1);
            modulator->advance();
        }
    }
}
