#include "editor/PlateThumbnail.h"

#include "editor/ParameterRecorder.h"
#include "kovo_ui/KovoLookAndFeel.h"
#include "processor/BrevaroProcessor.h"
#include "support/juce/DesktopTestSupport.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace brevaro
{
namespace
{

/** One card of a real processor at the size the window gives it, painted with the kit's look-and-feel. */
struct ThumbnailFixture : public ::testing::Test
{
    BrevaroProcessor processor;
    kovo_ui::KovoLookAndFeel lookAndFeel { kovo_ui::fallbackTheme() };
    PlateThumbnail card { processor.apvts, 1 };
    int clicks = 0;

    ThumbnailFixture()
    {
        card.setLookAndFeel (&lookAndFeel);
        card.refreshColours();
        card.setBounds (0, 0, 234, 100);
        card.onClick = [this] { ++clicks; };
    }

    ~ThumbnailFixture() override { card.setLookAndFeel (nullptr); }

    void set (const char* id, float plain)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    juce::Image render() { return card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f); }

    const kovo_ui::Theme& theme() const { return lookAndFeel.getTheme(); }
};

bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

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

    card.mouseUp (test::mouseEventAt (card, 90, 50, { 50, 50 }, 1, true));
    EXPECT_EQ (clicks, 1) << "a press that dragged is no click";

    struct Key
    {
        juce::KeyPress key;
        bool used;
    };

    const Key keys[]
        = { { juce::KeyPress (juce::KeyPress::returnKey), true },
            { juce::KeyPress (juce::KeyPress::spaceKey), true },
            { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), false },
            { juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0), false },
            { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0), false },
            { juce::KeyPress ('a'), false } };

    for (const auto& k : keys)
    {
        const int before = clicks;
        EXPECT_EQ (card.keyPressed (k.key), k.used) << k.key.getTextDescription();
        EXPECT_EQ (clicks, before + (k.used ? 1 : 0)) << k.key.getTextDescription();
    }

    card.onClick = nullptr;
    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)))
        << "used even without a callback";

    card.onClick = [this] { ++clicks; };
    card.setActive (false);
    const int before = clicks;
    card.mouseUp (test::mouseEventAt (card, 50, 50, { 50, 50 }));
    EXPECT_FALSE (card.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (clicks, before);
    EXPECT_FALSE (card.getWantsKeyboardFocus());
    bool selfClicks = true, childClicks = true;
    card.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks) << "neither the metal box nor M and S take clicks on an inactive card";
}

TEST_F (ThumbnailFixture, ActiveStateChangesTitleDescriptionTooltipAndClearsTheFocus)
{
    card.setTooltip ("Low-mid plate - click to focus and edit it.");
    card.setActive (true);
    EXPECT_EQ (card.getTitle(), "Edit LO-MID plate");
    EXPECT_EQ (card.getDescription(), "Focus the LO-MID plate for editing");
    EXPECT_EQ (card.getTooltip(), "Low-mid plate - click to focus and edit it.");

    card.setFocused (true);
    card.setActive (false);
    EXPECT_FALSE (card.isFocused());
    EXPECT_EQ (card.getTitle(), "Inactive LO-MID plate");
    EXPECT_EQ (card.getDescription(), "This plate is off at the current Plates setting");
    EXPECT_EQ (card.getTooltip(), "LO-MID plate is off because the active plate count is lower.");

    card.setRangeText ("250 Hz-1 kHz");
    EXPECT_EQ (card.getRangeText(), "250 Hz-1 kHz");
    EXPECT_EQ (card.getDescription(), "This plate is off at the current Plates setting");

    card.setActive (true);
    EXPECT_EQ (card.getTitle(), "Edit LO-MID plate");
    EXPECT_EQ (card.getTooltip(), "LO-MID plate - click to focus and edit it.");
    card.setRangeText ("250 Hz-2 kHz");
    EXPECT_EQ (card.getDescription(), "Focus the LO-MID plate for editing (250 Hz-2 kHz)");
}

TEST_F (ThumbnailFixture, MetalBoxMuteAndSoloFollowAndWriteTheirParameters)
{
    set ("band2Material", 3.0f);
    EXPECT_EQ (card.getMaterialIndex(), 3);
    EXPECT_EQ (card.getMaterialBox().getSelectedId(), 4);
    EXPECT_EQ (card.getMaterialBox().getText(), "Brass");
    EXPECT_EQ (card.getMaterialBox().getNumItems(), 6);

    auto& mute = *processor.apvts.getParameter ("band2Mute");
    test::ParameterRecorder recorder (mute);
    card.getMuteButton().triggerClick();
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
        bool decQuarter, decThreeQuarters, lvlQuarter, lvlThreeQuarters;
    };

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
    EXPECT_FALSE (closeTo (image.getPixelAt (234 - 35, 16), badge));

    card.setActive (false);
    card.setFocused (true); // reaches an inactive card only by mistake: frame yes, EDITING no
    image = render();
    EXPECT_THAT (image.getPixelAt (234 - 35, 16), IsColour (badge));
    EXPECT_THAT (image.getPixelAt (117, 1), IsColour (theme().bandAccents[1]));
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

    const Step steps[] = {
        { "band2Orbit", 0.7f, false },   { "band2PickLX", 0.1f, false },   { "band2Water", 0.8f, false },
        { "band2WaterY", 0.2f, false },  { "band2Decay", 3.0f, false },    { "band2Level", 0.3f, false },
        { "band2DriverY", 0.1f, false }, { "band2Stiffness", 0.2f, true }, { "band2Material", 4.0f, true },
        { "band2Size", 0.1f, true },     { "band2Shape", 3.0f, true },     { "band2Whoop", 0.5f, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.id);
        const int before = card.getCacheBuildCount();
        set (step.id, step.value);
        render();
        EXPECT_EQ (card.getCacheBuildCount(), before + (step.rebuilds ? 1 : 0));
    }

    const int before = card.getCacheBuildCount();
    const auto other
        = std::find_if (kovo_ui::themes().begin(), kovo_ui::themes().end(),
                        [this] (const kovo_ui::Theme& t) { return t.background != theme().background; });
    ASSERT_NE (other, kovo_ui::themes().end());
    lookAndFeel.setTheme (*other);
    render();
    EXPECT_EQ (card.getCacheBuildCount(), before + 1);
    render();
    EXPECT_EQ (card.getCacheBuildCount(), before + 1);
}

TEST_F (ThumbnailFixture, PlateRectangleFollowsSizeAndShape)
{
    set ("band2Shape", 3.0f);
    set ("band2Size", 1.0f);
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
    const auto defaultPlate = card.plateBounds ({ 8.0f, 21.0f, 218.0f, 52.0f });
    ASSERT_FALSE (defaultPlate.isEmpty());

    for (const char* id : { "band2Size", "band2Shape", "band2DriverX", "band2PickLY", "band2Stiffness",
                            "band2Decay", "band2Level", "band2Orbit", "band2Water" })
        processor.apvts.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (processor.apvts.getRawParameterValue ("band2Size")->load()));

    EXPECT_EQ (card.plateBounds ({ 8.0f, 21.0f, 218.0f, 52.0f }), defaultPlate);
    const auto image = render();
    int differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            differing += image.getPixelAt (x, y) != defaults.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "the card looks as with every value at its default";
}

} // namespace
} // namespace brevaro
