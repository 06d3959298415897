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

    /** getRatio with its last answer kept: a note that is neither bent, glided nor modulated asks
        for the same ratio slice after slice, and each new answer costs a power of two. */
    class RatioMemo
    {
    public:
        double get (double tuningSemitones, double note, double pitchOffset, int rootNote, double keyTrack,
                    double fileRate, double playbackRate) noexcept
        {
            const Inputs inputs { tuningSemitones, note, pitchOffset, keyTrack, fileRate, playbackRate, rootNote };
            if (! known || ! (inputs == last))
            {
                ratio = getRatio (tuningSemitones, note, pitchOffset, rootNote, keyTrack, fileRate, playbackRate);
                last = inputs;
                known = true;
            }
            return ratio;
        }

    private:
        struct Inputs
        {
            double tuning, note, offset, keyTrack, fileRate, playbackRate;
            int root;

            bool operator== (const Inputs& o) const noexcept
            {
                return tuning == o.tuning && note == o.note && offset == o.offset && keyTrack == o.keyTrack
                       && fileRate == o.fileRate && playbackRate == o.playbackRate && root == o.root;
            }
        };

        Inputs last {};
        double ratio = 1.0;
        bool known = false;
    };
};
