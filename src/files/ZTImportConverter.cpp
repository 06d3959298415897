// The import conversion: the converter itself and the template every imported instrument starts from.
// Its other parts: ZTImportConverterSfz.cpp, ZTImportConverterExs.cpp, ZTImportConverterFiles.cpp.
#include "files/ZTImportConverter.h"
#include "files/ZTImportConverterShared.h"

#include "foundation/ZTIdentifiers.h"

namespace ids = ZTIdentifiers;
using namespace ZTImportConverterShared;

namespace
{
//==============================================================================
// The template

void addEffect (juce::ValueTree& effects, const char* type,
                std::initializer_list<std::pair<const juce::Identifier*, const char*>> attributes)
{
    juce::ValueTree effect (ids::effect);
    effect.setProperty (ids::type, type, nullptr);
    for (const auto& [name, value] : attributes)
        effect.setProperty (*name, value, nullptr);
    effects.appendChild (effect, nullptr);
}

// One knob of the template's page. The numbers are kept as text and reach the tree exactly as
// typed, so "4.0" is not reformatted on the way.
struct TemplateKnob
{
    const char* x;
    const char* label;
    const char* type;
    const char* minValue;
    const char* maxValue;
    const char* value;
    const char* textColor;
    const char* bindingType;
    // For an effect binding this is the index in the chain addTemplate builds: 0 is the lowpass, 1
    // the chorus, 2 the reverb. The amp bindings all give 0.
    const char* position;
    const char* parameter;
    // Attributes that only some bindings need. The table lives for the whole run, so the
    // identifiers pointed to must do so as well.
    std::vector<std::pair<const juce::Identifier*, const char*>> bindingExtras;
};

const std::vector<TemplateKnob>& templateKnobs()
{
    // Starting values agree with the effects in addTemplate: chorus 0 with mix 0.0, and reverb 50,
    // scaled from 0..100 to 0..1, with wetLevel 0.5. Change them together. Tone starts at 1 and
    // cannot go below 0.5, so the table's first three pairs lie outside the knob's travel.
    static const std::vector<TemplateKnob> knobs = {
        { "255", "Attack", "float", "0.0", "5", "0.2", "AA000000", "amp", "0", "ENV_ATTACK", {} },
        { "330", "Decay", "float", "0.0", "5", "1", "AA000000", "amp", "0", "ENV_DECAY", {} },
        { "405", "Sustain", "float", "0.0", "1", "1", "AA000000", "amp", "0", "ENV_SUSTAIN", {} },
        { "480", "Release", "float", "0.01", "4.0", "0.1", "AA000000", "amp", "0", "ENV_RELEASE", {} },
        { "562", "Chorus", "float", "0.0", "1", "0", "AA000000", "effect", "1", "FX_MIX", {} },
        { "635", "Tone", "float", "0.5", "1", "1", "AA000000", "effect", "0", "FX_FILTER_FREQUENCY",
          { { &ids::translation, "table" },
            { &ids::translationTable, "0,33;0.3,150;0.4,450;0.5,1100;0.7,4100;0.9,11000;1.0001,22000" } } },
        { "710", "Reverb", "percent", "0", "100", "50", "CC000000", "effect", "2", "FX_REVERB_WET_LEVEL",
          { { &ids::translation, "linear" }, { &ids::translationOutputMin, "0" }, { &ids::translationOutputMax, "1" } } },
    };
    return knobs;
}

juce::ValueTree makeKnob (const TemplateKnob& knob)
{
    juce::ValueTree element (ids::labeledKnobHyphenated);
    // Everything fixed here is shared by the whole row; knobs differ in position only by x.
    for (const auto& [name, value] : std::initializer_list<std::pair<const juce::Identifier*, const char*>> {
             { &ids::x, knob.x }, { &ids::y, "80" }, { &ids::width, "100" }, { &ids::label, knob.label },
             { &ids::type, knob.type }, { &ids::minValue, knob.minValue }, { &ids::maxValue, knob.maxValue },
             { &ids::value, knob.value }, { &ids::textSize, "16" }, { &ids::textColor, knob.textColor },
             { &ids::trackForegroundColor, "CC000000" }, { &ids::trackBackgroundColor, "66999999" } })
        element.setProperty (*name, value, nullptr);

    juce::ValueTree binding (ids::binding);
    binding.setProperty (ids::type, knob.bindingType, nullptr);
    binding.setProperty (ids::level, "instrument", nullptr);
    binding.setProperty (ids::position, knob.position, nullptr);
    binding.setProperty (ids::parameter, knob.parameter, nullptr);
    for (const auto& [name, value] : knob.bindingExtras)
        binding.setProperty (*name, value, nullptr);
    element.appendChild (binding, nullptr);
    return element;
}
} // namespace

//==============================================================================
ZTImportConverter::ZTImportConverter (std::ostream& outputStream, std::ostream& errorStream)
    : output (outputStream), errors (errorStream)
{
    // A format manager starts out empty. finishLoopCrossfade opens sample files through this one,
    // so the formats have to be registered before that pass.
    formatManager.registerBasicFormats();
}

// The passes call this themselves, and forEachPathElement calls it again for a sample, so one
// missing sample gives two identical lines and a missing path on a group gives one.
void ZTImportConverter::reportMissing (const juce::String& path)
{
    errors << ("Sample file \"" + path + "\" not found.").toStdString() << "\n";
}

// Adds to whatever root already holds and clears nothing. Both conversions therefore assign a
// fresh root first, call this once, and append `groups` after it; on a default-constructed root
// the appends would have no effect.
void ZTImportConverter::addTemplate()
{
    juce::ValueTree effects (ids::effects);
    // The order of these three calls is what the knobs' position numbers refer to. Inserting or
    // moving an effect means renumbering the bindings in templateKnobs.
    addEffect (effects, "lowpass", { { &ids::frequency, "22000.0" } });
    addEffect (effects, "chorus", { { &ids::mix, "0.0" }, { &ids::modDepth, "0.2" }, { &ids::modRate, "0.2" } });
    addEffect (effects, "reverb", { { &ids::wetLevel, "0.5" } });
    root.appendChild (effects, nullptr);

    juce::ValueTree ui (ids::ui);
    // The rightmost knob starts at 710 and is 100 wide, so it ends at 810, just inside this width.
    ui.setProperty (ids::width, "812", nullptr);
    ui.setProperty (ids::height, "375", nullptr);
    ui.setProperty (ids::bgImage, "Images/background.jpg", nullptr);
    juce::ValueTree tab (ids::tab);
    tab.setProperty (ids::name, "main", nullptr);
    for (const auto& knob : templateKnobs())
        tab.appendChild (makeKnob (knob), nullptr);
    ui.appendChild (tab, nullptr);
    root.appendChild (ui, nullptr);
}
