/*
 * Samples a function at evenly spaced inputs, maps the results to pixels and paints them over a
 * grid with axes. Painting works out the points afresh each time, so a change of size or range
 * shows at the next repaint.
 */
#include "ZTGenericGraph.h"

void ZTGenericGraph::setFunction (std::function<float (float)> f)
{
    // An empty function is allowed: getCurvePoints() then returns no points and the plot is drawn
    // without a curve.
    function = std::move (f);
    repaint ();
}

juce::Array<juce::Point<int>> ZTGenericGraph::getCurvePoints () const
{
    juce::Array<juce::Point<int>> points;
    // Fewer than two points would divide by pointCount - 1 = 0, and equal output limits by an
    // empty range.
    if (function == nullptr || pointCount < 2 || outputMax == outputMin)
        return points;

    const auto w = getWidth (), h = getHeight ();
    for (int i = 0; i < pointCount; ++i)
    {
        const auto x = inputMin + (inputMax - inputMin) * (float)i / (float)(pointCount - 1);
        const auto y = function (x);
        // Multiplying before the integer division puts the last point exactly on w - margin: at w
        // = 264 with 128 points, i = 127 gives 10 + 127 * 244 / 127 = 254.
        const auto px = margin + i * (w - 2 * margin) / (pointCount - 1);
        // The factor is negative because pixels grow downwards: at h = 120 with outputs 0..1, y =
        // 0 gives 110, 0.5 gives 60 and 1 gives 10. Values beyond the range are not clamped and
        // land outside the axes.
        const auto py =
            (int)((y - outputMin) * (float)(2 * margin - h) / (outputMax - outputMin) + (float)(h - margin));
        points.add ({px, py});
    }
    return points;
}

void ZTGenericGraph::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth (), h = (float)getHeight ();
    const auto m = (float)margin;
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    g.setColour (juce::Colours::white);
    if (title.isNotEmpty ())
    {
        g.setFont (14.0f);
        g.drawText (title, juce::Rectangle<float> (0.0f, 8.0f, w, 20.0f), juce::Justification::centred);
    }
    g.drawLine (m, h - m, w - m, h - m, 1.0f);
    g.drawLine (m, m, m, h - m, 1.0f);

    g.setFont (12.0f);
    if (xAxisLabel.isNotEmpty ())
        g.drawText (xAxisLabel, juce::Rectangle<float> (w / 2.0f - 50.0f, h - 30.0f, 100.0f, 20.0f),
                    juce::Justification::centred);
    if (yAxisLabel.isNotEmpty ())
        g.drawText (yAxisLabel, juce::Rectangle<float> (14.0f, 10.0f, 100.0f, 20.0f),
                    juce::Justification::centredLeft);

    g.setColour (juce::Colour (gridColour));
    for (int k = 0; k <= 4; ++k)
    {
        const auto x = m + (float)k * (w - 2.0f * m) / 4.0f;
        const auto y = h - m - (float)k * (h - 2.0f * m) / 4.0f;
        g.drawLine (x, h - m, x, m, 0.5f);
        g.drawLine (m, y, w - m, y, 0.5f);
    }

    g.setColour (juce::Colour (curveColour));
    const auto points = getCurvePoints ();
    for (int i = 0; i < points.size (); ++i)
    {
        // Through the middle of each point's pixel, so the first and last columns are drawn too.
        const auto p = points[i].toFloat () + juce::Point<float> (0.5f, 0.5f);
        // As a line, each point draws the segment to its successor, so the last point adds none.
        if (!drawAsLine)
            g.fillRect (p.x - 1.0f, p.y - 1.0f, 2.0f, 2.0f);
        else if (i + 1 < points.size ())
            g.drawLine ({p, points[i + 1].toFloat () + juce::Point<float> (0.5f, 0.5f)}, 2.0f);
    }
}
