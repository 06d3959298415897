#pragma once

#include "engine/ZTPublishedObject.h"
#include "engine/ZTSamplerSound.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <vector>

/**
    The engine's zones arranged for note starts: a consistent copy of the sound list and, for
    every key and every controller, the positions (in list order) of the zones that can answer
    it. A note-on then tests the few zones of its key instead of every zone of the preset.

    The index only narrows the candidates: every candidate still takes the whole zone test. It
    depends on each zone's key range and controller trigger windows, so it is built again when
    the sound list changes (the engine says so) and when a watched preset tree changes one of
    those attributes (after the zones have re-read them).

    Threads: built and published on the message thread, and on the sample-loading thread when a
    load completes (one build at a time, each from the sound list as it is then, so the last one
    published is the newest). The audio thread reads the current snapshot through a short read
    scope, which never waits and never frees. A replaced snapshot is released on the thread that
    replaced it; zones leave the sound list on the message thread, whose rebuild at once lets go
    of them there.
*/
class ZTZoneKeyIndex : private juce::AsyncUpdater,
                       private juce::ValueTree::Listener
{
public:
    using ZoneList = juce::ReferenceCountedArray<ZTSamplerSound>;
    using ZoneSupplier = std::function<ZoneList()>;

    struct Snapshot
    {
        ZoneList zones;                                 // the sound list, in order
        std::array<std::vector<int>, 128> byKey;        // zones whose note set holds the key
        std::array<std::vector<int>, 128> byController; // zones with a trigger window for the controller
        std::array<bool, 128> releaseOnKey {};          // keys with a zone that starts on their release
    };

    using Reader = ZTPublishedObject<Snapshot>::ReadScope;

    /** The supplier returns the engine's current sound list. It is called with the build lock
        held, so it must not wait for a lock that is held around rebuild() (the engine's lock):
        it takes only a lock innermost to both. */
    explicit ZTZoneKeyIndex (ZoneSupplier zoneSupplier);
    ~ZTZoneKeyIndex() override;

    /** Builds the index from the current sound list and publishes it. Message thread, or the
        sample-loading thread at the end of a load; never the audio thread. */
    void rebuild();

    /** Asks for a rebuild on the message thread; many requests make one rebuild. Any thread but
        the audio thread. */
    void rebuildSoon();

    /** Rebuilds whenever a key range or a trigger window changes below this tree (message thread). */
    void watch (const juce::ValueTree& tree);

    /** The current snapshot (possibly empty before the first rebuild). Audio thread. */
    Reader read() const noexcept { return Reader (published); }

    static std::unique_ptr<Snapshot> build (const ZoneList& zones);

private:
    void handleAsyncUpdate() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { rebuildSoon(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { rebuildSoon(); }

    static bool shapesIndex (const juce::Identifier& property);

    ZoneSupplier supplier;
    juce::CriticalSection buildLock;
    ZTPublishedObject<Snapshot> published;
    juce::ValueTree watched;

    JUCE_DECLARE_NON_COPYABLE (ZTZoneKeyIndex)
};
