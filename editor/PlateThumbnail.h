#pragma once

#include "editor/ColourContrast.h"
#include "editor/PaintCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace brevaro
{

/** The card that stands for one band's plate in the row under the header: a miniature of the plate with its
    metal, handles, water and orbit, the band's decay and level, its metal box and mute and solo buttons, and
   a header with the band label, the EDITING and LINKED badges and the band's frequency range. Clicking it (or
    Return or Space) asks the editor to focus the band. A card beyond the plate count is inactive: dimmed,
   with an OFF badge, taking no clicks and no keyboard focus. */
class PlateThumbnail : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The upper-case band labels, band 0 to 3. */
    static constexpr std::array<const char*, 4> bandLabels { "LOW", "LO-MID", "HI-MID", "HIGH" };

    /** Binds the card to band `band` (0 to 3) of `state`. */
    PlateThumbnail (juce::AudioProcessorValueTreeState& state, int band);
    ~PlateThumbnail() override;

    /** Called when an active card is clicked or gets Return or Space. */
    std::function<void()> onClick;

    /** Whether the band is the one being edited; repaints only on a change. */
    void setFocused (bool shouldBeFocused);
    /** Whether LINK PLATES is on; repaints only on a change. */
    void setLinked (bool shouldBeLinked);
    /** Whether the band sounds at the current plate count; an inactive card also loses the focus flag. */
    void setActive (bool shouldBeActive);
    /** The band's frequency range, such as "250 Hz-1 kHz"; empty for an inactive band. */
    void setRangeText (const juce::String& text);
    /** Re-reads the theme's colours; the editor calls it after every skin change. */
    void refreshColours();

    bool isFocused() const noexcept { return focused; }
    bool isLinked() const noexcept { return linked; }
    bool isActive() const noexcept { return active; }
    const juce::String& getRangeText() const noexcept { return rangeText; }
    /** The metal drawn, a row of the metal table. */
    int getMaterialIndex() const noexcept { return materialIndex; }
    /** How often the gradients, outline, ripples and texture were rebuilt: they are costly. */
    int getCacheBuildCount() const noexcept { return cacheBuilds; }
    /** How often the plate's pixels (everything under its handles) were drawn rather than copied. */
    int getPlateDrawCount() const noexcept { return plateLayer.getRenderCount(); }
    juce::ComboBox& getMaterialBox() noexcept { return materialBox; }
    juce::TextButton& getMuteButton() noexcept { return muteButton; }
    juce::TextButton& getSoloButton() noexcept { return soloButton; }

    /** The plate's rectangle inside `area`: scaled by size, shaped by the aspect, centred. */
    juce::Rectangle<float> plateBounds (juce::Rectangle<float> area) const;
    /** The area the plate is fitted into. */
    juce::Rectangle<float> plateArea() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void releaseKeyboardFocus();
    void paintHeader (juce::Graphics& g);
    /** Asks for a repaint of what a change of the plate's stiffness, size or shape changes. */
    void repaintPlate();
    void paintPlate (juce::Graphics& g, juce::Rectangle<float> plate);
    void paintPlateLayers (juce::Graphics& g, juce::Rectangle<float> plate);
    void updateCachedDrawing (juce::Rectangle<float> plate);
    void drawMiniMeter (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label,
                        float value);
    juce::String label() const;

    juce::AudioProcessorValueTreeState& apvts;
    juce::Colour accent;
    juce::Colour
        frameColour; ///< the edited card's frame: the accent, or its nearest shade that reads on the card
    BarColours meterColours; ///< the mini meters' fill (the accent or its nearest shade that reads) and track
    const int band;
    int materialIndex = 0;

    // What the costly drawing was last built for, and what it built.
    int cachedMaterial = -1;
    float cachedStiffness = -1.0f;
    juce::Rectangle<float> cachedBounds;
    juce::Colour cachedBackground;
    juce::Path outline, rippleLines;
    juce::ColourGradient plateFill, sheenFill, rimFill;
    // The texture, painted on the card's own pixel grid for its plate's size, band and metal, dimmed with an
    // inactive card: it depends on neither the stiffness nor the theme.
    PaintCache texture;
    // The plate up to its rim, as pixels on the card's own grid: a repaint for a handle, the water, the
    // orbit, a meter or the focus copies them instead of filling, clipping and stroking the plate's layers
    // again.
    PaintCache plateLayer;
    int cacheBuilds = 0;

    // The tracked parameters, plain values, in the order of `attachments`.
    float shape = 2.0f, size = 0.5f, driverX = 0.53f, driverY = 0.71f, pickLX = 0.23f, pickLY = 0.38f;
    float pickRX = 0.87f, pickRY = 0.54f, water = 0.0f, waterX = 0.5f, waterY = 0.5f, orbit = 0.0f;
    float stiffness = 1.0f, decay = 1.0f, level = 1.0f;
    juce::Rectangle<float> shownPlate; // where the last paint drew the plate

    bool focused = false;
    bool linked = false;
    bool active = true;
    juce::String rangeText;

    std::unique_ptr<juce::ParameterAttachment> materialAttachment;
    juce::ComboBox materialBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> materialBoxAttachment;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 15> attachments;
    /** The M and S switches. The framework fits a button's text into the box inside its rounded ends, which
       on a button this small leaves a letter a few pixels high with strokes too thin to show their colour:
       the letter is drawn emboldened instead, centred on its glyph. */
    class LetterButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    LetterButton muteButton { "M" }, soloButton { "S" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment, soloAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateThumbnail)
};

} // namespace brevaro
