#pragma once

/** The pitch arithmetic of a player, evaluated once per 64-sample slice: the glide from the
    previous note and the position increment (playback ratio) of the slice. Allocation-free. */
class ZTPlayerPitch
{
public:
    /** Frames of the file per output frame never exceed this. */
    static constexpr double maxRatio = 1024.0;

    /** The note sounding `elapsedSeconds` into a glide from glideStartNote to targetNote:
        linear in semitones over glideTime seconds. No glide (the target itself) when
        glideStartNote is -1 or equals the target; a glideTime of 0 or less arrives at once. */
    static double getGlidedNote (double targetNote, int glideStartNote, double glideTime,
                                 double elapsedSeconds) noexcept;

    /** 2^((tuning + note + pitchOffset - rootNote) x keyTrack / 12) x fileRate / playbackRate,
        held at maxRatio. With keyTrack 0 the zone plays at its recorded pitch whatever the note,
        tuning or bend. */
    static double getRatio (double tuningSemitones, double note, double pitchOffset, int rootNote,
                            double keyTrack, double fileRate, double playbackRate) noexcept;
};
