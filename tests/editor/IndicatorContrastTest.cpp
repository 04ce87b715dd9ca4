// Every state indicator of the window stays readable in every skin: measured on the window's own rendered
// pixels, each indicator against what it sits on.

#include "EditorTestSupport.h"
#include "processor/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

namespace brevaro::test
{
namespace
{

/** The contrast a mark (a letter, a ring, a tick) shows against `ground` as drawn: that of its most-inked
    pixels, the strongest tenth of the pixels in `area` that differ from the ground at all (no fewer than
   three). At zoom 1 the strokes of small text are a pixel or two wide and anti-aliased, so few pixels show
   the colour they are drawn in: neither one lucky pixel nor the faint fringe should decide how readable the
   mark is. */
double markContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground)
{
    std::vector<double> ratios;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const double ratio = kovo_ui::contrastRatio (image.getPixelAt (x, y), ground); ratio > 1.05)
                ratios.push_back (ratio);
    if (ratios.empty())
        return 1.0;

    std::sort (ratios.begin(), ratios.end(), std::greater<>());
    const auto core = std::min (ratios.size(), std::max<size_t> (3, ratios.size() / 10));
    return ratios[core - 1];
}

/** The window as a user sees it at zoom 1, one pixel per design pixel. */
struct Shot
{
    juce::Image image;

    juce::Colour at (juce::Point<int> p) const { return image.getPixelAt (p.x, p.y); }
    double mark (juce::Rectangle<int> area, juce::Colour ground) const
    {
        return markContrast (image, area, ground);
    }
};

/** One indicator's contrast in a rendered window. */
struct Reading
{
    std::string what;
    double ratio;
};

/** The readings of one rendered window. */
struct Readings : std::vector<Reading>
{
    void add (std::string what, double ratio) { push_back ({ std::move (what), ratio }); }
};

class IndicatorContrastTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        openEditor();
        editor->setSize (1000, 782);
    }

    /** Every indicator in the state that shows it: LINK, SIDECHAIN ON and MIDI CONTROL on, four plates, the
       low plate muted and the lo-mid soloed, water on the focused plate, both meters with a full-scale peak
       (the input's beyond its bar, the output's over a full bar), the limit light lit and the pump bars half
       full. */
    void showEveryStateOn()
    {
        setStates (true, 3.0f);
        processor.inputRms = 0.1f;
        processor.inputPeak = 1.0f;
        processor.outputRms = 1.0f;
        processor.outputPeak = 1.0f;
        feedMeters();
        access().limitLed()->level = 1.0f;
        access().sidechainPanel()->feedback.setValues (0.5f, 0.5f);
    }

    /** The same indicators off: toggles off, three plates (the fourth card OFF), nothing muted or soloed, a
       dry pool, quiet meters and a dark limit light. */
    void showEveryStateOff()
    {
        setStates (false, 2.0f);
        processor.inputRms = processor.inputPeak = processor.outputRms = processor.outputPeak = 0.0f;
        feedMeters();
        access().limitLed()->level = 0.0f;
        access().sidechainPanel()->feedback.setValues (0.0f, 0.0f);
    }

    /** Both meters with a peak below full scale: the input's over its bar, the output's beyond it. */
    void showPeaksBelowFullScale()
    {
        processor.inputRms = 0.7f;
        processor.inputPeak = 0.5f;
        processor.outputRms = 0.1f;
        processor.outputPeak = 0.5f;
        feedMeters();
    }

    /** Where a child of the window lies in the rendered image (the window is at zoom 1). */
    juce::Rectangle<int> areaOf (juce::Component& component)
    {
        return editor->getLocalArea (&component, component.getLocalBounds());
    }

    /** The readings of the indicators shown by showEveryStateOn, from an image of the whole window. */
    Readings readOn (const Shot& shot)
    {
        Readings readings;

        // The chosen plate count against the others, and its number on it.
        auto& selector = *access().plateCountSelector();
        const auto chosen = areaOf (selector.getButton (3));
        const auto other = areaOf (selector.getButton (1));
        const auto chosenFill = shot.at (chosen.getTopLeft() + juce::Point<int> (3, 3));
        readings.add (
            "chosen plate count against the others",
            kovo_ui::contrastRatio (chosenFill, shot.at (other.getTopLeft() + juce::Point<int> (3, 3))));
        readings.add ("chosen plate count's number", shot.mark (chosen.reduced (4), chosenFill));

        // Mute and solo on, on their card.
        for (auto [band, name] : { std::pair { 0, "mute" }, std::pair { 1, "solo" } })
        {
            auto& thumbnail = *access().thumbnail (band);
            auto& button = band == 0 ? thumbnail.getMuteButton() : thumbnail.getSoloButton();
            const auto area = areaOf (button);
            const auto fill = shot.at ({ area.getX() + 3, area.getCentreY() });
            readings.add (std::string (name) + " on against the card",
                          kovo_ui::contrastRatio (fill, shot.at ({ area.getX() - 3, area.getCentreY() })));
            readings.add (std::string (name) + " on, its letter", shot.mark (area.reduced (5, 3), fill));
        }

        // The toggles on the panel, their text and the mark in their box.
        auto& sidechain = *access().sidechainPanel();
        for (auto* toggle : { &access().linkToggle(), &sidechain.sidechainButton, &sidechain.midiButton })
        {
            const auto name = toggle->getButtonText().toStdString();
            const auto area = areaOf (*toggle);
            const auto fill = shot.at ({ area.getX() + 18, area.getY() + 3 });
            readings.add (name + " on against the panel",
                          kovo_ui::contrastRatio (fill, shot.at ({ area.getX() - 2, area.getCentreY() })));
            readings.add (name + " on, its text",
                          shot.mark (area.withTrimmedLeft (23).withTrimmedRight (5).reduced (0, 3), fill));
            const int boxTop = juce::roundToInt (area.getY() + 0.5f + (area.getHeight() - 1) / 2.0f - 4.5f);
            readings.add (name + " on, the mark in its box",
                          kovo_ui::contrastRatio (shot.at ({ area.getX() + 10, boxTop + 4 }),
                                                  shot.at ({ area.getX() + 7, boxTop + 4 })));
        }

        // Mini meters of every card, their fill at half against the track.
        for (int band = 0; band < 4; ++band)
        {
            const auto card = access().thumbnailBounds (band);
            for (auto [row, name] : { std::pair { 77, "DEC" }, std::pair { 87, "LVL" } })
            {
                const int y = card.getY() + row + 4;
                const int left = card.getX() + 8 + 25;
                const int right = card.getX() + card.getWidth() - 108;
                readings.add (
                    juce::String (PlateThumbnail::bandLabels[static_cast<size_t> (band)]).toStdString() + " "
                        + name + " fill against its track",
                    kovo_ui::contrastRatio (shot.at ({ left + 4, y }), shot.at ({ right - 4, y })));
            }
        }

        // The edited card's frame against the panel.
        const auto edited = access().thumbnailBounds (0);
        readings.add ("edited card's frame",
                      kovo_ui::contrastRatio (shot.at ({ edited.getX() + 1, edited.getCentreY() }),
                                              shot.at ({ edited.getX() - 3, edited.getCentreY() })));

        // The level meters: the input's bar against its empty track (the output's bar is full here), and the
        // peak ticks.
        addBarEnds (shot, *access().inputMeter(), readings);
        const auto input = areaOf (*access().inputMeter());
        readings.add ("input's full-scale peak tick",
                      shot.mark ({ input.getRight() - 3, input.getY() + 8, 3, input.getHeight() - 16 },
                                 shot.at ({ input.getRight() - 6, input.getCentreY() })));
        const auto output = areaOf (*access().outputMeter());
        readings.add ("output's full-scale peak tick over its full bar",
                      shot.mark ({ output.getRight() - 3, output.getY() + 8, 3, output.getHeight() - 16 },
                                 shot.at ({ output.getRight() - 6, output.getCentreY() })));

        // The lit limit light on the header.
        const auto light = areaOf (*access().limitLed());
        readings.add ("lit limit light",
                      kovo_ui::contrastRatio (shot.at ({ light.getX() + 5, light.getCentreY() }),
                                              shot.at ({ light.getX() - 2, light.getCentreY() })));
        readings.add ("lit limit light's word",
                      shot.mark (light.withTrimmedLeft (14).reduced (0, 4),
                                 shot.at ({ light.getX() - 2, light.getCentreY() })));

        // The pump bars half full.
        const auto strip = areaOf (sidechain.feedback);
        for (int bar = 0; bar < 2; ++bar)
        {
            const auto track = PlateEditor::SidechainPanel::Feedback::barArea (bar) + strip.getPosition();
            readings.add ("pump bar " + std::to_string (bar) + " fill against its track",
                          kovo_ui::contrastRatio (shot.at ({ track.getX() + 4, track.getCentreY() }),
                                                  shot.at ({ track.getRight() - 4, track.getCentreY() })));
        }

        // LINK PLATES' bracket between the first two cards' centres, in the strip above them.
        const int bracketY = areaOf (access().linkToggle()).getBottom();
        readings.add ("link bracket",
                      kovo_ui::contrastRatio (shot.at ({ 300, bracketY }), shot.at ({ 300, bracketY + 1 })));

        addHandleLetters (shot, readings);
        return readings;
    }

    /** The readings of the indicators shown by showEveryStateOff. */
    Readings readOff (const Shot& shot)
    {
        Readings readings;

        auto& selector = *access().plateCountSelector();
        const auto other = areaOf (selector.getButton (1));
        const auto otherFill = shot.at (other.getTopLeft() + juce::Point<int> (3, 3));
        readings.add ("other plate count's number", shot.mark (other.reduced (4), otherFill));

        auto& thumbnail = *access().thumbnail (0);
        for (auto* button : { &thumbnail.getMuteButton(), &thumbnail.getSoloButton() })
        {
            const auto area = areaOf (*button);
            readings.add (button->getButtonText().toStdString() + " off, its letter",
                          shot.mark (area.reduced (5, 3), shot.at ({ area.getX() - 3, area.getCentreY() })));
        }

        auto& sidechain = *access().sidechainPanel();
        for (auto* toggle : { &access().linkToggle(), &sidechain.sidechainButton, &sidechain.midiButton })
        {
            const auto name = toggle->getButtonText().toStdString();
            const auto area = areaOf (*toggle);
            const auto surface = shot.at ({ area.getX() - 2, area.getCentreY() });
            const int boxTop = juce::roundToInt (area.getY() + 0.5f + (area.getHeight() - 1) / 2.0f - 4.5f);
            readings.add (name + " off, its empty box",
                          shot.mark ({ area.getX() + 5, boxTop - 1, 11, 11 }, surface));
            readings.add (name + " off, its text",
                          shot.mark (area.withTrimmedLeft (23).withTrimmedRight (5).reduced (0, 3), surface));
        }

        const auto light = areaOf (*access().limitLed());
        const auto header = shot.at ({ light.getX() - 2, light.getCentreY() });
        readings.add ("dark limit light's ring",
                      shot.mark ({ light.getX(), light.getCentreY() - 5, 11, 10 }, header));
        readings.add ("dark limit light's word",
                      shot.mark (light.withTrimmedLeft (14).reduced (0, 4), header));

        const auto off = access().thumbnailBounds (3);
        const juce::Rectangle<int> badge (off.getRight() - 38, off.getY() + 5, 30, 14);
        readings.add ("OFF badge's word",
                      shot.mark (badge.reduced (6, 3), shot.at ({ badge.getX() + 2, badge.getCentreY() })));

        addHandleLetters (shot, readings);
        return readings;
    }

    /** A level meter's bar at about two thirds: its dim start and its bright end against the empty track. */
    void addBarEnds (const Shot& shot, PlateEditor::LevelMeter& meter, Readings& readings)
    {
        const auto area = areaOf (meter);
        const int barX = area.getX() + 23;
        const int barWidth = area.getWidth() - 23;
        const int y = area.getCentreY();
        const auto track = shot.at ({ barX + barWidth * 9 / 10 - 3, y });
        const auto name = meter.getTitle().toStdString();
        readings.add (name + " bar's start", kovo_ui::contrastRatio (shot.at ({ barX + 2, y }), track));
        readings.add (name + " bar's end",
                      kovo_ui::contrastRatio (shot.at ({ barX + barWidth * 6 / 10, y }), track));
    }

    /** The readings of the peak ticks shown by showPeaksBelowFullScale, each against what lies under it, and
        the output's bar against its track. */
    Readings readPeaks (const Shot& shot)
    {
        Readings readings;
        addBarEnds (shot, *access().outputMeter(), readings);
        for (auto [meter, name, side] :
             { std::tuple { access().inputMeter(), "input's peak tick over its bar", -4 },
               std::tuple { access().outputMeter(), "output's peak tick on the track", 4 } })
        {
            const auto area = areaOf (*meter);
            const int tick = area.getX() + 23 + juce::roundToInt ((area.getWidth() - 23) * 0.9);
            readings.add (name,
                          shot.mark ({ tick - 2, area.getY() + 8, 4, area.getHeight() - 16 },
                                     shot.at ({ tick + side, area.getCentreY() })));
        }
        return readings;
    }

    /** The readings of the words that name a control or a part of the window, in a window with LINK PLATES on
        and four plates. */
    Readings readNames (const Shot& shot)
    {
        Readings readings;
        for (auto* meter : { access().inputMeter(), access().outputMeter() })
        {
            const auto area = areaOf (*meter);
            readings.add (meter->getTitle().toStdString() + "'s name",
                          shot.mark (area.withWidth (23), shot.at ({ area.getX() - 3, area.getY() + 2 })));
        }

        for (int band = 0; band < 4; ++band)
        {
            const auto card = access().thumbnailBounds (band);
            const auto card0 = card.getPosition();
            const auto surface = shot.at ({ card.getX() + 4, card.getY() + 30 });
            const auto name
                = juce::String (PlateThumbnail::bandLabels[static_cast<size_t> (band)]).toStdString();
            readings.add (name + " card's name",
                          shot.mark (juce::Rectangle<int> (17, 4, 46, 16) + card0, surface));
            if (band == 0)
                readings.add ("EDITING badge",
                              shot.mark (juce::Rectangle<int> (65, 4, 38, 16) + card0, surface));
            readings.add (name + " LINKED badge",
                          shot.mark (juce::Rectangle<int> (105, 4, 36, 16) + card0, surface));
            readings.add (
                name + " frequency range",
                shot.mark (juce::Rectangle<int> (143, 4, card.getWidth() - 151, 16) + card0, surface));
            readings.add (name + " DEC", shot.mark (juce::Rectangle<int> (8, 77, 25, 9) + card0, surface));
            readings.add (name + " LVL", shot.mark (juce::Rectangle<int> (8, 87, 25, 9) + card0, surface));
        }

        const auto selector = areaOf (*access().plateCountSelector());
        readings.add (
            "PLATES",
            shot.mark (selector.withWidth (30), shot.at ({ selector.getX() - 2, selector.getY() + 2 })));

        const auto strip = areaOf (access().sidechainPanel()->feedback);
        const auto panel = shot.at ({ strip.getX() + 2, strip.getY() + 1 });
        for (auto [x, width, name] : { std::tuple { 0, 100, "SC PUMP" }, std::tuple { 108, 52, "WHOOP" },
                                       std::tuple { 328, 52, "WATER" } })
            readings.add (name,
                          shot.mark (juce::Rectangle<int> (x, 0, width, 28) + strip.getPosition(), panel));

        for (auto* label :
             { &access().bandPlatesLabel(), &access().plateLabel(), &access().focusedControlsLabel(),
               &access().globalLabel(), &access().hintLabel() })
        {
            const auto area = areaOf (*label);
            readings.add (label->getText().toStdString(),
                          shot.mark (area, shot.at ({ area.getRight() - 1, area.getY() })));
        }
        for (int k = 0; k < 9; ++k)
        {
            auto& knob = *access().globalKnob (k);
            const auto caption = areaOf (knob).withHeight (15);
            readings.add (knob.slider.getTitle().toStdString() + " knob's caption",
                          shot.mark (caption, shot.at ({ caption.getX() + 1, caption.getY() + 1 })));
        }
        for (auto* button :
             { &access().checkUpdatesButton(), &access().helpButton(), &access().applyMetalButton() })
        {
            const auto area = areaOf (*button);
            readings.add (button->getButtonText().toStdString() + " button's text",
                          shot.mark (area.reduced (4), shot.at ({ area.getX() + 4, area.getY() + 3 })));
        }
        return readings;
    }

    /** The plate view's lettered handles: each letter against its handle's fill. */
    void addHandleLetters (const Shot& shot, Readings& readings)
    {
        auto& view = access().plateView();
        using Handle = PlateView::Handle;
        for (auto [handle, name] :
             { std::pair { Handle::driver, "D" }, std::pair { Handle::leftPickup, "L" },
               std::pair { Handle::rightPickup, "R" }, std::pair { Handle::waterPool, "W" } })
        {
            const auto p = editor->getLocalPoint (&view, view.handlePosition (handle)).roundToInt();
            const auto fill = shot.at ({ p.x - 5, p.y - 5 });
            readings.add (std::string ("handle letter ") + name,
                          shot.mark ({ p.x - 4, p.y - 4, 9, 9 }, fill));
        }
    }

private:
    void setStates (bool on, float platesChoice)
    {
        access().linkToggle().setToggleState (on, juce::sendNotificationSync);
        setParameter (processor, "plates", platesChoice);
        setParameter (processor, "band1Mute", on ? 1.0f : 0.0f);
        setParameter (processor, "band2Solo", on ? 1.0f : 0.0f);
        setParameter (processor, "band1Water", on ? 0.6f : 0.0f);
        setParameter (processor, "sc_on", on ? 1.0f : 0.0f);
        setParameter (processor, "midi_on", on ? 1.0f : 0.0f);
    }

    void feedMeters()
    {
        for (int tick = 0; tick < 60; ++tick)
        {
            access().inputMeter()->timerCallback();
            access().outputMeter()->timerCallback();
        }
    }
};

TEST_F (IndicatorContrastTest, EveryStateIndicatorReadsAtLeastThreeToOneInEverySkin)
{
    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);
        showEveryStateOn();
        const Shot on { editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f) };
        showEveryStateOff();
        const Shot off { editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f) };
        showPeaksBelowFullScale();
        const Shot peaks { editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f) };

        auto readings = readOn (on);
        for (auto& reading : readOff (off))
            readings.push_back (reading);
        for (auto& reading : readPeaks (peaks))
            readings.push_back (reading);
        for (const auto& reading : readings)
            EXPECT_GE (reading.ratio, 3.0) << theme.id << ": " << reading.what;
    }
}

TEST_F (IndicatorContrastTest, EveryNameOfAControlReadsAtLeastThreeToOneInEverySkin)
{
    access().linkToggle().setToggleState (true, juce::sendNotificationSync);
    setParameter (processor, "plates", 3.0f);
    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);
        const Shot shot { editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f) };
        for (const auto& reading : readNames (shot))
            EXPECT_GE (reading.ratio, 3.0) << theme.id << ": " << reading.what;
    }
}

TEST_F (IndicatorContrastTest, TheMetersPeakTickStaysWholeInsideTheMeterAtFullScale)
{
    auto& meter = *access().inputMeter();
    processor.inputRms = 0.0f;
    processor.inputPeak = 1.0f;
    meter.timerCallback();

    // Painted into an image wider than the meter, so that nothing it draws past its right edge is cut off.
    juce::Image image (juce::Image::ARGB, meter.getWidth() + 8, meter.getHeight(), true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = meter.getWidth(); x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "at " << x << ", " << y;
}

TEST_F (IndicatorContrastTest, ScreenshotsOfTheWholeWindowWithEveryIndicatorOnInEverySkin)
{
    showEveryStateOn();
    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);
        snapshot (*editor, "indicators-on-" + theme.id);
    }
    showEveryStateOff();
    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);
        snapshot (*editor, "indicators-off-" + theme.id);
    }
    showPeaksBelowFullScale();
    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);
        snapshot (*editor, "indicators-peaks-" + theme.id);
    }
}

} // namespace
} // namespace brevaro::test
