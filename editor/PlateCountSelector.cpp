/*
 * A row of four radio buttons edits the "plates" parameter, which holds a zero-based choice while
 * the buttons and the callback speak of counts from one. A click only writes the parameter; the
 * attachment then calls showChoice, which lights the matching button and reports the count, so
 * host changes and clicks take the same path.
 */
#include "editor/PlateEditor.h"

#include "editor/ColourContrast.h"
#include "editor/PlateDrawing.h"
#include "editor/ThemeFont.h"
#include "kovo_ui/KovoLookAndFeel.h"

#include <cmath>

namespace brevaro
{
namespace
{

constexpr int plateCountRadioGroup = 0x504C4154;
// Shared by paint and resized, so that the buttons begin where the word's box ends.
constexpr int labelWidth = 43;
const char* const selectorHelp
    = "Choose how many plates voice the sound: one full-range plate up to four independent band plates.";

// The state must already hold "plates", since the attachment is built on this reference.
juce::RangedAudioParameter& platesParameter (juce::AudioProcessorValueTreeState& state)
{
    auto* parameter = state.getParameter ("plates");
    jassert (parameter != nullptr);
    return *parameter;
}

} // namespace

PlateEditor::PlateCountSelector::PlateCountSelector (juce::AudioProcessorValueTreeState& state,
                                                     std::function<void (int)> onChangeFunction)
    : onChange (std::move (onChangeFunction))
    , attachment (platesParameter (state), [this] (float value) { showChoice (value); })
{
    setTitle ("Active plate count");
    setDescription (selectorHelp);
    setTooltip (selectorHelp);

    for (int i = 0; i < 4; ++i)
    {
        auto& button = buttons[i];
        const int count = i + 1;
        button.setButtonText (juce::String (count));
        button.setTitle ("Voice sound with " + juce::String (count) + (count == 1 ? " plate" : " plates"));
        button.setDescription (selectorHelp);
        button.setTooltip (selectorHelp);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (plateCountRadioGroup);
        // A complete gesture opens and closes around the one write, so the host sees each click as
        // a finished edit.
        button.onClick = [this, i] { attachment.setValueAsCompleteGesture (static_cast<float> (i)); };
        addAndMakeVisible (button);
    }

    applyColours();
    // Comes after the buttons are set up, because it runs showChoice at once; onChange is
    // therefore called before this constructor returns.
    attachment.sendInitialUpdate();
}

PlateEditor::PlateCountSelector::~PlateCountSelector() = default;

// Rounds to the nearest choice and clamps it: 1.6 becomes index 2, lights "3" and reports three
// plates.
void PlateEditor::PlateCountSelector::showChoice (float choiceIndex)
{
    // A host may send anything: a non-finite value means the default, four plates.
    const int index
        = std::isfinite (choiceIndex) ? juce::jlimit (0, 3, static_cast<int> (std::lround (choiceIndex))) : 3;
    selectedIndex = index;

    // Without notification, as a click message from here would write the parameter again.
    for (int i = 0; i < 4; ++i)
        buttons[i].setToggleState (i == index, juce::dontSendNotification);

    if (onChange)
        onChange (index + 1);
}

// The buttons store these colours, so a change of theme needs another call. The number's colour is
// measured against the adjusted fill, which must be worked out first.
void PlateEditor::PlateCountSelector::applyColours()
{
    const auto& theme = kovo_ui::themeFor (*this);
    // The chosen count must stand out from the others, and its number from its fill, in every skin.
    const auto onFill = nearestContrastingShade (theme.surface, buttonFillContrast, theme.accent);
    const auto onText
        = pickContrastingColour (onFill, fineMarkContrast, juce::Colour (0xFFFFFFFFu),
                                 { theme.textStrong, theme.background, juce::Colour (0xFF000000u) });

    for (auto& button : buttons)
    {
        button.setColour (juce::TextButton::buttonColourId, theme.surface);
        button.setColour (juce::TextButton::buttonOnColourId, onFill);
        button.setColour (juce::TextButton::textColourOffId, theme.text);
        button.setColour (juce::TextButton::textColourOnId, onText);
    }

    repaint();
}

void PlateEditor::PlateCountSelector::paint (juce::Graphics& g)
{
    const auto& theme = kovo_ui::themeFor (*this);
    g.setColour (theme.text.withAlpha (0.82f));
    drawBoldText (g, themeFont (*this, 9.5f), "PLATES", { 0, 0, labelWidth, getHeight() },
                  juce::Justification::centredLeft);
}

void PlateEditor::PlateCountSelector::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    int x = std::min (w, labelWidth);
    int rest = w - x;
    // The last button takes what the division leaves: at width 146, 103 pixels remain, giving 25,
    // 25, 25 and 28. At 43 or less the buttons get no width.
    const int step = rest / 4;

    for (int i = 0; i < 4; ++i)
    {
        const int width = i < 3 ? std::min (rest, step) : rest;
        buttons[i].setBounds (x, 0, width, h);
        x += width;
        rest -= width;

        int edges = 0;
        if (i > 0)
            edges |= juce::Button::ConnectedOnLeft;
        if (i < 3)
            edges |= juce::Button::ConnectedOnRight;
        buttons[i].setConnectedEdges (edges);
    }
}

} // namespace brevaro
