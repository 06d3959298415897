// The preset's page of controls: built from the first tab, laid out at the view's scale, laid out
// again on position changes, scrolled when the window is too small, rebuilt at every load.
#include "ZTPerformanceViewTestSupport.h"

#include "foundation/ZTIdentifiers.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTLabeledKnob.h"

#include <thread>

namespace id = ZTIdentifiers;
using namespace ZTPerformanceTest;

namespace
{
// The tab has six children but yields five controls, because `Label` is skipped. Element and
// control indexes therefore agree up to 2 and differ by one afterwards: the line is child 4 but
// control 3, the last rectangle child 5 but control 4. The knob is number 1 in both, so the tests
// can pair `getChild (1)` with `getControl (1)`.
const char* const pagePreset = R"(
<Zentaro>
  <ui width="812" height="375">
    <tab>
      <rectangle x="0" y="0" width="812" height="375" color="#203040"/>
      <labeledKnob x="10" y="20" width="110" height="130" label="Cutoff" minValue="0" maxValue="1" value="0.5"/>
      <label x="300" y="40" width="200" height="40" text="On top" textColor="#FFFFFF"/>
      <Label x="0" y="0" text="skipped: tags are matched with case"/>
      <line x1="0" y1="0" x2="100" y2="0" lineThickness="3" color="#FF0000"/>
      <rectangle x="600" y="200" color="#00FF00"/>
    </tab>
    <tab><label x="0" y="0" text="second tab"/></tab>
  </ui>
</Zentaro>)";

// The members are constructed in this order and destroyed in reverse, so the temporary home exists
// before the processor and outlasts it. The tests make their view as a local variable, which ends
// the view before the processor and the screen passed to it.
struct PerformanceView : public ::testing::Test
{
    // Returns once the message loop has seen the load end. A view made earlier is not rebuilt from
    // here, so a test that loads again calls `rebuild` itself. A failed ASSERT leaves this helper
    // but not the test that called it.
    void load (const juce::String& xml)
    {
        ASSERT_TRUE (loadPreset (processor, xml, home.getTemporaryFolder ().getChildFile ("preset")));
    }

    // Looked up afresh at each call, because a handle kept from before a load may belong to the
    // earlier tree. The handle shares its node with the preset, so a property set through it
    // changes the preset itself.
    juce::ValueTree tabElement ()
    {
        return processor.getPresetTree ().getChildWithName (id::ui).getChildWithName (id::tab);
    }

    ZTScopedTemporaryHome home;
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    ZTAudioProcessor processor;
    Screen screen;
};
} // namespace

TEST_F (PerformanceView, TheScaleEnlargesButNeverShrinksThePage)
{
    load (pagePreset);
    ZTPerformanceView view (processor, screen);
    struct Case
    {
        int width, height;
        bool barebones;
        // The smaller of width / 812 and height / 242, but at least 1. At 1624 x 400 the ratios
        // are 2 and 1.65, so the height decides; at 700 x 375 the width gives 0.86, which is
        // raised to 1.
        float scale;
        // True when one of the two ratios is below 1, or when the screen asks for the barebones
        // layout, which holds the scale at 1 even where 1624 x 750 would allow 2.
        bool keeps;
    };
    // The page's controls reach the `ui` element's bottom: its page is the `ui` height less the
    // rows the page had room for before, 375 - 133.
    const Case cases[] = {
        {812, 375, false, 1.0f, false},
        {1624, 750, false, 2.0f, false},
        {1624, 400, false, 400.0f / 242.0f, false},
        {700, 375, false, 1.0f, true},
        {812, 241, false, 1.0f, true},
        {1624, 750, true, 1.0f, true},
    };
    for (const auto& c : cases)
    {
        screen.barebones = c.barebones;
        view.setSize (c.width, c.height);
        view.rebuild ();
        EXPECT_FLOAT_EQ (view.getScale (), c.scale) << c.width << " x " << c.height;
        EXPECT_EQ (view.keepsUiSize (), c.keeps) << c.width << " x " << c.height;
    }
}

TEST_F (PerformanceView, APageMadeForItsWindowFitsThePageAreaAndGrowsWithIt)
{
    // The page area of a window at the `ui` size is that size less the screen's header and
    // keyboard rows (160): a page whose controls keep above it is whole there without scrolling;
    // controls placed lower (down to 133 above the bottom, the room pages had before) are still
    // reached by scrolling.
    struct Case
    {
        const char* name;
        int controlBottom;
        // The lowest control's bottom, held between 375 - 160 = 215 and 375 - 133 = 242: 180 is
        // raised to 215, 230 stays, and 375 is cut to 242.
        int pageHeight;
        bool wholeAtTwice; // a control drawn over the keyboard's row stays there when enlarged
    };
    const Case cases[] = {
        {"controls above the page area's bottom", 180, 215, true},
        {"a control just below it", 230, 230, true},
        {"a control at the window's bottom", 375, 242, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The knob is 120 high, so this `y` puts its bottom edge where the case wants it. The
        // label ends at 50, above each case's knob bottom, and has no say in the page height.
        load ("<Zentaro><ui width='812' height='375'><tab>"
              "<labeledKnob x='10' y='" + juce::String (c.controlBottom - 120) + "' width='110' height='120' label='Low'/>"
              "<label x='300' y='10' width='200' height='40' text='Top' textColor='#FFFFFF'/>"
              "</tab></ui></Zentaro>");
        ZTPerformanceView view (processor, screen);
        view.setSize (812, 375 - ZTPerformanceView::screenRowsHeight);
        view.rebuild ();
        // Declared after the view and so destroyed before it, which keeps the window from holding
        // a view that is gone.
        ZTUiTest::DesktopWindow window (view);
        ZTUiTest::DesktopWindow::pump (50);
        auto* tab = view.getTab ();
        ASSERT_NE (tab, nullptr);
        EXPECT_EQ (view.getPageHeight (), c.pageHeight);
        // The view is 215 high at this point: a page of 215 fits exactly at scale 1, while pages
        // of 230 and 242 have to scroll.
        EXPECT_EQ (view.keepsUiSize (), c.pageHeight > 215);
        EXPECT_EQ (tab->getVerticalScrollBar ().isVisible (), c.pageHeight > 215);
        // The view is exactly as wide as the page, 812, so the width taken by a vertical bar is
        // enough to call for the horizontal one too.
        EXPECT_EQ (tab->getHorizontalScrollBar ().isVisible (), c.pageHeight > 215) << "the vertical bar's room";

        // Twice the window: the page is drawn twice as large and is still whole.
        view.setSize (1624, 750 - ZTPerformanceView::screenRowsHeight);
        ZTUiTest::DesktopWindow::pump (50);
        EXPECT_FLOAT_EQ (view.getScale (), 2.0f);
        EXPECT_FALSE (tab->getVerticalScrollBar ().isVisible ());
        // Control 0 is the knob, as this page has no background rectangle. Its bounds are
        // converted because it sits inside the scrolled content and not directly in the view.
        const auto knob = view.getLocalArea (tab->getControl (0), tab->getControl (0)->getLocalBounds ());
        // At scale 2 a knob's bottom lands at 2 * bottom + 50, since the fixed point of the
        // scaling lies 50 above the view. That gives 410, 510 and 800 against a view height of 750
        // - 160 = 590, so the third case alone runs past the view.
        EXPECT_EQ (knob.getBottom () <= view.getHeight (), c.wholeAtTwice);
        EXPECT_EQ (knob.getWidth (), 220);
    }
}

TEST_F (PerformanceView, TheFirstTabBecomesTheControlsInDocumentOrder)
{
    load (pagePreset);
    ZTPerformanceView view (processor, screen);
    view.setSize (812, 375);
    // No `rebuild` is needed first: the constructor has already built the tab.
    auto* tab = view.getTab ();
    ASSERT_NE (tab, nullptr);
    EXPECT_EQ (tab->getNumControls (), 5) << "the capital-L label and the second tab are left out";
    EXPECT_EQ (tab->getNumKnobs (), 1);
    auto& content = tab->getContent ();
    // JUCE paints child components in index order, so document order is also the stacking order.
    EXPECT_EQ (content.getIndexOfChildComponent (tab->getControl (2)), 2) << "the label lies above the knob";

    // Read from the preset tree, not from the control: building the page writes the new identifier
    // into the knob's own element. The second build has to find it there and reuse it, or the knob
    // would change identity with each rebuild.
    const auto uid = tabElement ().getChild (1)[id::_uid].toString ();
    EXPECT_EQ (uid.length (), 11) << "a knob without an identifier gets one";
    view.rebuild ();
    EXPECT_EQ (tabElement ().getChild (1)[id::_uid].toString (), uid) << "and keeps it";
}

TEST_F (PerformanceView, ControlsAreLaidOutAtTheScaleAndFollowTheirAttributes)
{
    load (pagePreset);
    ZTPerformanceView view (processor, screen);
    struct Case
    {
        int width, height, control;
        juce::Rectangle<int> bounds;
    };
    // The line from 0 to 100 with thickness 3 spans -1.5 to 101.5 across and -1.5 to 1.5 down.
    // Grown to whole pixels that is -2 to 102 and -2 to 2, hence 104 x 4. At scale 2 those whole
    // numbers are doubled to 208 x 8, not the exact -3 to 203. The knob's top becomes 2 * 20 + 50
    // = 90.
    const Case cases[] = {
        {812, 375, 1, {10, 20, 110, 130}},   // scale 1: the attributes themselves
        {812, 375, 4, {600, 200, 110, 130}}, // no size: 110 x 130
        {812, 375, 3, {-2, -2, 104, 4}},     // a line widened by half its thickness
        {1624, 750, 1, {20, 90, 220, 260}},  // scale 2, scaled about the header's top
        {1624, 750, 3, {-4, -4, 208, 8}},    // lines scaled about the view's top
    };
    for (const auto& c : cases)
    {
        view.setSize (c.width, c.height);
        view.rebuild ();
        EXPECT_EQ (view.getTab ()->getControl (c.control)->getBounds (), c.bounds)
            << c.width << " control " << c.control;
    }

    // The loop ended at scale 2. The checks below need scale 1, where positions equal the
    // attributes; at scale 2 an `x` of 40 would be laid out at 80.
    view.setSize (812, 375);
    auto* knob = view.getTab ()->getControl (1);
    // Passing the undo manager records the change, so `undo` can reverse it as another property
    // change on the same element.
    tabElement ().getChild (1).setProperty (id::x, 40, &processor.getUndoManager ());
    EXPECT_EQ (knob->getX (), 40) << "a position change moves the control at once";
    processor.getUndoManager ().undo ();
    EXPECT_EQ (knob->getX (), 10) << "and so does its undo";

    std::thread binding ([&] { tabElement ().getChild (1).setProperty (id::y, 60, nullptr); });
    // Joined before the check, so the property is already 60 while the knob is still expected at
    // 20. What remains outstanding is the layout, which waits for the message loop.
    binding.join ();
    EXPECT_EQ (knob->getY (), 20) << "a change on another thread is laid out on the message thread";
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (knob->getY (), 60);
    EXPECT_EQ (view.getTab ()->getControl (1), knob) << "layout never rebuilds";
}

TEST_F (PerformanceView, ShowsThePageInAWindowAndItsBoundingBoxes)
{
    load (pagePreset);
    ZTPerformanceView view (processor, screen);
    view.setSize (812, 375);
    view.rebuild ();
    ZTUiTest::DesktopWindow window (view);
    ZTUiTest::DesktopWindow::pump (100);
    const auto page = ZTUiTest::snapshot (view);
    ZTUiTest::savePng (page, "performance-view.png");
    // (700, 100) is clear of the other controls. (650, 250) lies in the last rectangle, which
    // covers 600 to 710 across and 200 to 330 down at the default size.
    EXPECT_EQ (page.getPixelAt (700, 100), juce::Colour (0xff203040)) << "the background rectangle";
    EXPECT_EQ (page.getPixelAt (650, 250), juce::Colour (0xff00ff00)) << "the rectangle without a size";

    view.setShowBoundingBoxes (true);
    const auto boxed = ZTUiTest::snapshot (view);
    ZTUiTest::savePng (boxed, "performance-view-bounding-boxes.png");
    // The label's corner, clear of its text, shows the page's background unless boxes are shown.
    EXPECT_EQ (page.getPixelAt (305, 45), juce::Colour (0xff203040));
    // The background's red is 0x20, so a value above 0x70 has to come from the box drawn over the
    // label.
    EXPECT_GT (boxed.getPixelAt (305, 45).getRed (), 0x70);
    view.setShowBoundingBoxes (false);
    EXPECT_EQ (ZTUiTest::snapshot (view).getPixelAt (305, 45), juce::Colour (0xff203040))
        << "off again without a rebuild";

    // A knob right-clicked in the window asks the screen for its MIDI-learn menu.
    auto* knob = dynamic_cast<ZTLabeledKnob*> (view.getTab ()->getControl (1));
    ASSERT_NE (knob, nullptr);
    // The slider's bounds are relative to the knob, so the knob's position is added. The sum
    // serves as a window position because the page is at scale 1 and not scrolled.
    const auto centre =
        knob->getSlider ().getBounds ().getCentre ().translated (knob->getX (), knob->getY ()).toFloat ();
    window.click (centre, juce::ModifierKeys::rightButtonModifier);
    ZTUiTest::DesktopWindow::pump ();
    ASSERT_EQ (screen.menuKinds.size (), 1);
    EXPECT_EQ (screen.menuKinds[0], 0);
    // `ValueTree` equality compares the shared node and not the contents, so a copy of the knob's
    // element would fail here.
    EXPECT_EQ (screen.menuTargets[0], tabElement ().getChild (1));
    ZTUiTest::saveScreen ("performance-view-window.png");
}

TEST_F (PerformanceView, AWindowTooSmallScrollsThePageAndTellsTheScreen)
{
    load (pagePreset);
    ZTPerformanceView view (processor, screen);
    // Smaller than the 812 x 242 page in both directions, so both bars are needed and the scale
    // stays at 1.
    view.setSize (500, 150);
    view.rebuild ();
    ZTUiTest::DesktopWindow window (view);
    ZTUiTest::DesktopWindow::pump (100);
    auto* tab = view.getTab ();
    EXPECT_TRUE (view.keepsUiSize ());
    EXPECT_EQ (tab->getContent ().getBounds (), juce::Rectangle<int> (0, 0, 812, 375 - 133));
    EXPECT_TRUE (tab->getHorizontalScrollBar ().isVisible ());
    EXPECT_TRUE (tab->getVerticalScrollBar ().isVisible ());

    // Drag the horizontal scroll bar's thumb to the right end, as a user would.
    auto& bar = tab->getHorizontalScrollBar ();
    const auto barArea = bar.getBounds ().toFloat ();
    // Starts 20 pixels into the bar, where the thumb lies while the page is unscrolled, and ends
    // 200 pixels beyond it, to push the thumb to its limit.
    window.drag ({barArea.getX () + 20.0f, barArea.getCentreY ()},
                 {barArea.getRight () + 200.0f, barArea.getCentreY ()});
    ZTUiTest::DesktopWindow::pump ();
    // The screen's recorded position starts at (0, 0), so the comparison below means something
    // only once the page has moved.
    EXPECT_GT (tab->getViewPositionX (), 0);
    EXPECT_EQ (screen.position, tab->getViewPosition ())
        << "the screen's background follows the scrolled page";
    ZTUiTest::savePng (ZTUiTest::snapshot (view), "performance-view-scrolled.png");
}

TEST_F (PerformanceView, BadPagesBuildNothingOrAnEmptyPage)
{
    struct Case
    {
        const char* xml;
        bool hasTab;
        int controls, uiWidth, uiHeight;
    };
    // A missing or unusable size falls back to 812 x 375, and the enormous width is cut to 1 << 16
    // = 65536. Without a `ui`, or with an empty one, there is no tab and both sizes are 0. A `ui`
    // holding just a `keyboard` still gives a tab, with no controls. The rectangle whose height is
    // not a number still counts as a control.
    const Case cases[] = {
        {"<Zentaro/>", false, 0, 0, 0},
        {"<Zentaro><ui/></Zentaro>", false, 0, 0, 0},
        {"<Zentaro><ui width='812'><keyboard/></ui></Zentaro>", true, 0, 812, 375},
        {"<Zentaro><ui width='0' height='0'><tab><label/></tab></ui></Zentaro>", true, 1, 812, 375},
        {"<Zentaro><ui width='100000000' height='-5'><tab><rectangle width='1e15' "
         "height='nan'/></tab></ui></Zentaro>",
         true, 1, 1 << 16, 375},
    };
    for (const auto& c : cases)
    {
        load (c.xml);
        ZTPerformanceView view (processor, screen);
        EXPECT_TRUE (view.isBuilt ()) << c.xml;
        ASSERT_EQ (view.getTab () != nullptr, c.hasTab) << c.xml;
        if (c.hasTab)
            EXPECT_EQ (view.getTab ()->getNumControls (), c.controls) << c.xml;
        EXPECT_EQ (view.getUiWidth (), c.uiWidth) << c.xml;
        EXPECT_EQ (view.getUiHeight (), c.uiHeight) << c.xml;
        // An empty view would scale to 0, and a `ui` size of 0 would be a division by zero; both
        // must still end at a finite scale of at least 1. `relayoutTabs` is called for the cases
        // without a tab as well.
        for (auto size :
             {juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (100000, 100000)})
        {
            view.setSize (size.x, size.y);
            EXPECT_TRUE (std::isfinite (view.getScale ()) && view.getScale () >= 1.0f) << c.xml;
            view.relayoutTabs ();
        }
    }
}

TEST_F (PerformanceView, AReloadFreesTheOldControlsAndNeverRunsTheirPendingUpdates)
{
    load (pagePreset);
    ZTPerformanceView view (processor, screen);
    view.setSize (812, 375);
    ZTUiTest::DesktopWindow window (view);
    for (int round = 0; round < 5; ++round)
    {
        // A binding on another thread moves and turns the knob, posting layouts and value updates...
        auto knobElement = tabElement ().getChild (1);
        std::thread binding (
            [knobElement] () mutable
            {
                for (int i = 0; i < 200; ++i)
                {
                    // Each step changes both properties, so no call is dropped as setting an equal
                    // value. The last step, i = 199, leaves `x` at 49 and the value at 0.9.
                    knobElement.setProperty (id::x, i % 50, nullptr);
                    knobElement.setProperty (id::value, (i % 10) / 10.0, nullptr);
                }
            });
        binding.join ();
        // ...and the preset is loaded again before they arrive: the old controls go with them.
        juce::WeakReference<juce::Component> oldKnob (view.getTab ()->getControl (1));
        load (pagePreset);
        view.rebuild ();
        EXPECT_EQ (oldKnob.get (), nullptr) << "the old controls are freed at the rebuild";
        // Runs after the rebuild, so an update still queued for the old controls would be
        // dispatched while they are gone.
        ZTUiTest::DesktopWindow::pump ();
        ASSERT_NE (view.getTab (), nullptr);
        // A layout carried over from the old element would show as an `x` of 49 in place of the
        // freshly loaded 10.
        EXPECT_EQ (view.getTab ()->getControl (1)->getBounds (), juce::Rectangle<int> (10, 20, 110, 130));
    }
}

TEST_F (PerformanceView, EachKindHidesByItsOwnReadingOfVisible)
{
    // One cell per case over a plain background; a hidden control leaves its cell untouched.
    struct Case
    {
        const char* control;
        bool shown;
    };
    // The label goes by exact case: 'False' leaves it shown and 'false' hides it, whereas the
    // rectangle is hidden by 'False'. The button's 'no' and the '0' of the image and the knob hide
    // as well.
    const Case cases[] = {
        {"<button style='text' visible='no'><state name='Go'/></button>", false},
        {"<button style='text' visible='yes'><state name='Go'/></button>", true},
        {"<image path='green.png' visible='0'/>", false},
        {"<image path='green.png'/>", true},
        {"<rectangle color='#FFFF00' visible='False'/>", false},
        {"<rectangle color='#FFFF00'/>", true},
        {"<labeledKnob label='Cut' value='0.5' visible='0'/>", false},
        {"<labeledKnob label='Cut' value='0.5' visible='true'/>", true},
        {"<label text='Shown' textColor='#FFFFFF' visible='False'/>", true},
        {"<label text='Gone' textColor='#FFFFFF' visible='false'/>", false},
    };
    // Five cells to a row, 160 apart across and 170 down, so they do not overlap: index 7 is
    // column 2 of row 1, at (320, 190).
    const auto cell = [] (int index) { return juce::Rectangle<int> ((index % 5) * 160, 20 + (index / 5) * 170, 110, 130); };

    juce::String page = "<Zentaro><ui width='812' height='375'><tab>"
                        "<rectangle x='0' y='0' width='812' height='375' color='#203040'/>";
    for (int i = 0; i < (int)std::size (cases); ++i)
    {
        const auto bounds = cell (i);
        auto element = juce::parseXML (cases[i].control);
        element->setAttribute ("x", bounds.getX ());
        element->setAttribute ("y", bounds.getY ());
        element->setAttribute ("width", bounds.getWidth ());
        element->setAttribute ("height", bounds.getHeight ());
        // Written without the XML header, which would not be valid in the middle of the page's
        // document.
        page += element->toString (juce::XmlElement::TextFormat ().singleLine ().withoutHeader ());
    }
    page += "</tab></ui></Zentaro>";

    // `load` hands this same folder to the loader, so the image has to be written here before the
    // page is loaded.
    const auto folder = home.getTemporaryFolder ().getChildFile ("preset");
    folder.createDirectory ();
    juce::Image green (juce::Image::ARGB, 40, 40, false);
    green.clear (green.getBounds (), juce::Colours::lime);
    juce::FileOutputStream out (folder.getChildFile ("green.png"));
    ASSERT_TRUE (out.openedOk ());
    juce::PNGImageFormat ().writeImageToStream (green, out);
    // The stream stays open until the test ends, so its bytes are flushed for the loader to find
    // the whole image.
    out.flush ();

    load (page);
    ZTPerformanceView view (processor, screen);
    view.setSize (812, 375);
    view.rebuild ();
    ZTUiTest::DesktopWindow window (view);
    ZTUiTest::DesktopWindow::pump (100);
    const auto shot = ZTUiTest::snapshot (view);
    ZTUiTest::savePng (shot, "performance-view-hidden-controls.png");
    for (int i = 0; i < (int)std::size (cases); ++i)
    {
        const auto ink = ZTUiTest::inkPixelCount (shot.getClippedImage (cell (i)), juce::Colour (0xff203040));
        EXPECT_EQ (ink > 20, cases[i].shown) << cases[i].control << ": " << ink << " pixels drawn";
    }
}

TEST_F (PerformanceView, LinesAreDrawnAtTheScaleOfTheirBounds)
{
    load ("<Zentaro><ui width='812' height='375'><tab>"
          "<rectangle x='0' y='0' width='812' height='375' color='#FFFFFF'/>"
          "<line x1='100' y1='100' x2='300' y2='100' lineThickness='4' lineColor='#FF0000'/>"
          "<line x1='400' y1='40' x2='400' y2='140' lineThickness='2' lineColor='#0000FF'/>"
          "</tab></ui></Zentaro>");
    ZTPerformanceView view (processor, screen);
    struct Case
    {
        int width, height;
        float scale;
    };
    // The width decides each scale: 1218 / 812 = 1.5, while 562 / 242 would allow 2.3.
    const Case cases[] = {{812, 375, 1.0f}, {1624, 750, 2.0f}, {1218, 562, 1.5f}};
    for (const auto& c : cases)
    {
        view.setSize (c.width, c.height);
        view.rebuild ();
        ZTUiTest::DesktopWindow window (view);
        ZTUiTest::DesktopWindow::pump (50);
        const auto shot = ZTUiTest::snapshot (view);
        ZTUiTest::savePng (shot, "performance-view-lines-" + juce::String (c.width) + ".png");
        const auto s = c.scale;
        // Red only where the horizontal line lies, enlarged with the page.
        juce::Image red (juce::Image::ARGB, shot.getWidth (), shot.getHeight (), true);
        // Both masks start transparent and get a black pixel for each match, so the bounds of
        // their ink are the bounds of one line.
        juce::Image blue (juce::Image::ARGB, shot.getWidth (), shot.getHeight (), true);
        for (int y = 0; y < shot.getHeight (); ++y)
            for (int x = 0; x < shot.getWidth (); ++x)
            {
                const auto p = shot.getPixelAt (x, y);
                // An edge pixel blended half with the white page has green and blue near 128 and
                // is left out, so the bounds may fall slightly inside the line.
                if (p.getRed () > 200 && p.getGreen () < 60 && p.getBlue () < 60)
                    red.setPixelAt (x, y, juce::Colours::black);
                if (p.getBlue () > 200 && p.getGreen () < 60 && p.getRed () < 60)
                    blue.setPixelAt (x, y, juce::Colours::black);
            }
        const auto redInk = ZTUiTest::inkBounds (red, juce::Colours::transparentBlack);
        const auto blueInk = ZTUiTest::inkBounds (blue, juce::Colours::transparentBlack);
        // Two pixels plus 2 percent: 14 pixels for an expected 600, about 2.2 for a thickness of
        // 8.
        const auto near = [] (float expected) { return 2.0f + expected * 0.02f; };
        EXPECT_NEAR (redInk.getX (), 100 * s, near (100 * s)) << c.width;
        EXPECT_NEAR (redInk.getRight (), 300 * s, near (300 * s)) << c.width;
        // The tolerance comes from the thickness, not the position, and so stays near 2 pixels. At
        // scale 2 the centre is expected at 200, without the extra 50 a knob gets, because lines
        // are scaled about the view's top.
        EXPECT_NEAR (redInk.getCentreY (), 100 * s, near (4 * s)) << c.width;
        // At scale 2 this accepts 6 to 10 pixels, which a line left at its thickness of 4 would
        // miss.
        EXPECT_NEAR (redInk.getHeight (), 4 * s, 2.0f) << c.width << " the thickness grows too";
        EXPECT_NEAR (blueInk.getCentreX (), 400 * s, near (4 * s)) << c.width;
        EXPECT_NEAR (blueInk.getY (), 40 * s, near (40 * s)) << c.width;
        EXPECT_NEAR (blueInk.getBottom (), 140 * s, near (140 * s)) << c.width;
    }
}
