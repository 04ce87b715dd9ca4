/*
 * Tests of how the editor window shows and edits crossover frequencies, plate count, focused band,
 * linked knobs and metal copying. The fixture opens an editor before each test; helpers then write
 * processor parameters as a host would, or drive the window's controls as a user would, and the
 * tests compare stored parameters, engine values and what the window shows. ParameterRecorder
 * objects observe the begin and end gestures around those writes. Crossover tests set parameters
 * first and refresh the window by hand, since no timer is waited for. The last test asserts
 * nothing itself and writes pictures for viewing.
 */
#include "editor/EditorTestSupport.h"
#include "editor/ParameterRecorder.h"
#include "processor/ReadParameters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace brevaro
{
namespace
{

// Shared set-up and helpers. Bands are counted from 0 in the editor's calls and from 1 in
// parameter names, so focused band 2 owns the "band3..." parameters.
class BandsFixture : public test::EditorFixture
{
protected:
    void SetUp() override { openEditor(); }

    // Dereferences the lookup unchecked, so the id has to exist in the processor's parameter tree.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.apvts.getParameter (id);
    }

    // Reads the stored value in real units such as hertz, undoing the normalisation. This is what
    // would be saved, which can differ from the spaced frequency the window shows.
    float plain (const juce::String& id)
    {
        return parameter (id).convertFrom0to1 (parameter (id).getValue());
    }

    // Writes without beginning or ending a change gesture, which is how host automation looks to
    // the editor. Tests rely on that to tell automation from a user's edit.
    void set (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // Writes all three before refreshing, so the window spaces the final set rather than a mixture
    // of old and new values.
    void setCrossovers (float x1, float x2, float x3)
    {
        set ("xover1", x1);
        set ("xover2", x2);
        set ("xover3", x3);
        access().refreshCrossoverRanges();
    }

    // The "plates" parameter holds a zero-based choice, so four plates are stored as 3. No
    // messages are pumped here, so expectations placed right after a call need the window to
    // follow within the notification itself.
    void setPlates (int count) { set ("plates", static_cast<float> (count - 1)); }

    /** Turns a focused knob as the user does (a drag, a wheel step, a typed value all run inside a drag
        notification). */
    void turnFocusedKnob (int kind, double value)
    {
        // The knob is looked up on every call because a change of focus rebuilds the knobs, and a
        // kept pointer could refer to one that is gone.
        auto& slider = access().focusedKnob (kind)->slider;
        const juce::Slider::ScopedDragNotification drag (slider);
        // The synchronous notification makes the listeners run while the drag scope is still open.
        // An asynchronous one would arrive after the scope had ended and would look like a change
        // made outside a drag.
        slider.setValue (value, juce::sendNotificationSync);
    }

    // Flips LINK rather than setting it, so a second call turns it off again. triggerClick only
    // posts a message, and without the pump the toggle would still have its old state on return.
    void clickLink()
    {
        access().linkToggle().triggerClick();
        test::pumpMessages();
    }

    // Calling mouseDown directly bypasses JUCE's own hit testing, so the helper first checks what
    // would keep a real click from reaching the card. Press and release share one position, which
    // makes it a click and not a drag.
    void clickThumbnail (int band)
    {
        auto& card = *access().thumbnail (band);
        if (!card.isEnabled() || !isClickable (card))
            return; // an inactive card does not get the click at all
        card.mouseDown (test::mouseEventAt (card, 40, 50, { 40, 50 }));
        card.mouseUp (test::mouseEventAt (card, 40, 50, { 40, 50 }));
    }

    // JUCE reports both flags through out parameters; only the component's own flag matters, since
    // the press is delivered to the card and not to a child.
    static bool isClickable (juce::Component& c)
    {
        bool self = false, children = false;
        c.getInterceptsMouseClicks (self, children);
        return self;
    }

    // Element 0 belongs to "band1", element 3 to "band4". The result is a copy, so one taken
    // before an edit can be compared with one taken after it.
    std::array<float, 4> bandValues (const char* suffix)
    {
        std::array<float, 4> values {};
        for (int b = 0; b < 4; ++b)
            values[static_cast<size_t> (b)] = plain ("band" + juce::String (b + 1) + suffix);
        return values;
    }
};

TEST_F (BandsFixture, CrossoversAreShownSpacedWithTheirTexts)
{
    struct Case
    {
        std::array<float, 3> set, shown;
        std::array<const char*, 3> texts;
    };

    // Neighbours are kept a factor of 2^(2/3), about 1.5874, apart, and the outer ones 2^(1/3)
    // inside 20 Hz and 20 kHz. Three times 1000 becomes 1000, 1000 x 1.5874 = 1587.4 and 1587.4 x
    // 1.5874 = 2519.8. Three times 20000 puts the top at 20000 / 1.25992 = 15874 and works down to
    // 10000 and 6299.6. In the unsorted row the lowest stays at 4000 and the others are raised
    // above it.
    const Case cases[] = {
        { { 250, 1000, 4000 }, { 250, 1000, 4000 }, { "250 Hz", "1 kHz", "4 kHz" } },
        { { 1000, 1000, 1000 }, { 1000, 1587.4012f, 2519.842f }, { "1 kHz", "1.59 kHz", "2.52 kHz" } },
        { { 20000, 20000, 20000 }, { 6299.605f, 10000, 15874.01f }, { "6.3 kHz", "10 kHz", "15.9 kHz" } },
        { { 20, 20, 20 }, { 25.198421f, 40, 63.496f }, { "25.2 Hz", "40 Hz", "63.5 Hz" } },
        { { 250, 300, 4000 }, { 250, 396.85f, 4000 }, { "250 Hz", "397 Hz", "4 kHz" } },
        { { 4000, 1000, 250 }, { 4000, 6349.6f, 10079.4f }, { "4 kHz", "6.35 kHz", "10.1 kHz" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.set[0]) + ", " + juce::String (c.set[1]) + ", "
                      + juce::String (c.set[2]));
        setCrossovers (c.set[0], c.set[1], c.set[2]);
        const auto shown = access().getCrossoverFrequencies();

        for (int j = 0; j < 3; ++j)
        {
            // The tolerance is relative, because the same rounding error in a ratio is far larger
            // in hertz at the top: about 0.02 Hz at 1 kHz but 0.2 Hz at 10 kHz.
            EXPECT_NEAR (shown[static_cast<size_t> (j)], c.shown[static_cast<size_t> (j)],
                         c.shown[static_cast<size_t> (j)] * 2.0e-5f);
            // Exact equality is meant here: the divider has to hold the very number the editor
            // reports, not one computed a second time.
            EXPECT_EQ (access().divider (j)->getFrequency(), shown[static_cast<size_t> (j)]);
            EXPECT_EQ (access().divider (j)->getValueLabel().getText(),
                       juce::String (c.texts[static_cast<size_t> (j)]));
        }

        // The expected value takes the same trip through the normalised range as set() does, so
        // rounding in that conversion affects both sides alike and exact comparison works.
        EXPECT_EQ (plain ("xover1"),
                   parameter ("xover1").convertFrom0to1 (parameter ("xover1").convertTo0to1 (c.set[0])))
            << "the parameters keep their own values";
    }
}

TEST_F (BandsFixture, ThumbnailRangesAndDividersFollowThePlateCount)
{
    setCrossovers (250, 1000, 4000);

    struct Case
    {
        int plates;
        std::array<const char*, 4> ranges;
        std::array<bool, 3> dividersVisible;
    };

    // The last sounding band always reaches up to 20 kHz, so with two plates the second range
    // reads 250 Hz-20 kHz although crossovers are stored at 1 and 4 kHz. A plate count of n shows
    // n - 1 dividers. The counts go 4, 2, 1, 3 so that both removing and adding plates are
    // covered.
    const Case cases[] = {
        { 4, { "20 Hz-250 Hz", "250 Hz-1 kHz", "1 kHz-4 kHz", "4 kHz-20 kHz" }, { true, true, true } },
        { 2, { "20 Hz-250 Hz", "250 Hz-20 kHz", "", "" }, { true, false, false } },
        { 1, { "20 Hz-20 kHz", "", "", "" }, { false, false, false } },
        { 3, { "20 Hz-250 Hz", "250 Hz-1 kHz", "1 kHz-20 kHz", "" }, { true, true, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plates);
        setPlates (c.plates);
        EXPECT_EQ (access().activePlateCount(), c.plates);

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (access().thumbnail (i)->getRangeText(),
                       juce::String (c.ranges[static_cast<size_t> (i)]))
                << i;
            EXPECT_EQ (access().thumbnail (i)->isActive(), i < c.plates) << i;
        }

        for (int j = 0; j < 3; ++j)
            EXPECT_EQ (access().divider (j)->isVisible(), c.dividersVisible[static_cast<size_t> (j)]) << j;
    }
}

TEST_F (BandsFixture, DividersOfSilentBandsStayHiddenInANewWindow)
{
    setPlates (2);
    // The second openEditor tests the state a window builds at construction. Without it the test
    // would only repeat how an open window reacts to a change of the plate count.
    openEditor();
    EXPECT_TRUE (access().divider (0)->isVisible());
    EXPECT_FALSE (access().divider (1)->isVisible());
    EXPECT_FALSE (access().divider (2)->isVisible());
    EXPECT_FALSE (access().thumbnail (2)->isActive());
    EXPECT_EQ (access().activePlateCount(), 2);
}

TEST_F (BandsFixture, DraggedAndTypedCrossoversStopTwoThirdsOfAnOctaveFromTheirNeighbours)
{
    setCrossovers (250, 1000, 4000);

    struct Case
    {
        int index;
        float wanted, allowed;
    };

    // With neighbours at 250 and 4000 Hz, the middle one may move from 250 x 1.5874 = 396.85 to
    // 4000 / 1.5874 = 2519.84, and 1500 passes unchanged. The lowest is held between the bottom
    // limit of 25.198 and 1000 / 1.5874 = 629.96, the highest between 1587.4 and 15874.
    const Case cases[] = {
        { 1, 100.0f, 396.85f },   { 1, 5000.0f, 2519.84f }, { 1, 1500.0f, 1500.0f },
        { 0, 10.0f, 25.198421f }, { 0, 900.0f, 629.96f },   { 2, 19000.0f, 15874.01f },
        { 2, 1000.0f, 1587.40f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + ": " + juce::String (c.wanted));
        EXPECT_NEAR (access().constrainCrossover (c.index, c.wanted), c.allowed, c.allowed * 1.0e-5f);
    }

    // The same limit through a real drag of the middle divider, far to the left, then typed far to the right.
    auto& middle = *access().divider (1);
    // The recorder has to exist before the press, since the gesture count below includes the begin
    // that the edit sends. A whole drag should amount to one gesture, however many moves it has.
    test::ParameterRecorder recorder (parameter ("xover2"));
    middle.mouseDown (test::mouseEventAt (middle, 36, 10, { 36, 10 }));
    // The pointer ends 436 pixels left of the press. At 72 pixels an octave that is about six
    // octaves, far beyond the lower limit, so the result depends on the limit and not on the
    // distance.
    middle.mouseDrag (test::mouseEventAt (middle, -400, 10, { 36, 10 }, 1, true));
    middle.mouseUp (test::mouseEventAt (middle, -400, 10, { 36, 10 }, 1, true));
    EXPECT_NEAR (plain ("xover2"), 396.85f, 0.01f);
    EXPECT_EQ (middle.getValueLabel().getText(), "397 Hz");
    EXPECT_EQ (recorder.count ("begin"), 1);
    EXPECT_TRUE (recorder.gesturesBalanced());

    middle.setFrequencyFromUser (20000.0f);
    EXPECT_NEAR (plain ("xover2"), 2519.84f, 0.01f);
    EXPECT_NEAR (plain ("xover1"), 250.0f, 0.01f) << "the neighbours are not moved";
    EXPECT_NEAR (plain ("xover3"), 4000.0f, 0.01f);
}

TEST_F (BandsFixture, WithFewerPlatesAVisibleDividerMovesTheHiddenCrossoversAlong)
{
    struct Case
    {
        int plates, divider;
        float typed;
        std::array<float, 3> expected;
    };

    // From 300, 1200 and 5000 Hz. A divider next to the last sounding plate reaches as far as the hidden
    // crossovers above it fit below the top, each two thirds of an octave above the one below; they move up
    // only as far as they must. A divider with a visible neighbour stops at it as before.
    const Case cases[] = {
        { 2, 0, 5000.0f, { 5000.0f, 7937.005f, 12599.21f } },
        { 2, 0, 12000.0f, { 6299.604f, 9999.999f, 15874.01f } },
        { 2, 0, 800.0f, { 800.0f, 1270.0f, 5000.0f } },
        { 2, 0, 400.0f, { 400.0f, 1200.0f, 5000.0f } },
        { 3, 1, 12000.0f, { 300.0f, 9999.999f, 15874.01f } },
        { 3, 0, 12000.0f, { 755.953f, 1200.0f, 5000.0f } },
        { 1, 0, 12000.0f, { 6299.604f, 9999.999f, 15874.01f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.plates) + " plates, divider " + juce::String (c.divider) + ": "
                      + juce::String (c.typed));
        // Starting from four plates undoes the previous row's count, so the crossovers are set
        // with every divider showing and are hidden only by the setPlates call after them.
        setPlates (4);
        setCrossovers (300, 1200, 5000);
        setPlates (c.plates);

        // Created after the set-up writes, which come without gestures, so the recorders see the
        // edit under test and nothing else.
        std::vector<std::unique_ptr<test::ParameterRecorder>> recorders;
        for (const char* id : { "xover1", "xover2", "xover3" })
            recorders.push_back (std::make_unique<test::ParameterRecorder> (parameter (id)));

        access().divider (c.divider)->setFrequencyFromUser (c.typed);

        // The saved parameters, what the engine plays and what the window shows agree.
        const auto engine = readParameters (processor.apvts).crossovers;
        for (size_t j = 0; j < 3; ++j)
        {
            const auto id = "xover" + juce::String (j + 1);
            EXPECT_NEAR (plain (id), c.expected[j], c.expected[j] * 1.0e-4f) << id;
            EXPECT_NEAR (engine[j], plain (id), plain (id) * 1.0e-4f) << id;
            EXPECT_EQ (access().divider (static_cast<int> (j))->getFrequency(), engine[j]) << id;
            EXPECT_TRUE (recorders[j]->gesturesBalanced()) << id;
        }
    }

    // A drag goes the same way, and back at the press point the hidden crossovers are back where they were.
    setPlates (4);
    setCrossovers (300, 1200, 5000);
    setPlates (2);
    auto& first = *access().divider (0);
    test::ParameterRecorder hidden (parameter ("xover2"));
    first.mouseDown (test::mouseEventAt (first, 36, 10, { 36, 10 }));
    // 216 pixels at 72 an octave are three octaves, so 300 becomes 2400 Hz. That pushes the hidden
    // ones to about 3810 and 6048 Hz, and the move back to the press point must undo both.
    first.mouseDrag (test::mouseEventAt (first, 36 + 216, 10, { 36, 10 }, 1, true));
    EXPECT_NEAR (plain ("xover1"), 2400.0f, 0.1f);
    EXPECT_NEAR (plain ("xover2"), 2400.0f * 1.5874012f, 0.1f);
    EXPECT_NEAR (plain ("xover3"), 2400.0f * 1.5874012f * 1.5874012f, 0.1f);
    first.mouseDrag (test::mouseEventAt (first, 36, 10, { 36, 10 }, 1, true));
    first.mouseUp (test::mouseEventAt (first, 36, 10, { 36, 10 }, 1, true));
    EXPECT_NEAR (plain ("xover1"), 300.0f, 0.01f);
    EXPECT_NEAR (plain ("xover2"), 1200.0f, 0.01f);
    EXPECT_NEAR (plain ("xover3"), 5000.0f, 0.01f);
    EXPECT_TRUE (hidden.gesturesBalanced());
}

TEST_F (BandsFixture, HiddenCrossoversFollowWhereAnEditEndsMeasuredFromWhereItBegan)
{
    using Divider = PlateEditor::CrossoverDivider;
    // Builds an edit that presses, visits each offset in pixels from the press point and releases
    // at the last one. The returned function outlives this call, so it holds its own copy of the
    // offsets.
    const auto drag = [] (std::vector<float> offsets)
    {
        return [offsets] (Divider& d)
        {
            d.mouseDown (test::mouseEventAt (d, 36, 10, { 36, 10 }));
            float x = 36;
            for (const float dx : offsets)
            {
                x = 36 + dx;
                d.mouseDrag (test::mouseEventAt (d, x, 10, { 36, 10 }, 1, true));
            }
            d.mouseUp (test::mouseEventAt (d, x, 10, { 36, 10 }, 1, true));
        };
    };
    // Like drag, but the host changes the plate count while the button is held, so a divider can
    // become visible or hidden in mid-gesture. The second list must not be empty, because its last
    // offset is where the release happens.
    const auto dragAcrossAPlateChange
        = [this] (std::vector<float> before, int plates, std::vector<float> after)
    {
        return [this, before, plates, after] (Divider& d)
        {
            d.mouseDown (test::mouseEventAt (d, 36, 10, { 36, 10 }));
            for (const float dx : before)
                d.mouseDrag (test::mouseEventAt (d, 36 + dx, 10, { 36, 10 }, 1, true));
            setPlates (plates);
            for (const float dx : after)
                d.mouseDrag (test::mouseEventAt (d, 36 + dx, 10, { 36, 10 }, 1, true));
            d.mouseUp (test::mouseEventAt (d, 36 + after.back(), 10, { 36, 10 }, 1, true));
        };
    };
    // Twelve key steps make an octave: 24 to the right take 1000 to 4000 Hz, and as many to the
    // left bring it back.
    const auto arrows = [] (int right, int left)
    {
        return [right, left] (Divider& d)
        {
            for (int i = 0; i < right; ++i)
                d.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
            for (int i = 0; i < left; ++i)
                d.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
        };
    };
    const auto typed = [] (std::vector<float> values)
    {
        return [values] (Divider& d)
        {
            for (const float hz : values)
                d.setFrequencyFromUser (hz);
        };
    };
    // The smallest ratio between neighbouring crossovers, two thirds of an octave.
    constexpr float r = 1.5874012f;

    // One edit of a divider and the three stored frequencies it must leave behind. The edit is
    // kept as a function because the divider it acts on belongs to a window opened later, for that
    // row.
    struct Case
    {
        const char* what;
        int plates, divider;
        std::function<void (Divider&)> edit;
        std::array<float, 3> expected;
        int automated = -1; ///< the crossover the host sets without a gesture of the window's
    };

    // From 250, 1000 and 4000 Hz, as the user met it.
    const Case cases[] = {
        { "far right and back to the press point", 3, 1, drag ({ 300, 600, 300, 0 }), { 250, 1000, 4000 } },
        { "far right and back to an octave up", 3, 1, drag ({ 600, 72 }), { 250, 2000, 4000 } },
        { "two octaves up, past where the hidden one was", 3, 1, drag ({ 144 }), { 250, 4000, 4000 * r } },
        { "far right and back, with two hidden", 2, 0, drag ({ 600, 0 }), { 250, 1000, 4000 } },
        { "far right, back to two octaves up, with two hidden",
          2,
          0,
          drag ({ 600, 144 }),
          { 1000, 1000 * r, 4000 } },
        { "a drag far right, then arrow steps back to the start",
          3,
          1,
          [] (Divider& d)
          {
              d.mouseDown (test::mouseEventAt (d, 36, 10, { 36, 10 }));
              d.mouseDrag (test::mouseEventAt (d, 36 + 144, 10, { 36, 10 }, 1, true));
              d.mouseUp (test::mouseEventAt (d, 36 + 144, 10, { 36, 10 }, 1, true));
              // The drag has already ended at 4000 Hz, so these 24 steps are separate edits, and
              // yet the hidden crossover has to come back down to 4000.
              for (int i = 0; i < 24; ++i)
                  d.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
          },
          { 250, 1000, 4000 } },
        { "arrow steps two octaves up and back", 3, 1, arrows (24, 24), { 250, 1000, 4000 } },
        { "arrow steps three octaves up", 3, 1, arrows (36, 0), { 250, 8000, 8000 * r } },
        { "typed far up, then the start value", 3, 1, typed ({ 12000, 1000 }), { 250, 1000, 4000 } },
        { "typed far up", 3, 1, typed ({ 12000 }), { 250, 10000, 15874.01f } },
        { "arrow steps up, the host moves the hidden one, steps back",
          3,
          1,
          [this] (Divider& d)
          {
              // Three octaves up gives 8000 Hz and pushes the hidden crossover to about 12699
              // before the host moves it to 14000. Stepping back must then keep 14000: a value set
              // by the host replaces the remembered 4000.
              for (int i = 0; i < 36; ++i)
                  d.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
              set ("xover3", 14000);
              for (int i = 0; i < 36; ++i)
                  d.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
          },
          { 250, 1000, 14000 },
          2 },
        { "a drag far right that the host shows four plates under, back to the press point",
          3,
          1,
          dragAcrossAPlateChange ({ 600 }, 4, { 300, 0 }),
          { 250, 1000, 4000 } },
        { "a drag of the middle one that the host hides the top one under, back to the press point",
          4,
          1,
          dragAcrossAPlateChange ({ 72 }, 3, { 600, 0 }),
          { 250, 1000, 4000 } },
        { "host automation far up and back (never rewrites a hidden crossover)",
          3,
          1,
          [this] (Divider&)
          {
              // At 8000 and 12000 Hz the stored 4000 lies below the moved crossover, so the window
              // has to space it for display. That spacing must not be written back, or automation
              // of one parameter would alter another.
              for (const float hz : { 8000.0f, 12000.0f, 1000.0f })
              {
                  set ("xover2", hz);
                  test::pumpMessages();
                  access().refreshCrossoverRanges(); // as the window's timer does
              }
          },
          { 250, 1000, 4000 },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setPlates (4);
        setCrossovers (250, 1000, 4000);
        setPlates (c.plates);
        openEditor(); // a window with no edit of its own behind it

        std::vector<std::unique_ptr<test::ParameterRecorder>> recorders;
        for (const char* id : { "xover1", "xover2", "xover3" })
            recorders.push_back (std::make_unique<test::ParameterRecorder> (parameter (id)));

        c.edit (*access().divider (c.divider));

        // Saved so, and shown so once the plate count shows every divider.
        setPlates (4);
        for (size_t j = 0; j < 3; ++j)
        {
            const auto id = "xover" + juce::String (j + 1);
            EXPECT_NEAR (plain (id), c.expected[j], c.expected[j] * 1.0e-4f) << id;
            EXPECT_NEAR (access().divider (static_cast<int> (j))->getFrequency(), c.expected[j],
                         c.expected[j] * 1.0e-4f)
                << id;
            // The crossover set by the host is left out, because set() writes it without any
            // gesture.
            if (static_cast<int> (j) != c.automated)
                EXPECT_TRUE (recorders[j]->gesturesBalanced()) << id;
        }
    }
}

TEST_F (BandsFixture, CrossoversThatAreNotNumbersAreShownAsTheEnginePlaysThem)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 3> cases[] = {
        { 300, nan, 20000 },
        { nan, nan, nan },
        { inf, 1000, -inf },
        { 2000, 500, nan },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c[0]) + ", " + juce::String (c[1]) + ", " + juce::String (c[2]));
        // Finite values first, so that nothing left by the previous row decides how a bad value is
        // handled.
        setCrossovers (300, 1000, 4000);
        // As a host hands them over: the normalised value itself.
        for (size_t j = 0; j < 3; ++j)
        {
            auto& p = parameter ("xover" + juce::String (j + 1));
            p.setValueNotifyingHost (std::isfinite (c[j]) ? p.convertTo0to1 (c[j]) : c[j]);
        }
        access().refreshCrossoverRanges(); // as the window's timer does

        const auto engine = readParameters (processor.apvts).crossovers;
        for (size_t j = 0; j < 3; ++j)
        {
            // NaN compares unequal even to itself, so this exact check also fails if both sides
            // are NaN. It therefore demands a real number as well as agreement with the engine.
            EXPECT_EQ (access().getCrossoverFrequencies()[j], engine[j]) << j;
            EXPECT_EQ (access().divider (static_cast<int> (j))->getFrequency(), engine[j]) << j;
        }
    }

    // The case a user met: the middle one at its default, as the engine has it.
    EXPECT_NEAR (access().divider (0)->getFrequency(), 2000.0f, 0.01f);
    setCrossovers (300, 1000, 20000);
    parameter ("xover2").setValueNotifyingHost (nan);
    access().refreshCrossoverRanges();
    EXPECT_EQ (access().divider (1)->getValueLabel().getText(), "1 kHz");
    EXPECT_EQ (access().divider (2)->getValueLabel().getText(), "15.9 kHz");
}

TEST_F (BandsFixture, ClickingAnActiveThumbnailFocusesItsBandAndRebuildsTheKnobsOnce)
{
    EXPECT_EQ (access().focusedBand(), 0);
    EXPECT_EQ (access().plateLabel().getText(), "PLATE - LOW");
    EXPECT_TRUE (access().thumbnail (0)->isFocused());

    clickThumbnail (2);
    EXPECT_EQ (access().focusedBand(), 2);
    EXPECT_EQ (access().plateLabel().getText(), "PLATE - HI-MID");

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (access().thumbnail (i)->isFocused(), i == 2) << i;

    // The knobs now belong to the third band.
    set ("band3Water", 0.6f);
    // The knob is read without pumping messages, so it has to follow its parameter at once. Had it
    // still been attached to the first band, this write would not have moved it.
    EXPECT_NEAR (access().focusedKnob (5)->slider.getValue(), 0.6, 1.0e-3);

    // The address is only compared, never followed. An unchanged address is taken as the sign that
    // the knobs were not rebuilt.
    const auto* knobBefore = access().focusedKnob (0);
    clickThumbnail (2);
    EXPECT_EQ (access().focusedKnob (0), knobBefore) << "focusing the focused band rebuilds nothing";

    // A press that turned into a drag does not focus.
    auto& card = *access().thumbnail (1);
    card.mouseDown (test::mouseEventAt (card, 40, 50, { 40, 50 }));
    // The release is 50 pixels from the press and flagged as dragged, which is what sets it apart
    // from the click in clickThumbnail.
    card.mouseUp (test::mouseEventAt (card, 90, 50, { 40, 50 }, 1, true));
    EXPECT_EQ (access().focusedBand(), 2);
}

TEST_F (BandsFixture, FewerPlatesMoveTheFocusDownAndInactiveThumbnailsRefuseIt)
{
    clickThumbnail (2);
    setPlates (2);
    EXPECT_EQ (access().focusedBand(), 1);
    EXPECT_EQ (access().plateLabel().getText(), "PLATE - LO-MID");
    set ("band2Size", 0.3f);
    EXPECT_NEAR (access().focusedKnob (0)->slider.getValue(), 0.3, 1.0e-3)
        << "the knobs were rebuilt for band 2";

    // The helper drops a click that the disabled card would not receive, so the direct focusBand
    // call after it is needed to test the editor's own refusal.
    clickThumbnail (3);
    access().focusBand (2);
    EXPECT_EQ (access().focusedBand(), 1) << "a band beyond the plate count is refused";

    setPlates (4);
    EXPECT_EQ (access().focusedBand(), 1) << "more plates leave the focus where it is";
}

TEST_F (BandsFixture, LinkCopiesTheUsersSizeStiffnessAndShapeAsSeparateGesturesAndNothingElse)
{
    // Focusing the second band leaves plates on both sides of it, so copying has to reach a lower
    // band as well as higher ones.
    access().focusBand (1);
    clickLink();
    ASSERT_TRUE (access().linkToggle().getToggleState());

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (access().thumbnail (i)->isLinked());

    struct Kind
    {
        int kind;
        const char* suffix;
        float value;
    };

    // The first number is the knob's position as focusedKnob counts it, the second the ending of
    // the parameter name that knob controls; the two must match.
    const Kind linked[] = { { 0, "Size", 0.8f }, { 1, "Stiffness", 0.25f }, { 2, "Shape", 2.5f } };

    for (const auto& k : linked)
    {
        SCOPED_TRACE (k.suffix);
        std::vector<std::unique_ptr<test::ParameterRecorder>> recorders;
        for (int b = 0; b < 4; ++b)
            recorders.push_back (std::make_unique<test::ParameterRecorder> (
                parameter ("band" + juce::String (b + 1) + k.suffix)));

        turnFocusedKnob (k.kind, k.value);

        for (int b = 0; b < 4; ++b)
        {
            EXPECT_NEAR (bandValues (k.suffix)[static_cast<size_t> (b)], k.value, 1.0e-3f) << "band " << b;
            EXPECT_TRUE (recorders[static_cast<size_t> (b)]->gesturesBalanced()) << "band " << b;
            // One begin for each band means a host can record every copied change as a gesture of
            // its own, the focused band's included.
            EXPECT_EQ (recorders[static_cast<size_t> (b)]->count ("begin"), 1) << "band " << b;
        }
    }

    const Kind independent[] = { { 3, "Decay", 2.0f }, { 4, "Level", 0.5f }, { 5, "Water", 0.7f },
                                 { 6, "Orbit", 0.4f }, { 7, "Whoop", 0.3f }, { 8, "Drift", 0.6f } };

    for (const auto& k : independent)
    {
        SCOPED_TRACE (k.suffix);
        const auto before = bandValues (k.suffix);
        turnFocusedKnob (k.kind, k.value);
        const auto after = bandValues (k.suffix);
        EXPECT_NEAR (after[1], k.value, 1.0e-3f);
        EXPECT_EQ (after[0], before[0]);
        EXPECT_EQ (after[2], before[2]);
        EXPECT_EQ (after[3], before[3]);
    }
}

TEST_F (BandsFixture, LinkCopiesNothingWhenOffNorWhenSwitchedOnNorForChangesTheUserDidNotMake)
{
    const auto sizesBefore = bandValues ("Size");
    turnFocusedKnob (0, 0.9f);
    auto sizes = bandValues ("Size");
    EXPECT_NEAR (sizes[0], 0.9f, 1.0e-3f);
    EXPECT_EQ (sizes[1], sizesBefore[1]);

    clickLink();
    EXPECT_EQ (bandValues ("Size")[1], sizesBefore[1]) << "switching LINK on copies nothing by itself";

    // Automation, a restored state or a preset move the focused knob too; the other plates keep their own.
    set ("band1Shape", 1.2f);
    test::pumpMessages();
    EXPECT_NEAR (access().focusedKnob (2)->slider.getValue(), 1.2, 1.0e-3);
    const auto shapes = bandValues ("Shape");
    EXPECT_NE (shapes[1], 1.2f);
    // Equality alone would also hold if both had been copied, so it counts only together with the
    // check above that the value is not 1.2.
    EXPECT_EQ (shapes[1], shapes[2]);
}

TEST_F (BandsFixture, AProgramChangeWithLinkOnKeepsEachBandsOwnGeometry)
{
    clickLink();

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        SCOPED_TRACE (processor.getProgramName (program).toStdString());
        // A second processor without an editor gives the expected values, as no LINK can act on
        // it. It is new for each program, while the tested one carries on from the program before.
        BrevaroProcessor reference;
        reference.setCurrentProgram (program);
        processor.setCurrentProgram (program);
        // Gives any copying that LINK might have deferred the chance to happen before the values
        // are compared.
        test::pumpMessages();

        for (const char* suffix : { "Size", "Stiffness", "Shape" })
            for (int b = 0; b < 4; ++b)
            {
                const auto id = "band" + juce::String (b + 1) + suffix;
                auto* expected = reference.apvts.getParameter (id);
                EXPECT_EQ (plain (id), expected->convertFrom0to1 (expected->getValue())) << id;
            }
    }
}

TEST_F (BandsFixture, ApplyMetalCopiesTheFocusedMetalToTheOtherBandsOneGestureEach)
{
    // Stored value 3 means four plates. It has to come first, because focusBand refuses a band
    // beyond the plate count.
    set ("plates", 3.0f);
    access().focusBand (3);
    set ("band4Material", 3.0f); // Brass
    // Created after the brass setting is written, so that the fourth recorder is still empty when
    // the button is pressed and can show that the source band is not written again.
    std::vector<std::unique_ptr<test::ParameterRecorder>> recorders;
    for (int b = 0; b < 4; ++b)
        recorders.push_back (std::make_unique<test::ParameterRecorder> (
            parameter ("band" + juce::String (b + 1) + "Material")));

    access().applyMetalButton().triggerClick();
    test::pumpMessages();

    EXPECT_EQ (bandValues ("Material"), (std::array<float, 4> { 3, 3, 3, 3 }));
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ (recorders[static_cast<size_t> (b)]->count ("begin"), 1);
        EXPECT_TRUE (recorders[static_cast<size_t> (b)]->gesturesBalanced());
    }
    EXPECT_TRUE (recorders[3]->events.empty());
    EXPECT_FALSE (access().linkToggle().getToggleState()) << "works with LINK off";
}

TEST_F (BandsFixture, TopPanelScreenshotsInEverySkin)
{
    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);
        // The top panel with the dividers, which reach below it onto the crossover rail.
        const auto panel = access().panelBounds (0).withHeight (146);
        const int stripHeight = panel.getHeight();
        // Eight rows are two LINK states times four plate counts: one to four plates with LINK
        // off, then the same with it on.
        juce::Image sheet (juce::Image::ARGB, panel.getWidth(), stripHeight * 8, true);
        juce::Graphics g (sheet);
        int row = 0;

        for (bool linked : { false, true })
        {
            // LINK stays on from the previous skin's last rows, and clickLink only flips it, so
            // the state is checked first. An unconditional click would swap the two halves of some
            // sheets.
            if (access().linkToggle().getToggleState() != linked)
                clickLink();

            for (int plates = 1; plates <= 4; ++plates)
            {
                setPlates (plates);
                test::pumpMessages();
                const auto strip = editor->createComponentSnapshot (panel, true, 1.0f);
                g.drawImageAt (strip, 0, stripHeight * row++);
            }
        }

        test::writePng (sheet, "top-panel-" + theme.id);
    }
}

} // namespace
} // namespace brevaro
