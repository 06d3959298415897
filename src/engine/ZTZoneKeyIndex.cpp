/*
 * Sorts the zones into per-key and per-controller position lists and publishes them as one
 * replaceable snapshot. A change in the watched tree passes through shapesIndex to an asynchronous
 * request, which ends in rebuild; direct calls to rebuild take the same path under the build lock.
 */
#include "ZTZoneKeyIndex.h"

#include "foundation/ZTIdentifiers.h"

ZTZoneKeyIndex::ZTZoneKeyIndex (ZoneSupplier zoneSupplier)
    : supplier (std::move (zoneSupplier)), published (std::make_unique<Snapshot>())
{
}

ZTZoneKeyIndex::~ZTZoneKeyIndex()
{
    cancelPendingUpdate();
    watched.removeListener (this);
}

std::unique_ptr<ZTZoneKeyIndex::Snapshot> ZTZoneKeyIndex::build (const ZoneList& zones)
{
    auto snapshot = std::make_unique<Snapshot>();
    // The positions below index this copy, so they stay valid for a reader after the engine's list
    // has changed.
    snapshot->zones = zones;

    for (int position = 0; position < zones.size(); ++position)
    {
        auto& zone = *zones.getObjectPointerUnchecked (position);

        const auto startsOnRelease = zone.getTrigger() == ZTSamplerSound::releaseTrigger;
        for (int key = 0; key < 128; ++key)
            if (zone.appliesToNote (key))
            {
                // Zones are visited in list order, so each list is ascending without duplicates;
                // the selector's merge of two lists relies on that.
                snapshot->byKey[(size_t) key].push_back (position);
                snapshot->releaseOnKey[(size_t) key] = snapshot->releaseOnKey[(size_t) key] || startsOnRelease;
            }

        for (int controller = 0; controller < ZTSamplerSound::numControllers; ++controller)
            if (zone.getTriggerWindow (controller).high > 0)
                snapshot->byController[(size_t) controller].push_back (position);
    }

    return snapshot;
}

void ZTZoneKeyIndex::rebuild()
{
    const juce::ScopedLock sl (buildLock);
    published.exchange (build (supplier()));
}

void ZTZoneKeyIndex::rebuildSoon()
{
    triggerAsyncUpdate();
}

void ZTZoneKeyIndex::handleAsyncUpdate()
{
    rebuild();
}

void ZTZoneKeyIndex::watch (const juce::ValueTree& tree)
{
    watched.removeListener (this);
    watched = tree;
    watched.addListener (this);
}

bool ZTZoneKeyIndex::shapesIndex (const juce::Identifier& property)
{
    // The trigger counts because releaseOnKey is derived from it.
    if (property == ZTIdentifiers::loNote || property == ZTIdentifiers::hiNote || property == ZTIdentifiers::trigger)
        return true;

    const auto name = property.toString();
    return name.startsWith ("onLoCC") || name.startsWith ("onHiCC");
}

void ZTZoneKeyIndex::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Asynchronous, so that the zones have re-read the attribute before the index reads them.
    if (shapesIndex (property))
        rebuildSoon();
}
