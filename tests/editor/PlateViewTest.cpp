/*
 * Tests a plate view that draws one band's plate and lets the mouse drag handles bound to the
 * processor's parameters. The tests set parameters as a host would, feed the view hand-built mouse
 * events or call its timer callback directly, then read back handle positions, rendered pixels,
 * build counters or the gestures a HostLog recorded. PlateViewTest works on a view without a
 * window, ShownPlateViewTest puts the same view on the desktop because ticks animate only a
 * showing view, and PlateViewInWindowTest opens the whole editor. A HostLog hears only what
 * happens after its construction, so tests set up parameters first and make the log afterwards.
 */
#include "editor/PlateView.h"

#include "editor/ColourContrast.h"
#include "editor/EditorTestSupport.h"
#include "editor/PlateDrawing.h"
#include "kovo_ui/KovoLookAndFeel.h"
#include "processor/BrevaroProcessor.h"
#include "processor/ParameterIds.h"
#include "support/juce/DesktopTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace brevaro
{
namespace
{

using Handle = PlateView::Handle;

/** What a host sees of the parameters: gestures and value changes, in order. */
class HostLog : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers with each parameter separately, since JUCE reports gestures and values per
    // parameter. Only a reference to the processor is kept, so the processor must outlive the log.
    explicit HostLog (juce::AudioProcessor& p)
        : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // The processor lives on after a log goes out of scope, and a listener left registered would
    // be called through a dangling pointer. The test that makes a new log on each turn of its loop
    // depends on this.
    ~HostLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    /** Entries read "begin band1DriverX", "value band1DriverX" and "end band1DriverX". */
    std::vector<std::string> entries;

    void clear() { entries.clear(); }

    // Returns only the verbs recorded for one parameter, in order. The id after the first space is
    // compared whole, so "value band1PickLX" yields "value" for band1PickLX and nothing for
    // band1PickLY or another band.
    std::vector<std::string> forParameter (const std::string& id) const
    {
        std::vector<std::string> result;
        for (const auto& entry : entries)
            if (entry.substr (entry.find (' ') + 1) == id)
                result.push_back (entry.substr (0, entry.find (' ')));
        return result;
    }

private:
    // The new value is dropped on purpose: the log answers how often and in what order the host
    // was told, and tests read the value itself from the parameter.
    void parameterValueChanged (int index, float) override { entries.push_back ("value " + idOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        entries.push_back ((starting ? "begin " : "end ") + idOf (index));
    }
    // Turns the host's parameter index into an id, which holds only while the processor registers
    // its parameters in the order that parameterId counts them.
    static std::string idOf (int index) { return parameterId (index); }

    juce::AudioProcessor& processor;
};

class PlateViewTest : public ::testing::Test
{
protected:
    // Tests that do not resize the view work in these 400 by 300 pixels; the zoom test, for one,
    // expects a picture 800 wide at scale 2.
    PlateViewTest() { view.setBounds (0, 0, 400, 300); }

    ~PlateViewTest() override { view.setLookAndFeel (nullptr); }

    // The lookup gives a null pointer for an unknown id and the result is dereferenced unchecked,
    // so a misspelt id crashes the test instead of failing an expectation.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }
    // Parameters store a normalised 0 to 1 value; this converts it back to plain units. The round
    // trip through floats is why most comparisons with it allow a small tolerance.
    float value (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    // Goes through the notifying setter, so listeners hear the change as they would from a host.
    // The plain value is normalised first because the setter takes 0 to 1 only.
    void set (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    // Builds an event in the view's own coordinates. The mouse-down position is set to the current
    // position, so every event claims to have travelled no distance; a drag therefore has to work
    // from the position and from what the view remembered at the press.
    juce::MouseEvent mouseAt (juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &view, &view, now, position, now, 1, false);
    }
    void press (juce::Point<float> p) { view.mouseDown (mouseAt (p)); }
    void dragTo (juce::Point<float> p) { view.mouseDrag (mouseAt (p)); }
    void release (juce::Point<float> p) { view.mouseUp (mouseAt (p)); }

    // Paints the view synchronously into a cleared image, with no window involved. The scale is
    // applied as a transform on the graphics context, so the view paints with its size unchanged
    // while the image has scale times as many pixels each way.
    juce::Image render (float scale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (view.getWidth()) * scale),
                           juce::roundToInt (static_cast<float> (view.getHeight()) * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paintEntireComponent (g, true);
        return image;
    }

    // Must stay declared before the view, which is built from its parameter state and, by reverse
    // order of destruction, is gone before the processor is.
    BrevaroProcessor processor;
    PlateView view { processor.apvts };
};

// Plate rectangles.

TEST_F (PlateViewTest, PlateRectangleFollowsSizeAndShapeCentredInTheView)
{
    struct Case
    {
        int width, height;
        float size, shape;
        juce::Rectangle<float> expected;
    };
    // The plate fits inside a margin of 12 pixels and is scaled from 0.66 at size 0 to 1 at size
    // 1; shape is width over height. First case: 400 - 24 = 376, times 0.83 at size 0.5 gives
    // 312.08 wide, half of that high, and (400 - 312.08) / 2 = 43.96 as x. In the third case
    // height is the limit: 276 times 0.66 is 182.16.
    const std::vector<Case> cases {
        { 400, 300, 0.5f, 2.0f, { 43.96f, 71.98f, 312.08f, 156.04f } },
        { 600, 300, 1.0f, 3.0f, { 12.0f, 54.0f, 576.0f, 192.0f } },
        { 400, 300, 0.0f, 1.0f, { 108.92f, 58.92f, 182.16f, 182.16f } },
    };

    for (const auto& c : cases)
    {
        view.setSize (c.width, c.height);
        set ("band1Size", c.size);
        set ("band1Shape", c.shape);
        const auto r = view.plateBounds();
        EXPECT_NEAR (r.getX(), c.expected.getX(), 0.01f);
        EXPECT_NEAR (r.getY(), c.expected.getY(), 0.01f);
        EXPECT_NEAR (r.getWidth(), c.expected.getWidth(), 0.01f);
        EXPECT_NEAR (r.getHeight(), c.expected.getHeight(), 0.01f);
    }
}

TEST_F (PlateViewTest, ViewTooSmallForItsMarginsHasNoPlateAndDragsWriteNothing)
{
    // Two margins of 12 use up 24 pixels, so 24 is the largest length that leaves nothing. One
    // exhausted side is enough: 400 by 24 has width to spare and still no plate.
    for (auto [w, h] :
         { std::pair { 24, 300 }, std::pair { 400, 24 }, std::pair { 10, 10 }, std::pair { 0, 0 } })
    {
        view.setSize (w, h);
        EXPECT_TRUE (view.plateBounds().isEmpty()) << w << " x " << h;

        HostLog log (processor);
        const auto before = value ("band1DriverX");
        // The handle position must be usable even without a plate, as the press below aims
        // straight at it. That makes the press a hit by distance, so it is the empty plate alone
        // that has to stop the drag.
        const auto at = view.handlePosition (Handle::driver);
        press (at);
        dragTo (at + juce::Point<float> (3.0f, 2.0f));
        release (at);
        EXPECT_TRUE (log.entries.empty()) << w << " x " << h;
        EXPECT_EQ (value ("band1DriverX"), before);
        // Turning a pointer position into a share of the plate would divide by a zero width or
        // height here, which gives infinity or NaN; neither may reach a parameter.
        EXPECT_TRUE (std::isfinite (value ("band1DriverY")));

        // Painting an empty plate draws nothing but the panel's surface, not even the handles.
        const auto surface = kovo_ui::themeFor (view).surface;
        const auto image = render();
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), surface) << x << ", " << y;
    }
}

// Picking and dragging.

TEST_F (PlateViewTest, PressPicksAHandleWithinTwentyPixelsAndNotBeyond)
{
    const auto driver = view.handlePosition (Handle::driver);

    // The reach is inclusive: exactly 20 pixels still picks the handle, and 20.05 below does not.
    press (driver + juce::Point<float> (20.0f, 0.0f));
    EXPECT_EQ (view.getDraggedHandle(), Handle::driver);
    release (driver);
    EXPECT_EQ (view.getDraggedHandle(), Handle::none);

    HostLog log (processor);
    press (driver + juce::Point<float> (20.05f, 0.0f));
    EXPECT_EQ (view.getDraggedHandle(), Handle::none);
    // After a press that missed, passing right over the handle must not pick it up, so the drag
    // ends on the driver's own position.
    dragTo (driver);
    release (driver);
    EXPECT_TRUE (log.entries.empty());
}

TEST_F (PlateViewTest, TieBetweenHandlesGoesToTheLaterOneSoThePoolWinsOverAPickupUnderIt)
{
    // Puts the pool exactly on the left pickup, so both are at distance zero from the press and
    // only the order of the handles can decide.
    set ("band1WaterX", value ("band1PickLX"));
    set ("band1WaterY", value ("band1PickLY"));
    press (view.handlePosition (Handle::leftPickup));
    EXPECT_EQ (view.getDraggedHandle(), Handle::waterPool);
}

TEST_F (PlateViewTest, DragIsOneGestureOnXAndYAndAPressAloneWritesNothing)
{
    HostLog log (processor);
    const auto start = view.handlePosition (Handle::leftPickup);
    press (start);
    release (start);
    // The press takes hold of the parameters, as a knob does, but no value moves.
    EXPECT_EQ (log.entries,
               (std::vector<std::string> { "begin band1PickLX", "begin band1PickLY", "end band1PickLX",
                                           "end band1PickLY" }));

    log.clear();
    const auto r = view.plateBounds();
    // The start point is still valid because the press and release above moved nothing.
    press (start);
    dragTo (r.getRelativePoint (0.3f, 0.4f));
    dragTo (r.getRelativePoint (0.6f, 0.7f));
    release (r.getRelativePoint (0.6f, 0.7f));

    EXPECT_EQ (log.forParameter ("band1PickLX"),
               (std::vector<std::string> { "begin", "value", "value", "end" }));
    EXPECT_EQ (log.forParameter ("band1PickLY"),
               (std::vector<std::string> { "begin", "value", "value", "end" }));
    // Two parameters with one begin, two values and one end each make eight entries; a ninth would
    // mean that some other parameter was touched.
    EXPECT_EQ (log.entries.size(), 8u) << "no other parameter moves";
    EXPECT_NEAR (value ("band1PickLX"), 0.6f, 1e-4f);
    EXPECT_NEAR (value ("band1PickLY"), 0.7f, 1e-4f);
    EXPECT_NEAR (view.handlePosition (Handle::leftPickup).x, r.getRelativePoint (0.6f, 0.7f).x, 0.01f);
}

TEST_F (PlateViewTest, DragOutsideThePlateHoldsTheHandleInsideItsEdges)
{
    struct Case
    {
        juce::Point<float> pointer;
        float x, y;
    };
    const auto r = view.plateBounds();
    // Positions are held between 0.05 and 0.95 of the plate. The third pointer is one pixel inside
    // the left edge and 30 below the bottom, so x is pulled in from inside the plate and y from
    // outside it, each on its own.
    const std::vector<Case> cases { { { -500.0f, -500.0f }, 0.05f, 0.05f },
                                    { { 5000.0f, 5000.0f }, 0.95f, 0.95f },
                                    { { r.getX() + 1.0f, r.getBottom() + 30.0f }, 0.05f, 0.95f } };

    for (const auto& c : cases)
    {
        // The handle stays where the previous case left it, so its position is asked for again on
        // each turn instead of being kept from before the loop.
        press (view.handlePosition (Handle::rightPickup));
        ASSERT_EQ (view.getDraggedHandle(), Handle::rightPickup);
        dragTo (c.pointer);
        release (c.pointer);
        EXPECT_NEAR (value ("band1PickRX"), c.x, 1e-5f);
        EXPECT_NEAR (value ("band1PickRY"), c.y, 1e-5f);
    }
}

TEST_F (PlateViewTest, LinkedDragWritesEveryBandEachInItsOwnGesture)
{
    view.setLinked (true);
    HostLog log (processor);
    const auto r = view.plateBounds();
    // The view is bound to the first band, so the press aims at band1's handle; the other bands
    // have to follow to the same position wherever their own handles were.
    press (view.handlePosition (Handle::driver));
    dragTo (r.getRelativePoint (0.25f, 0.75f));
    dragTo (r.getRelativePoint (0.35f, 0.65f));
    release (r.getRelativePoint (0.35f, 0.65f));

    for (const char* band : { "band1", "band2", "band3", "band4" })
    {
        const auto x = std::string (band) + "DriverX";
        const auto y = std::string (band) + "DriverY";
        EXPECT_NEAR (value (x.c_str()), 0.35f, 1e-4f) << band;
        EXPECT_NEAR (value (y.c_str()), 0.65f, 1e-4f) << band;
        // Each band needs its own begin and end, or a host recording automation would see values
        // arrive outside a gesture. Two drags give exactly two values per parameter.
        EXPECT_EQ (log.forParameter (x), (std::vector<std::string> { "begin", "value", "value", "end" }))
            << band;
        EXPECT_EQ (log.forParameter (y), (std::vector<std::string> { "begin", "value", "value", "end" }))
            << band;
    }
}

TEST_F (PlateViewTest, LinkSwitchedDuringADragOpensAndClosesTheOtherBandsAtOnce)
{
    HostLog log (processor);
    const auto r = view.plateBounds();
    press (view.handlePosition (Handle::waterPool));
    dragTo (r.getRelativePoint (0.2f, 0.2f));
    EXPECT_NEAR (value ("band3WaterX"), 0.5f, 1e-4f) << "not linked yet";

    // Linking in mid-drag opens gestures for the other bands without writing to them, so the log
    // shows a lone begin. Their values move only with the next drag, which takes band3WaterX from
    // 0.5 to 0.3.
    view.setLinked (true);
    EXPECT_EQ (log.forParameter ("band3WaterX"), (std::vector<std::string> { "begin" }));
    dragTo (r.getRelativePoint (0.3f, 0.3f));
    EXPECT_NEAR (value ("band3WaterX"), 0.3f, 1e-4f);
    EXPECT_NEAR (value ("band2WaterY"), 0.3f, 1e-4f);

    // Unlinking has to close those gestures at once and not at the release, since from here on the
    // drag no longer writes to these bands. Their last value, 0.3, stays.
    view.setLinked (false);
    EXPECT_EQ (log.forParameter ("band3WaterX"), (std::vector<std::string> { "begin", "value", "end" }));
    dragTo (r.getRelativePoint (0.8f, 0.8f));
    release (r.getRelativePoint (0.8f, 0.8f));
    EXPECT_NEAR (value ("band1WaterX"), 0.8f, 1e-4f);
    EXPECT_NEAR (value ("band3WaterX"), 0.3f, 1e-4f);
    EXPECT_EQ (log.forParameter ("band4WaterY"), (std::vector<std::string> { "begin", "value", "end" }));
    // The band in focus keeps a single gesture through both switches: three drags, three values,
    // one begin and one end.
    EXPECT_EQ (log.forParameter ("band1WaterX"),
               (std::vector<std::string> { "begin", "value", "value", "value", "end" }));
}

TEST_F (PlateViewTest, SetBandDuringADragEndsItBeforeRebinding)
{
    // Gives band2 a position of its own, so that the check on the handle below can tell that the
    // view really shows the new band.
    set ("band2PickRX", 0.4f);
    HostLog log (processor);
    const auto r = view.plateBounds();
    press (view.handlePosition (Handle::rightPickup));
    dragTo (r.getRelativePoint (0.7f, 0.3f));
    // Bands count from zero, so this moves from band1 to band2. The open gesture must be closed on
    // band1's parameters before the view lets go of them, or the host would wait for an end that
    // never comes.
    view.setBand (1);

    EXPECT_EQ (view.getDraggedHandle(), Handle::none);
    EXPECT_TRUE (view.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (log.forParameter ("band1PickRX"), (std::vector<std::string> { "begin", "value", "end" }));
    // Only x is compared, so the 0.0 given for y does not matter.
    EXPECT_NEAR (view.handlePosition (Handle::rightPickup).x, r.getRelativePoint (0.4f, 0.0f).x, 0.01f);

    // The rest of the drag belongs to nobody.
    log.clear();
    dragTo (r.getRelativePoint (0.1f, 0.1f));
    release (r.getRelativePoint (0.1f, 0.1f));
    EXPECT_TRUE (log.entries.empty());
}

TEST_F (PlateViewTest, BandOutsideTheFourIsIgnored)
{
    view.setBand (2);
    const auto position = view.handlePosition (Handle::driver);
    // Valid bands are 0 to 3. The value 4 is the first one past the end and -1 the last one before
    // the start.
    for (int band : { 4, -1, 100 })
    {
        view.setBand (band);
        EXPECT_EQ (view.getBand(), 2);
        EXPECT_EQ (view.handlePosition (Handle::driver), position);
    }
}

TEST_F (PlateViewTest, FocusingAPlateOfAnotherStiffnessStartsAWobble)
{
    set ("band2Stiffness", 1.0f);
    set ("band3Stiffness", 0.4f);
    // A wobble starts only when the stiffness changes between the old plate and the new one. Both
    // are 1.0 here, so nothing moves; going on to band3 at 0.4 sets the amount to its full 1.0.
    view.setBand (1);
    EXPECT_EQ (view.getWobbleAmount(), 0.0f) << "same stiffness as band 1";
    view.setBand (2);
    EXPECT_EQ (view.getWobbleAmount(), 1.0f);
    // Binding the same band again finds no difference in stiffness, and it also clears the wobble
    // that the previous call started.
    view.setBand (2);
    EXPECT_EQ (view.getWobbleAmount(), 0.0f) << "rebinding the same band";
}

TEST_F (PlateViewTest, HostValuesThatAreNotNumbersShowTheDefaults)
{
    auto& x = parameter ("band1DriverX");
    x.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    auto& metal = parameter ("band1Material");
    metal.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    const auto p = view.handlePosition (Handle::driver);
    EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
    // The driver falls back to its default x of 0.53. A NaN that got through would spread into
    // every coordinate computed from it, and comparisons with NaN are false, so range checks would
    // not catch it.
    EXPECT_NEAR (p.x, view.plateBounds().getRelativePoint (0.53f, 0.0f).x, 0.01f);
    EXPECT_NO_THROW (render());
}

// Painting.

TEST_F (PlateViewTest, HandlesArePaintedInTheirColoursOutlinedInTheInkOfTheMetal)
{
    for (int metal = 0; metal < 6; ++metal)
    {
        // The metal is a choice parameter set by its index, 0 to 5, passed as a plain float.
        set ("band1Material", static_cast<float> (metal));
        const auto image = render (2.0f);
        // Maps view coordinates to the picture at scale 2: a point at (95, 75) is read from pixel
        // (190, 150). The doubled scale gives the thin outline enough pixels to be sampled
        // reliably.
        const auto pixel = [&image] (juce::Point<float> p)
        { return image.getPixelAt (juce::roundToInt (2.0f * p.x), juce::roundToInt (2.0f * p.y)); };

        // The corner of a box is its fill: the letter sits in the middle.
        const juce::Point<float> corner (-5.0f, -5.0f);
        EXPECT_EQ (pixel (view.handlePosition (Handle::driver) + corner), juce::Colour (0xFFD08A4Au))
            << metal;
        EXPECT_EQ (pixel (view.handlePosition (Handle::leftPickup) + corner), juce::Colour (0xFF5A8DBFu))
            << metal;
        EXPECT_EQ (pixel (view.handlePosition (Handle::rightPickup) + corner), juce::Colour (0xFF5A8DBFu))
            << metal;

        // On the box's outline the ink is what contrasts more with the metal.
        const auto ink = inkForMetal (plateBaseColour (metal));
        const auto onOutline
            = pixel (view.handlePosition (Handle::driver) + juce::Point<float> (-7.0f, 0.0f));
        // Compares brightness with a tolerance and not the exact colour, since the sampled pixel
        // may be blended with its neighbours by antialiasing.
        EXPECT_LT (std::abs (onOutline.getPerceivedBrightness() - ink.getPerceivedBrightness()), 0.1f)
            << metal;
    }
}

TEST_F (PlateViewTest, HandleLettersStandClearOfTheirEdgesInEverySkin)
{
    // A letter placed by its face's line box can sit on its box's top edge, drawn in the same dark ink, and
    // the two read as one blot. Every face must leave rows of fill above and below its letter, about evenly.
    for (const auto& theme : kovo_ui::themes())
    {
        kovo_ui::KovoLookAndFeel lookAndFeel (theme);
        view.setLookAndFeel (&lookAndFeel);

        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = render (scale);
            const auto at = [&] (float x) { return juce::roundToInt (x * scale); };

            for (auto handle : { Handle::driver, Handle::leftPickup, Handle::rightPickup })
            {
                const auto p = view.handlePosition (handle);
                // Takes the fill from the picture itself, near the box's corner and away from the
                // letter, so the test needs to know neither the handle's colour nor the skin.
                const auto fill = image.getPixelAt (at (p.x - 5.0f), at (p.y - 5.0f));
                const auto differs = [&] (int x, int y)
                {
                    const auto c = image.getPixelAt (x, y);
                    // The three channel differences are added up, and more than 90 counts as ink.
                    // Faint antialiasing, say 30 + 30 + 20 = 80, still passes for fill.
                    return std::abs (c.getRed() - fill.getRed()) + std::abs (c.getGreen() - fill.getGreen())
                        + std::abs (c.getBlue() - fill.getBlue())
                        > 90;
                };
                // Whether a row across the box's inside (clear of the side edges) carries any ink.
                const auto inked = [&] (int y)
                {
                    // Stays clear of the side outlines by one pixel more than the 6.2 units. With
                    // the handle at x = 100 and scale 1, this looks at pixels 95 to 104.
                    for (int x = at (p.x - 6.2f) + 1; x < at (p.x + 6.2f) - 1; ++x)
                        if (differs (x, y))
                            return true;
                    return false;
                };
                // From the letter's middle outwards: its rows, then the fill rows up to the edge.
                const auto gap = [&] (int step)
                {
                    // Walks from the middle row in the direction of step, past the letter's rows.
                    // The limit of 7 units stops the walk if ink runs on without a break, as it
                    // does when the letter touches the edge; no fill rows are counted then and the
                    // gap is 0.
                    int y = at (p.y);
                    while (inked (y) && std::abs (y - at (p.y)) < at (7.0f))
                        y += step;
                    int rows = 0;
                    for (; !inked (y) && std::abs (y - at (p.y)) < at (7.0f); y += step)
                        ++rows;
                    return rows;
                };

                const int above = gap (-1), below = gap (1);
                const auto where = (theme.id + " at zoom " + juce::String (scale, 1) + ", handle "
                                    + juce::String (static_cast<int> (handle)))
                                       .toStdString();
                EXPECT_GE (above, 1) << where;
                EXPECT_GE (below, 1) << where;
                // The two gaps may differ by one unit, which is one row at zoom 1 and two at zoom
                // 2: 2 rows above and 3 below pass at zoom 1, while 2 and 4 do not.
                EXPECT_LE (std::abs (above - below), juce::roundToInt (scale))
                    << where << ": " << above << " rows above, " << below << " below";
            }
        }

        // The look belongs to this turn of the loop and is destroyed at its end, so the view has
        // to let go of it first.
        view.setLookAndFeel (nullptr);
    }
}

TEST_F (PlateViewTest, WaterAndOrbitShowOnlyWhenOn)
{
    const auto r = view.plateBounds();
    const auto ringPoint = [&]
    {
        // Straight above the left pickup, on the ring.
        const auto p = view.handlePosition (Handle::leftPickup);
        // The ring's radius is 0.18 times the orbit amount times the plate's height. The 0.8 here
        // repeats the orbit value set below and has to change with it.
        return juce::Point<int> (juce::roundToInt (p.x),
                                 juce::roundToInt (p.y - 0.18f * 0.8f * r.getHeight()));
    };
    const auto dry = render();

    set ("band1Orbit", 0.8f);
    set ("band1Water", 0.6f);
    const auto wet = render();

    int changedOnRing = 0;
    const auto at = ringPoint();
    // Searches a patch of 5 by 5 pixels because rounding can put the ring a pixel off the computed
    // point. More than 3 of the 25 must change, so a stray pixel is not enough.
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            changedOnRing
                += dry.getPixelAt (at.x + dx, at.y + dy) != wet.getPixelAt (at.x + dx, at.y + dy) ? 1 : 0;
    EXPECT_GT (changedOnRing, 3);

    // The water's level line runs from the pool towards the right.
    const auto pool = view.handlePosition (Handle::waterPool);
    const auto lineX = juce::roundToInt (pool.x + 0.1f * r.getWidth());
    EXPECT_NE (dry.getPixelAt (lineX, juce::roundToInt (pool.y)),
               wet.getPixelAt (lineX, juce::roundToInt (pool.y)));
}

TEST_F (PlateViewTest, FaceIsRebuiltOnlyWhenWhatItIsDrawnFromChanges)
{
    kovo_ui::KovoLookAndFeel lookAndFeel (kovo_ui::themes()[0]);
    view.setLookAndFeel (&lookAndFeel);
    // The look is set before this first render, so both counters start from one build under a
    // known theme, and the counts below add up from there.
    render();
    ASSERT_EQ (view.getFaceBuildCount(), 1);
    ASSERT_EQ (view.getTextureRenderCount(), 1);

    // Motion amounts only change what is drawn over the face.
    set ("band1Water", 0.7f);
    set ("band1Orbit", 0.5f);
    set ("band1DriverX", 0.2f);
    render();
    EXPECT_EQ (view.getFaceBuildCount(), 1);

    // A theme brings another highlight tint; the texture does not depend on it.
    lookAndFeel.setTheme (kovo_ui::themes()[3]);
    render();
    // The look object is the same as before and only its theme changed, so the face has to notice
    // the theme and not merely a new look being set.
    EXPECT_EQ (view.getFaceBuildCount(), 2);
    EXPECT_EQ (view.getTextureRenderCount(), 1);

    // Stiffness reshapes the outline but not the texture.
    for (float stiffness : { 0.9f, 0.8f, 0.7f })
    {
        // Each value differs from the one before, so each render must build the face once: from 2
        // builds to 5.
        set ("band1Stiffness", stiffness);
        render();
    }
    EXPECT_EQ (view.getFaceBuildCount(), 5);
    EXPECT_EQ (view.getTextureRenderCount(), 1);

    // Metal, band and plate size all change the texture.
    set ("band1Material", 4.0f);
    render();
    EXPECT_EQ (view.getTextureRenderCount(), 2);
    set ("band1Size", 0.9f);
    render();
    EXPECT_EQ (view.getTextureRenderCount(), 3);
    view.setBand (1);
    render();
    EXPECT_EQ (view.getTextureRenderCount(), 4);
    // Metal, size and band add one build each to the 5 so far. A new texture always came with a
    // new face here, but the theme and stiffness steps show that the reverse does not hold.
    EXPECT_EQ (view.getFaceBuildCount(), 8);

    // Moving the view without resizing it keeps everything.
    view.setTopLeftPosition (30, 40);
    render();
    EXPECT_EQ (view.getFaceBuildCount(), 8);
}

TEST_F (PlateViewTest, SnapshotsOfEveryMetalInEverySkinAtBothZooms)
{
    // Sheets for a person to look at, one per skin and zoom: the six metals from top to bottom, each on its
    // own band with water and orbit on, at the size the window gives the view.
    view.setSize (556, 224);
    set ("band1Water", 0.6f);
    set ("band1Orbit", 0.7f);
    set ("band1Stiffness", 0.35f);
    view.setOrbitSource ([] { return 0.8f; });

    for (const auto& theme : kovo_ui::themes())
    {
        kovo_ui::KovoLookAndFeel lookAndFeel (theme);
        view.setLookAndFeel (&lookAndFeel);

        for (float zoom : { 1.0f, 2.0f })
        {
            // Heights are computed in zoomed pixels so that the six rows fill the sheet exactly:
            // at zoom 2 a row is 448 pixels and the sheet 2688.
            const int w = juce::roundToInt (556.0f * zoom), h = juce::roundToInt (224.0f * zoom);
            juce::Image sheet (juce::Image::RGB, w, 6 * h, true);
            juce::Graphics g (sheet);
            g.fillAll (theme.background);

            for (int metal = 0; metal < 6; ++metal)
            {
                set ("band1Material", static_cast<float> (metal));
                // Restores the context after each metal; without it the transforms would pile up
                // and each row would be scaled again on top of the last.
                juce::Graphics::ScopedSaveState state (g);
                // Scaling comes first and the shift second, so the shift is in sheet pixels: metal
                // 2 at zoom 2 starts at row 2 * 448 = 896.
                g.addTransform (
                    juce::AffineTransform::scale (zoom).translated (0.0f, static_cast<float> (metal * h)));
                view.paintEntireComponent (g, true);
            }

            test::writePng (sheet, "plate-view-" + theme.id + "-zoom" + juce::String (zoom, 1));
        }

        view.setLookAndFeel (nullptr);
    }
}

TEST_F (PlateViewTest, ZoomChangesRedrawTheFaceAtTheNewScaleWithoutRebuildingIt)
{
    const auto first = render (1.0f);
    const auto zoomed = render (2.0f);
    const auto back = render (1.0f);
    // Three renders at scales 1, 2 and 1 share one face but cost three textures. Only the texture
    // for the latest scale is kept, so going back to scale 1 paints it again.
    EXPECT_EQ (view.getFaceBuildCount(), 1);
    // The texture is painted on each scale's own pixel grid.
    EXPECT_EQ (view.getTextureRenderCount(), 3);
    ASSERT_EQ (zoomed.getWidth(), 800);

    // The repainted texture must match the first pixel for pixel, so nothing in it may depend on
    // chance or on how often it has been painted.
    int differing = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            differing += first.getPixelAt (x, y) != back.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // At twice the scale the face is drawn at twice the detail, not stretched: its left edge stays as sharp.
    const auto r = view.plateBounds();
    const int row = juce::roundToInt (r.getCentreY());
    const auto blurredPixels = [] (const juce::Image& image, int y, int from, int to)
    {
        int partial = 0;
        for (int x = from; x < to; ++x)
        {
            const int alpha = image.getPixelAt (x, y).getAlpha();
            partial += alpha > 20 && alpha < 235 ? 1 : 0;
        }
        return partial;
    };
    // The stretch looked at reaches 12 units to either side of the plate's left edge. Doubling its
    // bounds covers the same stretch in the zoomed picture, 48 pixels against 24.
    const int left = juce::roundToInt (r.getX()) - 12;
    EXPECT_LE (blurredPixels (zoomed, 2 * row, 2 * left, 2 * left + 48),
               blurredPixels (first, row, left, left + 24));
}

// Animation.

TEST_F (PlateViewTest, HiddenViewDoesNotAnimateNorPollItsSources)
{
    int sloshCalls = 0, orbitCalls = 0;
    view.setSloshSource ([&sloshCalls] (float& x, float& y) { ++sloshCalls, x = 0.9f, y = 0.1f; });
    view.setOrbitSource (
        [&orbitCalls]
        {
            ++orbitCalls;
            return 1.0f;
        });
    set ("band1Water", 0.5f);
    set ("band1Orbit", 0.5f);
    // Counted only now, so that a call made while the source is installed or the parameters change
    // is not held against the ticks.
    const int orbitCallsBefore = orbitCalls;

    for (int tick = 0; tick < 5; ++tick)
        view.timerCallback();

    EXPECT_EQ (view.getSheenPhase(), 0.0f);
    EXPECT_EQ (sloshCalls, 0);
    EXPECT_EQ (orbitCalls, orbitCallsBefore);
    // The timer must keep running although its ticks do nothing while the view is hidden.
    EXPECT_TRUE (view.isTimerRunning());
}

class ShownPlateViewTest : public PlateViewTest
{
protected:
    // Without a display the test is skipped before any window is made. Both steps are needed for
    // the view to count as showing: a window of its own on the desktop and being visible.
    void SetUp() override
    {
        if (!test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        test::ignoreXErrors();
        view.addToDesktop (0);
        view.setVisible (true);
        test::pumpMessages();
    }

    // GoogleTest runs this even when SetUp skipped the test, in which case the view never reached
    // the desktop; hence the check.
    void TearDown() override
    {
        if (view.isOnDesktop())
            view.removeFromDesktop();
    }
};

TEST_F (ShownPlateViewTest, ShownViewAnimatesAndFollowsTheSourcesOnlyWhileTheirMotionIsOn)
{
    ASSERT_TRUE (view.isShowing());
    int sloshCalls = 0, orbitCalls = 0;
    view.setSloshSource ([&sloshCalls] (float& x, float& y) { ++sloshCalls, x = 1.0f, y = 0.0f; });
    view.setOrbitSource (
        [&orbitCalls]
        {
            ++orbitCalls;
            return 2.5f;
        });
    const int orbitCallsAtInstall = orbitCalls;
    // Pumping messages in SetUp may already have let the timer tick, so the phase is measured from
    // here and not from zero.
    const float phaseBefore = view.getSheenPhase();

    for (int tick = 0; tick < 3; ++tick)
        view.timerCallback();
    // The sweep advances by 0.012 per tick, so three ticks give 0.036. It needs no parameter
    // switched on, unlike the two sources.
    EXPECT_NEAR (view.getSheenPhase() - phaseBefore, 0.036f, 1e-5f);
    EXPECT_EQ (sloshCalls, 0) << "water is off";
    EXPECT_EQ (orbitCalls, orbitCallsAtInstall) << "orbit is off";

    set ("band1Water", 0.5f);
    set ("band1Orbit", 0.5f);
    view.timerCallback();
    EXPECT_EQ (sloshCalls, 1);
    // The orbit phase is taken over as it is, in one tick, whereas the pool's position below is
    // smoothed.
    EXPECT_EQ (view.getOrbitPhase(), 2.5f);
    // The blob eases towards the engine's position.
    EXPECT_NEAR (view.getSloshPosition().x, 0.5f + 0.5f * 0.35f, 1e-6f);
    // Each tick covers 35 % of the remaining way. From (0.5, 0.75) towards (1, 0), one tick leads
    // to (0.675, 0.4875).
    EXPECT_NEAR (view.getSloshPosition().y, 0.75f - 0.75f * 0.35f, 1e-6f);

    // A reading that is not a number is skipped rather than kept for good.
    view.setSloshSource ([] (float& x, float&) { x = std::numeric_limits<float>::quiet_NaN(); });
    view.timerCallback();
    EXPECT_TRUE (std::isfinite (view.getSloshPosition().x));
}

TEST_F (ShownPlateViewTest, FramesAreDrawnWhenSomethingVisiblyMovedOnly)
{
    // A tick and, when it asked for one, the frame it asked for.
    const auto run = [this] (int ticks)
    {
        // Returns how many of the given ticks asked for a frame. Rendering after each of those
        // ticks stands in for the repaint that a running message loop would deliver.
        const int before = view.getAnimationFrameCount();
        for (int tick = 0; tick < ticks; ++tick)
        {
            const int frames = view.getAnimationFrameCount();
            view.timerCallback();
            if (view.getAnimationFrameCount() != frames)
                render();
        }
        return view.getAnimationFrameCount() - before;
    };

    // At rest only the faint sheen sweeps, about a pixel per tick. A frame comes only once the sweep has
    // gone far enough to change some pixel by half a step of colour: no frame jumps visibly from the one
    // before, and a repaint between frames (an overlapping window, say) shows just what was shown.
    auto shown = render();
    int restingFrames = 0, largestJump = 0, largestDrift = 0;
    for (int tick = 0; tick < 200; ++tick)
    {
        const int frames = view.getAnimationFrameCount();
        view.timerCallback();
        const auto now = render();
        // The picture is rendered after every tick, but it becomes the new reference only when the
        // tick asked for a frame, since that is when the screen would have changed.
        if (view.getAnimationFrameCount() != frames)
        {
            ++restingFrames;
            largestJump = std::max (largestJump, test::imageDistance (shown, now));
            shown = now;
        }
        else
        {
            // Without a new frame the picture must be identical to the one shown. Painting
            // therefore has to use the sweep as it stood at the last frame and not the phase that
            // has moved on since.
            largestDrift = std::max (largestDrift, test::imageDistance (shown, now));
        }
    }
    EXPECT_LE (largestJump, 1);
    EXPECT_EQ (largestDrift, 0);
    EXPECT_GE (restingFrames, 2);
    EXPECT_LE (restingFrames, 20);

    // The pool's blob and the orbit dots follow the engine on every tick that moves them.
    float phase = 0.0f;
    view.setOrbitSource ([&phase] { return phase += 0.05f; });
    set ("band1Orbit", 0.5f);
    EXPECT_EQ (run (50), 50);
    // Orbit goes off before the water's turn, so that the 50 frames counted next can only be owed
    // to the pool.
    set ("band1Orbit", 0.0f);

    float slosh = 0.0f;
    view.setSloshSource ([&slosh] (float& x, float& y) { x = std::sin (slosh += 0.3f), y = 0.5f; });
    set ("band1Water", 0.5f);
    EXPECT_EQ (run (50), 50);
}

TEST_F (ShownPlateViewTest, AHostMovingThePlatesSizeOrShapeGetsOneFrameAStep)
{
    // Each change repaints the plate at once, with the sheen where the sweep has it for the new size; the
    // tick that follows draws no second frame unless the sweep itself moved a frame's worth.
    render();
    const int before = view.getAnimationFrameCount();
    for (int step = 0; step < 30; ++step)
    {
        // Even steps move the size and odd steps the shape, each to a new value: step 4 sets the
        // size to 0.34, step 5 the shape to 1.6. Only frames asked for by ticks are counted, so 30
        // steps at one tick in ten allow 3.
        set (step % 2 == 0 ? "band1Size" : "band1Shape",
             step % 2 == 0 ? 0.3f + 0.01f * static_cast<float> (step)
                           : 1.5f + 0.02f * static_cast<float> (step));
        render();
        view.timerCallback();
    }
    // At rest the sweep asks for a frame on at most one tick in ten.
    EXPECT_LE (view.getAnimationFrameCount() - before, 3);
}

TEST_F (ShownPlateViewTest, AutomationFasterThanTheFrameRateDoesNotFreezeTheAnimation)
{
    // Water changes every 5 ms, several times per animation frame, until six frames have come (about 200 ms
    // on an idle machine; the hang guard only ends a frozen animation's wait).
    const float phaseBefore = view.getSheenPhase();
    // Derives the number of animation ticks from the sweep, which moves 0.012 per tick. Six ticks
    // correspond to a phase of 0.072.
    const auto frames = [&] { return juce::roundToInt ((view.getSheenPhase() - phaseBefore) / 0.012f); };
    const auto end
        = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (test::hangGuard.count());
    float water = 0.1f;
    while (frames() < 6 && juce::Time::getMillisecondCounter() < end)
    {
        // Climbs in steps of 0.05 and drops back to 0.1 once above 0.8, so every pass sends a
        // value that really differs from the last.
        water = water > 0.8f ? 0.1f : water + 0.05f;
        set ("band1Water", water);
        // The condition is never met, so this dispatches messages for the full 5 ms, which is what
        // lets the timer fire at all. A timer restarted by every change would never reach its
        // interval under changes this close together.
        test::dispatchUntil ([] { return false; }, 5);
    }

    EXPECT_GE (frames(), 6);
}

// In the window.

class PlateViewInWindowTest : public test::EditorFixture
{
};

TEST_F (PlateViewInWindowTest, SitsInThePlatePanelBoundToTheFirstBand)
{
    openEditor();
    auto& view = access().plateView();
    EXPECT_EQ (view.getParentComponent(), &access().canvas());
    // The snapshot sheets use this same size of 556 by 224, so a change of layout has to be
    // carried over there.
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (20, 218, 556, 224));
    EXPECT_TRUE (view.isVisible());
    EXPECT_EQ (view.getBand(), 0);
    EXPECT_TRUE (access().panelBounds (1).contains (view.getBounds()));

    // Changes the parameter on the editor's own processor, which shows that the view in the window
    // is bound to that one; x has to follow at once, without a tick.
    auto& pickRX = *processor.apvts.getParameter ("band1PickRX");
    pickRX.setValueNotifyingHost (pickRX.convertTo0to1 (0.3f));
    EXPECT_NEAR (view.handlePosition (PlateView::Handle::rightPickup).x,
                 view.plateBounds().getRelativePoint (0.3f, 0.0f).x, 0.01f);
}

TEST_F (PlateViewInWindowTest, FollowsTheEnginesSloshAndOrbitWhileTheWindowIsShown)
{
    if (!test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    openEditor();
    showOnDesktop();
    auto& view = access().plateView();
    ASSERT_TRUE (view.isShowing());

    for (const char* id : { "band1Water", "band1Orbit" })
    {
        // Both amounts have to be above zero before the tick, as the view asks its sources only
        // while their motion is on.
        auto& parameter = *processor.apvts.getParameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.5f));
    }

    // What the audio thread publishes after a block.
    processor.waterSloshX.store (0.9f);
    processor.waterSloshY.store (0.2f);
    processor.orbitPhase.store (1.25f);
    // Ticks may have moved the pool while the window was being shown, so the easing is checked
    // from wherever it stands now.
    const auto before = view.getSloshPosition();
    view.timerCallback();

    EXPECT_EQ (view.getOrbitPhase(), 1.25f);
    // The same 35 % step as without the editor, this time fed by the values stored in the
    // processor: starting from 0.5, x would reach 0.5 + 0.4 * 0.35 = 0.64.
    EXPECT_NEAR (view.getSloshPosition().x, before.x + (0.9f - before.x) * 0.35f, 1e-5f);
    EXPECT_NEAR (view.getSloshPosition().y, before.y + (0.2f - before.y) * 0.35f, 1e-5f);

    for (float zoom : { 1.0f, 2.0f })
    {
        // The editor measures 1000 by 782 at zoom 1, so resizing it to 2000 by 1564 gives zoom 2.
        editor->setSize (juce::roundToInt (1000.0f * zoom), juce::roundToInt (782.0f * zoom));
        test::snapshot (*editor, "plate-view-in-window-zoom" + juce::String (zoom, 1));
    }
}

} // namespace
} // namespace brevaro
