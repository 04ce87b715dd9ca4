// A knob's value reads in every skin: the lit part of its value mark stands out from the unlit part and from
// the panel the knob sits on, in a colour of the skin's own, while the unlit part stays nearer the panel than
// the lit one. Read from the window rendered at zoom 1, every knob a little under a third of the way round.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace brevaro::test
{
namespace
{

/** Where a knob style draws its value mark, in units of the knob's radius r plus pixels. */
struct MarkGeometry
{
    float radiusOfR, radiusPlus; ///< the mark's middle line: radiusOfR · r + radiusPlus
    float halfWidth;             ///< half the width of its stroke, in pixels
    bool hasTrack; ///< an unlit mark is drawn along the empty part (else that part is the panel)
};

MarkGeometry markOf (int knobStyle, float r)
{
    switch (knobStyle)
    {
        case 0:
            return { 0.95f, 0.0f, 0.5f * std::max (0.14f * r, 2.0f), true };
        case 1:
            return { 1.0f, 3.0f, 1.1f, false };
        case 2:
            return { 1.0f, 2.0f, 1.3f, true };
        default:
            return { 1.09f, 0.0f, 0.8f, false };
    }
}

/** The lit part, the unlit part and the panel of one knob's value mark, as rendered. */
struct KnobPixels
{
    juce::Colour lit, unlit, panel;
    juce::Colour litTick, unlitTick; ///< a brass knob's second and sixth scale ticks (else the panel)
};

class KnobReadingTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        openEditor();
        editor->setSize (1000, 782);
    }

    std::vector<PlateEditor::Knob*> knobs()
    {
        std::vector<PlateEditor::Knob*> all;
        for (int k = 0; k < 9; ++k)
            all.insert (all.end(), { access().globalKnob (k), access().focusedKnob (k) });
        return all;
    }

    /** Reads one knob's mark: of the pixels on the mark's stroke within a stretch of angles, the one that
        stands out most from the panel (anti-aliased edge pixels show less of the mark's colour). */
    KnobPixels readKnob (const juce::Image& shot, PlateEditor::Knob& knob, int knobStyle)
    {
        auto& slider = knob.slider;
        const auto area = editor->getLocalArea (
            &slider, slider.getLookAndFeel().getSliderLayout (slider).sliderBounds.toFloat());
        const float w = std::max (area.getWidth() - 4.0f, 0.0f), h = std::max (area.getHeight() - 4.0f, 0.0f);
        const juce::Point<float> centre { area.getX() + 2.0f + w / 2.0f, area.getY() + 2.0f + h / 2.0f };
        const float r = 0.36f * std::min (w, h);
        const auto rotary = slider.getRotaryParameters();
        const float start = rotary.startAngleRadians, span = rotary.endAngleRadians - start;
        const auto mark = markOf (knobStyle, r);
        const float middle = mark.radiusOfR * r + mark.radiusPlus;

        const auto at = [&] (float distance, float angle)
        {
            return shot.getPixelAt (juce::roundToInt (centre.x + distance * std::sin (angle) - 0.5f),
                                    juce::roundToInt (centre.y - distance * std::cos (angle) - 0.5f));
        };
        // The panel just outside the mark, beside its lit part.
        const auto panel = at (middle + mark.halfWidth + 5.0f, start + 0.5f * fraction * span);

        // The brass knob's dark rim and shadow, lowered and moved right, lie over the inner side of its arc.
        const auto underTheBrassRim = [&] (float distance, float angle)
        {
            const juce::Point<float> p { distance * std::sin (angle), -distance * std::cos (angle) };
            return knobStyle == 3
                && (p.getDistanceFrom ({ 0.0f, 1.6f }) < 1.045f * r + 0.7f
                    || p.getDistanceFrom ({ 1.2f, 1.6f }) < 1.05f * r + 0.7f);
        };
        const auto mostInked = [&] (float from, float to)
        {
            juce::Colour best = panel;
            for (float a = from; a <= to; a += 0.01f)
                for (float d = middle - mark.halfWidth + 0.5f; d <= middle + mark.halfWidth - 0.5f;
                     d += 0.25f)
                    if (const auto p = at (d, start + a * span); !underTheBrassRim (d, start + a * span)
                        && kovo_ui::contrastRatio (p, panel) > kovo_ui::contrastRatio (best, panel))
                        best = p;
            return best;
        };
        // A brass knob's tick scale: the tick an eighth of the way round is lit, the one five eighths round
        // not.
        const auto tick = [&] (float position)
        {
            juce::Colour best = panel;
            if (knobStyle == 3)
                for (float a = -0.03f; a <= 0.03f; a += 0.005f)
                    for (float d = 1.11f * r + 0.5f; d <= 1.11f * r + 2.5f; d += 0.25f)
                        if (const auto p = at (d, start + position * span + a);
                            kovo_ui::contrastRatio (p, panel) > kovo_ui::contrastRatio (best, panel))
                            best = p;
            return best;
        };
        return { mostInked (0.25f * fraction, 0.75f * fraction),
                 // Where there is no track the empty part is the panel, read at the outer side of where the
                 // mark would lie, clear of a brass knob's shadow.
                 mark.hasTrack ? mostInked (fraction + 0.25f, fraction + 0.5f)
                               : at (middle + mark.halfWidth, start + (fraction + 0.4f) * span),
                 panel, tick (0.125f), tick (0.625f) };
    }

    static constexpr float fraction = 0.3f;
};

/** Hue distance in degrees. */
double hueDistance (juce::Colour a, juce::Colour b)
{
    const double d = std::abs (a.getHue() - b.getHue()) * 360.0;
    return std::min (d, 360.0 - d);
}

TEST_F (KnobReadingTest, AKnobsValueReadsAgainstItsEmptyPartAndThePanelInEverySkin)
{
    for (auto* knob : knobs())
        knob->slider.setValue (knob->slider.proportionOfLengthToValue (fraction), juce::sendNotificationSync);

    std::ostringstream table;
    table << std::fixed << std::setprecision (2);
    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);
        const auto shot = snapshot (*editor, "knobs-at-30-percent-" + theme.id);

        for (auto* knob : knobs())
        {
            const auto m = readKnob (shot, *knob, theme.knobStyle);
            const double litUnlit = kovo_ui::contrastRatio (m.lit, m.unlit);
            const double litPanel = kovo_ui::contrastRatio (m.lit, m.panel);
            const double unlitPanel = kovo_ui::contrastRatio (m.unlit, m.panel);
            const auto where = theme.id.toStdString() + " (style " + std::to_string (theme.knobStyle)
                + "): " + knob->label.getText().toStdString();
            table << std::setw (14) << theme.id.toStdString() << " style " << theme.knobStyle
                  << std::setw (12) << knob->label.getText().toStdString() << "  lit/unlit " << litUnlit
                  << "  lit/panel " << litPanel << "  unlit/panel " << unlitPanel << "  lit "
                  << m.lit.toDisplayString (false) << " unlit " << m.unlit.toDisplayString (false)
                  << " panel " << m.panel.toDisplayString (false);
            if (theme.knobStyle == 3)
                table << "  ticks: lit/unlit " << kovo_ui::contrastRatio (m.litTick, m.unlitTick)
                      << " lit/panel " << kovo_ui::contrastRatio (m.litTick, m.panel) << " unlit/panel "
                      << kovo_ui::contrastRatio (m.unlitTick, m.panel) << " lit "
                      << m.litTick.toDisplayString (false) << " unlit "
                      << m.unlitTick.toDisplayString (false);
            table << "\n";

            EXPECT_GE (litUnlit, 3.0) << where << ", lit against unlit";
            EXPECT_GE (litPanel, 3.0) << where << ", lit against the panel";
            // Unlit reads as empty: it, not the lit part, looks like the panel.
            EXPECT_LT (unlitPanel, litPanel) << where << ", the unlit part stands out more than the lit one";
            // A shade of the skin's accent: its hue, not washed out to a grey.
            EXPECT_GE (m.lit.getSaturation(), 0.2f) << where << ", lit " << m.lit.toDisplayString (false);
            if (theme.knobStyle == 3)
            {
                // The brass knob's scale tells the value too: lit ticks, not unlit ones, stand out.
                const double tickLitPanel = kovo_ui::contrastRatio (m.litTick, m.panel);
                EXPECT_GE (kovo_ui::contrastRatio (m.litTick, m.unlitTick), 3.0) << where << ", lit tick";
                EXPECT_GE (tickLitPanel, 3.0) << where << ", lit tick against the panel";
                EXPECT_LT (kovo_ui::contrastRatio (m.unlitTick, m.panel), tickLitPanel)
                    << where << ", the unlit tick stands out more than the lit one";
            }
            EXPECT_LE (hueDistance (m.lit, theme.accent), 15.0)
                << where << ", lit " << m.lit.toDisplayString (false) << " against accent "
                << theme.accent.toDisplayString (false);
        }
    }
    std::cout << table.str();
}

} // namespace
} // namespace brevaro::test
