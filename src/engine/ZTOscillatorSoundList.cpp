/*
 * Flattens the groups' own sound lists into one new list and swaps it in as a whole. Tree edits
 * only queue a rebuild, so a burst of them costs one pass, while rebuild and clear act at once.
 */
#include "engine/ZTOscillatorSoundList.h"

#include "model/ZTGroup.h"
#include "model/ZTInstrument.h"

ZTOscillatorSoundList::ZTOscillatorSoundList (ZTInstrument& instrumentToRead)
    : instrument (instrumentToRead), published (instrumentToRead.getRenderEpoch())
{
}

ZTOscillatorSoundList::~ZTOscillatorSoundList()
{
    cancelPendingUpdate();
    watched.removeListener (this);
}

void ZTOscillatorSoundList::rebuild (const std::function<bool (const ZTOscillatorSound&)>& leavesOut)
{
    // A rebuild still queued would run without leavesOut and could bring back the sounds left out
    // here.
    cancelPendingUpdate();
    auto next = std::make_shared<List>();

    for (const auto& group : instrument.getGroups())
        if (group != nullptr)
            for (auto* sound : group->getOscillatorSounds())
                if (auto* oscillator = dynamic_cast<ZTOscillatorSound*> (sound);
                    oscillator != nullptr && ! leavesOut (*oscillator))
                    next->push_back (oscillator);

    published.publish (std::move (next));
}

void ZTOscillatorSoundList::clear()
{
    // Otherwise a queued rebuild could refill the list just emptied.
    cancelPendingUpdate();
    published.publish (std::make_shared<List>());
}

void ZTOscillatorSoundList::watch (const juce::ValueTree& tree)
{
    if (watched == tree)
        return;

    watched.removeListener (this);
    watched = tree;
    watched.addListener (this);
}
