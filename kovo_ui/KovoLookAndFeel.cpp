#include "kovo_ui/KovoLookAndFeel.h"

#include "BrevaroAssets.h"

#include <algorithm>
#include <cmath>

namespace kovo_ui
{

namespace
{

/** The width a slider's value box has for its text, inside its margins; a box not laid out yet is taken at
    its slider's text-box width. */
float valueBoxRoom (juce::Label& box, const juce::Slider& slider)
{
    const int width = box.getWidth() > 0 ? box.getWidth() : slider.getTextBoxWidth();
    return static_cast<float> (width - box.getLookAndFeel().getLabelBorderSize (box).getLeftAndRight());
}

/** `colour` darkened in small steps (at most 24) until a state mark in it stands 3:1 apart from `ground`, the
    contrast graphical objects need. A colour not darker than the ground is left alone: darkening would only
   take it closer. */
juce::Colour darkenedApartFrom (juce::Colour colour, juce::Colour ground)
{
    if (relativeLuminance (ground.overlaidWith (colour)) > relativeLuminance (ground))
        return colour;
    for (int step = 0; step < 24 && contrastRatio (colour, ground) < 3.0; ++step)
        colour = colour.darker (0.08f);
    return colour;
}

/** How wide the keyboard focus ring is, in lines of at least a pixel, inside the edges of the component that
    holds the keyboard. */
constexpr int focusRingWidth = 3;

/** How wide the caret of a text field is: the framework draws it that wide just after its character position,
    and leaves that much room after a line's end for it. */
constexpr int caretWidth = 2;

/** Lays out the text field a slider's value box opens for typing, once the framework has filled and selected
    it: the value stays where the closed box showed it, centred in the box's margins and at the box's font
    (made a hair smaller only where the caret would otherwise have no room after it), and the caret stands
    after the selected text rather than on its first character. Stateless, so one serves every box. */
struct ValueFieldLayout final : juce::Label::Listener
{
    void labelTextChanged (juce::Label*) override { }

    void editorShown (juce::Label* box, juce::TextEditor& field) override
    {
        auto& lookAndFeel = box->getLookAndFeel();
        const auto margins = lookAndFeel.getLabelBorderSize (*box);
        field.setJustification (box->getJustificationType());
        field.setBorder (margins);
        field.setIndents (0, 0);

        auto font = lookAndFeel.getLabelFont (*box);
        const auto room = static_cast<float> (field.getWidth() - margins.getLeftAndRight() - caretWidth);
        const auto width = font.getStringWidthFloat (field.getText());
        if (room > 0.0f && width > room)
            font.setHeight (font.getHeight() * room / width * 0.999f);
        field.applyFontToAllText (font);

        // The whole value stays selected, so that typing replaces it. The framework keeps a caret at the end
        // 10 px from the field's edge by scrolling the text, which in a box this small would push its first
        // characters out of sight: it may do that only once the user types.
        field.setScrollToShowCursor (false);
        field.moveCaretToTop (false);
        field.moveCaretToEnd (true);
        field.setScrollToShowCursor (true);
    }
};

ValueFieldLayout valueFieldLayout;

juce::Label* valueBoxOf (const juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;
    return nullptr;
}

} // namespace

KovoLookAndFeel::KovoLookAndFeel (Theme initialTheme)
    : theme (std::move (initialTheme))
{
    applyTheme();
}

KovoLookAndFeel::~KovoLookAndFeel() = default;

void KovoLookAndFeel::setTheme (Theme newTheme)
{
    const bool fontChanged = newTheme.fontName != theme.fontName;
    theme = std::move (newTheme);
    applyTheme();

    // The framework caches one typeface per family and style for fonts that have not been given one,
    // so without this a skin's new typeface would only reach text whose family had never been drawn.
    if (fontChanged)
        juce::Typeface::clearTypefaceCache();
}

void KovoLookAndFeel::applyTheme()
{
    const auto transparent = juce::Colour (0x00000000u);
    const auto white = juce::Colour (0xFFFFFFFFu);

    setColour (juce::Slider::rotarySliderFillColourId, theme.accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, theme.knobTrack);
    setColour (juce::Slider::thumbColourId, theme.knobThumb);
    setColour (juce::Slider::textBoxTextColourId, theme.text);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxHighlightColourId, theme.accent);
    setColour (juce::Label::textColourId, theme.text);
    setColour (juce::ComboBox::backgroundColourId, theme.surface);
    setColour (juce::ComboBox::textColourId, theme.text);
    setColour (juce::ComboBox::outlineColourId, theme.outline);
    // A small arrow needs the 3:1 contrast of graphical objects; where the accent lacks it, text is used.
    setColour (juce::ComboBox::arrowColourId,
               contrastRatio (theme.accent, theme.surface) >= 3.0 ? theme.accent : theme.text);
    setColour (juce::PopupMenu::backgroundColourId, theme.surface);
    setColour (juce::PopupMenu::textColourId, theme.text);
    // The framework's heading is white whatever the menu's ground; it reads as the items do in their colour.
    setColour (juce::PopupMenu::headerTextColourId, theme.text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent);
    setColour (juce::PopupMenu::highlightedTextColourId, white);
    setColour (juce::TooltipWindow::backgroundColourId, theme.surface);
    setColour (juce::TooltipWindow::textColourId, theme.textStrong);
    setColour (juce::TooltipWindow::outlineColourId, theme.outline);
}

juce::Typeface::Ptr& KovoLookAndFeel::faceSlotFor (const juce::String& fontName, const void*& data,
                                                   size_t& size)
{
    struct Slot
    {
        const char* key;
        juce::Typeface::Ptr KovoLookAndFeel::*face;
        const char* data;
        int size;
    };

    static const Slot slots[] {
        { "JosefinSans", &KovoLookAndFeel::josefinSansFace, BrevaroAssets::JosefinSansVF_ttf,
          BrevaroAssets::JosefinSansVF_ttfSize },
        { "Orbitron", &KovoLookAndFeel::orbitronFace, BrevaroAssets::OrbitronVF_ttf,
          BrevaroAssets::OrbitronVF_ttfSize },
        { "Bitter", &KovoLookAndFeel::bitterFace, BrevaroAssets::BitterVF_ttf,
          BrevaroAssets::BitterVF_ttfSize },
        { "ChakraPetch", &KovoLookAndFeel::chakraPetchFace, BrevaroAssets::ChakraPetchRegular_ttf,
          BrevaroAssets::ChakraPetchRegular_ttfSize },
        { "EBGaramond", &KovoLookAndFeel::ebGaramondFace, BrevaroAssets::EBGaramondVF_ttf,
          BrevaroAssets::EBGaramondVF_ttfSize },
    };

    for (const auto& slot : slots)
    {
        if (fontName == slot.key)
        {
            data = slot.data;
            size = static_cast<size_t> (slot.size);
            return this->*(slot.face);
        }
    }

    data = BrevaroAssets::HankenGroteskVF_ttf;
    size = static_cast<size_t> (BrevaroAssets::HankenGroteskVF_ttfSize);
    return defaultFace;
}

juce::Typeface::Ptr KovoLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const void* data = nullptr;
    size_t size = 0;
    auto& face = faceSlotFor (theme.fontName, data, size);

    if (face == nullptr)
        face = juce::Typeface::createSystemTypefaceFor (data, size);

    if (face != nullptr)
        return face;

    // Left empty, so that the next request tries the embedded data again.
    return juce::LookAndFeel::getTypefaceForFont (font);
}

juce::Font KovoLookAndFeel::withThemeFace (const juce::Font& requested)
{
    juce::Font font (getTypefaceForFont (requested));
    font.setHeight (requested.getHeight());
    font.setHorizontalScale (requested.getHorizontalScale());
    font.setExtraKerningFactor (requested.getExtraKerningFactor());
    font.setUnderline (requested.isUnderlined());
    return font;
}

juce::Font KovoLookAndFeel::getThemeFont (float height)
{
    return withThemeFace (juce::Font (height));
}

juce::Font KovoLookAndFeel::getLabelFont (juce::Label& label)
{
    auto font = withThemeFace (label.getFont());

    const auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());
    if (slider == nullptr || label.getWidth() <= 0)
        return font;

    const auto room = valueBoxRoom (label, *slider);
    const auto width = font.getStringWidthFloat (label.getText());

    // Text width grows in proportion to the height; the margin keeps rounding from tipping it over.
    if (room > 0.0f && width > room)
        font.setHeight (font.getHeight() * room / width * 0.999f);

    return font;
}

juce::Label* KovoLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setBorderSize ({ 1, 2, 1, 2 });

    // The field the box opens for typing takes the skin rather than the framework's black: the ground of the
    // panel the knobs sit on (what the closed box shows, being clear), the box's own text colour, the
    // selection in the text colour with the selected text in the ground's, and a frame that shows the field
    // is open.
    box->setColour (juce::Label::backgroundWhenEditingColourId, theme.surface);
    box->setColour (juce::Label::textWhenEditingColourId, theme.text);
    box->setColour (juce::Label::outlineWhenEditingColourId,
                    contrastRatio (theme.accent, theme.surface) >= 3.0 ? theme.accent : theme.text);
    box->setColour (juce::TextEditor::highlightColourId, theme.text);
    box->setColour (juce::TextEditor::highlightedTextColourId, theme.surface);
    box->setColour (juce::CaretComponent::caretColourId, theme.text);
    box->addListener (&valueFieldLayout);
    return box;
}

juce::Font KovoLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return withThemeFace (juce::LookAndFeel_V4::getTextButtonFont (button, buttonHeight));
}

juce::Font KovoLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return withThemeFace (juce::LookAndFeel_V4::getComboBoxFont (box));
}

juce::Font KovoLookAndFeel::getPopupMenuFont()
{
    return withThemeFace (juce::LookAndFeel_V4::getPopupMenuFont());
}

void KovoLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName)
{
    // The framework's header asks for the bold menu font, which would lose the face.
    g.setFont (getPopupMenuFont());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      static_cast<int> (static_cast<float> (area.getHeight()) * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

juce::Font KovoLookAndFeel::getSliderPopupFont (juce::Slider& slider)
{
    return withThemeFace (juce::LookAndFeel_V4::getSliderPopupFont (slider));
}

juce::Font KovoLookAndFeel::getAlertWindowTitleFont()
{
    return withThemeFace (juce::LookAndFeel_V4::getAlertWindowTitleFont());
}

juce::Font KovoLookAndFeel::getAlertWindowMessageFont()
{
    return withThemeFace (juce::LookAndFeel_V4::getAlertWindowMessageFont());
}

juce::Font KovoLookAndFeel::getAlertWindowFont()
{
    return withThemeFace (juce::LookAndFeel_V4::getAlertWindowFont());
}

juce::TextLayout KovoLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour)
{
    // The framework's tooltip layout (13 px, balanced lines up to 400 px), in the theme's face.
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, getThemeFont (13.0f), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    return layout;
}

juce::Rectangle<int> KovoLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                        juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText, juce::Colours::black);
    const auto w = static_cast<int> (layout.getWidth() + 14.0f);
    const auto h = static_cast<int> (layout.getHeight() + 6.0f);

    return juce::Rectangle<int> (
               screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
               screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void KovoLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds (static_cast<float> (width), static_cast<float> (height));
    constexpr float cornerSize = 5.0f;
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f, 0.5f), cornerSize, 1.0f);
    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

void KovoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto white = juce::Colour (0xFFFFFFFFu);
    const bool on = button.getToggleState();
    const auto bounds = button.getLocalBounds();
    const juce::Rectangle<float> r (static_cast<float> (bounds.getX()) + 0.5f,
                                    static_cast<float> (bounds.getY()) + 0.5f,
                                    std::max (static_cast<float> (bounds.getWidth()) - 1.0f, 0.0f),
                                    std::max (static_cast<float> (bounds.getHeight()) - 1.0f, 0.0f));

    // White text must stay readable on the "on" fill, so a light accent is darkened until it is; and "on"
    // must not look like "off", so an accent a little darker than the surface is darkened until it stands
    // out.
    auto onColour = theme.accent;
    for (int step = 0; step < 24 && contrastRatio (white, onColour) < 5.0; ++step)
        onColour = onColour.darker (0.08f);
    onColour = darkenedApartFrom (onColour, theme.surface);

    auto fill = on ? onColour : theme.surface;
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.12f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.08f);

    g.setColour (fill);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (on ? theme.accent.brighter (0.2f) : theme.outline);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    // The empty box is what shows "off": where the outline colour fades into the surface it is drawn in text.
    const juce::Rectangle<float> box (6.0f, r.getCentreY() - 4.5f, 9.0f, 9.0f);
    const auto boxFill = on ? theme.accent.brighter (0.62f) : theme.surface;
    g.setColour (boxFill);
    g.fillRoundedRectangle (box, 1.5f);
    g.setColour (on                                                        ? white.withAlpha (0.92f)
                     : contrastRatio (theme.outline, theme.surface) >= 3.0 ? theme.outline
                                                                           : theme.text);
    g.drawRoundedRectangle (box, 1.5f, 1.0f);

    if (on)
    {
        // A white mark vanishes in the pale box: then it takes the on colour, darkened until it shows.
        const auto mark = white.withAlpha (0.85f);
        g.setColour (contrastRatio (mark, boxFill) >= 3.0 ? mark : darkenedApartFrom (onColour, boxFill));
        g.fillRoundedRectangle ({ 8.5f, box.getY() + 2.5f, 4.0f, 4.0f }, 0.8f);
    }

    // The face is asked of this look-and-feel directly, so the text follows the theme even where this is
    // not the application's default look-and-feel.
    g.setFont (withThemeFace (juce::Font (9.5f, juce::Font::bold)));
    g.setColour (on ? white : theme.text);

    auto textArea = button.getLocalBounds();
    textArea.removeFromLeft (std::min (23, textArea.getWidth()));
    textArea.removeFromRight (std::min (5, textArea.getWidth()));
    g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centred, 1);
}

std::pair<juce::Colour, juce::Colour> KovoLookAndFeel::focusRingColours (const Theme& theme)
{
    // Two colours 9:1 apart leave no colour between them that stands less than 3:1 from both (the two ratios
    // multiply to 9), so one of the two lines shows on any ground: the theme's lightest and darkest, or white
    // and black where a theme spans too little.
    auto darkest = theme.textStrong;
    auto lightest = theme.textStrong;
    for (const auto colour :
         { theme.text, theme.backgroundText, theme.background, theme.header, theme.surface, theme.knobThumb })
    {
        if (relativeLuminance (colour) < relativeLuminance (darkest))
            darkest = colour;
        if (relativeLuminance (colour) > relativeLuminance (lightest))
            lightest = colour;
    }
    if (contrastRatio (lightest, darkest) < 9.0)
    {
        darkest = juce::Colour (0xFF000000u);
        lightest = juce::Colour (0xFFFFFFFFu);
    }

    // The ring's own colour is the one that stands apart from the surface most widgets show; its core, the
    // other, shows where a widget's edge or fill is in the ring's colour (a light frame, a light "on" fill).
    if (contrastRatio (darkest, theme.surface) > contrastRatio (lightest, theme.surface))
        return { darkest.withAlpha (1.0f), lightest.withAlpha (1.0f) };
    return { lightest.withAlpha (1.0f), darkest.withAlpha (1.0f) };
}

std::unique_ptr<juce::FocusOutline> KovoLookAndFeel::createFocusOutlineForComponent (juce::Component& component)
{
    struct Ring : juce::FocusOutline::OutlineWindowProperties
    {
        Ring (KovoLookAndFeel& lookAndFeelToUse, juce::Component& target)
            : lookAndFeel (&lookAndFeelToUse)
            , owner (&target)
        {
        }

        juce::Rectangle<int> getOutlineBounds (juce::Component& focused) override
        {
            return focused.getScreenBounds();
        }

        void drawOutline (juce::Graphics& g, int width, int height) override
        {
            auto* kovo = dynamic_cast<KovoLookAndFeel*> (lookAndFeel.get());
            const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
            if (kovo == nullptr || owner == nullptr || owner->getWidth() <= 0 || owner->getHeight() <= 0
                || !(scale > 0.0f) || !std::isfinite (scale))
                return;

            // Drawn from the theme alone: the ring is painted again with its component, however often that
            // repaints, and reading back what lies under it would cost a rendering of the window each time.
            // Its lines are whole pixels of the screen, at least one each, so that the ring's colour and its
            // core's never blend into a shade between them.
            const auto area = areaOnPixels (width, height, scale);
            const float line = std::max (1.0f, std::round (scale)) / scale;
            const float corner = std::min (3.0f, std::min (area.getWidth(), area.getHeight()) / 4.0f);
            const auto [ring, core] = focusRingColours (kovo->getTheme());
            const auto centreLine = area.reduced (focusRingWidth * line / 2.0f);
            g.setColour (ring);
            g.drawRoundedRectangle (centreLine, corner, focusRingWidth * line);
            g.setColour (core);
            g.drawRoundedRectangle (centreLine, corner, line);
        }

        // The component's area in the ring window, its edges moved in to the nearest whole pixels of the
        // screen (or picture) the window is painted on at `scale` of those pixels per unit of the window.
        juce::Rectangle<float> areaOnPixels (int width, int height, float scale) const
        {
            // The ring window is the component's area taken to the screen and back, which a zoomed window
            // rounds outwards: without a parent to place it by, the ring is drawn at the component's own
            // size, centred.
            const auto centred
                = juce::Rectangle<float> (static_cast<float> (std::min (owner->getWidth(), width)),
                                          static_cast<float> (std::min (owner->getHeight(), height)))
                      .withCentre ({ static_cast<float> (width) / 2.0f, static_cast<float> (height) / 2.0f });
            auto* parent = owner->getParentComponent();
            auto* top = owner->getTopLevelComponent();
            if (parent == nullptr)
                return centred;

            // Where the framework put the ring window, and the component in it.
            const auto window = parent->getLocalArea (nullptr, owner->getScreenBounds());
            const auto inWindow = parent->getLocalArea (owner.get(), owner->getLocalBounds().toFloat())
                - window.getPosition().toFloat();
            const auto windowInTop = top->getLocalArea (parent, window.toFloat());
            if (window.getWidth() <= 0 || !(windowInTop.getWidth() > 0.0f))
                return centred;

            // The pixels are those of the top-level window, which starts on one.
            const float pixelsPerTopUnit
                = scale * static_cast<float> (window.getWidth()) / windowInTop.getWidth();
            const auto origin = windowInTop.getPosition() * pixelsPerTopUnit;
            const auto onScreen = inWindow * scale + origin;
            constexpr float slack = 0.01f; // arithmetic that lands a hair off a whole pixel
            const auto snapped = juce::Rectangle<float>::leftTopRightBottom (
                std::ceil (onScreen.getX() - slack), std::ceil (onScreen.getY() - slack),
                std::floor (onScreen.getRight() + slack), std::floor (onScreen.getBottom() + slack));
            if (snapped.isEmpty())
                return centred;
            return (snapped - origin) / scale;
        }

        juce::WeakReference<juce::LookAndFeel> lookAndFeel;
        juce::WeakReference<juce::Component> owner;
    };

    return std::make_unique<juce::FocusOutline> (std::make_unique<Ring> (*this, component));
}

juce::Component* KovoLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* target = options.getTargetComponent())
    {
        if (static_cast<bool> (target->getProperties()[desktopMenuProperty]))
            return nullptr;
    }

    if (auto* parent = options.getParentComponent())
        return parent;

    // Inside a plug-in a menu is better kept within the host's window than opened as a separate one.
    if (auto* target = options.getTargetComponent())
        return target->getTopLevelComponent();

    return juce::LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

int KovoLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return 10;
}

void KovoLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g,
                                                const juce::Path& path, juce::Image& cachedImage)
{
    // The shadow is the costly part and does not depend on the theme; the box drops it when its shape
    // changes.
    if (cachedImage.isNull())
    {
        cachedImage = { juce::Image::ARGB, box.getWidth(), box.getHeight(), true };
        juce::Graphics shadow (cachedImage);
        juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 6, { 0, 2 }).drawForPath (shadow, path);
    }

    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);
    g.setColour (theme.surface);
    g.fillPath (path);
    g.setColour (theme.outline);
    g.strokePath (path, juce::PathStrokeType (1.5f));
}

void KovoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle,
                                        float rotaryEndAngle, juce::Slider&)
{
    const float w = static_cast<float> (std::max (width - 4, 0));
    const float h = static_cast<float> (std::max (height - 4, 0));
    const float s = std::min (w, h);
    const juce::Point<float> centre (static_cast<float> (x) + 2.0f + w / 2.0f,
                                     static_cast<float> (y) + 2.0f + h / 2.0f);
    const float radius = 0.36f * s;
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    switch (theme.knobStyle)
    {
        case 0:
            drawArcKnob (g, centre, radius, angle, rotaryStartAngle, rotaryEndAngle, theme);
            break;
        case 1:
            drawCreamKnob (g, centre, radius, angle, rotaryStartAngle, theme);
            break;
        case 2:
            drawSegmentKnob (g, centre, radius, angle, rotaryStartAngle, rotaryEndAngle, theme);
            break;
        case 3:
            drawBrassKnob (g, centre, radius, angle, rotaryStartAngle, rotaryEndAngle, theme);
            break;
        default:
            break;
    }
}

const Theme& themeFor (const juce::Component& component)
{
    if (auto* kovo = dynamic_cast<const KovoLookAndFeel*> (&component.getLookAndFeel()))
        return kovo->getTheme();

    return fallbackTheme();
}

juce::Font themeFontFor (const juce::Component& component, float height)
{
    if (auto* kovo = dynamic_cast<KovoLookAndFeel*> (&component.getLookAndFeel()))
        return kovo->getThemeFont (height);

    return juce::Font (height);
}

bool fitsValueBox (const juce::Slider& slider, const juce::String& text)
{
    auto* box = valueBoxOf (slider);
    if (box == nullptr)
        return true;

    auto font = box->getFont();
    if (auto* kovo = dynamic_cast<KovoLookAndFeel*> (&box->getLookAndFeel()))
        font = kovo->withThemeFace (font);

    // Judged as if every digit were the face's widest: a value box then keeps one form while its knob turns,
    // changing only where the number gains or loses a digit, not back and forth with the digits drawn.
    juce::juce_wchar widestDigit = '0';
    float widestWidth = 0.0f;
    for (juce::juce_wchar digit = '0'; digit <= '9'; ++digit)
        if (const auto width = font.getStringWidthFloat (juce::String::charToString (digit));
            width > widestWidth)
        {
            widestWidth = width;
            widestDigit = digit;
        }

    auto shape = text.trim();
    for (int i = 0; i < shape.length(); ++i)
        if (juce::CharacterFunctions::isDigit (shape[i]))
            shape = shape.replaceSection (i, 1, juce::String::charToString (widestDigit));

    return font.getStringWidthFloat (shape) <= valueBoxRoom (*box, slider);
}

} // namespace kovo_ui
