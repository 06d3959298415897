#pragma once

class ZTVelocityBindingTable;

/**
    What the players need of the engine that owns them: the tuned note of a key, the instrument's
    pan, the tags' volumes, the engine's playback mode and the velocity bindings prepared for the
    current preset. The engine implements it; tests give their own.

    Every function is called on the audio thread and must return at once: read an atomic or a
    published object, never lock, allocate or log.
*/
class ZTPlayerHost
{
public:
    enum PlaybackMode { memoryMode = 1, streamingMode = 2 };

    virtual ~ZTPlayerHost() = default;

    /** The fractional note number at which a key (0..127) sounds with the current tuning. */
    virtual double getTunedNote (int key) const noexcept = 0;

    /** The instrument's pan, -1 .. 1. */
    virtual float getGlobalPan() const noexcept = 0;

    /** The volume of a tag by index (1 for an unknown index). */
    virtual float getTagVolume (int tagIndex) const noexcept = 0;

    /** memoryMode or streamingMode: how zones that do not ask for memory play. */
    virtual int getEngineMode() const noexcept = 0;

    /** The velocity bindings of the preset, prepared off the audio thread; null for none. Valid
        until the end of the block. */
    virtual const ZTVelocityBindingTable* getVelocityBindings() const noexcept = 0;
};
