/*
 * Supplies controller and velocity values that the bank overwrites at each feed, with no smoothing
 * in between. Attribute edits land in atomics; readBankState() picks the value out of the bank's
 * state, and getValue() scales it by the amount. Before the first feed a controller modulator can
 * already hold the engine's present value, while a velocity modulator holds 0.
 */
#include "modulation/ZTMidiModulators.h"

#include "foundation/ZTIdentifiers.h"
#include "modulation/ZTModulatorAttributes.h"

#include <cstdlib>

namespace ids = ZTIdentifiers;

ZTMidiCCModulator::ZTMidiCCModulator (ZTTagIndexSource& tagSource, ZTRenderEpoch& renderEpoch,
                                      const juce::ValueTree& element, const ControllerLookup& presentValue)
    : ZTModulator (tagSource, renderEpoch, element, "midiCC", 0.0, 1.0)
{
    readAllAttributes();

    const auto n = number.load();
    // No note has given a channel yet, so a modulator that follows the note's channel starts from
    // channel 1.
    const auto c = channel.load() == bankChannel ? 1 : channel.load();

    if (isController (n) && presentValue != nullptr)
        value = juce::jlimit (0.0f, 1.0f, presentValue (c, n));
}

ZTMidiCCModulator::~ZTMidiCCModulator() = default;

void ZTMidiCCModulator::readAllAttributes()
{
    readAttribute (ids::number);
    readAttribute (ids::modAmount);
    readAttribute (ids::channel);
}

void ZTMidiCCModulator::readAttribute (const juce::Identifier& name)
{
    if (name == ids::number)
    {
        // A missing or unreadable number is controller 0 (the bank-select controller), as
        // presets have always read it.
        number = tree.getProperty (name, 0).toString().getIntValue();
    }
    else if (name == ids::modAmount)
    {
        modAmount = ZTModulatorAttributes::readAmount (tree, name);
    }
    else if (name == ids::channel)
    {
        const auto text = tree.getProperty (name, "voice").toString();
        const auto parsed = text == "voice" ? 0L : std::atol (text.toRawUTF8());
        // The text 5 gives channel 5; voice, 0, text without a leading number and numbers above
        // numChannels give bankChannel.
        channel = parsed >= 1 && parsed <= ZTModulatorMidiState::numChannels ? (int) parsed : bankChannel;
    }
}

bool ZTMidiCCModulator::readBankState (const ZTModulatorMidiState& state) noexcept
{
    // One local copy serves both the range check and the lookup, so an edit in between cannot
    // bring in an unchecked number. A number out of range keeps the last value.
    const auto n = number.load (std::memory_order_relaxed);

    if (isController (n))
    {
        const auto own = channel.load (std::memory_order_relaxed);
        value = state.getController (own == bankChannel ? state.channel : own, n);
    }

    return true;
}

//==============================================================================
ZTMidiVelocityModulator::ZTMidiVelocityModulator (ZTTagIndexSource& tagSource, ZTRenderEpoch& renderEpoch,
                                                  const juce::ValueTree& element)
    : ZTModulator (tagSource, renderEpoch, element, "midiVelocity", 0.0, 1.0)
{
    // Called here because a virtual call from the base constructor would not reach this class's
    // readAttribute().
    readAllAttributes();
}

ZTMidiVelocityModulator::~ZTMidiVelocityModulator() = default;

void ZTMidiVelocityModulator::readAttribute (const juce::Identifier& name)
{
    if (name == ids::modAmount)
        modAmount = ZTModulatorAttributes::readAmount (tree, name);
}

bool ZTMidiVelocityModulator::readBankState (const ZTModulatorMidiState& state) noexcept
{
    value = juce::jlimit (0.0f, 1.0f, state.velocity);
    return true;
}
