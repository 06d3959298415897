/*
 * Answers the audio thread's question of where a key sounds from up to three sources, tried in
 * order: a present MTS-ESP master, the published table when the custom flag is set, and otherwise
 * the key number itself. Edits go through rebuild(), which swaps in a finished table and keeps the
 * scale and mapping it came from, so that either one can later be changed alone. Loading reads and
 * parses a file before it touches any of this state.
 */
#include "engine/ZTTuningState.h"
#include "foundation/ZTSafePath.h"
#include "foundation/ZTTextParsing.h"

ZTTuningState::ZTTuningState()
    : scale (ZTScalaScale::twelveToneEqual()), keyboardMapping (ZTKeyboardMapping::standard())
{
    revertToDefaultTuning();
    // The enabled flag starts out true, so setMTSClientEnabled (true) would return early; the
    // first client has to be made here.
    mtsClient.exchange (std::make_unique<ZTMTSClient>());
}

ZTTuningState::~ZTTuningState()
{
    mtsClient.exchange (nullptr);
}

float ZTTuningState::getTunedNote (int key) const noexcept
{
    if (mtsClientEnabled.load())
    {
        // The client can be withdrawn between the flag test and this scope, hence the null test as
        // well. With a master present, key 60 retuned by 0.5 semitones gives 60.5 and the table is
        // not consulted.
        const ZTPublishedObject<ZTMTSClient>::ReadScope client (mtsClient);
        if (client && client->hasMaster())
            return static_cast<float> (key + client->getRetuningInSemitones (key));
    }

    if (! customTuning.load())
        return static_cast<float> (key);

    // This needs no null test: the constructor publishes a table and rebuild() only ever replaces
    // it with another.
    const ZTPublishedObject<ZTTuningTable>::ReadScope tuning (table);
    return tuning->getTunedNote (key);
}

bool ZTTuningState::shouldFilterNote (int key, int channel) const noexcept
{
    if (! mtsClientEnabled.load())
        return false;

    const ZTPublishedObject<ZTMTSClient>::ReadScope client (mtsClient);
    return client && client->shouldFilterNote (key, channel);
}

void ZTTuningState::rebuild (const ZTScalaScale& newScale, const ZTKeyboardMapping& newMapping)
{
    // Building the table may throw, so it comes before any member changes.
    auto next = std::make_unique<ZTTuningTable> (newScale, newMapping);
    scale = newScale;
    keyboardMapping = newMapping;
    table.exchange (std::move (next));
}

void ZTTuningState::revertToDefaultTuning()
{
    // Cleared before the table is swapped, so the audio thread goes back to plain key numbers
    // without depending on the new table.
    customTuning.store (false);
    rebuild (ZTScalaScale::twelveToneEqual(), ZTKeyboardMapping::standard());
    scaleFile = {};
    keyboardMappingFile = {};
    a4Frequency = 440.0f;
}

void ZTTuningState::remapA4 (float hz)
{
    // The negated range also turns away NaN, which fails both comparisons.
    if (! (hz >= lowestA4 && hz <= highestA4))
        return;

    rebuild (scale, ZTKeyboardMapping::withKeyTunedTo (69, hz));
    keyboardMappingFile = {};
    // At 440 the flag keeps its value, because a loaded scale must still sound through the table.
    if (hz != 440.0f)
        customTuning.store (true);
    a4Frequency = hz;
}

void ZTTuningState::resetKeyboardMapping()
{
    rebuild (scale, ZTKeyboardMapping::standard());
    keyboardMappingFile = {};
}

void ZTTuningState::resetScale()
{
    // The custom flag is left alone, since the mapping kept here may still differ from the
    // standard one.
    rebuild (ZTScalaScale::twelveToneEqual(), keyboardMapping);
    scaleFile = {};
}

juce::String ZTTuningState::readLocalFile (const juce::URL& location, const juce::String& kind)
{
    // A host state or a preset names these files: never let one make us fetch an address.
    if (! location.isLocalFile())
        throw Tunings::TuningError ("the " + kind + " \"" + location.toString (false) + "\" is not a local file");

    const auto file = location.getLocalFile();
    const auto name = "the " + kind + " \"" + file.getFullPathName() + "\"";
    if (! file.existsAsFile())
        throw Tunings::TuningError (name + " does not exist");

    // A device or a pipe reports no size and may never end (or, opened, never start): only
    // plain files are read.
    if (! ZTSafePath::isRegularFile (file))
        throw Tunings::TuningError (name + " is not a regular file");

    const auto tooLarge = name + " is larger than " + juce::File::descriptionOfSizeInBytes (maxFileBytes);
    if (file.getSize() > maxFileBytes)
        throw Tunings::TuningError (tooLarge);

    juce::FileInputStream in (file);
    if (! in.openedOk())
        throw Tunings::TuningError (name + " cannot be read");

    // One byte beyond the cap tells a file that grew after the size check from one that fits.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, maxFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maxFileBytes)
        throw Tunings::TuningError (tooLarge);

    return textFromOutsideBytes (bytes.getData(), bytes.getSize());
}

void ZTTuningState::loadScaleFile (const juce::URL& location)
{
    // Reading, parsing and rebuild() can all throw, so the file and the flag are set last. The
    // flag also has to follow the table, or the audio thread could be sent to the previous one.
    const auto loaded = ZTScalaScale::parse (readLocalFile (location, "scale file"));
    rebuild (loaded, keyboardMapping);
    scaleFile = location;
    customTuning.store (true);
}

void ZTTuningState::loadKeyboardMappingFile (const juce::URL& location)
{
    const auto loaded = ZTKeyboardMapping::parse (readLocalFile (location, "keyboard mapping file"));
    rebuild (scale, loaded);
    keyboardMappingFile = location;
    customTuning.store (true);
}

void ZTTuningState::setMTSClientEnabled (bool enabled)
{
    if (enabled == mtsClientEnabled.load())
        return;

    // When switching off, the flag falls first so that new audio calls skip the client before it
    // is withdrawn. When switching on, they may briefly find no client and fall back to the table.
    mtsClientEnabled.store (enabled);
    if (enabled && mtsClient.getForWriter() == nullptr)
        mtsClient.exchange (std::make_unique<ZTMTSClient>());
    else if (! enabled)
        mtsClient.exchange (nullptr);
}

bool ZTTuningState::hasMTSMaster() const
{
    // No read scope is needed here: clients are exchanged on this same message thread, so the
    // pointer cannot go away during the call.
    const auto* client = mtsClient.getForWriter();
    return mtsClientEnabled.load() && client != nullptr && client->hasMaster();
}

juce::String ZTTuningState::getMTSScaleName() const
{
    const auto* client = mtsClient.getForWriter();
    return client != nullptr ? client->getScaleName() : juce::String();
}
