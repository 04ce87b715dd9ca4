// A part-full meter reads the right way round in every skin: its filled part stands out from the empty track
// and, where it meets the card, from the card too, in a colour of the skin's own, while the empty track stays
// nearer the card than the fill. Read from the window rendered at zoom 1, fill, track and card in one
// picture.

#include "EditorTestSupport.h"
#include "processor/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace brevaro::test
{
namespace
{

/** The fill, the empty track and the card around one meter, as rendered. */
struct MeterPixels
{
    std::string name;
    juce::Colour fill, track, card;
    juce::Colour skinColour; ///< the skin's colour this meter's fill is drawn in
    bool framed;             ///< the meter has a frame of its own, so the card does not meet its fill
};

/** Hue distance in degrees. */
double hueDistance (juce::Colour a, juce::Colour b)
{
    const double d = std::abs (a.getHue() - b.getHue()) * 360.0;
    return std::min (d, 360.0 - d);
}

class MeterReadingTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        openEditor();
        editor->setSize (1000, 782);
    }

    /** Every meter at about 30 %: four plates, each with its decay and level a third up the mini meters, the
        pump bars and both level meters at 30 %. */
    void showMetersAtAThird()
    {
        setParameter (processor, "plates", 3.0f);
        for (int band = 1; band <= 4; ++band)
        {
            // The DEC meter reads ln (4 d) / ln 16, the LVL meter level / 2.
            setParameter (processor, ("band" + std::to_string (band) + "Decay").c_str(),
                          std::pow (16.0f, fraction) / 4.0f);
            setParameter (processor, ("band" + std::to_string (band) + "Level").c_str(), 2.0f * fraction);
        }
        processor.sidechainWhoop = fraction;
        processor.sidechainSlosh = fraction;
        access().sidechainPanel()->feedback.setValues (fraction, fraction);

        // -60 dBFS is empty, 0 dBFS full.
        const float level = std::pow (10.0f, (60.0f * fraction - 60.0f) / 20.0f);
        processor.inputRms = processor.outputRms = level;
        processor.inputPeak = processor.outputPeak = level;
        for (int tick = 0; tick < 90; ++tick)
        {
            access().inputMeter()->timerCallback();
            access().outputMeter()->timerCallback();
        }
    }

    /** Where a child of the window lies in the rendered image (the window is at zoom 1). */
    juce::Rectangle<int> areaOf (juce::Component& component)
    {
        return editor->getLocalArea (&component, component.getLocalBounds());
    }

    /** Fill, track and card of every meter in one rendered window. */
    std::vector<MeterPixels> readMeters (const juce::Image& shot, const kovo_ui::Theme& theme)
    {
        std::vector<MeterPixels> meters;
        const auto at = [&shot] (int x, int y) { return shot.getPixelAt (x, y); };

        // The thumbnails' mini meters: a 3-pixel track that starts 25 px into the meter row, rows 77 and 87.
        for (int band = 0; band < 4; ++band)
        {
            const auto card = access().thumbnailBounds (band);
            for (auto [row, name] : { std::pair { 77, "DEC" }, std::pair { 87, "LVL" } })
            {
                const int left = card.getX() + 8 + 25;
                const int width = card.getWidth() - 116 - 25;
                const int middle = card.getY() + row + 4;
                meters.push_back (
                    { juce::String (PlateThumbnail::bandLabels[static_cast<size_t> (band)]).toStdString()
                          + " " + name,
                      at (left + juce::roundToInt (width * fraction / 2.0f), middle),
                      at (left + juce::roundToInt (width * 0.8f), middle),
                      at (left + juce::roundToInt (width * fraction / 2.0f), middle - 3),
                      theme.bandAccents[static_cast<size_t> (band)], false });
            }
        }

        // The pump bars on the sidechain panel.
        const auto strip = areaOf (access().sidechainPanel()->feedback);
        for (int bar = 0; bar < 2; ++bar)
        {
            const auto track = PlateEditor::SidechainPanel::Feedback::barArea (bar) + strip.getPosition();
            const int x = track.getX() + juce::roundToInt (track.getWidth() * fraction / 2.0f);
            meters.push_back (
                { bar == 0 ? "WHOOP" : "WATER", at (x, track.getCentreY()),
                  at (track.getX() + juce::roundToInt (track.getWidth() * 0.8f), track.getCentreY()),
                  at (x, track.getY() - 3), theme.accent, false });
        }

        // The level meters: a frame from 23 px in, the bar inside it one pixel clear of the frame.
        for (auto* meter : { access().inputMeter(), access().outputMeter() })
        {
            const auto area = areaOf (*meter);
            const int barX = area.getX() + 23;
            const int barWidth = area.getWidth() - 23;
            const int y = area.getCentreY();
            for (auto [where, part] : { std::pair { 0.1f, " start" }, std::pair { 0.9f, " end" } })
                meters.push_back ({ meter->getTitle().toStdString() + part,
                                    at (barX + 1 + juce::roundToInt ((barWidth - 2) * fraction * where), y),
                                    at (barX + juce::roundToInt (barWidth * 0.8f), y),
                                    at (area.getX() + 2, area.getY() + 1), theme.accent2, true });
        }
        return meters;
    }

    static constexpr float fraction = 0.3f;
};

TEST_F (MeterReadingTest, APartFullMeterReadsTheRightWayRoundInEverySkin)
{
    showMetersAtAThird();
    std::ostringstream table;
    table << std::fixed << std::setprecision (2);
    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);
        const auto shot = snapshot (*editor, "meters-at-30-percent-" + theme.id);

        for (const auto& m : readMeters (shot, theme))
        {
            const double fillTrack = kovo_ui::contrastRatio (m.fill, m.track);
            const double fillCard = kovo_ui::contrastRatio (m.fill, m.card);
            const double trackCard = kovo_ui::contrastRatio (m.track, m.card);
            const double hue = hueDistance (m.fill, m.skinColour);
            table << std::setw (14) << theme.id.toStdString() << std::setw (22) << m.name << "  fill/track "
                  << fillTrack << "  fill/card " << fillCard << "  track/card " << trackCard << "  hue off "
                  << std::setprecision (0) << hue << " sat " << std::setprecision (2)
                  << m.fill.getSaturation() << "  fill " << m.fill.toDisplayString (false) << " track "
                  << m.track.toDisplayString (false) << " card " << m.card.toDisplayString (false) << "\n";

            const auto where = theme.id.toStdString() + ": " + m.name;
            EXPECT_GE (fillTrack, 3.0) << where << ", fill against the empty track";
            if (!m.framed)
            {
                EXPECT_GE (fillCard, 3.0) << where << ", fill against the card";
                // Empty reads as empty: the track, not the fill, looks like the card.
                EXPECT_LT (trackCard, fillCard) << where << ", the empty track stands out more than the fill";
            }
            // A shade of the skin's own colour: its hue, and not washed out to a grey.
            EXPECT_GE (m.fill.getSaturation(), 0.2f) << where << ", fill " << m.fill.toDisplayString (false);
            EXPECT_LE (hue, 15.0) << where << ", fill " << m.fill.toDisplayString (false) << " against "
                                  << m.skinColour.toDisplayString (false);
        }
    }
    std::cout << table.str();
}

} // namespace
} // namespace brevaro::test
