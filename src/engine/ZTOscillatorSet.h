#pragma once

#include "engine/FM6OperatorOscillator.h"
#include "engine/GayageumPluckOscillator.h"
#include "engine/SteppedWavetableOscillator.h"
#include "engine/UserWavetableOscillator.h"
#include "engine/WavetableOscillator.h"
#include "engine/WhiteNoiseOscillator.h"
#include "engine/ZTOscillatorTables.h"

#include <optional>

/**
    One oscillator of every kind, held in place, so that a player can start a note with a fresh
    oscillator of the kind the sound asks for without allocating on the audio thread: each start
    builds the chosen oscillator anew inside its own slot and makes it the current one. The set
    is made with its player (off the audio thread) and holds a sine until the first start.

    What a start returns is valid until the next start of the same kind; the current oscillator
    is valid until the next start of any kind.
*/
class ZTOscillatorSet
{
public:
    explicit ZTOscillatorSet (const ZTOscillatorTables& tables);

    ZTOscillator& getCurrent() noexcept { return *current; }

    WavetableOscillator& startSine();
    SteppedWavetableOscillator& startSaw() { return startStepped (tables.getBandLimitedSaw()); }
    SteppedWavetableOscillator& startSquare() { return startStepped (tables.getBandLimitedSquare()); }
    SteppedWavetableOscillator& startTriangle() { return startStepped (tables.getBandLimitedTriangle()); }
    WhiteNoiseOscillator& startNoise();
    GayageumPluckOscillator& startPluck();
    UserWavetableOscillator& startUserWavetable (const ZTWavetableLevels& levels, int frameSize, float position);
    FM6OperatorOscillator& startFM();

    /** The current oscillator as the kind a player treats specially, or null. */
    FM6OperatorOscillator* getCurrentFM() noexcept { return fm.has_value() && current == &*fm ? &*fm : nullptr; }
    UserWavetableOscillator* getCurrentUserWavetable() noexcept
    {
        return userWavetable.has_value() && current == &*userWavetable ? &*userWavetable : nullptr;
    }
    ZTModulatableOscillator* getCurrentModulatable() noexcept
    {
        if (auto* f = getCurrentFM())
            return f;
        return getCurrentUserWavetable();
    }

private:
    SteppedWavetableOscillator& startStepped (const ZTOscillatorTables::BandLimitedSet& set);

    template <typename Oscillator, typename... Arguments>
    Oscillator& start (std::optional<Oscillator>& slot, Arguments&&... arguments)
    {
        slot.emplace (std::forward<Arguments> (arguments)...);
        current = &*slot;
        return *slot;
    }

    const ZTOscillatorTables& tables;
    std::optional<WavetableOscillator> sine;
    std::optional<SteppedWavetableOscillator> stepped;
    std::optional<WhiteNoiseOscillator> noise;
    std::optional<GayageumPluckOscillator> pluck;
    std::optional<UserWavetableOscillator> userWavetable;
    std::optional<FM6OperatorOscillator> fm;
    ZTOscillator* current = nullptr;
};
