/*
 * Keeps one process-wide holder of three typefaces made from embedded font data and hands out
 * copies of its fonts. The holder is made at first use under a lock, can be deleted, and is made
 * again when next needed. While it is under construction, the thread building it gets plain
 * default fonts instead.
 */
#include "ZTSharedTypefaces.h"

#include "ZTFontData.h"
#include "processor/ZTProcessWideResources.h"

#include <thread>

std::atomic<ZTSharedTypefaces*> ZTSharedTypefaces::instance { nullptr };
std::mutex ZTSharedTypefaces::creationLock;

namespace
{
// The thread that is building the holder right now: a font made during the construction must
// not wait for the lock that thread already holds.
std::atomic<std::thread::id> threadCreating {};
} // namespace

ZTSharedTypefaces* ZTSharedTypefaces::getInstance()
{
    // The usual path takes no lock. The acquire pairs with the release in the exchange below, so
    // whoever sees the pointer also sees finished fonts.
    if (auto* existing = instance.load (std::memory_order_acquire))
        return existing;

    if (threadCreating.load() == std::this_thread::get_id())
        return nullptr;

    std::lock_guard<std::mutex> lock (creationLock);
    // Another thread may have made the holder while this one waited for the lock.
    if (auto* existing = instance.load (std::memory_order_acquire))
        return existing;

    threadCreating = std::this_thread::get_id();
    // A processor being destroyed lets the faces go; the next use makes them again.
    ZTProcessWideResources::registerRelease (&ZTSharedTypefaces::deleteInstance);
    auto* created = new ZTSharedTypefaces();
    // Published only once construction is complete; until then other threads wait at the lock.
    instance.exchange (created, std::memory_order_acq_rel);
    // The empty id matches no running thread.
    threadCreating = std::thread::id();
    return created;
}

void ZTSharedTypefaces::deleteInstance()
{
    std::lock_guard<std::mutex> lock (creationLock);
    // The pointer is cleared before the holder is destroyed. Without a holder this deletes null,
    // which does nothing.
    delete instance.exchange (nullptr, std::memory_order_acq_rel);
}

// The fonts are made from the typefaces, so the class must declare the typefaces first: members
// are initialised in declaration order.
ZTSharedTypefaces::ZTSharedTypefaces()
    : regularTypeface (makeTypeface (ZTFontData::WorkSansRegular_ttf, ZTFontData::WorkSansRegular_ttfSize)),
      boldTypeface (makeTypeface (ZTFontData::WorkSansBold_ttf, ZTFontData::WorkSansBold_ttfSize)),
      lightTypeface (makeTypeface (ZTFontData::WorkSansLight_ttf, ZTFontData::WorkSansLight_ttfSize)),
      regularFont (makeFont (regularTypeface)),
      boldFont (makeFont (boldTypeface)),
      lightFont (makeFont (lightTypeface))
{
}

juce::Typeface::Ptr ZTSharedTypefaces::makeTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Font ZTSharedTypefaces::makeFont (const juce::Typeface::Ptr& typeface)
{
    juce::Font font (typeface);
    font.setHeight (defaultFontHeight);
    return font;
}

juce::Font ZTSharedTypefaces::regular()
{
    auto* holder = getInstance();
    return holder != nullptr ? holder->regularFont : juce::Font (defaultFontHeight);
}

juce::Font ZTSharedTypefaces::bold()
{
    auto* holder = getInstance();
    return holder != nullptr ? holder->boldFont : juce::Font (defaultFontHeight, juce::Font::bold);
}

juce::Font ZTSharedTypefaces::light()
{
    auto* holder = getInstance();
    return holder != nullptr ? holder->lightFont : juce::Font (defaultFontHeight);
}
