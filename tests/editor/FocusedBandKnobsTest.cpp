// The focused band's knobs are made anew whenever another band is focused: the new ones must look exactly as
// the ones they replace, in every skin.

#include "EditorTestSupport.h"

#include <vector>

namespace brevaro::test
{
namespace
{

/** What a knob shows of its skin outside its drawing: the value box's colours, font and frame, and the
    caption's colour. */
struct KnobLook
{
    // Compared by position, so the order lookOf pushes them in matters: ten colours of the value
    // box, then the caption's. A knob without a value box leaves this empty.
    std::vector<juce::uint32> colours;
    float boxFontHeight = 0.0f;
    juce::String boxTypeface;
    juce::BorderSize<int> boxBorder;
    bool boxEditable = false;

    // Only the font height gets a float comparison with tolerance; a difference in any other
    // field, even one colour's alpha, makes the looks unequal.
    bool operator== (const KnobLook& other) const
    {
        return colours == other.colours && juce::approximatelyEqual (boxFontHeight, other.boxFontHeight)
            && boxTypeface == other.boxTypeface && boxBorder == other.boxBorder
            && boxEditable == other.boxEditable;
    }
};

// A knob with no value box gives a default look. Two such looks compare equal, so the test asserts
// separately that the boxes exist.
KnobLook lookOf (PlateEditor::Knob& knob)
{
    KnobLook look;
    auto* box = valueBoxOf (knob.slider);
    if (box == nullptr)
        return look;

    // findColour falls back to the look and feel when the box has no colour of its own, so this
    // records the effective colours wherever they were set.
    for (const int id : std::initializer_list<int> { juce::Label::textColourId, juce::Label::backgroundColourId, juce::Label::outlineColourId,
                          juce::Label::textWhenEditingColourId, juce::Label::backgroundWhenEditingColourId,
                          juce::Label::outlineWhenEditingColourId, juce::TextEditor::textColourId,
                          juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                          juce::TextEditor::highlightColourId })
        look.colours.push_back (box->findColour (id).getARGB());
    look.colours.push_back (knob.label.findColour (juce::Label::textColourId).getARGB());

    const auto font = box->getLookAndFeel().getLabelFont (*box);
    look.boxFontHeight = font.getHeight();
    look.boxTypeface = font.getTypefacePtr() != nullptr ? font.getTypefacePtr()->getName() : juce::String();
    look.boxBorder = box->getLookAndFeel().getLabelBorderSize (*box);
    look.boxEditable = box->isEditable();
    return look;
}

class FocusedBandKnobs : public EditorFixture
{
protected:
    // Fetches the knobs anew on each call and returns plain values, so a result stays usable after
    // a band change has replaced the knobs it was read from.
    std::vector<KnobLook> focusedLooks()
    {
        std::vector<KnobLook> looks;
        for (int k = 0; k < 9; ++k)
            looks.push_back (lookOf (*access().focusedKnob (k)));
        return looks;
    }

    juce::Image focusedPanel()
    {
        return editor->createComponentSnapshot (access().designAreaInWindow (access().panelBounds (2)), true,
                                                1.0f);
    }
};

TEST_F (FocusedBandKnobs, KnobsMadeForAnotherBandLookAsTheOnesTheyReplaceInEverySkin)
{
    openEditor();
    editor->setSize (PlateEditor::designWidth, PlateEditor::designHeight);

    for (const auto& theme : kovo_ui::themes())
    {
        SCOPED_TRACE (theme.id.toStdString());
        access().setTheme (theme.id);
        access().focusBand (0);

        // Both references are taken before any band change in this skin; everything below is
        // measured against them.
        const auto fresh = focusedLooks();
        const auto freshPanel = focusedPanel();

        // Every value box in the skin's own colours: its text, and no frame around it.
        for (int k = 0; k < 9; ++k)
        {
            auto* box = valueBoxOf (access().focusedKnob (k)->slider);
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->findColour (juce::Label::textColourId), theme.text) << "knob " << k;
            EXPECT_TRUE (box->findColour (juce::Label::outlineColourId).isTransparent()) << "knob " << k;
        }

        access().focusBand (1);
        // If the focus had not moved, the comparison below would hold the old knobs against
        // themselves and prove nothing.
        ASSERT_EQ (access().focusedBand(), 1);
        writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f),
                  "focused-knobs-after-band-change-" + theme.id);
        EXPECT_TRUE (focusedLooks() == fresh) << "the LO-MID knobs look like the fresh LOW ones";

        access().focusBand (0);
        EXPECT_TRUE (focusedLooks() == fresh);
        // Pixels are compared only once the same band is focused again, so the knobs' remaking is
        // what lies between the two images. A distance of zero allows no difference at all.
        EXPECT_EQ (imageDistance (focusedPanel(), freshPanel), 0)
            << "the LOW knobs made again draw as the ones the window opened with";
    }
}

} // namespace
} // namespace brevaro::test
