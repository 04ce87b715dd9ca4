// Every text of the window in the skin's own typeface: the framework would otherwise find faces through its
// default look-and-feel and draw the window's labels, buttons, menus and tooltips in the system font.

#include "EditorTestSupport.h"

namespace brevaro::test
{
namespace
{
// The ink of a text drawn by a label in the given look-and-feel (nullptr: the framework's default).
juce::Image labelInk (juce::LookAndFeel* lookAndFeel, const juce::String& text)
{
    juce::Label label ({}, text);
    label.setFont (juce::Font (18.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setLookAndFeel (lookAndFeel);
    label.setSize (240, 32);
    auto image = render (label);
    label.setLookAndFeel (nullptr);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (ThemeTypefaceTest, LabelsDrawInTheSkinsFaceNotTheSystemFont)
{
    // Orbitron (neonGrid86), EB Garamond (brasswork) and the framework's own face all look different.
    kovo_ui::KovoLookAndFeel orbitron (kovo_ui::findTheme ("neonGrid86"));
    kovo_ui::KovoLookAndFeel garamond (kovo_ui::findTheme ("brasswork"));
    const auto neon = labelInk (&orbitron, "Brevaro Plates 125%");
    const auto brass = labelInk (&garamond, "Brevaro Plates 125%");
    const auto system = labelInk (nullptr, "Brevaro Plates 125%");
    writePng (neon, "typeface-label-neonGrid86");
    writePng (brass, "typeface-label-brasswork");
    writePng (system, "typeface-label-default");

    EXPECT_FALSE (sameImage (neon, brass));
    EXPECT_FALSE (sameImage (neon, system));
    EXPECT_FALSE (sameImage (brass, system));

    // The same skin draws the same ink: the difference is the face, not noise.
    EXPECT_TRUE (sameImage (neon, labelInk (&orbitron, "Brevaro Plates 125%")));
}

TEST (ThemeTypefaceTest, EveryFontTheFrameworkAsksForHasTheSkinsFace)
{
    kovo_ui::KovoLookAndFeel lookAndFeel (kovo_ui::findTheme ("nightwire"));
    const auto face = lookAndFeel.getTypefaceForFont (juce::Font());
    ASSERT_NE (face, nullptr);

    juce::Label label ({}, "x");
    label.setFont (juce::Font (10.5f, juce::Font::bold));
    juce::TextButton button ("x");
    juce::ComboBox box;
    box.setSize (100, 20);
    juce::Slider slider;

    const std::vector<std::pair<const char*, juce::Font>> fonts {
        { "label", lookAndFeel.getLabelFont (label) },
        { "text button", lookAndFeel.getTextButtonFont (button, 22) },
        { "combo box", lookAndFeel.getComboBoxFont (box) },
        { "menu", lookAndFeel.getPopupMenuFont() },
        { "slider pop-up", lookAndFeel.getSliderPopupFont (slider) },
        { "alert title", lookAndFeel.getAlertWindowTitleFont() },
        { "alert message", lookAndFeel.getAlertWindowMessageFont() },
        { "alert", lookAndFeel.getAlertWindowFont() },
    };
    for (const auto& [name, font] : fonts)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (font.getTypefacePtr(), face);
        EXPECT_GT (font.getHeight(), 0.0f);
    }
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (label).getHeight(), 10.5f);

    // Tooltips are laid out in it too: the same tip is sized differently in two faces.
    kovo_ui::KovoLookAndFeel other (kovo_ui::findTheme ("brasswork"));
    const juce::Rectangle<int> screen (0, 0, 1280, 1024);
    const juce::String tip ("Wet / dry balance. This is your reverb amount.");
    EXPECT_NE (lookAndFeel.getTooltipBounds (tip, { 10, 10 }, screen).getWidth(),
               other.getTooltipBounds (tip, { 10, 10 }, screen).getWidth());
}

class WindowTypefaceTest : public EditorFixture
{
};

TEST_F (WindowTypefaceTest, TheWindowsTextFollowsASkinChange)
{
    auto& e = openEditor();
    const auto title = access().titleLabel().getBounds();
    access().setTheme ("neonGrid86");
    const auto neon = render (e).getClippedImage (title);
    access().setTheme ("brasswork");
    const auto brass = render (e).getClippedImage (title);
    writePng (neon, "typeface-title-neonGrid86");
    writePng (brass, "typeface-title-brasswork");

    // Both skins have dark headers with light title text, so the difference is the face.
    EXPECT_FALSE (sameImage (neon, brass));
    EXPECT_EQ (access().titleLabel().getFont().getHeight(), 22.0f);
}

} // namespace brevaro::test
