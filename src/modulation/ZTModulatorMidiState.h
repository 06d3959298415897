#pragma once

#include <array>

/*  The MIDI state a modulator bank feeds its modulators from: the note's MPE timbre and
    pressure (14-bit), its velocity (0 .. 1) and channel (1 .. 16), and the controller values
    (0 .. 1) of every channel. For a voice's bank the voice writes it at note start and before
    each render; for the global bank the engine copies its controller table in at the start of
    each block. Written and read on the audio thread only.
*/
struct ZTModulatorMidiState
{
    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    static constexpr int fourteenBitCentre = 8192;
    static constexpr float fourteenBitMaximum = 16383.0f;

    bool mpeActive = false;
    int timbre = fourteenBitCentre;
    int pressure = fourteenBitCentre;
    float velocity = 0.0f;
    int channel = 1;
    std::array<std::array<float, numControllers>, numChannels> controllers {};

    /** Controller `number` on `channel` (1 .. 16; a channel outside is taken as the nearest). */
    float getController (int channelNumber, int number) const noexcept
    {
        const auto index = channelNumber - 1 < 0 ? 0 : (channelNumber - 1 > numChannels - 1 ? numChannels - 1 : channelNumber - 1);
        return controllers[(size_t) index][(size_t) number];
    }
};
