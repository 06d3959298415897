/*
 * Looks up the MTS-ESP functions by name at construction and wraps them in queries that fall back
 * to a neutral answer. The constructor fills the equal-tempered reference table, loads the library
 * and registers; the destructor deregisters and closes. The tuning, filter and scale-name queries
 * go through hasMaster, which tests functions.loaded before it calls through a pointer.
 */
#include "engine/ZTMTSClient.h"

#include "foundation/ZTLog.h"

#include <cmath>

ZTMTSClient::ZTMTSClient()
{
    // Note 69 gives 440 Hz and note 57, an octave lower, gives 220 Hz.
    for (int note = 0; note < (int) equalTemperedFrequencies.size(); ++note)
        equalTemperedFrequencies[(size_t) note] = 440.0 * std::exp2 ((note - 69) / 12.0);

    loadFunctions();
    if (functions.loaded)
    {
        functions.registerClient();
        ZTLog::getInstance()->log (ZTLog::levelInfo, "ZTMTSClient(): registered with the MTS-ESP master library");
    }
}

ZTMTSClient::~ZTMTSClient()
{
    // Deregistering calls into the library, so it has to come before close, after which the
    // function pointers lead nowhere.
    if (functions.loaded)
        functions.deregisterClient();
    library.close();
}

juce::String& ZTMTSClient::libraryPathOverride()
{
    static juce::String path;
    return path;
}

juce::String ZTMTSClient::libraryPath()
{
    const auto& overridden = libraryPathOverride();
    return overridden.isNotEmpty() ? overridden : juce::String (systemLibraryPath);
}

void ZTMTSClient::loadFunctions()
{
    const auto path = libraryPath();
    if (! juce::File (path).existsAsFile() || ! library.open (path))
    {
        ZTLog::getInstance()->log (ZTLog::levelDetail, "ZTMTSClient(): no MTS-ESP master library at " + path);
        return;
    }

    juce::StringArray missing;
    auto find = [&] (auto& function, const char* name)
    {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (library.getFunction (name));
        if (function == nullptr)
            missing.add (name);
    };

    // Collected in a local first, so that functions keeps its null pointers and loaded = false
    // unless each required name was found.
    Functions found;
    find (found.registerClient, "MTS_RegisterClient");
    find (found.deregisterClient, "MTS_DeregisterClient");
    find (found.hasMaster, "MTS_HasMaster");
    find (found.shouldFilterNote, "MTS_ShouldFilterNote");
    find (found.getTuningTable, "MTS_GetTuningTable");
    // Looked up without find, since a library that lacks it is still usable; getScaleName tests
    // this pointer itself.
    found.getScaleName = reinterpret_cast<decltype (found.getScaleName)> (library.getFunction ("MTS_GetScaleName"));

    if (! missing.isEmpty())
    {
        ZTLog::getInstance()->log (ZTLog::levelWarning, "ZTMTSClient(): the MTS-ESP library at " + path + " lacks "
                                                            + missing.joinIntoString (", ")
                                                            + "; tuning goes on without a master");
        library.close();
        return;
    }

    found.loaded = true;
    functions = found;
}

bool ZTMTSClient::hasMaster() const noexcept
{
    return functions.loaded && functions.hasMaster();
}

double ZTMTSClient::getRetuningInSemitones (int note) const noexcept
{
    if (note < 0 || note >= (int) equalTemperedFrequencies.size() || ! hasMaster())
        return 0.0;

    const double* table = functions.getTuningTable();
    if (table == nullptr)
        return 0.0;

    const double frequency = table[note];
    // The negated comparison turns NaN away as well as zero and negative entries, none of which
    // has a usable logarithm.
    if (! (frequency > 0.0) || ! std::isfinite (frequency))
        return 0.0;

    // A table entry of about 452.89 Hz for note 69 gives 0.5, a quarter tone up.
    return 12.0 * std::log2 (frequency / equalTemperedFrequencies[(size_t) note]);
}

bool ZTMTSClient::shouldFilterNote (int note, int channel) const noexcept
{
    // The range test makes the note fit a char. The channel is clamped instead, so 16 asks about
    // 15.
    if (note < 0 || note > 127 || ! hasMaster())
        return false;
    return functions.shouldFilterNote (static_cast<char> (note), static_cast<char> (juce::jlimit (0, 15, channel)));
}

juce::String ZTMTSClient::getScaleName() const
{
    if (! hasMaster())
        return {};
    const char* name = functions.getScaleName != nullptr ? functions.getScaleName() : nullptr;
    return name != nullptr ? juce::String::fromUTF8 (name) : juce::String();
}
