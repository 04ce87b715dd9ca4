// The labelled knob, the level meter's ballistics and drawing, and the limit light.

#include "EditorTestSupport.h"
#include "ParameterRecorder.h"

#include <cmath>

namespace brevaro::test
{
namespace
{
using Knob = PlateEditor::Knob;
using LevelMeter = PlateEditor::LevelMeter;
using LimitLed = PlateEditor::LimitLed;

struct SuffixCase
{
    const char* parameterID;
    const char* suffix;
};
} // namespace

// A knob takes its unit from the parameter it is bound to, so "decay" gives seconds while
// "band1Decay" must stay a bare number.
TEST (KnobTest, UnitSuffixesOnlyForSecondsMillisecondsAndHertz)
{
    BrevaroProcessor processor;
    const std::vector<SuffixCase> cases {
        { "decay", " s" },    { "predelay", " ms" }, { "wetLoCut", " Hz" }, { "xover1", " Hz" },
        { "band1Decay", "" }, { "mix", "" },         { "band2Size", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterID);
        // The knob binds to the processor's parameters, so the processor is declared outside the
        // loop and outlives each knob.
        Knob knob (processor.apvts, c.parameterID, "Name", false);
        EXPECT_EQ (knob.slider.getTextValueSuffix(), c.suffix);
        // The suffix property alone is not enough: the text the slider writes for its current
        // value must end in the unit too.
        EXPECT_TRUE (knob.slider.getTextFromValue (knob.slider.getValue()).endsWith (c.suffix));
    }
}

TEST (KnobTest, BuildsItsCaptionValueBoxAndBinding)
{
    BrevaroProcessor processor;
    Knob knob (processor.apvts, "predelay", "Pre-Delay", true);
    // The caption is written in capitals, while the title read by accessibility tools keeps the
    // spelling it was given.
    EXPECT_EQ (knob.label.getText(), "PRE-DELAY");
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.slider.isTextBoxEditable());
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 50);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 16);
    EXPECT_EQ (knob.slider.getTitle(), "Pre-Delay");
    EXPECT_EQ (knob.slider.getDescription(), "Pre-Delay parameter");
    // Both flags start as true, so the check below passes only if the label really reports false.
    // A label that ignores clicks lets them through to what lies behind it.
    bool clicks = true, childClicks = true;
    knob.label.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // The caption takes the top 13 rows and the slider the remaining 72 - 13 = 59.
    knob.setSize (126, 72);
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, 126, 13));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 13, 126, 59));
    // At a height below the caption's 13 rows, the caption is cut to the 8 that exist instead of
    // running past the knob's edge.
    knob.setSize (126, 8);
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, 126, 8));

    // With false as the last argument the knob uses its larger layout: a value box 58 wide instead
    // of 50 and a caption of 15 rows instead of 13.
    Knob wide (processor.apvts, "mix", "Mix", false);
    wide.setSize (106, 80);
    EXPECT_EQ (wide.slider.getTextBoxWidth(), 58);
    EXPECT_EQ (wide.label.getBounds(), juce::Rectangle<int> (0, 0, 106, 15));
}

TEST (KnobTest, DoubleClickReturnsTheParameterToItsDefaultInOneGesture)
{
    BrevaroProcessor processor;
    Knob knob (processor.apvts, "mix", "Mix", false);
    knob.setSize (106, 80);
    auto* parameter = processor.apvts.getParameter ("mix");
    // The parameter is moved off its default first; otherwise the final comparison could pass
    // without the double-click doing anything.
    parameter->setValueNotifyingHost (0.9f);
    knob.slider.setValue (knob.slider.getValue(), juce::dontSendNotification);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The event is built by hand with a click count of 2 and handed straight to the slider, so no
    // real mouse or timing is involved.
    const juce::MouseEvent click (source, { 50.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f,
                                  0.0f, 0.0f, 0.0f, 0.0f, &knob.slider, &knob.slider,
                                  juce::Time::getCurrentTime(), { 50.0f, 40.0f },
                                  juce::Time::getCurrentTime(), 2, false);
    knob.slider.mouseDoubleClick (click);
    EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
}

TEST (KnobTest, AKnobDestroyedInTheMiddleOfADragEndsTheHostsGesture)
{
    // The window rebuilds the focused knobs when the focused band changes, also under a drag.
    BrevaroProcessor processor;
    // The recorder lives outside the inner scopes because the "end" of the first gesture arrives
    // while the knob is being destroyed.
    ParameterRecorder recorder (*processor.apvts.getParameter ("band3Size"));
    {
        Knob knob (processor.apvts, "band3Size", "Size", true);
        knob.setSize (126, 72);
        knob.slider.mouseDown (mouseEventAt (knob.slider, 60, 30, { 60, 30 }));
        knob.slider.mouseDrag (mouseEventAt (knob.slider, 60, 10, { 60, 30 }, 1, true));
        // One gesture is open here and no mouse-up follows, so closing it is left to the knob's
        // destruction at the end of this scope.
        ASSERT_EQ (recorder.count ("begin"), 1);
    }
    EXPECT_EQ (recorder.count ("end"), 1);
    EXPECT_TRUE (recorder.gesturesBalanced());

    // A drag that ended of itself is not ended a second time.
    recorder.events.clear();
    {
        Knob knob (processor.apvts, "band3Size", "Size", true);
        knob.setSize (126, 72);
        knob.slider.mouseDown (mouseEventAt (knob.slider, 60, 30, { 60, 30 }));
        knob.slider.mouseUp (mouseEventAt (knob.slider, 60, 30, { 60, 30 }));
    }
    EXPECT_EQ (recorder.count ("begin"), 1);
    // The mouse-up has already closed this gesture; a count of 2 would mean the destructor had
    // sent another end to the host.
    EXPECT_EQ (recorder.count ("end"), 1);
}

TEST (KnobTest, ValueBoxShowsTheParametersOwnTextWhereItFitsAndReadsTypedValuesInFull)
{
    struct TextCase
    {
        const char* themeId;
        const char* parameterID;
        // In the parameter's own units, not the 0 to 1 range that hosts use; it is converted
        // before it is set.
        float value;
        const char* text;
    };
    // A narrow face holds the parameter's own three decimals and unit; the widest face holds them for short
    // values and writes long ones as short as the frequency texts.
    const TextCase cases[] {
        { "kovoSteel", "decay", 3.0f, "3.000 s" },        { "kovoSteel", "wetLoCut", 35.0f, "35 Hz" },
        { "kovoSteel", "mix", 0.35f, "0.350" },           { "kovoSteel", "tilt", -0.88f, "-0.880" },
        { "kovoSteel", "predelay", 0.0f, "0.000 ms" },    { "kovoSteel", "orbitRate", 0.5f, "0.500 Hz" },
        { "kovoSteel", "band1Shape", 2.0f, "2.000" },     { "brasswork", "predelay", 250.0f, "250.000 ms" },
        { "neonGrid86", "decay", 3.0f, "3.000 s" },       { "neonGrid86", "mix", 0.35f, "0.350" },
        { "neonGrid86", "tilt", -0.88f, "-0.880" },       { "neonGrid86", "wetLoCut", 35.0f, "35 Hz" },
        { "neonGrid86", "wetLoCut", 250.0f, "250 Hz" },   { "neonGrid86", "predelay", 250.0f, "250 ms" },
        { "neonGrid86", "predelay", 101.355f, "101 ms" }, { "neonGrid86", "decay", 10.808f, "10.8 s" },
        { "neonGrid86", "orbitRate", 0.02f, "0.02 Hz" },
    };

    BrevaroProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.themeId) + " " + c.parameterID + " " + c.text);
        kovo_ui::KovoLookAndFeel lookAndFeel (kovo_ui::findTheme (c.themeId));
        // The knob is made anew for each row, since the text depends on the skin's face as well as
        // on the value.
        Knob knob (processor.apvts, c.parameterID, "Name", false);
        knob.setLookAndFeel (&lookAndFeel);
        knob.applyColours();
        knob.setSize (106, 80);
        auto* parameter = processor.apvts.getParameter (c.parameterID);
        // Set through the parameter, not the slider, so the box text also shows that the knob
        // follows changes coming from the host's side.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));
        // For 101.355 ms in the widest face the box reads "101 ms", while the parameter's own
        // text, checked next, is still "101.355".
        EXPECT_EQ (valueBoxOf (knob.slider)->getText(), c.text);
        // Hosts keep reading the parameter's own text.
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (c.value, 3));
        // A component keeps only a pointer to its look-and-feel, so the knob lets go of it before
        // this iteration's skin is destroyed.
        knob.setLookAndFeel (nullptr);
    }

    // A typed value keeps the parameter's own precision, with or without its unit.
    Knob lowCut (processor.apvts, "wetLoCut", "Low Cut", false);
    for (const auto* typed : { "62.5 Hz", "62.5" })
    {
        // Back to 35 Hz before each text, so the second pass cannot succeed on the 62.5 left by
        // the first.
        lowCut.slider.setValue (35.0, juce::sendNotificationSync);
        // Setting the label's text with a synchronous notification takes the same path as a
        // finished edit, so the parameter has changed when the call returns.
        valueBoxOf (lowCut.slider)->setText (typed, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("wetLoCut")->load(), 62.5f) << typed;
    }
    Knob mix (processor.apvts, "mix", "Mix", false);
    valueBoxOf (mix.slider)->setText ("0.123", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 0.123f);
}

TEST (KnobTest, AnUnknownParameterLeavesTheKnobUnbound)
{
    BrevaroProcessor processor;
    Knob knob (processor.apvts, "noSuchParameter", "Ghost", false);
    EXPECT_EQ (knob.slider.getTextValueSuffix(), "");
    // The whole state is compared as text, so a change to any parameter would show, not just to
    // one picked in advance.
    const auto before = processor.apvts.copyState().toXmlString();
    knob.slider.setValue (knob.slider.getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), before);
}

//======================================================================================================================
namespace
{
// Levels set by the test and read by a meter at each tick. The function from source() captures
// this object's address, so the object must outlive the meter and must not move.
struct ScriptedSource
{
    float rms = 0.0f, peak = 0.0f;
    LevelMeter::Source source()
    {
        return [this] (float& r, float& p)
        {
            r = rms;
            p = peak;
        };
    }
};

// Each call stands for one timer step of 1/30 s, the step that the expected values below are
// worked out with, so 30 ticks make one second.
void ticks (LevelMeter& meter, int count)
{
    for (int i = 0; i < count; ++i)
        meter.timerCallback();
}
} // namespace

TEST (LevelMeterTest, BallisticsRiseFallAndHoldThePeak)
{
    ScriptedSource input;
    LevelMeter meter ("IN", "tip", input.source());
    meter.stopTimer(); // stepped by hand

    input.rms = 0.5f;
    input.peak = 0.8f;
    meter.timerCallback();
    // One step of 1/30 s against 0.05 s is 1/1.5 of the time constant, so the bar reaches about
    // 0.243 of the way to 0.5, while the peak jumps there at once.
    EXPECT_NEAR (meter.getRmsLevel(), 0.5f * (1.0f - std::exp (-1.0f / 1.5f)), 1.0e-5f); // tau 0.05 s
    EXPECT_EQ (meter.getPeakHold(), 0.8f);
    ticks (meter, 30);
    EXPECT_NEAR (meter.getRmsLevel(), 0.5f, 1.0e-4f);

    // Silence: the bar falls with 0.30 s, the tick stays a second and then falls with 0.45 s.
    input.rms = 0.0f;
    input.peak = 0.0f;
    ticks (meter, 9);
    // Nine ticks are 0.30 s, exactly one time constant, so 0.5 has dropped to 0.5/e, about 0.184.
    EXPECT_NEAR (meter.getRmsLevel(), 0.5f * std::exp (-1.0f), 1.0e-3f);
    // This makes 29 silent ticks, just inside the one-second hold; the next two carry the peak
    // past it.
    ticks (meter, 20);
    EXPECT_EQ (meter.getPeakHold(), 0.8f);
    ticks (meter, 2);
    const float falling = meter.getPeakHold();
    EXPECT_LT (falling, 0.8f);
    meter.timerCallback();
    // Once falling, each tick multiplies the peak by the same factor, 1/30 s over 0.45 s being
    // 1/13.5, or about 0.929.
    EXPECT_NEAR (meter.getPeakHold(), falling * std::exp (-1.0f / 13.5f), 1.0e-5f);

    // Down to exactly nothing, after which it stays put.
    ticks (meter, 400);
    // Decay by a factor alone would still leave a tiny remainder after 400 ticks, so exact zero
    // shows that the meter cuts small values off.
    EXPECT_EQ (meter.getRmsLevel(), 0.0f);
    EXPECT_EQ (meter.getPeakHold(), 0.0f);

    // A louder peak while holding takes over at once.
    input.peak = 0.3f;
    // This tick starts a new hold at 0.3, so the 0.6 that follows arrives in the middle of it.
    meter.timerCallback();
    input.peak = 0.6f;
    meter.timerCallback();
    EXPECT_EQ (meter.getPeakHold(), 0.6f);
}

TEST (LevelMeterTest, LevelsThatAreNotNumbersOrNegativeCountAsSilence)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -0.5f })
    {
        SCOPED_TRACE (bad);
        ScriptedSource input { 0.5f, 0.5f };
        ScriptedSource silent;
        LevelMeter meter ("IN", "tip", input.source());
        LevelMeter reference ("IN", "tip", silent.source());
        meter.stopTimer();
        ticks (meter, 40);
        reference.stopTimer();
        // Only the two numbers are copied; the reference meter still reads from "silent". Both
        // meters thus start from the same levels after 40 ticks.
        silent = input;
        ticks (reference, 40);

        input.rms = input.peak = bad;
        silent.rms = silent.peak = 0.0f;
        // Fifty ticks outlast the 30 of the peak's hold, so both the hold and the fall are
        // compared. A NaN that got into the meter would fail too, as it equals nothing.
        ticks (meter, 50);
        ticks (reference, 50);
        EXPECT_EQ (meter.getRmsLevel(), reference.getRmsLevel());
        EXPECT_EQ (meter.getPeakHold(), reference.getPeakHold());
    }
}

TEST (LevelMeterTest, ScaleRunsFromMinusSixtyToZeroDecibels)
{
    EXPECT_EQ (LevelMeter::levelToMeterFraction (0.0f), 0.0f);
    EXPECT_EQ (LevelMeter::levelToMeterFraction (-1.0f), 0.0f);
    EXPECT_EQ (LevelMeter::levelToMeterFraction (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (LevelMeter::levelToMeterFraction (0.001f), 0.0f);
    // The scale is linear in decibels: 10^-1.5 is -30 dB, halfway between -60 and 0. Levels
    // outside the range are clamped, so 4.0, about +12 dB, still gives 1.
    EXPECT_NEAR (LevelMeter::levelToMeterFraction (std::pow (10.0f, -1.5f)), 0.5f, 1.0e-5f);
    EXPECT_EQ (LevelMeter::levelToMeterFraction (1.0f), 1.0f);
    EXPECT_EQ (LevelMeter::levelToMeterFraction (4.0f), 1.0f);
}

namespace
{
// A component in a skin, rendered at its size.
template <typename Widget> juce::Image renderInTheme (Widget& widget, const char* themeId, int w, int h)
{
    kovo_ui::KovoLookAndFeel lookAndFeel (kovo_ui::findTheme (themeId));
    widget.setLookAndFeel (&lookAndFeel);
    widget.setSize (w, h);
    auto image = render (widget);
    // The skin is local to this function while the widget lives on, so it must be detached before
    // returning.
    widget.setLookAndFeel (nullptr);
    return image;
}

// The colour in a row of pixels nearest to a colour.
int nearestInRow (const juce::Image& image, int y, juce::Colour colour)
{
    int best = 1000;
    // Both colours are made opaque, so only their hue and brightness count. The smaller the result
    // the closer the match; an image without width returns the starting 1000.
    for (int x = 0; x < image.getWidth(); ++x)
        best = std::min (best,
                         colourDistance (image.getPixelAt (x, y).withAlpha (1.0f), colour.withAlpha (1.0f)));
    return best;
}
} // namespace

TEST (LevelMeterTest, PeakTickTurnsToTheWarningColourAboveMinusHalfADecibel)
{
    const auto& theme = kovo_ui::findTheme ("kovoModern");
    // Half a decibel below full scale is about 0.944, so 0.95 (-0.45 dB) warns and 0.94 (-0.54 dB)
    // does not.
    for (const auto& [peak, warns] : { std::pair { 0.95f, true }, std::pair { 0.94f, false } })
    {
        SCOPED_TRACE (peak);
        // With the RMS at zero there is no bar, so a match in the row can only come from the peak
        // tick.
        ScriptedSource input { 0.0f, peak };
        LevelMeter meter ("OUT", "tip", input.source());
        meter.stopTimer();
        // One tick is enough, because the peak hold takes a louder peak at once.
        meter.timerCallback();
        const auto image = renderInTheme (meter, "kovoModern", 100, 24);
        writePng (image, juce::String ("meter-peak-") + juce::String (peak));
        EXPECT_EQ (nearestInRow (image, 12, theme.warning) <= 40, warns);
    }

    // Silence draws neither bar nor tick.
    ScriptedSource silent;
    // This meter is never stepped, so the picture shows its starting state.
    LevelMeter meter ("OUT", "tip", silent.source());
    const auto image = renderInTheme (meter, "kovoModern", 100, 24);
    EXPECT_GT (nearestInRow (image, 12, theme.warning), 40);
    EXPECT_GT (nearestInRow (image, 12, theme.accent2), 40);
}

TEST (LimitLedTest, LitAmberOrDarkFromPixels)
{
    const juce::Colour amber (0xFFD9A84Eu);
    LimitLed light;
    light.level = 1.0f;
    const auto lit = renderInTheme (light, "kovoSteel", 56, 24);
    EXPECT_LE (colourDistance (lit.getPixelAt (5, 12), amber), 3);

    light.level = 0.0f;
    const auto dark = renderInTheme (light, "kovoSteel", 56, 24);
    EXPECT_EQ (dark.getPixelAt (5, 12).getAlpha(), 0); // only the ring: the centre stays empty
    // Four pixels above the centre lies the ring, which must also look different when lit.
    EXPECT_NE (dark.getPixelAt (5, 8), lit.getPixelAt (5, 8));
    writePng (lit, "limit-lit");
    writePng (dark, "limit-dark");
}

} // namespace brevaro::test
