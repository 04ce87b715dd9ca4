// The four rotary knob drawings of KovoLookAndFeel, chosen by the theme's knob style.

#include "kovo_ui/KovoLookAndFeel.h"

#include "kovo_ui/BarColours.h"

#include <algorithm>
#include <cmath>

namespace kovo_ui
{
namespace
{
using Point = juce::Point<float>;

const juce::Colour black (0xFF000000u);
const juce::Colour white (0xFFFFFFFFu);

/** The point at a rotary angle (0 up, clockwise) and a distance from the centre. */
Point pointAt (Point centre, float distance, float angle)
{
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

juce::Rectangle<float> circleBox (Point centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

void strokeArc (juce::Graphics& g, Point centre, float radius, float from, float to, juce::Colour colour,
                const juce::PathStrokeType& stroke)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, stroke);
}

juce::PathStrokeType roundedStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

void fillCircle (juce::Graphics& g, Point centre, float radius, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (circleBox (centre, radius));
}

void outlineCircle (juce::Graphics& g, Point centre, float radius, juce::Colour colour, float lineWidth)
{
    g.setColour (colour);
    g.drawEllipse (circleBox (centre, radius), lineWidth);
}

/** A gradient whose two points coincide has no direction to spread along, so a knob of no size skips it. */
void fillCircleWithGradient (juce::Graphics& g, Point centre, float radius,
                             const juce::ColourGradient& gradient)
{
    if (! (radius > 0.0f))
        return;

    g.setGradientFill (gradient);
    g.fillEllipse (circleBox (centre, radius));
}

void drawRadialLine (juce::Graphics& g, Point centre, float from, float to, float angle, juce::Colour colour,
                     float width, Point offset = {})
{
    g.setColour (colour);
    g.drawLine ({ pointAt (centre, from, angle) + offset, pointAt (centre, to, angle) + offset }, width);
}

/** A value mark's lit and unlit colours on the panel a knob sits on (the theme's surface): lit, the nearest
    shade of `preferred` standing out from unlit and panel; unlit, `unlitAsDrawn` unless toned toward the
    panel. */
BarColours valueMarkColours (const Theme& t, juce::Colour unlitAsDrawn, juce::Colour preferred)
{
    const auto unlitOnPanel = t.surface.overlaidWith (unlitAsDrawn);
    const auto colours = barColours (t.surface, unlitOnPanel, preferred);
    return { colours.fill, colours.track == unlitOnPanel ? unlitAsDrawn : colours.track };
}

} // namespace

void KovoLookAndFeel::drawArcKnob (juce::Graphics& g, Point centre, float radius, float angle,
                                   float startAngle, float endAngle, const Theme& t)
{
    const float body = 0.68f * radius;
    const float arcWidth = std::max (0.14f * radius, 2.0f);

    // A value arc that the eye cannot tell from its track hides the value, as in a light skin whose accent
    // and mid-grey track are equally light: the arc takes the nearest shade of the accent that stands out
    // from both the track and the panel, and the track is toned toward the panel where no shade can.
    const auto colours = valueMarkColours (t, t.knobTrack, t.accent);
    strokeArc (g, centre, 0.95f * radius, startAngle, endAngle, colours.track, roundedStroke (arcWidth));
    strokeArc (g, centre, 0.95f * radius, startAngle, angle, colours.fill, roundedStroke (arcWidth));

    fillCircle (g, centre.translated (0.0f, 1.2f), body, black.withAlpha (0.25f));
    fillCircleWithGradient (g, centre, body,
                            juce::ColourGradient (t.surface.brighter (0.14f), centre.x, centre.y - body,
                                                  t.surface.darker (0.18f), centre.x, centre.y + body,
                                                  false));
    outlineCircle (g, centre, body, t.outline, 1.0f);

    g.setColour (white.withAlpha (0.07f));
    g.drawEllipse (centre.x - body + 0.6f, centre.y - body, std::max (2.0f * body - 1.2f, 0.0f),
                   std::max (2.0f * body - 1.2f, 0.0f), 1.0f);

    drawRadialLine (g, centre, 0.34f * body, 0.98f * body, angle, t.knobThumb,
                    std::max (0.1f * radius, 2.0f));
}

void KovoLookAndFeel::drawCreamKnob (juce::Graphics& g, Point centre, float radius, float angle,
                                     float startAngle, const Theme& t)
{
    fillCircle (g, centre.translated (0.0f, 1.6f), radius, black.withAlpha (0.3f));

    juce::ColourGradient body (juce::Colour (0xFFF2ECD8u), centre.x - 0.4f * radius, centre.y - 0.5f * radius,
                               juce::Colour (0xFFB8A985u), centre.x + 0.5f * radius, centre.y + 0.7f * radius,
                               true);
    body.addColour (0.55, juce::Colour (0xFFD9CBA7u));
    fillCircleWithGradient (g, centre, radius, body);

    for (const float groove : { 0.82f, 0.64f, 0.46f, 0.30f })
        outlineCircle (g, centre, groove * radius, black.withAlpha (0.06f), 0.6f);

    outlineCircle (g, centre, radius, t.knobTrack.withAlpha (0.9f), 1.0f);

    // With no track, the panel is all the value arc has to stand out from.
    strokeArc (g, centre, radius + 3.0f, startAngle, angle, valueMarkColours (t, t.surface, t.accent).fill,
               roundedStroke (2.2f));

    drawRadialLine (g, centre, 0.3f * radius, 0.86f * radius, angle, t.knobThumb, 2.6f);
}

void KovoLookAndFeel::drawSegmentKnob (juce::Graphics& g, Point centre, float radius, float angle,
                                       float startAngle, float endAngle, const Theme& t)
{
    constexpr int numSegments = 22;
    const float step = (endAngle - startAngle) / static_cast<float> (numSegments);
    const float gap = 0.07f * step;
    const juce::PathStrokeType glow (5.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    const juce::PathStrokeType segment (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    // Lit segments stand out from the unlit ones and from the panel, unlit ones toned toward the panel where
    // nothing else can, as a value arc does.
    const auto colours = valueMarkColours (t, t.knobTrack.withAlpha (0.7f), t.accent);

    for (int i = 0; i < numSegments; ++i)
    {
        const float from = startAngle + static_cast<float> (i) * step + gap;
        const float to = startAngle + static_cast<float> (i + 1) * step - gap;

        if (angle >= (from + to) * 0.5f)
        {
            strokeArc (g, centre, radius + 2.0f, from, to, colours.fill.withAlpha (0.28f), glow);
            strokeArc (g, centre, radius + 2.0f, from, to, colours.fill, segment);
        }
        else
        {
            strokeArc (g, centre, radius + 2.0f, from, to, colours.track, segment);
        }
    }

    fillCircle (g, centre, 0.65f * radius, t.surface.darker (0.4f));
    outlineCircle (g, centre, 0.65f * radius, t.accent.withAlpha (0.5f), 1.0f);
    drawRadialLine (g, centre, 0.18f * radius, 0.62f * radius, angle, t.accent, 2.0f);
}

void KovoLookAndFeel::drawBrassKnob (juce::Graphics& g, Point centre, float radius, float angle,
                                     float startAngle, float endAngle, const Theme& t)
{
    // The lit ticks and the arc carry the value: the scale's gold and the brightened accent are about as
    // light as a brass panel, where the unlit black ticks are not, so on brass the value read backwards. Both
    // take the nearest shade of the brightened accent that stands out from the panel and from the unlit
    // ticks, which are toned toward the panel where nothing else can.
    const auto colours = valueMarkColours (t, black.withAlpha (0.5f), t.accent.brighter (0.4f));

    constexpr int numTicks = 9;
    for (int i = 0; i < numTicks; ++i)
    {
        const float tickAngle = startAngle + (static_cast<float> (i) / 8.0f) * (endAngle - startAngle);
        const float length = (i % 4 == 0) ? 5.0f : 3.0f;
        // The margin keeps the first tick lit at the minimum despite rounding in the angle.
        const bool lit = angle + 0.001f >= tickAngle;
        drawRadialLine (g, centre, 1.11f * radius, 1.11f * radius + length, tickAngle,
                        lit ? colours.fill : colours.track, lit ? 1.4f : 1.0f);
    }

    strokeArc (g, centre, 1.09f * radius, startAngle, angle, colours.fill, roundedStroke (1.6f));

    fillCircle (g, centre.translated (1.2f, 1.6f), 1.05f * radius, black.withAlpha (0.4f));
    fillCircle (g, centre.translated (0.0f, 1.6f), 1.045f * radius, juce::Colour (0xFF17100Au));

    juce::ColourGradient body (juce::Colour (0xFFF2DC9Bu), centre.x - 0.45f * radius,
                               centre.y - 0.5f * radius, juce::Colour (0xFF6E4E1Eu),
                               centre.x + 0.85f * radius, centre.y + radius, true);
    body.addColour (0.28, juce::Colour (0xFFE6C878u));
    body.addColour (0.62, juce::Colour (0xFFC9A24Bu));
    fillCircleWithGradient (g, centre, radius, body);

    outlineCircle (g, centre, 0.36f * radius, black.withAlpha (0.08f), 0.5f);
    outlineCircle (g, centre, 0.51f * radius, black.withAlpha (0.05f), 0.5f);
    outlineCircle (g, centre, 0.62f * radius, black.withAlpha (0.09f), 0.5f);
    outlineCircle (g, centre, 0.78f * radius, black.withAlpha (0.06f), 0.5f);
    outlineCircle (g, centre, radius, black.withAlpha (0.55f), 1.1f);

    strokeArc (g, centre, radius - 0.8f, -2.6f, -0.6f, white.withAlpha (0.24f), juce::PathStrokeType (0.9f));

    drawRadialLine (g, centre, 0.42f * radius, 0.88f * radius, angle, black.withAlpha (0.35f), 5.0f);
    drawRadialLine (g, centre, 0.42f * radius, 0.88f * radius, angle, juce::Colour (0xFF241508u), 2.4f);
    drawRadialLine (g, centre, 0.42f * radius, 0.88f * radius, angle,
                    juce::Colour (0xFFF2DC9Bu).withAlpha (0.55f), 0.6f, { -0.6f, -0.6f });
}

} // namespace kovo_ui
