/*
 * Turns the header's name lists into the actual identifier constants, builds four 128-entry arrays
 * of controller names, and gathers everything into one vector on request. The constants and arrays
 * are built during static initialisation, and getAll() copies from them, so its first call must
 * come after that.
 */
#include "foundation/ZTIdentifiers.h"

namespace ZTIdentifiers
{
// Stringising the code name keeps both the same: bgColor gets the text "bgColor".
#define ZT_DEFINE_IDENTIFIER(name) const juce::Identifier name { #name };
#define ZT_DEFINE_IDENTIFIER_WITH_TEXT(name, text) const juce::Identifier name { text };
ZT_IDENTIFIERS_NAMED (ZT_DEFINE_IDENTIFIER, ZT_DEFINE_IDENTIFIER_WITH_TEXT)
#undef ZT_DEFINE_IDENTIFIER
#undef ZT_DEFINE_IDENTIFIER_WITH_TEXT

namespace
{
ControllerWindowNames makeControllerWindowNames (const char* prefix)
{
    ControllerWindowNames names;

    // The number is appended without padding, so prefix "loCC" gives "loCC7" at index 7 and
    // "loCC127" at the last.
    for (int controller = 0; controller < numControllerWindows; ++controller)
        names[(size_t) controller] = juce::Identifier (juce::String (prefix) + juce::String (controller));

    return names;
}
} // namespace

const ControllerWindowNames onLoCC = makeControllerWindowNames ("onLoCC");
const ControllerWindowNames onHiCC = makeControllerWindowNames ("onHiCC");
const ControllerWindowNames loCC = makeControllerWindowNames ("loCC");
const ControllerWindowNames hiCC = makeControllerWindowNames ("hiCC");

const std::vector<juce::Identifier>& getAll()
{
    // Built once, on the first call; later calls return the same vector.
    static const std::vector<juce::Identifier> all = []
    {
        std::vector<juce::Identifier> list;
#define ZT_APPEND_IDENTIFIER(name) list.push_back (name);
#define ZT_APPEND_IDENTIFIER_WITH_TEXT(name, text) list.push_back (name);
        // The groups are expanded singly, not through ZT_IDENTIFIERS_NAMED, so that the controller
        // arrays can go in between. A new group must therefore be added here as well.
        ZT_IDENTIFIERS_HOST_STATE (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
        ZT_IDENTIFIERS_USER_INTERFACE (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
        ZT_IDENTIFIERS_BINDINGS (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
        ZT_IDENTIFIERS_EFFECTS (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
        ZT_IDENTIFIERS_MIDI (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
        ZT_IDENTIFIERS_MODULATORS (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
        ZT_IDENTIFIERS_GROUPS (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
        ZT_IDENTIFIERS_SOUNDS (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
        ZT_IDENTIFIERS_SOUND_ATTRIBUTES (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)

        for (const auto* windows : { &onLoCC, &onHiCC, &loCC, &hiCC })
            list.insert (list.end(), windows->begin(), windows->end());

        ZT_IDENTIFIERS_STORE (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
        ZT_IDENTIFIERS_BUSES (ZT_APPEND_IDENTIFIER, ZT_APPEND_IDENTIFIER_WITH_TEXT)
#undef ZT_APPEND_IDENTIFIER
#undef ZT_APPEND_IDENTIFIER_WITH_TEXT
        return list;
    }();

    return all;
}
} // namespace ZTIdentifiers
