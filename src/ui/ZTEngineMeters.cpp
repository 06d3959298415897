/*
 * Shows two figures of the running engine, its output peaks and its wave players in use, by
 * polling atomics in a shared ZTEngineStatus every 100 ms. Each timerCallback compares what it
 * loads with the values last shown and asks for a repaint only when they differ; paint draws from
 * those kept copies and does not touch the status. The status is not owned, so it must outlive
 * both components. With a null one the start values stay on show.
 */
#include "ZTEngineMeters.h"

ZTVolumeMeter::ZTVolumeMeter (const ZTEngineStatus* statusToRead) : status (statusToRead)
{
    startTimer (100);
}

void ZTVolumeMeter::timerCallback ()
{
    if (status == nullptr)
        return;
    const auto left = status->outputPeakLeft.load (std::memory_order_relaxed);
    const auto right = status->outputPeakRight.load (std::memory_order_relaxed);
    if (left == shownLeft && right == shownRight)
        return;
    shownLeft = left;
    shownRight = right;
    repaint ();
}

void ZTVolumeMeter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TextButton::buttonColourId, true));
    // hh leaves 4 pixels above and below. The bars are 4 wide with a gap of 1, and the group of 9
    // is centred: at a width of 29 they start at x 10 and 15.
    const auto hh = (float)(getHeight () - 8);
    const auto x = (float)(getWidth () - 9) * 0.5f;
    const auto unlit = juce::Colours::white.withAlpha ((juce::uint8)0x80);
    if (hh <= 0.0f)
        return;
    if (shownLeft == 0.0f && shownRight == 0.0f)
    {
        g.setColour (unlit);
        g.fillRect (x, 4.0f, 4.0f, hh);
        g.fillRect (x + 5.0f, 4.0f, 4.0f, hh);
        return;
    }
    // A NaN peak (a broken block) shows as silence rather than a full bar.
    const auto barHeight = [hh] (float peak)
    { return std::isfinite (peak) ? juce::jlimit (0.0f, 1.0f, peak) * hh : 0.0f; };
    const auto lh = barHeight (shownLeft), rh = barHeight (shownRight);
    g.setColour (unlit);
    // With hh = 100 a peak of 0.25 gives lh = 25: the dim part covers y 4 to 79 and the white part
    // 79 to 104.
    if (hh - lh > 0.0f)
        g.fillRect (x, 4.0f, 4.0f, hh - lh);
    if (hh - rh > 0.0f)
        g.fillRect (x + 5.0f, 4.0f, 4.0f, hh - rh);
    g.setColour (juce::Colours::white);
    g.fillRect (x, 4.0f + hh - lh, 4.0f, lh);
    g.fillRect (x + 5.0f, 4.0f + hh - rh, 4.0f, rh);
    g.setColour (juce::Colour (0xffff0000));
    if (shownLeft >= 0.9999f)
        g.fillRect (x, 4.0f, 4.0f, 8.0f);
    if (shownRight >= 0.9999f)
        g.fillRect (x + 5.0f, 4.0f, 4.0f, 8.0f);
}

ZTVoiceCountOverlay::ZTVoiceCountOverlay (const ZTEngineStatus* statusToRead) : status (statusToRead)
{
    setInterceptsMouseClicks (false, false);
}

void ZTVoiceCountOverlay::setMaxVoices (int newMaxVoices)
{
    maxVoices = newMaxVoices;
    repaint ();
}

void ZTVoiceCountOverlay::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    // shownCount outlives hiding, so an overlay shown again has the old count until the first
    // tick.
    if (shouldBeVisible)
        startTimer (100);
    else
        stopTimer ();
}

juce::String ZTVoiceCountOverlay::getText () const
{
    return "Voices: " + juce::String (shownCount) + "/" + juce::String (maxVoices);
}

void ZTVoiceCountOverlay::timerCallback ()
{
    if (status == nullptr)
        return;
    const auto count = status->wavePlayersInUse.load (std::memory_order_relaxed);
    if (count == shownCount)
        return;
    shownCount = count;
    repaint ();
}

void ZTVoiceCountOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8)0x99));
    g.setColour (juce::Colour (0xffff0000));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (getText (), getLocalBounds (), juce::Justification::centred, false);
}
