/*
 * Holds the text twice: as lines, and as the rows those lines wrap to at the current width, each
 * row with the index of its line. Adding text wraps the new lines alone, while a change of width
 * wraps everything again. The scroll bar counts in rows, and painting starts from its position.
 * Methods that change the rows first ask whether the view is at its end, then change them, then
 * pass the answer to updateScrollBar(), because the question can't be answered once the row count
 * has changed.
 */
#include "ZTLogView.h"

namespace
{
constexpr int padding = 4;
constexpr int scrollBarWidth = 8;
} // namespace

ZTLogView::ZTLogView ()
{
    // A negative advance marks a character not yet measured; advanceOf() fills it in at first use.
    asciiAdvances.fill (-1.0f);
    setColour (backgroundColourId, juce::Colour (0xfff4f4f4));
    setColour (textColourId, juce::Colour (0xff222222));
    setColour (outlineColourId, juce::Colour (0xffcccccc));

    scrollBar.setAutoHide (true);
    scrollBar.setSingleStepSize (1.0);
    scrollBar.addListener (this);
    addChildComponent (scrollBar);
}

void ZTLogView::setText (const juce::String& text)
{
    lines.clearQuick ();
    rows.clear ();
    // One empty line is put in first so that the first piece of the new text has a line to join.
    // An empty text therefore leaves one line and one row, not none.
    lines.add ({});
    wrapLine (0);
    appendText (text);
    scrollToEnd ();
}

void ZTLogView::appendText (const juce::String& text)
{
    if (text.isEmpty ())
        return;

    const auto followEnd = isScrolledToEnd ();
    if (lines.isEmpty ())
    {
        lines.add ({});
        wrapLine (0);
    }

    auto rest = text.getCharPointer ();
    bool first = true;
    for (;;)
    {
        auto lineEnd = rest;
        // Each pass takes the piece up to the next line break or the end of the text. "a\nb" gives
        // "a", which joins the last line, and "b", which becomes a new one.
        while (!lineEnd.isEmpty () && *lineEnd != '\n')
            ++lineEnd;
        const juce::String piece (rest, lineEnd);

        if (first)
        {
            // Joins the last line, which is wrapped again.
            const auto last = lines.size () - 1;
            if (piece.isNotEmpty ())
            {
                lines.getReference (last) += piece;
                // The last line's rows are at the back of the vector, so they can be popped
                // without a search before the longer line is wrapped anew.
                while (!rows.empty () && rows.back ().line == last)
                    rows.pop_back ();
                wrapLine (last);
            }
            first = false;
        }
        else
        {
            lines.add (piece);
            wrapLine (lines.size () - 1);
        }

        // The end is tested after the piece is stored, so a text that ends in a line break leaves
        // an empty last line, which the next appendText() continues.
        if (lineEnd.isEmpty ())
            break;
        rest = lineEnd + 1;
    }

    updateScrollBar (followEnd);
    repaint ();
}

void ZTLogView::appendLines (const juce::StringArray& newLines)
{
    const auto followEnd = isScrolledToEnd ();
    for (const auto& line : newLines)
    {
        // A line with breaks inside must become several lines, or rows and lines would no longer
        // match what getText() joins. The break put in front keeps its first piece from joining
        // the line before it.
        if (line.containsChar ('\n'))
        {
            appendText ("\n" + line);
            continue;
        }
        lines.add (line);
        wrapLine (lines.size () - 1);
    }
    updateScrollBar (followEnd);
    repaint ();
}

void ZTLogView::prependLines (const juce::StringArray& olderLines)
{
    if (olderLines.isEmpty ())
        return;

    const auto followEnd = isScrolledToEnd ();
    juce::StringArray older;
    for (const auto& line : olderLines)
    {
        if (line.containsChar ('\n'))
            older.addTokens (line, "\n", {});
        else
            older.add (line);
    }

    // The existing rows are set aside and put back after the new ones, so text that is already
    // wrapped is not measured again.
    auto later = std::move (rows);
    rows.clear ();
    older.addArray (lines);
    lines.swapWith (older);
    const auto added = lines.size () - older.size ();
    for (int i = 0; i < added; ++i)
        wrapLine (i);
    const auto addedRows = (double)rows.size ();
    for (auto& row : later)
    {
        row.line += added;
        rows.push_back (std::move (row));
    }

    // The rows in view moved down by what was added; the view moves with them.
    const auto start = scrollBar.getCurrentRangeStart ();
    updateScrollBar (followEnd);
    // The limits have grown by now, so the new start is not cut off. With 50 rows added above a
    // view that starts at row 30, it starts at row 80 and shows the same text.
    if (!followEnd)
        scrollBar.setCurrentRange (start + addedRows, scrollBar.getCurrentRangeSize (), juce::dontSendNotification);
    repaint ();
}

void ZTLogView::wrapLine (int line)
{
    // Before the first layout the text area has no usable width; the minimum of 10 keeps the
    // wrapping defined until resized() wraps again.
    const auto width = (float)juce::jmax (10, getTextArea ().getWidth ());
    const auto& text = lines.getReference (line);
    if (text.isEmpty () || widthOf (text) <= width)
    {
        rows.push_back ({line, text});
        return;
    }

    // Greedy at word boundaries; a word wider than the view is cut where it overflows.
    juce::String row;
    float rowWidth = 0.0f;
    auto flush = [&]
    {
        rows.push_back ({line, row});
        row.clear ();
        rowWidth = 0.0f;
    };

    auto p = text.getCharPointer ();
    while (!p.isEmpty ())
    {
        // A word takes the white space after it along, so joining the rows of a line gives back
        // its exact text. Leading white space forms a piece of its own.
        auto wordEnd = p;
        while (!wordEnd.isEmpty () && !wordEnd.isWhitespace ())
            ++wordEnd;
        while (!wordEnd.isEmpty () && wordEnd.isWhitespace ())
            ++wordEnd;
        juce::String word (p, wordEnd);
        p = wordEnd;

        auto wordWidth = widthOf (word);
        // At a width of 100, words of 40, 40 and 30 give a row of 80, and the third starts the
        // next row because 110 would overflow.
        if (rowWidth + wordWidth > width && row.isNotEmpty ())
            flush ();
        // The row is empty here, since the test above has flushed it for a word this wide. At
        // least one character is taken per pass, so the loop ends even when a single character is
        // wider than the view.
        while (wordWidth > width && word.length () > 1)
        {
            int fits = 1;
            while (fits < word.length () && widthOf (word.substring (0, fits + 1)) <= width)
                ++fits;
            row = word.substring (0, fits);
            flush ();
            word = word.substring (fits);
            wordWidth = widthOf (word);
        }
        row += word;
        rowWidth += wordWidth;
    }
    if (row.isNotEmpty ())
        flush ();
}

void ZTLogView::rewrapAll ()
{
    rows.clear ();
    for (int i = 0; i < lines.size (); ++i)
        wrapLine (i);
    wrappedWidth = getTextArea ().getWidth ();
}

float ZTLogView::advanceOf (juce::juce_wchar character)
{
    if (character >= 0 && character < (juce::juce_wchar)asciiAdvances.size ())
    {
        auto& advance = asciiAdvances[(size_t)character];
        if (advance < 0.0f)
            advance = font.getStringWidthFloat (juce::String::charToString (character));
        return advance;
    }
    const auto known = otherAdvances.find (character);
    if (known != otherAdvances.end ())
        return known->second;
    const auto advance = font.getStringWidthFloat (juce::String::charToString (character));
    otherAdvances.emplace (character, advance);
    return advance;
}

float ZTLogView::widthOf (const juce::String& text)
{
    float width = 0.0f;
    for (auto p = text.getCharPointer (); !p.isEmpty ();)
        width += advanceOf (p.getAndAdvance ());
    return width;
}

juce::Rectangle<int> ZTLogView::getTextArea () const
{
    return getLocalBounds ().reduced (padding).withTrimmedRight (scrollBarWidth);
}

int ZTLogView::getRowsInView () const
{
    return juce::jmax (1, getTextArea ().getHeight () / juce::roundToInt (font.getHeight ()));
}

bool ZTLogView::isScrolledToEnd () const
{
    // Half a row of tolerance absorbs rounding in the scroll position. A view of 20 rows at start
    // 80 of 100 is at the end, and an empty text counts as at the end too.
    return scrollBar.getCurrentRangeStart () + scrollBar.getCurrentRangeSize () >= (double)rows.size () - 0.5;
}

void ZTLogView::scrollToEnd ()
{
    updateScrollBar (true);
    repaint ();
}

void ZTLogView::updateScrollBar (bool followEnd)
{
    const auto inView = (double)getRowsInView ();
    scrollBar.setRangeLimits (0.0, juce::jmax (inView, (double)rows.size ()), juce::dontSendNotification);
    // For 100 rows and 20 in view the end starts at row 80. With fewer rows than fit, the start
    // would be negative and is raised to 0 below.
    const auto start = followEnd ? (double)rows.size () - inView : scrollBar.getCurrentRangeStart ();
    scrollBar.setCurrentRange (juce::jmax (0.0, start), inView, juce::dontSendNotification);
    scrollBar.setVisible (rows.size () > (size_t)getRowsInView ());
}

void ZTLogView::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    g.setColour (findColour (outlineColourId));
    g.drawRect (getLocalBounds ());

    const auto area = getTextArea ();
    const auto rowHeight = juce::roundToInt (font.getHeight ());
    const auto first = juce::jlimit (0, (int)rows.size (), (int)scrollBar.getCurrentRangeStart ());
    // One row beyond the full ones is drawn for the part of a row that may show at the bottom; the
    // clip region cuts off the rest.
    const auto last = juce::jmin ((int)rows.size (), first + getRowsInView () + 1);

    g.setColour (findColour (textColourId));
    g.setFont (font);
    g.reduceClipRegion (area);
    for (int i = first; i < last; ++i)
        g.drawSingleLineText (rows[(size_t)i].text, area.getX (),
                              area.getY () + (i - first) * rowHeight + juce::roundToInt (font.getAscent ()));
}

void ZTLogView::resized ()
{
    // This must be asked before the rows are wrapped again, as a new width changes their number.
    const auto followEnd = isScrolledToEnd ();
    scrollBar.setBounds (getLocalBounds ().reduced (1).removeFromRight (scrollBarWidth));
    // A change of height alone leaves the rows as they are. The initial width of -1 forces the
    // first wrap.
    if (getTextArea ().getWidth () != wrappedWidth)
        rewrapAll ();
    updateScrollBar (followEnd);
}

void ZTLogView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    scrollBar.mouseWheelMove (e, wheel);
}

void ZTLogView::copyToClipboard () const
{
    juce::SystemClipboard::copyTextToClipboard (getText ());
}

void ZTLogView::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu ())
        return;
    juce::PopupMenu menu;
    menu.addItem ("Copy",
                  [safeThis = juce::Component::SafePointer<ZTLogView> (this)]
                  {
                      // The menu runs asynchronously, so the view may be gone by the time the item
                      // is chosen.
                      if (safeThis != nullptr)
                          safeThis->copyToClipboard ();
                  });
    menu.showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (this));
}
