// Tab and Shift-Tab, pressed on the X server's own keyboard, walk the whole window and always move on: a
// knob's value box opens its text field when Tab lands on it, and the next Tab takes what was typed (as
// Return would) and moves on, forwards and backwards.

#include "editor/RealKeysFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace brevaro
{
namespace
{

constexpr unsigned long escapeKey = 0xff1b;

/** The widget a focus stands for: a value box's text field stands for its knob's slider. */
juce::Component* stopOf (juce::Component* focused)
{
    if (auto* editor = dynamic_cast<juce::TextEditor*> (focused))
        if (auto* slider = editor->findParentComponentOfClass<juce::Slider>())
            return slider;
    return focused;
}

class TabWalkTest : public test::RealKeysFixture
{
protected:
    /** Walks from the canvas round to it again; the stops in the order reached. */
    std::vector<juce::Component*> walk (bool backwards)
    {
        std::vector<juce::Component*> stops;
        for (int step = 0; step < 120; ++step)
        {
            auto* now = tab (backwards);
            EXPECT_NE (now, nullptr) << "Tab stayed after " << stops.size() << " stops";
            if (now == nullptr || now == &access().canvas())
                break;
            stops.push_back (stopOf (now));
            // Only the box the keyboard is in has its text field open.
            EXPECT_LE (juce::Component::getNumCurrentlyModalComponents(), 1);
        }
        return stops;
    }
};

TEST_F (TabWalkTest, TabAndShiftTabWalkTheWholeWindowThroughOpenValueBoxes)
{
    const auto forwards = walk (false);
    int valueBoxes = 0;
    for (auto* stop : forwards)
        valueBoxes += dynamic_cast<juce::Slider*> (stop) != nullptr ? 1 : 0;
    EXPECT_GE (valueBoxes, 18) << "every knob of the window opened its value box on the way";
    EXPECT_GE (forwards.size(), 49u);

    // A divider is one stop: nothing inside it (its value label) is another.
    for (int j = 0; j < 3; ++j)
    {
        auto* divider = access().divider (j);
        EXPECT_EQ (std::count (forwards.begin(), forwards.end(), divider), 1) << "divider " << j;
        for (auto* stop : forwards)
            EXPECT_FALSE (divider->isParentOf (stop)) << "a stop inside divider " << j;
    }

    access().canvas().grabKeyboardFocus();
    const auto backwards = walk (true);
    EXPECT_EQ (std::vector<juce::Component*> (backwards.rbegin(), backwards.rend()), forwards)
        << "Shift-Tab goes the same way back";
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (TabWalkTest, TabLeavesATypedValueBoxWithItsValueTaken)
{
    auto* mixBox = test::valueBoxOf (access().globalKnob (6)->slider);
    ASSERT_NE (mixBox, nullptr);
    input.click (mixBox->getScreenBounds().getCentre());
    ASSERT_TRUE (test::dispatchUntil ([&] { return mixBox->getCurrentTextEditor() != nullptr; }));

    // "0.25" typed over the selected value.
    for (const unsigned long key : { 0x30ul, 0x2eul, 0x32ul, 0x35ul })
        input.typeKey (key);
    for (const bool backwards : { false, true })
    {
        SCOPED_TRACE (backwards ? "Shift-Tab" : "Tab");
        auto* now = tab (backwards);
        ASSERT_NE (now, nullptr) << "the keyboard left the value box";
        EXPECT_NE (stopOf (now), &access().globalKnob (6)->slider);
        EXPECT_EQ (mixBox->getCurrentTextEditor(), nullptr);
        EXPECT_NEAR (processor.apvts.getRawParameterValue ("mix")->load(), 0.25f, 1.0e-4f)
            << "the typed value was taken, as Return takes it";

        input.click (mixBox->getScreenBounds().getCentre());
        ASSERT_TRUE (test::dispatchUntil ([&] { return mixBox->getCurrentTextEditor() != nullptr; }));
    }
}

TEST_F (TabWalkTest, AValueBoxWhoseFieldClosesUnderTheKeyboardKeepsItAndTabMovesOn)
{
    // A text field that closes while it holds the keyboard used to hand it to nobody, after which Tab and
    // Shift-Tab went nowhere.
    auto& mixSlider = access().globalKnob (6)->slider;
    auto* mixParameter = processor.apvts.getParameter ("mix");
    ASSERT_NE (mixParameter, nullptr);

    struct Case
    {
        const char* what;
        std::function<void()> close;
        float expectedMix;
    };
    const Case cases[] = {
        { "Return takes the typed value", [this] { input.typeKey (returnKey); }, 0.2f },
        { "Escape leaves the value", [this] { input.typeKey (escapeKey); }, 0.6f },
        { "the host sets a value",
          [&] { mixParameter->setValueNotifyingHost (mixParameter->convertTo0to1 (0.45f)); }, 0.45f },
    };

    for (const bool backwards : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + (backwards ? ", then Shift-Tab" : ", then Tab"));
            mixParameter->setValueNotifyingHost (mixParameter->convertTo0to1 (0.6f));

            auto* mixBox = test::valueBoxOf (mixSlider);
            ASSERT_NE (mixBox, nullptr);
            input.click (mixBox->getScreenBounds().getCentre());
            ASSERT_TRUE (test::dispatchUntil ([&] { return mixBox->getCurrentTextEditor() != nullptr; }));

            // "0.2" typed over the selected value.
            for (const unsigned long key : { 0x30ul, 0x2eul, 0x32ul })
                input.typeKey (key);
            c.close();
            ASSERT_TRUE (test::dispatchUntil ([&] { return mixBox->getCurrentTextEditor() == nullptr; }));

            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), mixBox)
                << "the keyboard stays on the box";
            EXPECT_TRUE (mixBox->hasFocusOutline()) << "and the box shows that it holds it";
            EXPECT_NEAR (processor.apvts.getRawParameterValue ("mix")->load(), c.expectedMix, 1.0e-4f);

            auto* now = tab (backwards);
            ASSERT_NE (now, nullptr) << "the keyboard moved on";
            EXPECT_NE (stopOf (now), &mixSlider);
            EXPECT_NE (now, mixBox);
        }
    }
}

} // namespace
} // namespace brevaro
