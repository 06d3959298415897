/*
 * Holds the list of recent files in memory and mirrors it in the user settings, one group of keys
 * per position. A change rewrites every position, since a new first entry moves all the others
 * down, and listeners are told only after saving. Without user settings, loading and saving do
 * nothing and the list lives in memory alone.
 */
#include "files/ZTRecentFiles.h"

namespace
{
const char* const countKey = "numRecentFiles";
const char* const friendlyNameField = "FriendlyName";
const char* const urlField = "Url";
const char* const bookmarkField = "Bookmark";

juce::MemoryBlock decodeBookmark (const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    if (! juce::Base64::convertFromBase64 (bytes, text))
        return {}; // malformed text: the entry keeps no bookmark
    return bytes.getMemoryBlock();
}

// The bookmark is binary and the settings store text, hence Base64; decodeBookmark reverses it.
juce::String encodeBookmark (const juce::MemoryBlock& bookmark)
{
    return juce::Base64::toBase64 (bookmark.getData(), bookmark.getSize());
}
} // namespace

ZTRecentFiles::ZTRecentFiles (ZTSettingsFiles& s) : settings (s)
{
    load();
}

// Position 3 with "Url" gives "recentFile03Url". load and save both build their keys here, so a
// change of format would lose lists already stored.
juce::String ZTRecentFiles::keyFor (int position, const char* field)
{
    return "recentFile" + juce::String (position).paddedLeft ('0', 2) + field;
}

void ZTRecentFiles::load()
{
    auto* stored = settings.getUserSettings();
    if (stored == nullptr)
        return;

    entries.clear();
    const int count = stored->getValue (countKey).getIntValue();
    for (int i = 0; i < count; ++i)
    {
        const auto urlText = stored->getValue (keyFor (i, urlField));
        // A position without a URL is skipped and the later ones close the gap, so an entry's
        // index can differ from its stored position until the next save.
        if (urlText.isEmpty())
            continue;

        Entry entry { stored->getValue (keyFor (i, friendlyNameField)), juce::URL (urlText), {} };
        entry.bookmark = decodeBookmark (stored->getValue (keyFor (i, bookmarkField)));
        entries.add (std::move (entry));
    }
}

bool ZTRecentFiles::contains (const juce::URL& url) const
{
    return std::any_of (entries.begin(), entries.end(), [&url] (const Entry& e) { return e.url == url; });
}

void ZTRecentFiles::add (const juce::String& friendlyName, const juce::URL& url, const juce::MemoryBlock& bookmark)
{
    // Leaves before saving or notifying, so opening a listed file again causes no write.
    if (contains (url))
        return;

    // With ten entries the insertion makes eleven, and the one at index 10, the oldest, is
    // dropped.
    entries.insert (0, Entry { friendlyName, url, bookmark });
    if (entries.size() > maximumEntries)
        entries.removeRange (maximumEntries, entries.size() - maximumEntries);

    save();
    notifyListeners();
}

void ZTRecentFiles::save()
{
    auto* stored = settings.getUserSettings();
    if (stored == nullptr)
        return;

    // Keys of positions past the count stay in the file; load stops at the count.
    stored->setValue (countKey, juce::String (entries.size()));
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries.getReference (i);
        stored->setValue (keyFor (i, friendlyNameField), entry.friendlyName);
        // Passing true keeps the URL's parameters; without them the URL loaded in a later run
        // might not equal the one added.
        stored->setValue (keyFor (i, urlField), entry.url.toString (true));
        stored->setValue (keyFor (i, bookmarkField), encodeBookmark (entry.bookmark));
    }
    settings.saveIfNeeded();
}

void ZTRecentFiles::clear()
{
    // Saving the empty list sets the stored count to 0, which is enough for load to find nothing
    // although the old keys remain.
    entries.clear();
    save();
    notifyListeners();
}

// GCC 12 mistakes the framework's listener iteration for a dangling pointer.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
void ZTRecentFiles::notifyListeners()
{
    listeners.call ([] (Listener& l) { l.recentFilesChanged(); });
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
