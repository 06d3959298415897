/*
 * Decides zone by zone whether an event makes it sound. decide maps the event kind to a trigger
 * type and a test note, runs isSoundTriggered or its controller counterpart, and asks last whether
 * the sample data is ready. The tests read the engine's state through Context, whose null pointers
 * each switch off or neutralise one condition.
 */
#include "ZTZoneSelector.h"

// Rounding matters: a loVel of 100, stored as 100 / 127, may come back a little under 100, and
// truncation would then let velocity 99 in.
bool ZTZoneSelector::velocityMatches (const ZTSamplerSound& zone, int velocity) noexcept
{
    // The zone keeps its window as loVel / 127 and max (loVel, hiVel) / 127; back on the MIDI
    // scale the comparison is exact for every velocity.
    const auto low = juce::roundToInt (zone.getVelocityLow() * 127.0f);
    const auto high = juce::roundToInt (zone.getVelocityHigh() * 127.0f);
    return velocity >= low && velocity <= high;
}

bool ZTZoneSelector::tagsEnabled (const ZTSamplerSound& zone, const Tags* tags) noexcept
{
    if (tags == nullptr)
        return true;

    const auto& zoneTags = zone.getTags();
    for (int i = 0, n = zoneTags.size(); i < n; ++i)
    {
        const auto index = zoneTags.data()[i];
        // Indices outside the list and empty entries are passed over, so a zone is silenced by a
        // disabled tag but not by a missing one.
        if (juce::isPositiveAndBelow (index, (int) tags->size()))
            if (const auto& tag = (*tags)[(size_t) index]; tag != nullptr && ! tag->isEnabled())
                return false;
    }

    return true;
}

bool ZTZoneSelector::isSoundTriggered (ZTSamplerSound& zone, int channel, int note, int velocity, int trigger,
                                       const Context& context) noexcept
{
    // Stands in for a null pointer, so that the two held-note tests below can read 128 entries in
    // either case.
    static const HeldNotes noNotesHeld {};
    const auto& held = context.heldNotes != nullptr ? *context.heldNotes : noNotesHeld;

    if (! zone.isEnabled() || zone.getTrigger() != trigger)
        return false;
    if (! zone.appliesToNote (note) || ! zone.appliesToChannel (channel))
        return false;
    if (context.controllerValues != nullptr && ! zone.ccWindowsMatch (context.controllerValues))
        return false;
    if (! velocityMatches (zone, velocity))
        return false;
    if (! zone.previousNotesMatch (held.data()))
        return false;
    if (! zone.legatoIntervalMatches (held.data(), note))
        return false;
    if (! tagsEnabled (zone, context.tags))
        return false;

    // Kept last: with TableRoundRobins this test may draw from the random generator, so a zone
    // that fails another condition must not reach it.
    return context.roundRobins == nullptr || context.roundRobins->isAtPosition (zone, trigger);
}

bool ZTZoneSelector::isSoundTriggeredByController (const ZTSamplerSound& zone, int, int controller, int value,
                                                   const RoundRobins* roundRobins) noexcept
{
    return zone.triggerControllerMatches (controller, value)
           && (roundRobins == nullptr || roundRobins->isAtPosition (zone, ZTSamplerSound::ccTrigger));
}

// Stops at the first match. Readiness is not looked at, so true does not promise that decide will
// start a zone.
bool ZTZoneSelector::anyTriggeredByController (const ZTZoneKeyIndex::Snapshot& index, int channel, int controller,
                                               int value, const RoundRobins* roundRobins) noexcept
{
    if (! juce::isPositiveAndBelow (controller, ZTSamplerSound::numControllers))
        return false;

    for (auto position : index.byController[(size_t) controller])
        if (isSoundTriggeredByController (*index.zones.getObjectPointerUnchecked (position), channel, controller, value, roundRobins))
            return true;

    return false;
}

bool ZTZoneSelector::isReadyToPlay (const ZTSamplerSound& zone, int engineMode)
{
    // The zone's own mode wins over the engine's unless it is set to follow it; a resulting mode
    // other than memory needs a prepared zone.
    const auto mode = zone.getPlaybackMode() != ZTSamplerSound::followEngine ? zone.getPlaybackMode() : engineMode;
    return mode == ZTSamplerSound::memory || zone.isPrepared();
}

ZTZoneSelector::Start ZTZoneSelector::decide (ZTSamplerSound& zone, const Event& event, const Context& context)
{
    Start start;

    switch (event.kind)
    {
        case ZTRoundRobinSteps::noteOnEvent:
            // A zone has one trigger type, so at most one of these tests can pass for it. If key
            // 60 is played and selectionNote is 61, attack and first test key 61, legato tests key
            // 60, and the zone starts with note 60 in each case. An attack start also carries the
            // legato flag while another key is held.
            if (isSoundTriggered (zone, event.channel, event.selectionNote, event.velocity, ZTSamplerSound::attackTrigger, context))
                start = { true, event.note, context.anotherNoteHeld };
            else if (context.anotherNoteHeld)
                start = { isSoundTriggered (zone, event.channel, event.note, event.velocity, ZTSamplerSound::legatoTrigger, context),
                          event.note, true };
            else
                start = { isSoundTriggered (zone, event.channel, event.selectionNote, event.velocity, ZTSamplerSound::firstTrigger, context),
                          event.note, false };
            break;

        case ZTRoundRobinSteps::releaseEvent:
            start = { isSoundTriggered (zone, event.channel, event.selectionNote, event.velocity, ZTSamplerSound::releaseTrigger, context),
                      event.note, false };
            break;

        case ZTRoundRobinSteps::controllerEvent:
            // A controller event carries no note, so the zone plays at its root note.
            start = { isSoundTriggeredByController (zone, event.channel, event.controller, event.controllerValue, context.roundRobins),
                      zone.getRootNote(), false };
            break;

        default:
            break;
    }

    // Only a zone that would sound is asked whether its preload is ready.
    if (start.sounds && ! isReadyToPlay (zone, context.engineMode))
        start.sounds = false;

    // The note may be filled in even when sounds is false, so callers must test sounds first.
    return start;
}
