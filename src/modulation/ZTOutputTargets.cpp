#include "modulation/ZTOutputTargets.h"

namespace
{
/** n for a text that is the prefix followed by n in 1 .. count, else 0. */
int numberAfterPrefix (const juce::String& text, const char* prefix, int count)
{
    for (int n = 1; n <= count; ++n)
        if (text.equalsIgnoreCase (prefix + juce::String (n)))
            return n;

    return 0;
}
} // namespace

int parseOutputTarget (const juce::String& text, bool busesAllowed)
{
    using namespace ZTOutputTargets;

    if (text.equalsIgnoreCase ("MAIN_OUTPUT"))
        return mainOutput;

    if (auto aux = numberAfterPrefix (text, "AUX_STEREO_OUTPUT_", numAuxOutputs))
        return firstAuxOutput + aux - 1;

    if (busesAllowed)
        if (auto bus = numberAfterPrefix (text, "BUS_", numBuses))
            return firstBus + bus - 1;

    return noOutput;
}
