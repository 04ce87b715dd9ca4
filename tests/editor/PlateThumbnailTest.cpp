/*
 * Drives one plate card, wired to a real processor's parameters, and checks what it reports, what
 * it draws and when it redraws. The tests write parameters through the fixture, render the card
 * into an image and read single pixels, counters or repaint requests back. Pixel positions are
 * fixed numbers, so they hold only for the card size the fixture sets. One long test compares the
 * card's plate with a reference drawing in each theme, and another swaps in a recorder that
 * catches repaint requests. Two helpers compare colours with a small tolerance.
 */
#include "editor/PlateThumbnail.h"

#include "editor/EditorTestSupport.h"
#include "editor/ParameterRecorder.h"
#include "kovo_ui/KovoLookAndFeel.h"
#include "processor/BrevaroProcessor.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/juce/ReferenceThumbnailPlate.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>

namespace brevaro
{
namespace
{

/** One card of a real processor at the size the window gives it, painted with the kit's look-and-feel. */
struct ThumbnailFixture : public ::testing::Test
{
    // Members are built in this order and destroyed in reverse: the card is made from the
    // processor's parameter tree, so it has to come after the processor and be gone before it.
    BrevaroProcessor processor;
    kovo_ui::KovoLookAndFeel lookAndFeel { kovo_ui::fallbackTheme() };
    // The index counts from zero, so 1 is the card whose parameters start with "band2" and whose
    // accent is bandAccents[1].
    PlateThumbnail card { processor.apvts, 1 };
    int clicks = 0;

    // The look-and-feel is attached before the colours are refreshed, so the refresh can find the
    // kit's theme. The size matters to the pixel checks: 117 is the middle column of a card 234
    // wide.
    ThumbnailFixture()
    {
        card.setLookAndFeel (&lookAndFeel);
        card.refreshColours();
        card.setBounds (0, 0, 234, 100);
        card.onClick = [this] { ++clicks; };
    }

    // This body runs before any member is destroyed, so the card lets go of the look-and-feel
    // while both still exist.
    ~ThumbnailFixture() override { card.setLookAndFeel (nullptr); }

    // Takes the value in the parameter's own units, converts it to the 0 to 1 range a host uses
    // and notifies the listeners, as automation would. The id must exist, because the pointer is
    // used without a check.
    void set (const char* id, float plain)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // Paints the whole card into a new image whether or not it is on screen or has asked for a
    // repaint. The image grows with the scale: at 2 it is 468 by 200 pixels.
    juce::Image render (float scale = 1.0f)
    {
        return card.createComponentSnapshot (card.getLocalBounds(), true, scale);
    }

    // The inverse of set(): reads the host's 0 to 1 value and converts it back to the parameter's
    // own units.
    float plain (const char* id)
    {
        auto* parameter = processor.apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // The plate's rectangle in card coordinates at the time of the call. It moves with the size
    // parameter, so a test that changes the size has to ask again.
    juce::Rectangle<float> plate() const { return card.plateBounds (card.plateArea()); }

    const kovo_ui::Theme& theme() const { return lookAndFeel.getTheme(); }
};

// Compares red, green and blue separately and leaves alpha out. The tolerance is inclusive: with
// 3, a red of 103 matches 100 and 104 does not.
bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

// Wraps closeTo() so that a failed check prints both colours. The printed text includes alpha,
// although alpha plays no part in the match.
MATCHER_P (IsColour, expected, "is close to " + juce::Colour (expected).toDisplayString (true).toStdString())
{
    *result_listener << "is " << arg.toDisplayString (true);
    return closeTo (arg, expected);
}

TEST_F (ThumbnailFixture, AClickOrReturnOnAnActiveCardAsksForFocusAndNothingElseDoes)
{
    card.mouseDown (test::mouseEventAt (card, 50, 50, { 50, 50 }));
    card.mouseUp (test::mouseEventAt (card, 50, 50, { 50, 50 }));
    EXPECT_EQ (clicks, 1);

    // The release is sent without a press before it, so the card has to tell a drag from the event
    // itself: it ends at x 90 after starting at x 50.
    card.mouseUp (test::mouseEventAt (card, 90, 50, { 50, 50 }, 1, true));
    EXPECT_EQ (clicks, 1) << "a press that dragged is no click";

    struct Key
    {
        juce::KeyPress key;
        // Stands for two results at once: what keyPressed() returns and whether the callback runs.
        bool used;
    };

    // Return and space count only without modifiers. Ctrl, shift and alt each turn up once, so
    // ignoring any one of them would fail a row.
    const Key keys[]
        = { { juce::KeyPress (juce::KeyPress::returnKey), true },
            { juce::KeyPress (juce::KeyPress::spaceKey), true },
            { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), false },
            { juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0), false },
            { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0), false },
            { juce::KeyPress ('a'), false } };

    for (const auto& k : keys)
    {
        // Taken anew for each key, so one wrong key does not make the rows after it fail as well.
        const int before = clicks;
        EXPECT_EQ (card.keyPressed (k.key), k.used) << k.key.getTextDescription();
        EXPECT_EQ (clicks, before + (k.used ? 1 : 0)) << k.key.getTextDescription();
    }

    // With no callback set, the key must still be reported as used, and handling it must not
    // depend on there being something to call.
    card.onClick = nullptr;
    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)))
        << "used even without a callback";

    card.onClick = [this] { ++clicks; };
    card.setActive (false);
    const int before = clicks;
    // Calling the handler directly bypasses JUCE's mouse routing, so this checks the card's own
    // refusal. The interception flags are checked separately below.
    card.mouseUp (test::mouseEventAt (card, 50, 50, { 50, 50 }));
    EXPECT_FALSE (card.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (clicks, before);
    EXPECT_FALSE (card.getWantsKeyboardFocus());
    // Both start as true, so a false afterwards can only have been written by the call.
    bool selfClicks = true, childClicks = true;
    card.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks) << "neither the metal box nor M and S take clicks on an inactive card";
}

TEST_F (ThumbnailFixture, ActiveStateChangesTitleDescriptionTooltipAndClearsTheFocus)
{
    card.setTooltip ("Low-mid plate - click to focus and edit it.");
    // The card is already active here, so activating it again must leave the caller's tooltip
    // alone.
    card.setActive (true);
    EXPECT_EQ (card.getTitle(), "Edit LO-MID plate");
    EXPECT_EQ (card.getDescription(), "Focus the LO-MID plate for editing");
    EXPECT_EQ (card.getTooltip(), "Low-mid plate - click to focus and edit it.");

    // Focus is given first so that deactivating has something to clear.
    card.setFocused (true);
    card.setActive (false);
    EXPECT_FALSE (card.isFocused());
    EXPECT_EQ (card.getTitle(), "Inactive LO-MID plate");
    EXPECT_EQ (card.getDescription(), "This plate is off at the current Plates setting");
    EXPECT_EQ (card.getTooltip(), "LO-MID plate is off because the active plate count is lower.");

    // The range is stored while the card is inactive but stays out of the description, which keeps
    // saying that the plate is off.
    card.setRangeText ("250 Hz-1 kHz");
    EXPECT_EQ (card.getRangeText(), "250 Hz-1 kHz");
    EXPECT_EQ (card.getDescription(), "This plate is off at the current Plates setting");

    // Coming back from inactive gives the card's standard tooltip, not the custom text set at the
    // start.
    card.setActive (true);
    EXPECT_EQ (card.getTitle(), "Edit LO-MID plate");
    EXPECT_EQ (card.getTooltip(), "LO-MID plate - click to focus and edit it.");
    // On an active card a new range reaches the description at once, in brackets after the usual
    // sentence.
    card.setRangeText ("250 Hz-2 kHz");
    EXPECT_EQ (card.getDescription(), "Focus the LO-MID plate for editing (250 Hz-2 kHz)");
}

TEST_F (ThumbnailFixture, MetalBoxMuteAndSoloFollowAndWriteTheirParameters)
{
    set ("band2Material", 3.0f);
    EXPECT_EQ (card.getMaterialIndex(), 3);
    // The box's item ids are one above the material index, because JUCE uses id 0 for "nothing
    // selected": index 3 is id 4.
    EXPECT_EQ (card.getMaterialBox().getSelectedId(), 4);
    EXPECT_EQ (card.getMaterialBox().getText(), "Brass");
    EXPECT_EQ (card.getMaterialBox().getNumItems(), 6);

    auto& mute = *processor.apvts.getParameter ("band2Mute");
    // Watches the parameter during the click, so that each gesture begun towards the host is also
    // seen to end.
    test::ParameterRecorder recorder (mute);
    card.getMuteButton().triggerClick();
    // triggerClick() only posts a message, so the button's action has not run until the queue is
    // pumped.
    test::pumpMessages();
    EXPECT_EQ (mute.getValue(), 1.0f);
    EXPECT_TRUE (recorder.gesturesBalanced());
    EXPECT_EQ (processor.apvts.getParameter ("band1Mute")->getValue(), 0.0f) << "only the card's own band";

    card.getSoloButton().triggerClick();
    test::pumpMessages();
    EXPECT_EQ (processor.apvts.getParameter ("band2Solo")->getValue(), 1.0f);
}

TEST_F (ThumbnailFixture, DrawsTheFocusFrameTheOffBadgeAndTheMiniMeters)
{
    // Row 1 lies just inside a frame one pixel wide. It shows the surface when the card is
    // unfocused and the accent once the frame is thicker.
    const auto surfaceAt = [] (const juce::Image& image) { return image.getPixelAt (117, 1); };

    auto image = render();
    EXPECT_THAT (surfaceAt (image), IsColour (theme().surface)) << "an unfocused frame is one pixel wide";

    card.setFocused (true);
    image = render();
    EXPECT_THAT (image.getPixelAt (117, 0), IsColour (theme().bandAccents[1]));
    EXPECT_THAT (image.getPixelAt (117, 1), IsColour (theme().bandAccents[1]));

    // Mini meter tracks start at x 33 and are 93 wide; DEC at rows 80..83, LVL at rows 90..93.
    struct MeterCase
    {
        float decay, level;
        // The samples sit at a quarter and three quarters of the track: 33 + 0.25 x 93 is about
        // 56, and 33 + 0.75 x 93 is about 103.
        bool decQuarter, decThreeQuarters, lvlQuarter, lvlThreeQuarters;
    };

    // The middle row expects a decay of 1.0 to pass the quarter mark but not the three-quarter
    // mark. A linear scale from 0.25 to 4 would put it at 0.2 of the track, about x 52, and leave
    // pixel 56 unlit; a scale by ratio puts it halfway.
    const MeterCase meters[] = { { 0.25f, 0.0f, false, false, false, false },
                                 { 1.0f, 1.0f, true, false, true, false },
                                 { 4.0f, 2.0f, true, true, true, true } };

    for (const auto& m : meters)
    {
        SCOPED_TRACE (m.decay);
        set ("band2Decay", m.decay);
        set ("band2Level", m.level);
        image = render();
        const auto expected = [&] (bool lit) { return lit ? theme().bandAccents[1] : theme().outline; };
        EXPECT_THAT (image.getPixelAt (56, 81), IsColour (expected (m.decQuarter)));
        EXPECT_THAT (image.getPixelAt (103, 81), IsColour (expected (m.decThreeQuarters)));
        EXPECT_THAT (image.getPixelAt (56, 91), IsColour (expected (m.lvlQuarter)));
        EXPECT_THAT (image.getPixelAt (103, 91), IsColour (expected (m.lvlThreeQuarters)));
    }

    const auto badge = theme().outline.brighter (0.12f);
    // The image is still the last one from the loop, with the card active, so the badge must be
    // absent at the very pixel where it is expected further down.
    EXPECT_FALSE (closeTo (image.getPixelAt (234 - 35, 16), badge));

    // The order matters: setActive (false) clears the focus, so the focus has to be set after it
    // to reach this state.
    card.setActive (false);
    card.setFocused (true); // reaches an inactive card only by mistake: frame yes, EDITING no
    image = render();
    EXPECT_THAT (image.getPixelAt (234 - 35, 16), IsColour (badge));
    EXPECT_THAT (image.getPixelAt (117, 1), IsColour (theme().bandAccents[1]));
    // The decay is still at 4.0 from the loop, so this pixel would be lit if the meters were
    // drawn.
    EXPECT_THAT (image.getPixelAt (56, 81), IsColour (theme().surface)) << "no meters on an inactive card";
}

TEST_F (ThumbnailFixture, RebuildsItsCostlyDrawingOnlyWhenPlateMetalStiffnessOrBackgroundChange)
{
    render();
    EXPECT_EQ (card.getCacheBuildCount(), 1) << "the first paint always builds";

    struct Step
    {
        const char* id;
        float value;
        bool rebuilds;
    };

    // The steps add up on one card and nothing is reset between them. A row marked true needs a
    // value different from the one the card already has, or there is no change to rebuild for.
    const Step steps[] = {
        { "band2Orbit", 0.7f, false },   { "band2PickLX", 0.1f, false },   { "band2Water", 0.8f, false },
        { "band2WaterY", 0.2f, false },  { "band2Decay", 3.0f, false },    { "band2Level", 0.3f, false },
        { "band2DriverY", 0.1f, false }, { "band2Stiffness", 0.2f, true }, { "band2Material", 4.0f, true },
        { "band2Size", 0.1f, true },     { "band2Shape", 3.0f, true },     { "band2Whoop", 0.5f, false },
    };

    // The plate's pixels are drawn again exactly when the drawing behind them is rebuilt: the handles, the
    // drop, the rings and the meters are drawn over a copy of them.
    EXPECT_EQ (card.getPlateDrawCount(), 1);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.id);
        const int before = card.getCacheBuildCount();
        const int drawsBefore = card.getPlateDrawCount();
        set (step.id, step.value);
        render();
        EXPECT_EQ (card.getCacheBuildCount(), before + (step.rebuilds ? 1 : 0));
        EXPECT_EQ (card.getPlateDrawCount(), drawsBefore + (step.rebuilds ? 1 : 0));
    }

    // An inactive card dims its plate's texture: the pixels are drawn again, the drawing is not rebuilt.
    const int draws = card.getPlateDrawCount();
    card.setActive (false);
    render();
    // The second render in the same state must reuse the dimmed pixels. Three renders therefore
    // add two draws: one on turning inactive and one on turning active again.
    render();
    card.setActive (true);
    render();
    EXPECT_EQ (card.getPlateDrawCount(), draws + 2);

    const int before = card.getCacheBuildCount();
    // Looks for a theme with another background, since it is the background that calls for a
    // rebuild. The assertion below keeps the end iterator from being dereferenced.
    const auto other
        = std::find_if (kovo_ui::themes().begin(), kovo_ui::themes().end(),
                        [this] (const kovo_ui::Theme& t) { return t.background != theme().background; });
    ASSERT_NE (other, kovo_ui::themes().end());
    // Only the theme is changed and the card is told nothing, so the next paint has to notice the
    // new background by itself. The render after that must not build again.
    lookAndFeel.setTheme (*other);
    render();
    EXPECT_EQ (card.getCacheBuildCount(), before + 1);
    render();
    EXPECT_EQ (card.getCacheBuildCount(), before + 1);
}

// The card keeps its plate as pixels and draws them straight, with the outline's coverage for a clip. What it
// shows must stay the plate drawn layer by layer through the graphics context, after each step a host takes,
// in every skin, at scale 1 and 2, active and not.
TEST_F (ThumbnailFixture, ThePlateIsThePlateDrawnLayerByLayerAfterEachHostChange)
{
    // The first four states change one value at a time: stiffness, then size, then shape. The
    // later ones change all four together, so a cache that misses one of its inputs shows an
    // outdated plate in at least one step.
    struct PlateState
    {
        int material;
        float stiffness, size, shape;
    };

    // One after the other on the same card, as a host's automation reaches it.
    const PlateState states[] {
        { 0, 1.0f, 0.5f, 2.0f }, { 0, 0.35f, 0.5f, 2.0f }, { 0, 0.35f, 0.9f, 2.0f }, { 0, 0.35f, 0.9f, 2.7f },
        { 3, 0.0f, 0.2f, 1.3f }, { 5, 0.71f, 1.0f, 3.0f }, { 2, 0.5f, 0.6f, 1.0f },  { 4, 0.12f, 0.0f, 1.6f },
    };

    // Layers composed on their own before they reach the card, and a clip applied as each pixel's coverage
    // rather than as an outline of its own, part from the drawing made layer by layer on the card by a few
    // steps of colour where the outline's edge is anti-aliased; nowhere else.
    constexpr int tolerance = 4;
    // Kept for the printed summary only; it does not decide whether the test passes.
    int largest = 0;

    for (const auto& theme : kovo_ui::themes())
    {
        lookAndFeel.setTheme (theme);
        for (const bool active : { true, false })
        {
            card.setActive (active);
            for (const float scale : { 1.0f, 2.0f })
                for (size_t i = 0; i < std::size (states); ++i)
                {
                    const auto& state = states[i];
                    set ("band2Material", static_cast<float> (state.material));
                    set ("band2Stiffness", state.stiffness);
                    set ("band2Size", state.size);
                    set ("band2Shape", state.shape);

                    const auto shown = render (scale);
                    // The reference has the same pixel size as the snapshot and is drawn in card
                    // units through the scale transform, over the surface colour that lies behind
                    // the plate. It takes its rectangle from the card, so this compares how the
                    // plate is drawn, not where it is placed.
                    juce::Image drawn (juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);
                    {
                        juce::Graphics g (drawn);
                        g.addTransform (juce::AffineTransform::scale (scale));
                        g.fillAll (theme.surface);
                        test::paintReferenceThumbnailPlate (g, plate(), 1, state.material, state.stiffness,
                                                            theme.background, active);
                    }

                    // The plate's pixels with its rim, away from the handles drawn over it.
                    const auto area = (plate().expanded (1.0f) * scale).getSmallestIntegerContainer();
                    std::vector<juce::Point<float>> handles;
                    for (const auto& [x, y] : { std::pair { "band2DriverX", "band2DriverY" },
                                                std::pair { "band2PickLX", "band2PickLY" },
                                                std::pair { "band2PickRX", "band2PickRY" } })
                        handles.push_back (
                            { plate().getX() + std::clamp (plain (x), 0.0f, 1.0f) * plate().getWidth(),
                              plate().getY() + std::clamp (plain (y), 0.0f, 1.0f) * plate().getHeight() });

                    int caseLargest = 0, beyond = 0;
                    for (int y = area.getY(); y < area.getBottom(); ++y)
                        for (int x = area.getX(); x < area.getRight(); ++x)
                        {
                            // Turns the pixel's centre back into card units to compare it with the
                            // handles: at scale 2, x 100 becomes 50.25. The 6 unit radius left out
                            // around each handle is therefore 12 pixels at that scale.
                            const juce::Point<float> p ((static_cast<float> (x) + 0.5f) / scale,
                                                        (static_cast<float> (y) + 0.5f) / scale);
                            if (std::any_of (handles.begin(), handles.end(),
                                             [&] (auto h) { return p.getDistanceFrom (h) < 6.0f; }))
                                continue;
                            const int d
                                = test::channelDifference (shown.getPixelAt (x, y), drawn.getPixelAt (x, y));
                            caseLargest = std::max (caseLargest, d);
                            // A difference of exactly 4 passes and 5 counts as beyond. One such
                            // pixel is enough to fail the case.
                            beyond += d > tolerance ? 1 : 0;
                        }
                    largest = std::max (largest, caseLargest);

                    const auto name = "thumbnail-plate-" + theme.id + "-" + (active ? "active" : "inactive")
                        + "-" + juce::String (scale, 0) + "-" + juce::String (static_cast<int> (i));
                    EXPECT_EQ (beyond, 0) << name << ": largest difference " << caseLargest;
                    // Pictures are written for each failing case, and also for state 4 at scale 2
                    // in the first theme, active and inactive, so that a passing run leaves
                    // something to look at. The difference is amplified because a few steps of
                    // colour are hard to see.
                    if (beyond > 0 || (i == 4 && scale == 2.0f && theme.id == kovo_ui::themes().front().id))
                    {
                        test::writePng (shown, name + "-shown");
                        test::writePng (drawn, name + "-drawn");
                        test::writePng (test::amplifiedDifference (shown, drawn, 20), name + "-difference");
                    }
                }
        }
    }
    std::cout << "largest difference from the plate drawn layer by layer: " << largest << " steps\n";
}

/** Keeps the areas a component asks to have repainted, instead of passing them on. */
struct RepaintedAreas : public juce::CachedComponentImage
{
    // Refers to the test's own list rather than a copy, so the list has to exist for as long as
    // this object is attached.
    std::vector<juce::Rectangle<int>>& areas;
    juce::Component& owner;

    RepaintedAreas (std::vector<juce::Rectangle<int>>& into, juce::Component& c)
        : areas (into)
        , owner (c)
    {
    }
    void paint (juce::Graphics&) override { }
    // A repaint of the whole card is recorded as its full bounds. These cover the header and the
    // meters, so a card that simply repaints everything is caught by the checks on single areas.
    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        // Returning false tells JUCE to stop here and not pass the request on to the parent or the
        // window.
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override { }
};

// A host automating the plate's stiffness, size or shape redraws the plate where it changes: the header's
// texts and the meters, laid out anew whenever a repaint reaches them, stay as they are.
TEST_F (ThumbnailFixture, AHostReshapingThePlateRepaintsThePlateNotTheHeaderOrTheMeters)
{
    render();
    // The header is rows 0 to 19 and the meters are rows 76 to 96, which takes in both meter
    // tracks.
    const auto header = juce::Rectangle<int> (0, 0, card.getWidth(), 20);
    const auto meters = juce::Rectangle<int> (0, 76, card.getWidth(), 21);

    std::vector<juce::Rectangle<int>> areas;
    card.setVisible (true); // a hidden component asks for no repaint
    // The card takes ownership of the recorder, hence the plain new.
    card.setCachedComponentImage (new RepaintedAreas (areas, card));
    areas.clear(); // the recorder's own arrival repaints the card
    const auto before = plate();
    set ("band2Stiffness", 0.3f);
    // No messages are pumped in between, so the card has to ask for its repaint within the
    // parameter change itself. An empty list would also let the loop below pass without checking
    // anything.
    ASSERT_FALSE (areas.empty());
    for (const auto& area : areas)
    {
        // One unit around the plate leaves room for its rim and nothing else.
        EXPECT_TRUE (before.expanded (1.0f).getSmallestIntegerContainer().contains (area)) << area.toString();
        EXPECT_FALSE (area.intersects (header)) << area.toString();
        EXPECT_FALSE (area.intersects (meters)) << area.toString();
    }

    // Another size moves the handles with the plate: both the old plate and the new, with their handles.
    areas.clear();
    set ("band2Size", 0.2f);
    const auto after = plate();
    // If the size had not moved the plate, the old and new rectangles would be the same and the
    // coverage check would prove little.
    ASSERT_NE (after, before);
    // Collects the requests into one region, so the card may cover the plate with several smaller
    // repaints.
    juce::RectangleList<int> repainted;
    for (const auto& area : areas)
    {
        repainted.add (area);
        EXPECT_FALSE (area.intersects (meters)) << area.toString();
    }
    // The margin of 6 allows for handles at the plate's edge. The region that must be covered is
    // cut to rows 14 to 79, which reaches into the header's last rows, so only the meters are
    // checked as untouched here.
    for (const auto& shown : { before, after })
        EXPECT_TRUE (
            repainted.containsRectangle (shown.expanded (6.0f).getSmallestIntegerContainer().getIntersection (
                { 0, 14, card.getWidth(), 66 })))
            << shown.toString();
    // Removes the recorder while the list it writes to still exists; the card itself lives on
    // after this body ends.
    card.setCachedComponentImage (nullptr);
}

TEST_F (ThumbnailFixture, PlateRectangleFollowsSizeAndShape)
{
    set ("band2Shape", 3.0f);
    set ("band2Size", 1.0f);
    // The shape is the plate's width over its height. The height is capped at 52 x 0.97 = 50.44,
    // so the width is 3 x 50.44 = 151.32, which fits within 218. The centre is that of the given
    // area: 8 + 109 = 117 and 21 + 26 = 47.
    const auto plate = card.plateBounds ({ 8.0f, 21.0f, 218.0f, 52.0f });
    EXPECT_NEAR (plate.getHeight(), 52.0f * 0.97f, 0.01f) << "capped by the height";
    EXPECT_NEAR (plate.getWidth(), 151.3f, 0.1f);
    EXPECT_NEAR (plate.getCentreY(), 47.0f, 0.01f);
    EXPECT_NEAR (plate.getCentreX(), 117.0f, 0.01f);
}

TEST_F (ThumbnailFixture, ValuesThatAreNotNumbersDrawTheParametersDefaults)
{
    // A host may hand over a value that is not a number; the card then draws what the engine plays, the
    // default, rather than no plate at all.
    const auto defaults = render();
    // Taken, like the image, while the fresh processor still holds its defaults. The assertion
    // below makes sure that two empty rectangles cannot pass as equal later.
    const auto defaultPlate = card.plateBounds ({ 8.0f, 21.0f, 218.0f, 52.0f });
    ASSERT_FALSE (defaultPlate.isEmpty());

    // Sent straight as the host's 0 to 1 value instead of through set(), so no unit conversion
    // comes first.
    for (const char* id : { "band2Size", "band2Shape", "band2DriverX", "band2PickLY", "band2Stiffness",
                            "band2Decay", "band2Level", "band2Orbit", "band2Water" })
        processor.apvts.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // Proves that the bad value really reached the stored parameter. Had it been replaced on the
    // way, the rest would only compare defaults with defaults.
    ASSERT_TRUE (std::isnan (processor.apvts.getRawParameterValue ("band2Size")->load()));

    EXPECT_EQ (card.plateBounds ({ 8.0f, 21.0f, 218.0f, 52.0f }), defaultPlate);
    const auto image = render();
    // Counts pixels that differ at all, alpha included and without tolerance, because both images
    // come from the same drawing code and should be identical.
    int differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            differing += image.getPixelAt (x, y) != defaults.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "the card looks as with every value at its default";
}

} // namespace
} // namespace brevaro
