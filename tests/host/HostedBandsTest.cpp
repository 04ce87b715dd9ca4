// The plug-in's window inside a host, driven by the X server's own mouse and keyboard, where the plate count,
// the crossovers and the host meet: a divider moved into the room of crossovers that the plate count hides,
// a drag under way while the host changes the plate count, and a crossover the host set to a value that is
// not a number. What the host sees (gestures) and saves (parameters) is checked.

#include "engine/CrossoverSpacing.h"
#include "host/HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

namespace
{
using brevaro::test::dispatchUntil;
using brevaro::test::findParameter;

// X keysyms.
constexpr unsigned long rightKey = 0xff53, leftKey = 0xff51, returnKey = 0xff0d;
constexpr unsigned long digitOne = 0x31, digitTwo = 0x32, letterK = 0x6b;

// Where the widgets sit on the design canvas (the window opens at zoom 1): the centres of the three dividers,
// of the HIGH thumbnail's plate, of the focused band's Size knob, of its driver handle in the plate view and
// of the "PLATES" button for four.
const juce::Point<int> dividerCentres[3] { { 258, 184 }, { 500, 184 }, { 742, 184 } };
const juce::Point<int> highThumbnail { 800, 120 };
const juce::Point<int> sizeKnob { 663, 252 };
const juce::Point<int> driverHandle { 307, 365 };
const juce::Point<int> plateCountFour { 381, 64 };

class HostedBands : public brevaro::test::HostedWindowTest
{
protected:
    /** Sets a parameter as the host's automation does, from the text the plug-in reads (a frequency, a
     * count). With nothing playing, the host hands it to the plug-in, and the plug-in to its window, within
     * the call: the host's thread is the plug-in's message thread. */
    void setFromText (const char* name, const char* text)
    {
        auto* parameter = findParameter (*instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }

    std::array<double, 3> savedCrossovers()
    {
        auto saved = brevaro::test::savedParameters (*instance);
        return { saved["xover1"], saved["xover2"], saved["xover3"] };
    }

    void typeKeys (std::initializer_list<unsigned long> keys)
    {
        for (const auto key : keys)
            input.typeKey (key);
    }

    /** Runs the host's loop until the saved crossover at index moves from where it was: the plug-in handles
        keys and clicks in the order they come, each as it arrives, so every one before the one that moved it
        has been handled. Handles NaN, which is never where a crossover moved to. */
    bool waitUntilCrossoverMovesFrom (size_t index, double before)
    {
        return dispatchUntil (
            [&]
            {
                const auto now = savedCrossovers()[index];
                return std::isfinite (now) && !(std::abs (now - before) < 1.0e-6);
            });
    }

    /** Runs the host's loop until the saved plate count is this (a choice index, 3 for four plates). */
    bool waitUntilPlates (double choice)
    {
        return dispatchUntil ([this, choice]
                              { return brevaro::test::savedParameters (*instance)["plates"] == choice; });
    }
};

TEST_F (HostedBands, AVisibleDividerMovesTheHiddenCrossoversAlongAsFarAsItsPlatesReach)
{
    setFromText ("Plates", "2");
    setFromText ("Xover Low", "300");
    setFromText ("Xover Mid", "1200");
    setFromText ("Xover High", "5000");

    const auto view = openWindow();
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->getWidth(), 1000) << "the window opens at zoom 1";
    const auto origin = view->getScreenPosition();

    // Which crossovers the plugin saved, and that they are already spaced, so that the engine plays them as
    // saved and a window opened on them shows them so.
    const auto expectSaved = [this] (std::array<double, 3> expected)
    {
        const auto saved = savedCrossovers();
        const auto spaced = brevaro::spaceCrossovers (
            static_cast<float> (saved[0]), static_cast<float> (saved[1]), static_cast<float> (saved[2]));
        for (size_t j = 0; j < 3; ++j)
        {
            EXPECT_NEAR (saved[j], expected[j], expected[j] * 1.0e-4) << "xover" << j + 1;
            EXPECT_NEAR (spaced[j], saved[j], saved[j] * 1.0e-4) << "xover" << j + 1 << " saved spaced";
        }
    };

    // Three octaves to the right, from 300 Hz: past where the hidden crossovers were. They move up with it.
    // The gesture's end is the release handled, after every motion before it.
    brevaro::test::GestureCounter gestures (*findParameter (*instance, "Xover Low"));
    input.drag (origin + dividerCentres[0], origin + dividerCentres[0] + juce::Point<int> (216, 0));
    ASSERT_TRUE (dispatchUntil ([&gestures] { return gestures.ends > 0; })) << "the drag ended";
    const double r = brevaro::crossoverSpacingRatio;
    expectSaved ({ 2400.0, 2400.0 * r, 2400.0 * r * r });

    // Typed beyond what two hidden crossovers leave room for: as far as they fit below the top. The press
    // gave the plug-in the keyboard.
    ASSERT_TRUE (dispatchUntil ([this] { return brevaro::test::xserver::hasFocusIn (pluginWindow); }));
    const auto dragged = savedCrossovers()[0];
    typeKeys ({ returnKey });
    typeKeys ({ digitOne, digitTwo, letterK, returnKey });
    EXPECT_TRUE (waitUntilCrossoverMovesFrom (0, dragged));
    expectSaved ({ 6299.604, 9999.999, 15874.01 });
}

TEST_F (HostedBands, ADividerDraggedFarAndBackLeavesTheHiddenCrossoverWhereItWas)
{
    setFromText ("Plates", "3");
    setFromText ("Xover Low", "250");
    setFromText ("Xover Mid", "1000");
    setFromText ("Xover High", "4000");

    const auto view = openWindow();
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->getWidth(), 1000);
    const auto origin = view->getScreenPosition();
    const auto waitFor = [] (auto condition) { return brevaro::test::dispatchUntil (condition); };

    // The middle divider, the last one shown, pressed and dragged far right (it stops at 10 kHz, where the
    // hidden one above it reaches the top), then back to the press point and released.
    const auto press = origin + dividerCentres[1];
    input.moveTo (press);
    input.press();
    for (int i = 1; i <= 10; ++i)
        input.moveTo (press + juce::Point<int> (40 * i, 0));
    EXPECT_TRUE (waitFor ([this] { return savedCrossovers()[1] > 9999.0; }));
    for (int i = 9; i >= 0; --i)
        input.moveTo (press + juce::Point<int> (40 * i, 0));
    input.release();
    EXPECT_TRUE (waitFor ([this] { return std::abs (savedCrossovers()[1] - 1000.0) < 0.1; }));

    // An octave and a half up and back in semitone steps, with the keyboard the press gave the divider.
    ASSERT_TRUE (waitFor ([this] { return brevaro::test::xserver::hasFocusIn (pluginWindow); }));
    for (int i = 0; i < 18; ++i)
        input.typeKey (rightKey);
    EXPECT_TRUE (waitFor ([this] { return savedCrossovers()[1] > 2828.0; }));
    EXPECT_GT (savedCrossovers()[2], 4489.0) << "the hidden crossover makes room";
    for (int i = 0; i < 18; ++i)
        input.typeKey (leftKey);
    EXPECT_TRUE (waitFor ([this] { return std::abs (savedCrossovers()[1] - 1000.0) < 0.1; }));

    // Four plates, chosen in the window: the fourth "PLATES" button.
    input.click (origin + plateCountFour);
    EXPECT_TRUE (waitFor ([this] { return brevaro::test::savedParameters (*instance)["plates"] == 3.0; }));

    const auto saved = savedCrossovers();
    EXPECT_NEAR (saved[0], 250.0, 0.05);
    EXPECT_NEAR (saved[1], 1000.0, 0.1);
    EXPECT_NEAR (saved[2], 4000.0, 0.4) << "the hidden crossover the user never touched";
}

TEST_F (HostedBands, EveryGestureBegunInADragEndsWhenThePlateCountChangesUnderIt)
{
    const auto view = openWindow();
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->getWidth(), 1000);
    const auto origin = view->getScreenPosition();

    struct Case
    {
        const char* what;
        const char* parameter;
        juce::Point<int> press;
        juce::Point<int> move;
    };

    // The HIGH band's Size knob is rebuilt for the LO-MID band, the plate view lets go of the HIGH band's
    // driver for the LO-MID band's, and the third divider is hidden.
    const Case cases[] { { "focused knob", "High Size", sizeKnob, { 0, -30 } },
                         { "plate view handle", "High Driver X", driverHandle, { 40, 0 } },
                         { "third divider", "Xover High", dividerCentres[2], { 30, 0 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setFromText ("Plates", "4");
        // The click makes HIGH the focused band before the press below comes: the plug-in handles them in
        // order.
        input.click (origin + highThumbnail);

        auto* parameter = findParameter (*instance, c.parameter);
        ASSERT_NE (parameter, nullptr);
        brevaro::test::GestureCounter gestures (*parameter);

        input.moveTo (origin + c.press);
        input.press();
        for (int i = 1; i <= 6; ++i)
            input.moveTo (origin + c.press + c.move * i / 12);
        EXPECT_TRUE (dispatchUntil ([&gestures] { return gestures.begins > 0; }));
        EXPECT_EQ (gestures.begins, 1);

        setFromText ("Plates", "2");
        for (int i = 7; i <= 12; ++i)
            input.moveTo (origin + c.press + c.move * i / 12);
        input.release();

        // Four plates again, chosen in the window: handled after the release and the motions before it.
        input.click (origin + plateCountFour);
        EXPECT_TRUE (waitUntilPlates (3.0)) << "the click after the release reached the window";

        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
}

TEST_F (HostedBands, ACrossoverTheHostSetToNotANumberIsShownAsTheEnginePlaysIt)
{
    setFromText ("Xover Low", "300");
    setFromText ("Xover High", "20000");
    findParameter (*instance, "Xover Mid")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    const auto view = openWindow();
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->getWidth(), 1000);

    // The engine plays the middle crossover at its default, 1 kHz. The middle divider steps from what it
    // shows: a semitone up from 1 kHz, not from a value of its own making.
    ASSERT_TRUE (clickForTheKeyboard (view->getScreenPosition() + dividerCentres[1]));
    const auto before = savedCrossovers()[1];
    typeKeys ({ rightKey });
    EXPECT_TRUE (waitUntilCrossoverMovesFrom (1, before));
    EXPECT_NEAR (savedCrossovers()[1], 1000.0 * std::exp2 (1.0 / 12.0), 0.05);
}

} // namespace
