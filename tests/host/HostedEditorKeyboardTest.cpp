// The plug-in's window inside a host, driven by the X server's own input: a click on a crossover divider must
// give the plug-in the keyboard, so that arrow keys step the crossover and a typed frequency is taken, and
// Shift-Tab from there passes the controls of the cards the plate count switched off; the first Tab after the
// host gives the window the keyboard reaches the window's first widget. A
// Linux VST3 host embeds the plug-in's X window in its own and forwards no keys to it: the plug-in only hears
// the keys it took the X input focus for.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace
{
// X keysyms.
constexpr unsigned long rightKey = 0xff53, leftKey = 0xff51, returnKey = 0xff0d, escapeKey = 0xff1b;
constexpr unsigned long digitOne = 0x31, period = 0x2e, digitFive = 0x35, letterK = 0x6b;
constexpr unsigned long tabKey = 0xff09, shiftKey = 0xffe1, downKey = 0xff54;

class HostedEditorKeyboard : public brevaro::test::HostedWindowTest
{
};

TEST_F (HostedEditorKeyboard, AClickedDividerTakesArrowKeysAndATypedFrequency)
{
    const auto crossover = [this] { return brevaro::test::savedParameters (*instance)["xover1"]; };
    // The plug-in handles the keys in the order typed, each as it arrives: once the crossover holds none of
    // the values it held before the last key of a sequence, every key typed until then has been handled.
    const auto waitUntilNoneOf = [&crossover] (std::initializer_list<double> earlier)
    {
        return brevaro::test::dispatchUntil (
            [&]
            {
                const auto now = crossover();
                return std::none_of (earlier.begin(), earlier.end(),
                                     [now] (double value) { return std::abs (now - value) < 0.01; });
            });
    };

    {
        const auto view = openWindow();
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->getWidth(), 1000) << "the window opens at zoom 1";

        // Before the click the divider has no keyboard: the key goes nowhere, which the first step the
        // divider takes after the click shows (the first divider sits at (222, 173, 72, 22) on the design
        // canvas).
        input.moveTo (view->getScreenPosition() + juce::Point<int> (500, 120));
        input.typeKey (rightKey);
        ASSERT_TRUE (clickForTheKeyboard (view->getScreenPosition() + juce::Point<int> (258, 184)))
            << "the click gave the plug-in's window the keyboard";

        input.typeKey (rightKey);
        EXPECT_TRUE (waitUntilNoneOf ({ 250.0 }));
        EXPECT_NEAR (crossover(), 250.0 * std::exp2 (1.0 / 12.0), 0.01)
            << "the arrow key reached the divider, and the one typed before the click went nowhere";

        input.typeKey (leftKey);
        input.typeKey (leftKey);
        EXPECT_TRUE (waitUntilNoneOf ({ 250.0 * std::exp2 (1.0 / 12.0), 250.0 }));
        EXPECT_NEAR (crossover(), 250.0 * std::exp2 (-1.0 / 12.0), 0.01);

        // Return opens the text entry with the value selected; Escape leaves it unchanged and gives the
        // keyboard back to the divider, whose next step is from the value it had.
        input.typeKey (returnKey);
        input.typeKey (digitFive);
        input.typeKey (escapeKey);
        input.typeKey (rightKey);
        EXPECT_TRUE (waitUntilNoneOf ({ 250.0 * std::exp2 (-1.0 / 12.0) }));
        EXPECT_NEAR (crossover(), 250.0, 0.01) << "Escape left the crossover as it was";

        // The typed text replaces the selected value.
        input.typeKey (returnKey);
        for (const auto key : { digitOne, period, digitFive, letterK })
            input.typeKey (key);
        input.typeKey (returnKey);
        EXPECT_TRUE (waitUntilNoneOf ({ 250.0 }));
        EXPECT_NEAR (crossover(), 629.96, 0.01)
            << "1.5k typed, held two thirds of an octave below the next crossover";

        instance->editorBeingDeleted (view.get());
    }
}

TEST_F (HostedEditorKeyboard, TheFirstTabAfterTheHostGivesTheWindowTheKeyboardReachesThePresetList)
{
    const auto view = openWindow();
    ASSERT_NE (view, nullptr);
    const auto program = [this] { return brevaro::test::savedParameters (*instance)["program"]; };
    ASSERT_EQ (program(), 0.0);

    // A host gives the plug-in's window the keyboard when the user picks it, without a click on a widget.
    ASSERT_TRUE (brevaro::test::xserver::giveFocus (pluginWindow));
    ASSERT_TRUE (
        brevaro::test::dispatchUntil ([this] { return brevaro::test::xserver::hasFocusIn (pluginWindow); }));

    // The first widget of the window's order is the preset list, where Down loads the next program.
    input.typeKey (tabKey);
    input.typeKey (downKey);
    EXPECT_TRUE (brevaro::test::dispatchUntil ([&program] { return program() != 0.0; }))
        << "the first Tab reached the preset list, and Down stepped it";
    EXPECT_EQ (brevaro::test::savedParameters (*instance)["programSelected"], 1.0);

    instance->editorBeingDeleted (view.get());
}

TEST_F (HostedEditorKeyboard, ShiftTabFromADividerSkipsTheControlsOfSwitchedOffCards)
{
    auto* plates = brevaro::test::findParameter (*instance, "Plates");
    ASSERT_NE (plates, nullptr);
    plates->setValueNotifyingHost (plates->getValueForText ("2"));
    const auto metal = [this] (int band)
    { return brevaro::test::savedParameters (*instance)["band" + juce::String (band + 1) + "Material"]; };

    const auto view = openWindow();
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->getWidth(), 1000);

    // The first divider, below the cards, takes the keyboard; one Shift-Tab goes back to the metal box of the
    // last card that sounds, LO-MID, past the two cards that are off, and Down steps its metal.
    const auto crossover = [this] { return brevaro::test::savedParameters (*instance)["xover1"]; };
    ASSERT_TRUE (clickForTheKeyboard (view->getScreenPosition() + juce::Point<int> (258, 184)));
    input.typeKey (rightKey);
    ASSERT_TRUE (
        brevaro::test::dispatchUntil ([&crossover] { return std::abs (crossover() - 250.0) >= 0.01; }));
    ASSERT_NEAR (crossover(), 250.0 * std::exp2 (1.0 / 12.0), 0.01) << "the divider took the keyboard";
    const auto stepped = crossover();
    input.typeKey (leftKey);
    ASSERT_TRUE (brevaro::test::dispatchUntil ([&] { return std::abs (crossover() - stepped) >= 0.01; }));
    ASSERT_NEAR (crossover(), 250.0, 0.01);
    input.typeKeyHolding (shiftKey, tabKey);
    input.typeKey (downKey);
    EXPECT_TRUE (brevaro::test::dispatchUntil ([&metal] { return metal (1) != 0.0; }));
    EXPECT_EQ (metal (1), 1.0) << "the keyboard reached the LO-MID card's metal box";
    EXPECT_EQ (metal (2), 0.0);
    EXPECT_EQ (metal (3), 0.0) << "the HIGH card is off";

    instance->editorBeingDeleted (view.get());
}

} // namespace
