/*
 * Works out where a glide stands and how fast to step through a sample file, from the arguments
 * alone.
 */
#include "engine/ZTPlayerPitch.h"

#include <algorithm>
#include <cmath>

double ZTPlayerPitch::getGlidedNote (double targetNote, int glideStartNote, double glideTime,
                                     double elapsedSeconds) noexcept
{
    if (glideStartNote == -1 || (double) glideStartNote == targetNote)
        return targetNote;

    const auto progress = glideTime > 0.0 ? std::min (1.0, elapsedSeconds / glideTime) : 1.0;
    if (progress >= 1.0)
        return targetNote;

    // Halfway through a glide from 60 to 72 this gives 66.
    return glideStartNote + (targetNote - glideStartNote) * progress;
}

double ZTPlayerPitch::getRatio (double tuningSemitones, double note, double pitchOffset, int rootNote,
                                double keyTrack, double fileRate, double playbackRate) noexcept
{
    const auto semitones = (tuningSemitones + note + pitchOffset - rootNote) * keyTrack;
    // Note 72 on root 60 with keyTrack 1 gives 2, which a 48000 Hz file played at 96000 Hz halves
    // to 1. The floor of 1 avoids division by zero.
    const auto ratio = std::exp2 (semitones / 12.0) * fileRate / std::max (playbackRate, 1.0);
    return std::isfinite (ratio) ? std::min (ratio, maxRatio) : maxRatio;
}
