#include "editor/PlateEditor.h"

#include "editor/ColourContrast.h"

namespace brevaro
{

PlateEditor::LimitLed::~LimitLed() = default;

void PlateEditor::LimitLed::paint (juce::Graphics& g)
{
    const auto& t = kovo_ui::themeFor (*this);
    const juce::Colour amber (0xFFD9A84Eu);
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const float y0 = h / 2.0f - 4.0f;
    const bool lit = level > 0.0f;

    // The light sits on the header strip: lit or dark, ring and word must read there in every skin.
    const auto litColour = nearestContrastingShade (t.header, 3.0, amber);

    if (lit)
    {
        const float alpha = 0.25f + 0.75f * juce::jlimit (0.0f, 1.0f, level);
        g.setColour (litColour.withAlpha (static_cast<juce::uint8> (juce::roundToInt (alpha * 255.0f))));
        g.fillEllipse (1.0f, y0, 8.0f, 8.0f);
    }

    // The dark ring is a hairline: asked enough to keep 3:1 where it is drawn.
    g.setColour (lit ? litColour : nearestContrastingShade (t.header, fineMarkContrast, t.outline));
    g.drawEllipse (1.5f, y0 + 0.5f, 7.0f, 7.0f, 1.0f);

    // The word is thin small text: the dark word is dimmed only as far as that allows, and is never stronger
    // than the lit word.
    g.setColour (
        lit ? t.backgroundText.withAlpha (0.9f)
            : pickContrastingColour (t.header, thinTextContrast, t.backgroundText.withAlpha (0.45f),
                                     { t.backgroundText.withAlpha (0.6f), t.backgroundText.withAlpha (0.75f),
                                       t.backgroundText.withAlpha (0.9f) }));
    g.setFont (kovo_ui::themeFontFor (*this, 10.0f));
    g.drawText ("LIMIT", juce::Rectangle<float> (14.0f, 0.0f, std::max (0.0f, w - 14.0f), h),
                juce::Justification::centredLeft, true);
}

} // namespace brevaro
