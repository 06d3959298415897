#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <mutex>

/**
    The three Work Sans faces built into the program (regular, bold, light) and a 14-point font of
    each, parsed once and shared by every label, button and box the program draws itself.

    One holder exists per process, created on first use. A processor being destroyed deletes it
    (`deleteInstance`, registered with the processor's process-wide resources); the next use
    creates it again. Fonts copied out of the holder keep their
    typeface alive, so labels built before a deletion keep drawing.

    Threads: the lock only guards creation and deletion; read the fonts on the message thread.
*/
class ZTSharedTypefaces
{
public:
    static constexpr float defaultFontHeight = 14.0f;

    /** The holder, created on first use. A call made from inside the holder's own construction
        returns nullptr instead of recursing. */
    static ZTSharedTypefaces* getInstance();

    /** Destroys the holder; the next `getInstance` builds a new one. */
    static void deleteInstance();

    const juce::Typeface::Ptr& getRegularTypeface() const noexcept { return regularTypeface; }
    const juce::Typeface::Ptr& getBoldTypeface() const noexcept { return boldTypeface; }
    const juce::Typeface::Ptr& getLightTypeface() const noexcept { return lightTypeface; }

    const juce::Font& getRegularFont() const noexcept { return regularFont; }
    const juce::Font& getBoldFont() const noexcept { return boldFont; }
    const juce::Font& getLightFont() const noexcept { return lightFont; }

    /** Copies of the 14-point fonts; a missing holder (only possible during its own construction)
        gives the framework's default font so callers never dereference nothing. */
    static juce::Font regular();
    static juce::Font bold();
    static juce::Font light();

private:
    ZTSharedTypefaces();

    static juce::Typeface::Ptr makeTypeface (const char* data, int size);
    static juce::Font makeFont (const juce::Typeface::Ptr& typeface);

    juce::Typeface::Ptr regularTypeface, boldTypeface, lightTypeface;
    juce::Font regularFont, boldFont, lightFont;

    static std::atomic<ZTSharedTypefaces*> instance;
    static std::mutex creationLock;
};
