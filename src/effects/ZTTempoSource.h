#pragma once

/*  The tempo as the effects see it. The engine's tempo manager lives in a library above the
    effects, so a tempo-synchronised effect reaches it through this interface: it reads the
    tempo and hears its changes.

    A listener may be called on the audio thread (the host's tempo arrives there every block)
    or on the thread that prepares the engine; it only stores values.
*/
class ZTTempoSource
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** After the tempo or the sample rate changed. */
        virtual void tempoChanged (float bpm, float samplesPerBeat) {}

        /** After the host's transport started or stopped. */
        virtual void playStateChanged (bool isPlaying) {}
    };

    virtual ~ZTTempoSource() = default;

    virtual float getBpm() const noexcept = 0;

    /** May be called on any thread; removeListener returns once no call to the listener runs. */
    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;
};
