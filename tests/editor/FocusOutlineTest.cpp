// Where the keyboard is must be seen: every widget the real Tab key reaches shows a ring while it holds the
// keyboard, and only then, drawn in the skin's colours and standing 3:1 apart from what the same pixels show
// without it, in every skin; the about box's links too. Showing it costs a widget's repaints nothing more, at
// every display scale and zoom.

#include "editor/AboutPanel.h"
#include "editor/RealKeysFixture.h"
#include "kovo_ui/Theme.h"

#include <gtest/gtest.h>

#include <array>
#include <typeinfo>
#include <vector>

namespace brevaro
{
namespace
{

constexpr unsigned long tabKey = 0xff09;
constexpr unsigned long escapeKey = 0xff1b;

/** The framework's ring window for a component: the sibling laid just above it. */
juce::Component* outlineOf (juce::Component& component)
{
    auto* parent = component.getParentComponent();
    if (parent == nullptr)
        return nullptr;
    for (auto* child : parent->getChildren())
        if (juce::String (typeid (*child).name()).contains ("OutlineWindowComponent") && child->isVisible()
            && child->getBounds().intersects (component.getBounds()))
            return child;
    return nullptr;
}

/** Every ring window anywhere in a component's tree. */
int countOutlines (juce::Component& component)
{
    int count = juce::String (typeid (component).name()).contains ("OutlineWindowComponent") ? 1 : 0;
    for (auto* child : component.getChildren())
        count += countOutlines (*child);
    return count;
}

juce::String nameOf (juce::Component& component)
{
    auto title = component.getTitle().isNotEmpty() ? component.getTitle() : component.getName();
    if (auto* parent = component.getParentComponent())
        if (parent->getTitle().isNotEmpty())
            title = parent->getTitle() + " / " + title;
    return juce::String (typeid (component).name()) + " '" + title + "'";
}

/** How much of a ring shows: the share of the rows (left and right edges) and columns (top and bottom
    edges) of a widget's area where at least one pixel within `band` of that edge changed by 3:1 or more. */
double ringShare (const juce::Image& focused, const juce::Image& unfocused, int band)
{
    const int w = focused.getWidth(), h = focused.getHeight();
    const auto changed = [&] (int x, int y)
    { return kovo_ui::contrastRatio (focused.getPixelAt (x, y), unfocused.getPixelAt (x, y)) >= 3.0; };
    const auto anyIn = [&] (int x0, int x1, int y0, int y1)
    {
        for (int y = std::max (0, y0); y < std::min (h, y1); ++y)
            for (int x = std::max (0, x0); x < std::min (w, x1); ++x)
                if (changed (x, y))
                    return true;
        return false;
    };

    int edges = 0, shown = 0;
    // Corners are rounded: the straight parts are judged.
    for (int y = band + 2; y < h - band - 2; ++y)
    {
        edges += 2;
        shown += anyIn (0, band, y, y + 1) ? 1 : 0;
        shown += anyIn (w - band, w, y, y + 1) ? 1 : 0;
    }
    for (int x = band + 2; x < w - band - 2; ++x)
    {
        edges += 2;
        shown += anyIn (x, x + 1, 0, band) ? 1 : 0;
        shown += anyIn (x, x + 1, h - band, h) ? 1 : 0;
    }
    return edges > 0 ? shown / static_cast<double> (edges) : 0.0;
}

class FocusOutlineTest : public test::RealKeysFixture
{
protected:
    juce::Rectangle<int> areaInWindow (juce::Component& component)
    {
        return editor->getLocalArea (&component, component.getLocalBounds());
    }

    juce::Image snapshotOf (juce::Rectangle<int> area)
    {
        return editor->createComponentSnapshot (area, true, 1.0f);
    }

    /** Presses Tab and waits until the keyboard has moved and the framework's ring (or its absence) has
        followed it; returns the widget now holding the keyboard. */
    juce::Component* tab (juce::Component::SafePointer<juce::Component> from)
    {
        // A value box's text field goes when the keyboard leaves it, and the next one may be made at the same
        // address: a widget that went counts as left.
        const bool fromWasThere = from != nullptr;
        input.typeKey (tabKey);
        juce::Component* now = nullptr;
        test::dispatchUntil (
            [&]
            {
                now = juce::Component::getCurrentlyFocusedComponent();
                if (now == nullptr || (fromWasThere && from != nullptr && now == from.getComponent()))
                    return false;
                const bool ringWanted = now->hasFocusOutline() && now->getWidth() > 0;
                return (outlineOf (*now) != nullptr) == ringWanted
                    && (from == nullptr || outlineOf (*from) == nullptr);
            });
        return now;
    }

    /** Waits until the framework's ring (or its absence) follows the keyboard to `holder`. */
    bool ringFollows (juce::Component& holder)
    {
        return test::dispatchUntil (
            [&]
            {
                return juce::Component::getCurrentlyFocusedComponent() == &holder
                    && (outlineOf (holder) != nullptr) == holder.hasFocusOutline();
            });
    }
};

/** The display's scale for the life of the object, as a desktop scaled 2x sets it; back to 1 afterwards. */
struct ScopedDisplayScale
{
    explicit ScopedDisplayScale (float scale) { juce::Desktop::getInstance().setGlobalScaleFactor (scale); }
    ~ScopedDisplayScale() { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }
    ScopedDisplayScale (const ScopedDisplayScale&) = delete;
    ScopedDisplayScale& operator= (const ScopedDisplayScale&) = delete;
};

TEST_F (FocusOutlineTest, EveryWidgetTabReachesShowsARingWhileItHoldsTheKeyboardInEverySkin)
{
    for (const auto& theme : kovo_ui::themes())
    {
        SCOPED_TRACE (theme.id.toStdString());
        access().setTheme (theme.id);
        access().canvas().grabKeyboardFocus();
        test::dispatchUntil ([this] { return countOutlines (*editor) == 0; });
        EXPECT_EQ (countOutlines (*editor), 0) << "the canvas, where the keyboard rests, shows no ring";

        std::vector<juce::Component*> visited;
        juce::Component::SafePointer<juce::Component> previous (&access().canvas());
        juce::Image previousFocused;
        bool shotTaken = false;

        for (int step = 0; step < 120; ++step)
        {
            auto* now = tab (previous);
            ASSERT_NE (now, nullptr);
            ASSERT_TRUE (previous == nullptr || now != previous.getComponent())
                << "Tab moved on from " << nameOf (*previous).toStdString();

            // The widget left behind shows no ring, and the ring it showed stood apart from it.
            if (previous != nullptr && previous != &access().canvas() && previousFocused.isValid())
            {
                EXPECT_EQ (outlineOf (*previous), nullptr) << nameOf (*previous).toStdString();
                const auto share = ringShare (previousFocused, snapshotOf (areaInWindow (*previous)), 3);
                EXPECT_GE (share, 0.9) << nameOf (*previous).toStdString() << " in " << theme.id;
            }
            previousFocused = {};

            if (now == &access().canvas())
            {
                EXPECT_EQ (countOutlines (*editor), 0);
                break;
            }

            visited.push_back (now);

            // A value box opens its text field at once: the field shows its caret and frame instead; a
            // divider lights its own frame.
            const bool ownMark = dynamic_cast<juce::TextEditor*> (now) != nullptr
                || now->findParentComponentOfClass<PlateEditor::CrossoverDivider>() != nullptr
                || dynamic_cast<PlateEditor::CrossoverDivider*> (now) != nullptr;
            if (!ownMark)
            {
                auto* ring = outlineOf (*now);
                ASSERT_NE (ring, nullptr) << nameOf (*now).toStdString() << " shows no ring";
                EXPECT_TRUE (ring->getBounds().contains (now->getBounds()));
                bool clicks = true, childClicks = true;
                ring->getInterceptsMouseClicks (clicks, childClicks);
                EXPECT_FALSE (clicks) << "the ring lets clicks through to the widget";
                previousFocused = snapshotOf (areaInWindow (*now));

                if (!shotTaken && dynamic_cast<PlateThumbnail*> (now) != nullptr)
                {
                    test::writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f),
                                    "focus-ring-card-" + theme.id);
                    shotTaken = true;
                }
                if (now->getTitle() == "Solo this plate" || now->getTitle() == "Voice sound with 4 plates")
                    test::writePng (snapshotOf (areaInWindow (*now->getParentComponent()).expanded (4)),
                                    "focus-ring-"
                                        + now->getTitle().toLowerCase().retainCharacters (
                                            "0123456789abcdefghijklmnopqrstuvwxyz")
                                        + "-" + theme.id);
            }
            previous = now;
        }

        EXPECT_GE (visited.size(), 49u) << "the walk reached every widget";
    }
}

TEST_F (FocusOutlineTest, ADividerHoldingTheKeyboardLightsItsFrameApartFromItsFillInEverySkin)
{
    // A divider shows the keyboard by lighting its own frame rather than by the ring, which would straddle
    // the card's edge, the rail and the panel around it. The lit frame stands 3:1 apart from the fill it
    // borders.
    input.moveTo ({ 1270, 1010 }); // off the window: the pointer lights no divider
    auto& divider = *access().divider (0);

    for (const auto& theme : kovo_ui::themes())
    {
        SCOPED_TRACE (theme.id.toStdString());
        access().setTheme (theme.id);
        divider.grabKeyboardFocus();
        ASSERT_TRUE (test::dispatchUntil ([&] { return divider.hasKeyboardFocus (true); }));

        const auto shot = snapshotOf (areaInWindow (divider));
        const int w = shot.getWidth(), y = shot.getHeight() / 2;
        for (const auto& [edge, inside] : { std::pair { 0, 3 }, std::pair { w - 3, w - 4 } })
        {
            const auto fill = shot.getPixelAt (inside, y);
            double strongest = 1.0;
            for (int x = edge; x < edge + 3; ++x)
                strongest = std::max (strongest, kovo_ui::contrastRatio (shot.getPixelAt (x, y), fill));
            EXPECT_GE (strongest, 3.0) << (edge == 0 ? "left" : "right") << " edge of the lit frame";
        }
        if (theme.id == "kovoBronze" || theme.id == "driftwood77")
            test::writePng (shot.rescaled (w * 6, shot.getHeight() * 6, juce::Graphics::lowResamplingQuality),
                            "focused-divider-" + theme.id);
    }
    access().canvas().grabKeyboardFocus();
}

TEST_F (FocusOutlineTest, TheRingStandsApartInEverySkinAtEveryDisplayScaleAndZoom)
{
    // The ring's lines lie on whole pixels of the screen at every scale and zoom, so that its two colours
    // stay apart; it is as wide on the screen as at zoom 1 where the window is smaller, and grows with it
    // where it is larger.
    input.moveTo ({ 1270, 1010 }); // off the window: the pointer lights nothing
    // A skin change makes the knob's value box anew: the widgets are looked up after each one.
    const auto widgetsNow = [this]
    {
        return std::array<std::pair<const char*, juce::Component*>, 3> {
            { { "knob", test::valueBoxOf (access().globalKnob (0)->slider) },
              { "toggle", &access().linkToggle() },
              { "button", &access().applyMetalButton() } }
        };
    };

    for (const auto [scale, zoom] : { std::pair { 1.0f, 1.0 }, std::pair { 1.0f, 0.7 },
                                      std::pair { 1.0f, 2.0 }, std::pair { 2.0f, 1.0 } })
    {
        ScopedDisplayScale displayScale (scale);
        editor->setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
        const float pixels = scale * static_cast<float> (zoom);
        const int band = 3 * static_cast<int> (std::max (1.0f, std::round (pixels))); // the ring's width

        for (const auto& theme : kovo_ui::themes())
        {
            access().setTheme (theme.id);
            for (const auto& [kind, widget] : widgetsNow())
            {
                ASSERT_NE (widget, nullptr);
                SCOPED_TRACE (theme.id + " " + kind + " at display scale " + juce::String (scale) + ", zoom "
                              + juce::String (zoom));
                const auto area = areaInWindow (*widget);
                widget->grabKeyboardFocus();
                ASSERT_TRUE (ringFollows (*widget));
                ASSERT_NE (outlineOf (*widget), nullptr);
                const auto focused = editor->createComponentSnapshot (area, true, scale);
                if (zoom != 2.0)
                    test::writePng (editor->createComponentSnapshot (area.expanded (8), true, scale),
                                    juce::String ("focus-ring-") + kind + "-scale" + juce::String (scale)
                                        + "-zoom" + juce::String (zoom) + "-" + theme.id);
                access().canvas().grabKeyboardFocus();
                ASSERT_TRUE (test::dispatchUntil ([this] { return countOutlines (*editor) == 0; }));
                EXPECT_GE (ringShare (focused, editor->createComponentSnapshot (area, true, scale), band),
                           0.9);
            }
        }
    }
    editor->setSize (1000, 782);
}

TEST_F (FocusOutlineTest, TheAboutBoxOpensWithTheRingOnTheLinkHoldingTheKeyboardInEverySkin)
{
    // The box is made long after the window, on a click of the help button; the keyboard goes to its first
    // link.
    for (const auto& theme : kovo_ui::themes())
    {
        SCOPED_TRACE (theme.id.toStdString());
        access().setTheme (theme.id);
        auto& help = access().helpButton();
        input.click (help.getScreenBounds().getCentre());
        // Away from the button, so that Escape closes the box at once: over it, the framework ignores Escape
        // for the box's first 200 ms.
        input.moveTo ({ 1270, 1010 });
        ASSERT_TRUE (test::dispatchUntil ([this] { return access().aboutBox() != nullptr; }));
        AboutPanel* about = nullptr;
        for (auto* child : access().aboutBox()->getChildren())
            if ((about = dynamic_cast<AboutPanel*> (child)) != nullptr)
                break;
        ASSERT_NE (about, nullptr);

        ASSERT_TRUE (ringFollows (about->mailLink)) << "the box opens with the keyboard on the mail link";
        EXPECT_NE (outlineOf (about->mailLink), nullptr) << "and the link shows that it holds it";
        const auto mailFocused = snapshotOf (areaInWindow (about->mailLink));
        test::writePng (snapshotOf (areaInWindow (*access().aboutBox())),
                        "about-box-focused-link-" + theme.id);

        // Tab moves the keyboard, and the ring with it, to the other link.
        input.typeKey (tabKey);
        ASSERT_TRUE (ringFollows (about->websiteLink));
        EXPECT_NE (outlineOf (about->websiteLink), nullptr);
        EXPECT_EQ (outlineOf (about->mailLink), nullptr);
        EXPECT_GE (ringShare (mailFocused, snapshotOf (areaInWindow (about->mailLink)), 3), 0.9)
            << "the ring stands 3:1 apart from the link it surrounds";

        input.typeKey (escapeKey);
        ASSERT_TRUE (test::dispatchUntil ([this] { return access().aboutBox() == nullptr; }));
        access().canvas().grabKeyboardFocus();
        test::dispatchUntil ([this] { return countOutlines (*editor) == 0; });
    }
}

TEST_F (FocusOutlineTest, HoldingTheKeyboardCostsAWidgetsRepaintNothingMoreAtEveryDisplayScaleAndZoom)
{
    // A widget that repaints (a card's meters do so many times a second) has what lies under it painted once,
    // whether or not it holds the keyboard: the ring reads nothing back from the window, and the window's
    // background, kept as pixels at the display's scale, is never drawn anew for it.
    input.moveTo ({ 1270, 1010 }); // off the window: the pointer lights nothing
    test::PaintProbe probe;
    access().canvas().addAndMakeVisible (probe);

    struct Case
    {
        const char* name;
        juce::Component& widget; // what repaints
        juce::Component& holder; // what holds the keyboard
    };
    auto* decayBox = test::valueBoxOf (access().globalKnob (0)->slider);
    ASSERT_NE (decayBox, nullptr);
    const Case cases[] { { "DECAY knob", *access().globalKnob (0), *decayBox },
                         { "LOW card", *access().thumbnail (0), *access().thumbnail (0) } };

    for (const float scale : { 1.0f, 2.0f })
        for (const double zoom : { 1.0, 2.0 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.name) + " at display scale " + juce::String (scale) + ", zoom "
                              + juce::String (zoom));
                ScopedDisplayScale displayScale (scale);
                editor->setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
                probe.setBounds (c.widget.getBounds());

                // Paints of the probe, which lies over the widget, in the one paint that follows the widget's
                // repaint: whatever paints the window under the widget paints the probe too.
                const auto paintsPerRepaint = [&]
                {
                    const int before = probe.paints;
                    c.widget.repaint();
                    EXPECT_TRUE (test::dispatchUntil ([&] { return probe.paints > before; }));
                    return probe.paints - before;
                };

                access().canvas().grabKeyboardFocus();
                ASSERT_TRUE (test::dispatchUntil ([this] { return countOutlines (*editor) == 0; }));
                paintsPerRepaint(); // the window's first paint at this scale and size
                EXPECT_EQ (paintsPerRepaint(), 1) << "without the keyboard";

                c.holder.grabKeyboardFocus();
                ASSERT_TRUE (ringFollows (c.holder));
                ASSERT_NE (outlineOf (c.holder), nullptr);
                paintsPerRepaint(); // the ring's first paint
                const int backgroundDrawings = access().backgroundRenders();
                int paints = 0;
                for (int i = 0; i < 5; ++i)
                    paints += paintsPerRepaint();
                EXPECT_EQ (paints, 5)
                    << "paints under the widget in five repaints while it holds the keyboard";
                EXPECT_EQ (access().backgroundRenders(), backgroundDrawings)
                    << "the window's background was drawn anew for the ring";

                if (scale == 2.0f && zoom == 1.0)
                    test::writePng (
                        editor->createComponentSnapshot (areaInWindow (c.widget).expanded (6), true, 2.0f),
                        juce::String ("focus-ring-scale2-") + (c.name[0] == 'D' ? "knob" : "card") + "-"
                            + kovo_ui::themeFor (*editor).id);
            }

    access().canvas().grabKeyboardFocus();
    editor->setSize (1000, 782);
}

} // namespace
} // namespace brevaro
