#pragma once

#include "effects/ZTModulatableProcessorBase.h"
#include "effects/ZTTempoSource.h"

#include <memory>

/*  Which processor plays which effect type, and building one. Every effect type has a
    processor name; a type whose processor is not available yet builds nothing, and neither
    does an unknown type. Building allocates: message or loading thread only.
*/
class ZTEffectFactory
{
public:
    /** The name the processor of that type code answers with getName; empty for codes that
        name no effect. */
    static juce::String getProcessorName (int typeCode);

    /** The processor for the setting's type, constructed with the setting attached; null when
        the type names no effect or its processor is not available. */
    static std::unique_ptr<ZTModulatableProcessorBase>
        createProcessor (const std::shared_ptr<ZTEffectSetting>& setting, ZTTempoSource* tempoSource);
};
