#pragma once

#include "kovo_ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace kovo_ui
{

/** The interface's one look-and-feel: colours the framework's controls from a theme, draws knobs and toggle
    buttons in the theme's style, gives all text the theme's embedded typeface and parents popup menus. */
class KovoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Takes the theme and sets the framework colours from it; no typeface is loaded yet. */
    explicit KovoLookAndFeel (Theme initialTheme);

    /** Releases the theme and the cached typefaces. */
    ~KovoLookAndFeel() override;

    /** Replaces the current theme and re-applies its colours; the caller repaints. Cached typefaces stay. */
    void setTheme (Theme newTheme);

    /** The current theme; the reference stays valid for the life of this object and follows setTheme. */
    const Theme& getTheme() const noexcept { return theme; }

    /** The theme's embedded face for every font, whatever family, style or size the font asks for. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** The theme's face at the requested font's height, horizontal scale and kerning. A font finds its face
        through the application's default look-and-feel, not through the one painting it, so every text this
        look-and-feel draws is given its face explicitly. The embedded faces have one weight: bold requests
        come out in the face's regular weight. */
    juce::Font withThemeFace (const juce::Font& requested);

    /** The theme's face at a height. */
    juce::Font getThemeFont (float height);

    /** A label's own font in the theme's face (also the font of its text editor while it is edited). In a
        slider's value box the font is made just small enough for the whole text to fit the box, since a
        wide face would otherwise cut a value short. */
    juce::Font getLabelFont (juce::Label& label) override;
    /** The framework's value box with narrow side margins: the boxes are small and their text centred. The
        text field it opens for typing is in the theme's colours, keeps the value where the box showed it and
        puts the caret after it. */
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    /** The framework's button font, in the theme's face. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    /** The framework's combo-box font, in the theme's face. */
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    /** The framework's menu font, in the theme's face. */
    juce::Font getPopupMenuFont() override;
    /** A menu's section header in the theme's face. */
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    /** The framework's slider pop-up font, in the theme's face. */
    juce::Font getSliderPopupFont (juce::Slider& slider) override;
    /** The framework's alert-window fonts, in the theme's face. */
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    /** Tooltips laid out and drawn in the theme's face. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** A rounded pill with a small check box at its left. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** A narrow frame for call-out boxes: with the framework's 20 px an arrow keeps 40 px from the box's
        corners and cannot reach a button that sits closer than that to a window's edge. */
    int getCallOutBoxBorderSize (const juce::CallOutBox& box) override;
    /** A call-out box's bubble in the theme's surface and outline colours, over a soft shadow. */
    void drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                   juce::Image& cachedImage) override;

    /** The keyboard focus ring of a component that asks for one (`setHasFocusOutline`): a line 3 px wide
        just inside its edges with a core 1 px wide of a contrasting colour, so that one of the two stands 3:1
        apart from whatever the component shows there. It follows the component, lies over it without
        changing the layout and takes no clicks. */
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component& component) override;

    /** The focus ring's colour and its core's: the theme's lightest and darkest colours of text, grounds and
        knob pointers (white and black where those stand less than 9:1 apart), the one that stands further
        from the theme's surface first. */
    static std::pair<juce::Colour, juce::Colour> focusRingColours (const Theme& theme);

    /** Parents a menu to its target's window, unless the target asks for a desktop menu. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    /** Draws a rotary knob in the theme's knob style; an unknown style draws nothing. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** Property which, set to true on a menu's target component, makes the menu a desktop window. */
    static constexpr const char* desktopMenuProperty = "kovoUiDesktopMenu";

private:
    void applyTheme();
    juce::Typeface::Ptr& faceSlotFor (const juce::String& fontName, const void*& data, size_t& size);
    juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour);

    // The four knob drawings (KnobStyles.cpp); angles follow the framework's rotary convention.
    static void drawArcKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float angle,
                             float startAngle, float endAngle, const Theme& theme);
    static void drawCreamKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float angle,
                               float startAngle, const Theme& theme);
    static void drawSegmentKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float angle,
                                 float startAngle, float endAngle, const Theme& theme);
    static void drawBrassKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float angle,
                               float startAngle, float endAngle, const Theme& theme);

    Theme theme;
    juce::Typeface::Ptr defaultFace;
    juce::Typeface::Ptr josefinSansFace;
    juce::Typeface::Ptr orbitronFace;
    juce::Typeface::Ptr bitterFace;
    juce::Typeface::Ptr chakraPetchFace;
    juce::Typeface::Ptr ebGaramondFace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovoLookAndFeel)
};

/** The theme of the look-and-feel that paints a component, or fallbackTheme() if that is not a
    KovoLookAndFeel. The reference follows later setTheme calls on that look-and-feel. */
const Theme& themeFor (const juce::Component& component);

/** A font of the given height in the face of the theme that paints a component (the framework's default
    face where no KovoLookAndFeel paints it). For text a component draws itself. */
juce::Font themeFontFor (const juce::Component& component, float height);

/** Whether text fits whole in a slider's value box at the box's own font, in the face that draws it and
    inside the box's margins, so that the box shows it neither squeezed, shrunk nor cut short; judged with every
    digit as wide as the face's widest, so that texts of one shape get one answer. A box not laid
    out yet is taken at its slider's text-box width; a slider without a box holds any text. */
bool fitsValueBox (const juce::Slider& slider, const juce::String& text);

} // namespace kovo_ui
