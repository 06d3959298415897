#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small plot of a function: axes, a grid at the quarters and the curve in yellow, sampled at
    pointCount inputs spread evenly over inputMin..inputMax. The owner sets the members directly
    and repaints; setFunction repaints by itself. */
class ZTGenericGraph : public juce::Component
{
public:
    static constexpr juce::uint32 curveColour = 0xffffff00;
    static constexpr juce::uint32 gridColour = 0xff555555;
    static constexpr int margin = 10;

    ZTGenericGraph () = default;

    void setFunction (std::function<float (float)> f);

    /** The curve's points in the graph's pixels, as they are drawn at its current size. */
    juce::Array<juce::Point<int>> getCurvePoints () const;

    std::function<float (float)> function = [] (float x) { return x; };
    bool drawAsLine = true;
    float inputMin = 0.0f, inputMax = 1.0f;
    float outputMin = 0.0f, outputMax = 1.0f;
    int pointCount = 128;
    int rowCount = 128;
    juce::String xAxisLabel, yAxisLabel, title;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTGenericGraph)
};
