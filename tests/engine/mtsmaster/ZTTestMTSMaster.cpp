// A stand-in MTS-ESP master library for the tests: it exports the functions a client calls,
// plus a few of its own through which a test plays the master. Built a second time without
// MTS_GetTuningTable to stand for an incomplete library.
#include <cmath>

#define ZT_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
int numClients = 0;
bool masterPresent = true;
double tuning[128];
bool filtered[16][128];

void resetMaster()
{
    numClients = 0;
    masterPresent = true;
    for (int note = 0; note < 128; ++note)
        tuning[note] = 440.0 * std::exp2 ((note - 69) / 12.0);
    for (auto& channel : filtered)
        for (auto& note : channel)
            note = false;
}

struct Initialiser
{
    Initialiser() { resetMaster(); }
} initialiser;

bool validNote (char note, char channel)
{
    return note >= 0 && channel >= 0 && channel < 16;
}
} // namespace

ZT_EXPORT void MTS_RegisterClient() { ++numClients; }
ZT_EXPORT void MTS_DeregisterClient() { --numClients; }
ZT_EXPORT bool MTS_HasMaster() { return masterPresent; }
ZT_EXPORT bool MTS_ShouldFilterNote (char note, char channel)
{
    return validNote (note, channel) && filtered[(int) channel][(int) note];
}
ZT_EXPORT bool MTS_ShouldFilterNoteMultiChannel (char note, char channel) { return MTS_ShouldFilterNote (note, channel); }
#if ! ZT_TEST_MTS_WITHOUT_TUNING_TABLE
ZT_EXPORT const double* MTS_GetTuningTable() { return tuning; }
#endif
ZT_EXPORT const double* MTS_GetMultiChannelTuningTable (char) { return tuning; }
ZT_EXPORT bool MTS_UseMultiChannelTuning (char) { return false; }
ZT_EXPORT const char* MTS_GetScaleName() { return "Test master scale"; }

// What the tests steer.
ZT_EXPORT void testMaster_reset() { resetMaster(); }
ZT_EXPORT void testMaster_setPresent (bool present) { masterPresent = present; }
ZT_EXPORT void testMaster_setFrequency (int note, double hz) { tuning[note] = hz; }
ZT_EXPORT void testMaster_setFiltered (int note, int channel, bool filter) { filtered[channel][note] = filter; }
ZT_EXPORT int testMaster_numClients() { return numClients; }
