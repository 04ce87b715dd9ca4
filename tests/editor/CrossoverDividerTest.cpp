/*
 * Checks the crossover dividers and the plate-count selector of PlateEditor against a real
 * BrevaroProcessor, from single handler calls up to what the X server shows. DividerFixture calls
 * a lone divider's mouse and key handlers directly and compares three things: the frequency asked
 * of its constraint, the parameter's value, and the gestures that ParameterRecorder noted.
 * DividerFocusTest drives the whole window with real keys and clicks, and judges the focus look by
 * comparing pictures through lookChange and strongestChange. Its reference pictures have to be
 * taken while the canvas holds the keyboard, and screen pictures only after the painting has
 * reached the screen. SelectorFixture does for the selector what DividerFixture does for a
 * divider.
 */
#include "editor/PlateEditor.h"

#include "editor/ParameterRecorder.h"
#include "editor/RealKeysFixture.h"
#include "kovo_ui/Theme.h"
#include "support/juce/AnotherProgram.h"
#include "support/juce/DesktopTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brevaro
{
namespace
{

/** One divider on "xover2" of a real processor, with a constraint that keeps it within 100 Hz..8 kHz. */
struct DividerFixture : public ::testing::Test
{
    // Declared first because the members below refer to it: they are built after it and destroyed
    // before it, so the divider lets go of the parameter while the processor still exists.
    BrevaroProcessor processor;
    juce::RangedAudioParameter& parameter = *processor.apvts.getParameter ("xover2");
    // The frequencies handed to the constraint, before it limits them. It stands ahead of the
    // divider so that it exists whenever the constraint runs.
    std::vector<float> asked;
    PlateEditor::CrossoverDivider divider { processor.apvts, "xover2", "Lo-mid to hi-mid boundary",
                                            [this] (float hz)
                                            {
                                                // Noted before the limit is applied, so a drag down
                                                // to 62.5 Hz shows here as 62.5 while the parameter
                                                // receives 100.
                                                asked.push_back (hz);
                                                return juce::jlimit (100.0f, 8000.0f, hz);
                                            } };
    // Counts onChange calls from the end of the fixture's constructor on; whatever the divider
    // does while it is being built is not counted.
    int changes = 0;

    DividerFixture()
    {
        // Presses at x = 36 land in the middle of this width.
        divider.setBounds (0, 0, 72, 22);
        divider.onChange = [this] { ++changes; };
    }

    // Goes from the normalised 0..1 value back to Hz, which can round; most comparisons with a
    // plain number therefore allow a small tolerance.
    float value() const { return parameter.convertFrom0to1 (parameter.getValue()); }

    // Writes without a begin or end gesture, so it stands for a change that comes from outside the
    // divider, such as automation.
    void setParameter (float hz) { parameter.setValueNotifyingHost (parameter.convertTo0to1 (hz)); }

    void press (float x, int clicks = 1)
    {
        // The handler is called directly, so no window or pointer is needed. Two clicks stand for
        // the second press of a double-click.
        divider.mouseDown (test::mouseEventAt (divider, x, 10, { x, 10 }, clicks));
    }
    void dragTo (float x, float from)
    {
        // `from` is where the press happened, not the previous drag position: dragTo (108, 36)
        // means 72 px to the right of the press.
        divider.mouseDrag (test::mouseEventAt (divider, x, 10, { from, 10 }, 1, true));
    }
    void release (float x, float from)
    {
        divider.mouseUp (test::mouseEventAt (divider, x, 10, { from, 10 }, 1, true));
    }

    /** Opens the text entry with Return, types `text` and commits it with Return, as a user does. */
    void type (const juce::String& text)
    {
        // A failing ASSERT leaves only this helper, not the test that called it; the caller's
        // later checks still run.
        ASSERT_TRUE (divider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        auto* editor = divider.getValueLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getHighlightedText(), divider.getValueLabel().getText())
            << "the whole text is selected";
        // Sent without a change notification, so it is the Return below that commits the text.
        editor->setText (text, false);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        test::pumpMessages(); // the text editor reports Return through a posted message
        EXPECT_EQ (divider.getValueLabel().getCurrentTextEditor(), nullptr);
    }
};

TEST_F (DividerFixture, DragIsOneGestureAtSeventyTwoPixelsPerOctaveAndReturnsExactlyToItsStart)
{
    setParameter (250.0f);
    const float start = value(); // 250 as the parameter's own grid holds it
    // The divider does not take its shown frequency from the parameter by itself, so it has to be
    // told where the drag starts.
    divider.showFrequency (250.0f);
    test::ParameterRecorder recorder (parameter);

    press (36);
    // 72 px to the right is one octave: 250 * 2^(72/72) = 500 Hz.
    dragTo (36 + 72, 36);
    EXPECT_FLOAT_EQ (asked.back(), 500.0f);
    EXPECT_NEAR (value(), 500.0f, 0.001f);
    // Measured from the press, not from the last position: 250 * 2^(144/72) = 1000 Hz.
    dragTo (36 + 144, 36);
    EXPECT_FLOAT_EQ (asked.back(), 1000.0f);
    EXPECT_EQ (divider.getValueLabel().getText(), "1 kHz");
    // Two octaves below the start, 250 / 4 = 62.5 Hz, which lies under the constraint's 100 Hz.
    // The request and the value written therefore differ.
    dragTo (36 - 144, 36);
    EXPECT_FLOAT_EQ (asked.back(), 62.5f);
    EXPECT_FLOAT_EQ (value(), 100.0f) << "the constraint holds during a drag";
    dragTo (36, 36);
    release (36, 36);

    // Compared exactly, not within a tolerance: coming back to the pixel of the press must not
    // leave a rounding error in the parameter.
    EXPECT_EQ (value(), start);
    EXPECT_EQ (divider.getFrequency(), 250.0f);
    // Four drag positions share one begin and one end, so a host sees a single edit.
    EXPECT_EQ (recorder.count ("begin"), 1);
    EXPECT_EQ (recorder.count ("end"), 1);
    EXPECT_TRUE (recorder.gesturesBalanced());
    EXPECT_FALSE (divider.isDragging());
}

TEST_F (DividerFixture, ArrowKeysStepASemitoneOrWithShiftATenthOfOne)
{
    setParameter (1000.0f);
    divider.showFrequency (1000.0f);

    struct Step
    {
        int key;
        juce::ModifierKeys mods;
        float expected;
    };

    // An octave is twelve semitones, so a step multiplies by 2^(1/12) and with Shift by
    // 2^(0.1/12). Ctrl leaves the full semitone as it is.
    const Step steps[] = {
        { juce::KeyPress::rightKey, {}, 1000.0f * std::exp2 (1.0f / 12.0f) },
        { juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 1000.0f * std::exp2 (0.1f / 12.0f) },
        { juce::KeyPress::leftKey, {}, 1000.0f * std::exp2 (-1.0f / 12.0f) },
        { juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 1000.0f * std::exp2 (-0.1f / 12.0f) },
        { juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, 1000.0f * std::exp2 (1.0f / 12.0f) },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.expected);
        // The parameter keeps the value of the previous step; it is the shown frequency that a
        // step starts from. Without this line the second step would start near 1059.46 Hz instead
        // of 1000.
        divider.showFrequency (1000.0f);
        test::ParameterRecorder recorder (parameter);
        const int changesBefore = changes;

        EXPECT_TRUE (divider.keyPressed (juce::KeyPress (step.key, step.mods, 0)));

        EXPECT_NEAR (asked.back(), step.expected, 0.001f);
        EXPECT_NEAR (value(), step.expected, 0.001f);
        EXPECT_EQ (recorder.count ("begin"), 1);
        EXPECT_TRUE (recorder.gesturesBalanced());
        // The exact number of calls is left open; what counts is that the owner hears of the step.
        EXPECT_GT (changes, changesBefore);
    }

    // Plain numbers guard the table above, whose expectations come from a formula: a mistake in it
    // could otherwise agree with the same mistake in the divider.
    EXPECT_NEAR (steps[0].expected, 1059.46f, 0.01f);
    EXPECT_NEAR (steps[1].expected, 1005.79f, 0.01f);
}

TEST_F (DividerFixture, TypedFrequenciesAreSetAndRefusedTextsRestoreTheShownValue)
{
    struct Typed
    {
        const char* text;
        float expected; // 0: refused
    };

    // A "k" multiplies by a thousand, while spaces, the unit and its letter case make no
    // difference. "1,5k" is refused as a whole, not read as 1.5k or 15k, and zero and negative
    // numbers are refused rather than raised to the lower limit.
    const Typed cases[] = {
        { "2k", 2000.0f },   { " 2 kHz ", 2000.0f }, { "2000hz", 2000.0f },
        { "2000", 2000.0f }, { "20k", 8000.0f }, // beyond the constraint: the nearest allowed value
        { "abc", 0.0f },     { "-5", 0.0f },         { "0", 0.0f },
        { "", 0.0f },        { "1,5k", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        setParameter (1000.0f);
        const float before = value();
        divider.showFrequency (1000.0f);
        // Created after setParameter, so that the preparing write is not among the recorded
        // events.
        test::ParameterRecorder recorder (parameter);

        type (c.text);

        if (c.expected > 0.0f)
        {
            // A relative tolerance: 0.002 Hz at 2000 Hz and 0.008 Hz at 8000 Hz.
            EXPECT_NEAR (value(), c.expected, c.expected * 1.0e-6f);
            EXPECT_EQ (recorder.count ("begin"), 1);
            EXPECT_TRUE (recorder.gesturesBalanced());
        }
        else
        {
            // A refused text leaves no trace: the label returns to the shown frequency, the
            // parameter keeps its exact value, and not even an empty gesture is sent.
            EXPECT_EQ (divider.getValueLabel().getText(), "1 kHz");
            EXPECT_EQ (value(), before);
            EXPECT_TRUE (recorder.events.empty());
        }
    }
}

TEST_F (DividerFixture, ReturnAndSpaceOpenTheTextEntryOnlyWithoutModifiers)
{
    // Returning false tells JUCE that the key was not used, so it can pass on to the parent
    // components.
    EXPECT_FALSE (
        divider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (
        divider.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (
        divider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (divider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // Checked before Space is pressed, so that the entry found open below can only come from
    // Space.
    EXPECT_FALSE (divider.getValueLabel().isBeingEdited());

    EXPECT_TRUE (divider.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (divider.getValueLabel().isBeingEdited());
}

TEST_F (DividerFixture, DoubleClickOpensTheEntryAfterOneEmptyGestureAndTypingIsNotOverwritten)
{
    setParameter (1000.0f);
    divider.showFrequency (1000.0f);
    test::ParameterRecorder recorder (parameter);
    const int changesBefore = changes;

    // The order in which JUCE delivers a double-click: press, release, a press with click count 2,
    // the double-click call, and the last release.
    press (36);
    release (36, 36);
    press (36, 2);
    EXPECT_FALSE (divider.isDragging()) << "the second press of a double-click starts nothing";
    divider.mouseDoubleClick (test::mouseEventAt (divider, 36, 10, { 36, 10 }, 2));
    release (36, 36);

    // The whole list is compared, so it also proves that no value was written and that the second
    // press and its release added no gesture.
    EXPECT_EQ ((std::vector<std::string> { "begin", "end" }), recorder.events);
    // The sequence calls onChange once although the recorder saw no value change.
    EXPECT_EQ (changes, changesBefore + 1);
    ASSERT_TRUE (divider.getValueLabel().isBeingEdited());

    // The editor's refresh while the user types moves the value, not the text.
    divider.getValueLabel().getCurrentTextEditor()->setText ("3k", false);
    divider.showFrequency (1200.0f);
    EXPECT_EQ (divider.getFrequency(), 1200.0f);
    EXPECT_EQ (divider.getValueLabel().getCurrentTextEditor()->getText(), "3k");

    // Presses while the entry is open start no drag.
    press (10);
    EXPECT_FALSE (divider.isDragging());
}

TEST_F (DividerFixture, HidingOrDestroyingADividerMidDragClosesTheGesture)
{
    test::ParameterRecorder recorder (parameter);
    // A JUCE component starts out invisible. Without this line, hiding it below would change
    // nothing and the divider would not be told of it.
    divider.setVisible (true);
    press (36);
    dragTo (60, 36);
    EXPECT_EQ (recorder.count ("end"), 0);

    // No release has come yet, so the divider itself must end the gesture; otherwise a host would
    // go on believing that the user holds the control.
    divider.setVisible (false);
    EXPECT_FALSE (divider.isDragging());
    EXPECT_TRUE (recorder.gesturesBalanced());
    // The mouse events that still arrive after hiding must neither reopen the gesture nor end it a
    // second time.
    dragTo (100, 36);
    release (100, 36);
    EXPECT_EQ (recorder.count ("begin"), 1);
    EXPECT_EQ (recorder.count ("end"), 1);

    // A new recorder on the same parameter, so that the counts below start from zero.
    test::ParameterRecorder second (parameter);
    {
        // Lives only to the end of this block and gets no mouseUp, so the "end" counted below must
        // come from its destruction.
        PlateEditor::CrossoverDivider doomed (processor.apvts, "xover2", "Doomed",
                                              [] (float hz) { return hz; });
        doomed.setBounds (0, 0, 72, 22);
        doomed.mouseDown (test::mouseEventAt (doomed, 36, 10, { 36, 10 }));
        doomed.mouseDrag (test::mouseEventAt (doomed, 50, 10, { 36, 10 }, 1, true));
    }
    EXPECT_EQ (second.count ("begin"), 1);
    EXPECT_EQ (second.count ("end"), 1);
    EXPECT_TRUE (second.gesturesBalanced());
}

TEST_F (DividerFixture, ParameterChangesFromAnySourceReachOnChangeButNotTheShownValue)
{
    divider.showFrequency (1000.0f);
    const int changesBefore = changes;
    // The divider did not cause this write, yet its owner must hear of it once in order to work
    // out the frequencies to show.
    setParameter (3000.0f);
    EXPECT_EQ (changes, changesBefore + 1);
    EXPECT_EQ (divider.getFrequency(), 1000.0f) << "the editor shows the spaced value through showFrequency";
    EXPECT_EQ (divider.getValueLabel().getText(), "1 kHz");
}

TEST_F (DividerFixture, KeepsItsAccessibilityTextsAndLayout)
{
    EXPECT_EQ (divider.getTitle(), "Lo-mid to hi-mid boundary");
    EXPECT_EQ (divider.getDescription(), "Drag horizontally or press Return to type the crossover frequency");
    EXPECT_EQ (divider.getTooltip(), "Drag left/right, or double-click to enter Hz");
    EXPECT_TRUE (divider.getWantsKeyboardFocus());
    // The label sits 9 px in from the sides and 2 px from top and bottom: 72 - 18 = 54 wide and 22
    // - 4 = 18 high.
    EXPECT_EQ (divider.getValueLabel().getBounds(), juce::Rectangle<int> (9, 2, 54, 18));
    divider.setSize (10, 3);
    // 10 - 18 and 3 - 4 would be negative; the size stops at zero and the position stays where it
    // was.
    EXPECT_EQ (divider.getValueLabel().getBounds(), juce::Rectangle<int> (9, 2, 0, 0));
}

/** How a divider's look changed between two pictures of it (its own area, `zoom` pixels to one of its own):
    the share of the straight parts of its pill's outline where some pixel near the edge changed by 3:1 or
    more (judged along each column of the top and bottom edges and each row of the left and right ones), how
    many pixels of the whole picture changed by 3:1 or more, and the length of the outline in pixels. */
struct LookChange
{
    double outlineShare = 0.0;
    int strongPixels = 0;
    // At zoom 1 the two sides are 71 and 16 px: 2 * 87 = 174, less about 6.87 for the corners,
    // gives 167.
    int outlineLength = 0;
};

LookChange lookChange (const juce::Image& before, const juce::Image& after, float zoom)
{
    LookChange change;
    // The zeros returned here fail the callers' demand for a share of 1, so a missing picture or
    // one of another size cannot pass as a good look.
    if (!before.isValid() || before.getBounds() != after.getBounds())
        return change;

    const int w = before.getWidth(), h = before.getHeight();
    // The ratio does not depend on which colour is the lighter one, so brightening and darkening
    // count alike.
    const auto strong = [&] (int x, int y)
    { return kovo_ui::contrastRatio (after.getPixelAt (x, y), before.getPixelAt (x, y)) >= 3.0; };

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            change.strongPixels += strong (x, y) ? 1 : 0;

    // The pill spans the divider's width and leaves 3 px above and below it; its corners are rounded by 4 px.
    // "Near" is within a pixel and a half of the divider's own, and one more for where the edge falls.
    const int reach = static_cast<int> (std::ceil (1.5f * zoom)) + 1;
    const int top = juce::roundToInt (3.0f * zoom), bottom = h - juce::roundToInt (3.0f * zoom);
    // The rounded corners and their surroundings are left out. At zoom 1, reach is 3 and corner 7,
    // so columns 7 to 64 of 72 and rows 10 and 11 of 22 are judged, which makes 120 places.
    const int corner = juce::roundToInt (4.0f * zoom) + reach;
    // The upper bounds are exclusive, and the area is cut to the picture. This matters at zoom
    // 0.7, where top - reach is 2 - 3 = -1.
    const auto anyIn = [&] (int x0, int x1, int y0, int y1)
    {
        for (int y = std::max (0, y0); y < std::min (h, y1); ++y)
            for (int x = std::max (0, x0); x < std::min (w, x1); ++x)
                if (strong (x, y))
                    return true;
        return false;
    };

    int judged = 0, shown = 0;
    for (int x = corner; x < w - corner; ++x)
    {
        judged += 2;
        // One strong pixel in this short piece of column is enough, because the exact row of the
        // edge depends on the zoom and on rounding.
        shown += anyIn (x, x + 1, top - reach, top + reach) ? 1 : 0;
        shown += anyIn (x, x + 1, bottom - reach, bottom + reach) ? 1 : 0;
    }
    for (int y = top + corner; y < bottom - corner; ++y)
    {
        judged += 2;
        // The left and right edges lie on the picture's border, so the search can go only inwards.
        shown += anyIn (0, reach, y, y + 1) ? 1 : 0;
        shown += anyIn (w - reach, w, y, y + 1) ? 1 : 0;
    }
    // A picture too small to have a straight part gives 0 instead of a division by zero. With
    // every place shown, equal numbers divide to exactly 1.0, which is why callers can ask for >=
    // 1.0.
    change.outlineShare = judged > 0 ? shown / static_cast<double> (judged) : 0.0;
    // The pill's perimeter: its four rounded corners are shorter than square ones by (8 - 2 pi) times 4 px.
    change.outlineLength
        = juce::roundToInt (zoom * (2.0f * (72.0f - 1.0f + 22.0f - 6.0f) - (8.0f - 2.0f * 3.14159f) * 4.0f));
    return change;
}

/** The largest contrast between the pixels of two pictures of one area (21 when their sizes differ). */
double strongestChange (const juce::Image& a, const juce::Image& b)
{
    // 21 is the contrast of black against white, the highest there is, so pictures that cannot be
    // compared fail the callers' limit of 1.5.
    if (!a.isValid() || a.getBounds() != b.getBounds())
        return 21.0;
    // Equal colours have a ratio of 1, so this is the result for identical pictures.
    double strongest = 1.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            strongest
                = std::max (strongest, kovo_ui::contrastRatio (a.getPixelAt (x, y), b.getPixelAt (x, y)));
    return strongest;
}

/** The whole window with its three dividers on the desktop, driven by the X server's own keys. */
class DividerFocusTest : public test::RealKeysFixture
{
protected:
    /** Sets the window's skin and size, keeps the dividers on the screen (at zoom 2 the window is wider than
        it) and the pointer off them, and returns once the server shows the window so. */
    void showAt (const juce::String& themeId, float zoom)
    {
        access().setTheme (themeId);
        editor->setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
        editor->setTopLeftPosition (zoom > 1.5f ? -300 : 0, 0);
        input.moveTo ({ 1275, 1019 });
        // The window takes the keyboard back from any other program first, as when the user clicks into it.
        editor->toFront (true);
        // The X server sends typed keys to the window holding the keyboard, so nothing may be
        // typed before this is true.
        ASSERT_TRUE (test::dispatchUntil ([&] { return editor->getPeer()->isFocused(); }));
        ASSERT_TRUE (test::waitForTheWindowSystem (*editor));
        // Keeps the keyboard off the dividers, so that pictures taken right after showAt show them
        // unlit.
        access().canvas().grabKeyboardFocus();
        ASSERT_TRUE (test::dispatchUntil (
            [&]
            {
                return test::xserver::hasSize (test::nativeWindowOf (*editor), editor->getWidth(),
                                               editor->getHeight());
            }));
        ASSERT_TRUE (test::waitForTheWindowSystem (*editor));
        // Comes last: a picture taken before the new size and skin are on the screen would be a
        // wrong reference.
        ASSERT_TRUE (test::waitUntilTheScreenShowsWhatWasPainted (*editor));
    }

    /** A fresh rendering of a divider with what lies under it, at the window's pixels. */
    juce::Image rendering (PlateEditor::CrossoverDivider& divider)
    {
        // Taken from the editor rather than the divider, so the area is first converted to the
        // editor's coordinates. The scale is 1 because the zoom is already part of the editor's
        // size.
        return editor->createComponentSnapshot (editor->getLocalArea (&divider, divider.getLocalBounds()),
                                                true, 1.0f);
    }
};

TEST_F (DividerFocusTest, TabStopsOnceAtEachDividerAndTheScreenShowsOnlyTheOneHoldingTheKeyboardLit)
{
    // The skins and sizes where dividers were seen to stay lit on the screen after Tab had moved on, and a
    // light skin.
    const std::pair<const char*, float> cases[] = {
        { "kovoSteel", 0.7f },   { "kovoSteel", 1.0f },  { "nightwire", 1.0f },
        { "driftwood77", 1.0f }, { "spaceAge66", 1.0f }, { "brasswork", 2.0f },
    };

    for (const auto& [themeId, zoom] : cases)
    {
        SCOPED_TRACE (juce::String (themeId) + " at zoom " + juce::String (zoom));
        showAt (themeId, zoom);
        // An ASSERT that fails inside showAt returns from showAt alone, so the test has to stop
        // itself here.
        if (HasFatalFailure())
            return;

        std::array<juce::Image, 3> unlit;
        for (int j = 0; j < 3; ++j)
        {
            // Read from the screen, not rendered afresh: a divider that was painted correctly but
            // not updated on the screen would look right in a rendering.
            unlit[j] = test::screenImage (*access().divider (j), access().divider (j)->getLocalBounds());
            ASSERT_TRUE (unlit[j].isValid()) << "divider " << j << " is on the screen";
        }

        // What the screen shows of each divider against its unlit look, with the keyboard on `lit` (-1:
        // none).
        const auto expectOnScreen = [&] (int lit, const char* when)
        {
            ASSERT_TRUE (test::waitUntilTheScreenShowsWhatWasPainted (*editor));
            for (int j = 0; j < 3; ++j)
            {
                auto& divider = *access().divider (j);
                const auto shown = test::screenImage (divider, divider.getLocalBounds());
                // All three dividers are looked at each time, so a light left behind on the
                // previous one is found as well as one missing on the current one.
                if (j == lit)
                {
                    const auto change = lookChange (unlit[j], shown, zoom);
                    EXPECT_GE (change.outlineShare, 1.0)
                        << "divider " << j << " holding the keyboard " << when;
                    // The share needs only one changed pixel per place; this count also demands
                    // that the change be about as large as a line one pixel thick around the pill.
                    EXPECT_GE (change.strongPixels, change.outlineLength) << "divider " << j << " " << when;
                }
                else
                {
                    // Painted again in a smaller region, its rounded corners may differ by a shade.
                    EXPECT_LT (strongestChange (unlit[j], shown), 1.5)
                        << "divider " << j << " looks unfocused " << when << " (keyboard on " << lit << ")";
                }
            }
        };

        // Forward from the canvas to the first divider.
        juce::Component* now = nullptr;
        // The limit of 80 keeps a broken tab order from looping for ever; the check below then
        // reports it.
        for (int step = 0; step < 80 && now != access().divider (0); ++step)
            now = tab();
        ASSERT_EQ (now, access().divider (0));
        expectOnScreen (0, "after Tab reached it");

        // On the middle divider the text entry is opened first: the keyboard leaves from inside it.
        for (int j = 0; j < 3; ++j)
        {
            auto& divider = *access().divider (j);
            if (j == 1)
            {
                // While the entry is open, the keyboard is in a text editor inside the divider.
                // Tab must still lead to the next divider, not to another stop within this one.
                input.typeKey (returnKey);
                ASSERT_TRUE (test::dispatchUntil ([&] { return divider.getValueLabel().isBeingEdited(); }));
            }
            now = tab();
            ASSERT_NE (now, nullptr) << "Tab moved on from divider " << j;
            if (j < 2)
            {
                EXPECT_EQ (now, access().divider (j + 1)) << "one stop per divider, after divider " << j;
                // The extra stop has been reported by now; one more Tab lets the remaining checks
                // run from the right place.
                if (now != access().divider (j + 1))
                    now = tab();
                ASSERT_EQ (now, access().divider (j + 1));
                expectOnScreen (j + 1, "after Tab moved on to it");
            }
            else
            {
                // The search begins at the parent of the focused component, so it finds a stop on
                // something inside a divider.
                EXPECT_EQ (now->findParentComponentOfClass<PlateEditor::CrossoverDivider>(), nullptr)
                    << "one stop per divider, after the last";
                if (now->findParentComponentOfClass<PlateEditor::CrossoverDivider>() != nullptr)
                    now = tab();
                expectOnScreen (-1, "after Tab left the last divider");
            }
        }

        // And back: Shift-Tab lights each again, and only it.
        for (int j = 2; j >= 0; --j)
        {
            // The first round starts from the component after the last divider, so going back must
            // reach divider 2 first.
            now = tab (true);
            EXPECT_EQ (now, access().divider (j)) << "Shift-Tab, one stop per divider";
            if (now != access().divider (j))
                now = tab (true);
            ASSERT_EQ (now, access().divider (j));
            expectOnScreen (j, "after Shift-Tab reached it");
        }
        // Here the keyboard leaves divider 0 without a Tab key, and its light must go out all the
        // same.
        access().canvas().grabKeyboardFocus();
        expectOnScreen (-1, "after the keyboard went back to the window");
    }
}

TEST_F (DividerFocusTest, TheScreenShowsADividerUnlitOnceAnotherProgramTakesTheKeyboardFromItOrItsEntry)
{
    // Beside the window, as a host's own window or any other program's would be.
    test::AnotherProgram otherProgram (1100, 100, 120, 120);
    // Made once and used in all four rounds; showAt takes the keyboard back from it at the start
    // of each.
    ASSERT_TRUE (otherProgram.isAvailable()) << "no second X client could be made";

    for (const char* themeId : { "kovoSteel", "nightwire" })
    {
        for (const bool entryOpen : { false, true })
        {
            SCOPED_TRACE (juce::String (themeId)
                          + (entryOpen ? ", its text entry open" : ", the divider itself"));
            showAt (themeId, 1.0f);
            if (HasFatalFailure())
                return;

            auto& divider = *access().divider (1);
            const auto unlit = test::screenImage (divider, divider.getLocalBounds());
            ASSERT_TRUE (unlit.isValid());

            // A click gives the divider the keyboard (each 12 px from the last, so that two never make a
            // double-click); the pointer then leaves it, so that only the keyboard lights it.
            input.click (divider.getScreenBounds().getCentre().translated (entryOpen ? 6 : -6, 0));
            // False leaves out child components: the divider itself must hold the keyboard,
            // because the Return typed below is meant for it.
            ASSERT_TRUE (test::dispatchUntil ([&] { return divider.hasKeyboardFocus (false); }));
            input.moveTo ({ 1275, 1019 });
            ASSERT_TRUE (test::waitUntilTheScreenShowsWhatWasPainted (*editor));
            EXPECT_GE (
                lookChange (unlit, test::screenImage (divider, divider.getLocalBounds()), 1.0f).outlineShare,
                1.0)
                << "lit while it holds the keyboard";
            if (entryOpen)
            {
                input.typeKey (returnKey);
                ASSERT_TRUE (test::dispatchUntil ([&] { return divider.getValueLabel().isBeingEdited(); }));
            }

            ASSERT_TRUE (otherProgram.takeKeyboard());
            // True includes child components, so this also waits for the entry's text editor to
            // lose the keyboard.
            ASSERT_TRUE (test::dispatchUntil ([&] { return !divider.hasKeyboardFocus (true); }));
            // The entry must close by itself when the keyboard goes elsewhere, without Return or
            // Tab.
            ASSERT_TRUE (test::dispatchUntil ([&] { return !divider.getValueLabel().isBeingEdited(); }));
            ASSERT_TRUE (test::waitForTheWindowSystem (*editor));
            ASSERT_TRUE (test::waitUntilTheScreenShowsWhatWasPainted (*editor));
            EXPECT_LT (strongestChange (unlit, test::screenImage (divider, divider.getLocalBounds())), 1.5)
                << "the divider looks unfocused once the keyboard has gone to another program";
            // Shows that the window did not take the keyboard back while it closed the entry and
            // painted itself again.
            EXPECT_TRUE (otherProgram.hasKeyboard());
        }
    }
}

TEST_F (DividerFocusTest, AFocusedDividerChangesByThreeToOneOverItsWholeOutlineInEverySkinAndZoom)
{
    const float zooms[] = { 1.0f, 0.7f, 2.0f };
    for (const float zoom : zooms)
    {
        for (const auto& theme : kovo_ui::themes())
        {
            SCOPED_TRACE (theme.id + " at zoom " + juce::String (zoom));
            access().setTheme (theme.id);
            // The position is left alone, unlike in showAt: the pictures here are rendered from
            // the components, so the window need not fit on the screen.
            editor->setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
            input.moveTo ({ 1275, 1019 });

            for (int j = 0; j < 3; ++j)
            {
                auto& divider = *access().divider (j);
                access().canvas().grabKeyboardFocus();
                // Waits until neither the divider nor anything inside it has the keyboard, so that
                // the first picture really is the unfocused one.
                ASSERT_TRUE (test::dispatchUntil ([&] { return !divider.hasKeyboardFocus (true); }));
                const auto unfocused = rendering (divider);
                divider.grabKeyboardFocus();
                ASSERT_TRUE (test::dispatchUntil ([&] { return divider.hasKeyboardFocus (true); }));
                const auto focused = rendering (divider);

                const auto change = lookChange (unfocused, focused, zoom);
                EXPECT_GE (change.outlineShare, 1.0)
                    << "divider " << j << ": the outline changes by 3:1 all round";
                EXPECT_GE (change.strongPixels, change.outlineLength)
                    << "divider " << j << ": at least as many pixels as its outline change by 3:1";

                // One picture per skin is enough to look at; the checks above cover the other
                // dividers and zooms.
                if (j == 0 && zoom == 1.0f)
                {
                    // The divider unfocused above, focused below, six times as large.
                    const int w = focused.getWidth(), h = focused.getHeight();
                    // Two pictures six times as high with a 6 px gap between them: 72 x 22 px
                    // becomes 432 x 270.
                    juce::Image pair (juce::Image::RGB, w * 6, h * 12 + 6, true);
                    juce::Graphics g (pair);
                    g.fillAll (juce::Colours::white);
                    // Low quality keeps the enlarged pixels as sharp squares; smoothing would blur
                    // the thin outline.
                    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                    g.drawImage (unfocused, 0, 0, w * 6, h * 6, 0, 0, w, h);
                    g.drawImage (focused, 0, h * 6 + 6, w * 6, h * 6, 0, 0, w, h);
                    test::writePng (pair, "divider-unfocused-and-focused-" + theme.id);
                }
            }
        }
    }
    access().canvas().grabKeyboardFocus();
}

struct SelectorFixture : public ::testing::Test
{
    BrevaroProcessor processor;
    juce::RangedAudioParameter& plates = *processor.apvts.getParameter ("plates");
    // Must stand before the selector, which already reports a count while it is being constructed
    // and would otherwise write to a vector that does not exist yet.
    std::vector<int> reported;
    PlateEditor::PlateCountSelector selector { processor.apvts,
                                               [this] (int count) { reported.push_back (count); } };

    void setChoice (float normalised) { plates.setValueNotifyingHost (normalised); }
};

TEST_F (SelectorFixture, ReportsTheCurrentCountDuringConstructionAndFollowsTheParameter)
{
    // Compares the whole list, so construction reports exactly once.
    EXPECT_EQ (reported, std::vector<int> { 4 });

    struct Case
    {
        float index;
        int count;
    };

    // Plain choice indices as the attachment hands them over; the last ones only a broken host could send.
    const Case cases[] = { { 2.0f, 3 },
                           { 0.0f, 1 },
                           { 1.0f, 2 },
                           { 3.0f, 4 },
                           { std::numeric_limits<float>::quiet_NaN(), 4 },
                           { 1.4f, 2 },
                           { 7.0f, 4 },
                           { -2.0f, 1 },
                           { -std::numeric_limits<float>::infinity(), 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);

        // Only whole indices from 0 to 3 can travel through the parameter unchanged. The others go
        // straight to showChoice; NaN lands there too, because it is not equal to itself.
        if (c.index == std::round (c.index) && c.index >= 0.0f && c.index <= 3.0f)
            setChoice (plates.convertTo0to1 (c.index));
        else
            selector.showChoice (c.index);

        // The count is the index rounded, held to 0..3, plus one: 1.4 gives 2, 7 gives 4 and -2
        // gives 1. The values that are not finite give 4, even minus infinity. Looking at the last
        // report leaves open whether an unchanged count is reported again.
        EXPECT_EQ (reported.back(), c.count);
        EXPECT_EQ (selector.getSelectedIndex(), c.count - 1);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (selector.getButton (i).getToggleState(), i == c.count - 1) << "button " << i;
    }
}

TEST_F (SelectorFixture, ClickingAButtonWritesOneGestureAndTheSelectedOneWritesNothing)
{
    test::ParameterRecorder recorder (plates);

    // triggerClick posts a message instead of clicking at once, so the messages must run before
    // anything is checked.
    selector.getButton (1).triggerClick();
    test::pumpMessages();

    // The parameter holds the index, which is one less than the reported count.
    EXPECT_EQ (plates.convertFrom0to1 (plates.getValue()), 1.0f);
    EXPECT_EQ (recorder.count ("begin"), 1);
    EXPECT_TRUE (recorder.gesturesBalanced());
    EXPECT_EQ (reported.back(), 2);

    // Forgets the first click, so that any event found below belongs to the second.
    recorder.events.clear();
    selector.getButton (1).triggerClick();
    test::pumpMessages();
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_TRUE (selector.getButton (1).getToggleState());
}

TEST_F (SelectorFixture, LaysOutALabelAndFourConnectedButtons)
{
    struct Case
    {
        int width;
        std::array<int, 4> buttonWidths;
    };

    // The buttons share what the 43 px label leaves, in whole pixels, and the last one gets the
    // remainder: 245 - 43 = 202 gives 50, 50, 50 and 52, while 139 - 43 = 96 gives 24 each.
    const Case cases[] = { { 243, { 50, 50, 50, 50 } },
                           { 245, { 50, 50, 50, 52 } },
                           { 139, { 24, 24, 24, 24 } },
                           { 43, { 0, 0, 0, 0 } },
                           { 20, { 0, 0, 0, 0 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        selector.setSize (c.width, 20);
        // In a selector narrower than the label, the empty buttons start at its right edge: at x =
        // 20 for a width of 20.
        int x = std::min (c.width, 43);

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (selector.getButton (i).getBounds(),
                       juce::Rectangle<int> (x, 0, c.buttonWidths[i], 20));
            // Each button must begin where the one before it ends, without a gap or an overlap.
            x += c.buttonWidths[i];
        }
    }

    // The outer buttons are joined on their inner side only, which leaves the two ends of the row
    // free.
    EXPECT_EQ (selector.getButton (0).getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ (selector.getButton (2).getConnectedEdgeFlags(),
               juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ (selector.getButton (3).getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    // The first title has the singular "plate", the last the plural.
    EXPECT_EQ (selector.getButton (0).getTitle(), "Voice sound with 1 plate");
    EXPECT_EQ (selector.getButton (3).getTitle(), "Voice sound with 4 plates");
}

} // namespace
} // namespace brevaro
