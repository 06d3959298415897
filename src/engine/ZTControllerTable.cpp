/*
 * Stores a valid value under its channel and under "any channel", and reports only a change of the
 * latter.
 */
#include "engine/ZTControllerTable.h"

bool ZTControllerTable::update (int channel, int controller, int value) noexcept
{
    if (channel < 1 || ! isValid (channel, controller))
        return false;

    rows[(size_t) channel][(size_t) controller] = value;

    auto& anyChannel = rows[0][(size_t) controller];
    // If channel 1 sends 64 and then channel 2 sends 64, row 2 takes it but the result is false.
    if (anyChannel == value)
        return false;

    anyChannel = value;
    return true;
}

int ZTControllerTable::get (int channel, int controller) const noexcept
{
    return isValid (channel, controller) ? rows[(size_t) channel][(size_t) controller] : 0;
}
