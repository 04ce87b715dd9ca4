// A knob's value box opened for typing, in every skin at zoom 1 and 2, as the user sees it: the field takes
// the skin (its ground that of the closed box, its text and its selection readable on it, a frame that shows
// it is open) and the caret stands beside the text, never over a character of it, both when the field opens
// with its value selected and after a value is typed.

#include "editor/RealKeysFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace brevaro
{
namespace
{

constexpr unsigned long escapeKey = 0xff1b, backSpaceKey = 0xff08;

/** The colour most pixels of an area of an image have, leaving out those of another area. */
juce::Colour commonestColour (const juce::Image& image, juce::Rectangle<int> area,
                              juce::Rectangle<int> leavingOut = {})
{
    std::map<juce::uint32, int> counts;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!leavingOut.contains (x, y))
                ++counts[image.getPixelAt (x, y).getARGB()];
    auto commonest = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > commonest->second)
            commonest = it;
    return commonest == counts.end() ? juce::Colour() : juce::Colour (commonest->first);
}

/** The largest contrast any pixel of an area of an image has against a colour: a text's strongest stroke. */
double strongestContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour against)
{
    double strongest = 1.0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = std::max (strongest, kovo_ui::contrastRatio (image.getPixelAt (x, y), against));
    return strongest;
}

class OpenValueBoxTest : public test::RealKeysFixture
{
protected:
    /** The window's pixels of a component, rendered at the window's own scale. */
    juce::Image pixelsOf (juce::Component& component)
    {
        return editor->createComponentSnapshot (editor->getLocalArea (&component, component.getLocalBounds()),
                                                true, 1.0f);
    }

    /** The area of `part` in the pixels of `whole` that pixelsOf (whole) gives. */
    juce::Rectangle<int> areaIn (juce::Component& whole, juce::Component& part, juce::Rectangle<int> area)
    {
        const auto inWindow = editor->getLocalArea (&part, area);
        return inWindow - editor->getLocalArea (&whole, whole.getLocalBounds()).getPosition();
    }

    /** Checks the caret of an open field: shown inside the field's frame and touching no character. */
    void expectCaretBesideTheText (juce::TextEditor& field)
    {
        juce::CaretComponent* caret = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* found = dynamic_cast<juce::CaretComponent*> (child))
                    caret = found;
                else
                    find (*child);
            }
        };
        find (field);
        ASSERT_NE (caret, nullptr);
        const auto caretArea = field.getLocalArea (caret, caret->getLocalBounds());
        // The text's bounds are rounded out to whole pixels, the caret's position to the nearest one.
        const auto text = field.getTextBounds ({ 0, field.getTotalNumChars() }).getBounds();
        EXPECT_FALSE (text.reduced (1, 0).intersects (caretArea))
            << "the caret " << caretArea.toString() << " lies over the text " << text.toString();
        EXPECT_TRUE (field.getLocalBounds().reduced (2, 0).contains (caretArea))
            << "the caret " << caretArea.toString() << " is seen inside the field's frame";
        EXPECT_TRUE (field.getLocalBounds().contains (text))
            << "the text " << text.toString() << " is seen whole";
    }
};

TEST_F (OpenValueBoxTest, TheFieldTakesTheSkinAndItsCaretStandsBesideTheText)
{
    struct NamedKnob
    {
        const char* name;
        PlateEditor::Knob* knob;
    };
    // MIX (0.350), LOW CUT, whose text fills its box in some skins (35.000 Hz), and a compact knob of the
    // band.
    const NamedKnob knobs[] = { { "mix", access().globalKnob (6) },
                                { "low-cut", access().globalKnob (5) },
                                { "band-size", access().focusedKnob (0) } };

    for (const auto& theme : kovo_ui::themes())
    {
        for (const int zoom : { 1, 2 })
        {
            for (const auto& [knobName, knobPointer] : knobs)
            {
                SCOPED_TRACE (theme.id + " at zoom " + juce::String (zoom) + ", " + knobName);
                auto& knob = *knobPointer;
                access().setTheme (theme.id);
                editor->setSize (1000 * zoom, 782 * zoom);
                // The knob in the middle of the screen, whatever the zoom.
                editor->setTopLeftPosition (juce::Point<int> (600, 500)
                                            - editor->getLocalPoint (&knob, juce::Point<int>()));
                ASSERT_TRUE (test::waitForTheWindowSystem (*editor));
                test::pumpMessages();

                auto& slider = knob.slider;
                auto* box = test::valueBoxOf (slider);
                ASSERT_NE (box, nullptr);
                const auto closed = pixelsOf (slider);
                const auto boxArea = areaIn (slider, *box, box->getLocalBounds());
                const auto closedGround = commonestColour (closed, boxArea);

                input.click (box->getScreenBounds().getCentre());
                ASSERT_TRUE (test::dispatchUntil ([&] { return box->getCurrentTextEditor() != nullptr; }));
                auto& field = *box->getCurrentTextEditor();
                ASSERT_TRUE (test::dispatchUntil ([&] { return field.hasKeyboardFocus (false); }));
                const auto name = juce::String ("open-value-box-") + knobName + "-" + theme.id + "-zoom"
                    + juce::String (zoom);

                // Just opened: the whole value selected, so that typing replaces it.
                {
                    SCOPED_TRACE ("opened");
                    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, field.getTotalNumChars()));
                    expectCaretBesideTheText (field);
                    const auto pixels = pixelsOf (slider);
                    test::writePng (pixels, name + "-selected");
                    const auto selection = areaIn (
                        slider, field, field.getTextBounds ({ 0, field.getTotalNumChars() }).getBounds());
                    const auto selectionColour = commonestColour (pixels, selection);
                    // Inside the frame, beside the selection.
                    const auto ground = commonestColour (pixels, boxArea.reduced (2 * zoom), selection);
                    EXPECT_LE (test::colourDistance (ground, closedGround), 16)
                        << "ground " << ground.toDisplayString (true) << " beside the closed box's "
                        << closedGround.toDisplayString (true);
                    EXPECT_GE (kovo_ui::contrastRatio (selectionColour, ground), 3.0)
                        << "the selection " << selectionColour.toDisplayString (true) << " shows";
                    EXPECT_GE (strongestContrast (pixels, selection, selectionColour), 4.5)
                        << "the selected text reads";
                    // The frame, at the middle of the field's left edge.
                    const auto frame = pixels.getPixelAt (boxArea.getX(), boxArea.getCentreY());
                    EXPECT_GE (kovo_ui::contrastRatio (frame, closedGround), 3.0)
                        << "the frame " << frame.toDisplayString (true) << " shows the field is open";
                }

                // A value typed over it.
                input.typeKey (backSpaceKey);
                input.typeText ("0.25");
                ASSERT_TRUE (test::dispatchUntil ([&] { return field.getText() == "0.25"; }));
                {
                    SCOPED_TRACE ("typed");
                    expectCaretBesideTheText (field);
                    const auto pixels = pixelsOf (slider);
                    test::writePng (pixels, name + "-typed");
                    const auto ground = commonestColour (pixels, boxArea.reduced (2 * zoom));
                    EXPECT_LE (test::colourDistance (ground, closedGround), 16);
                    const auto text = areaIn (
                        slider, field, field.getTextBounds ({ 0, field.getTotalNumChars() }).getBounds());
                    EXPECT_GE (strongestContrast (pixels, text, ground), 4.5) << "the typed text reads";
                }

                input.typeKey (escapeKey);
                ASSERT_TRUE (test::dispatchUntil ([&] { return box->getCurrentTextEditor() == nullptr; }));
            }
        }
    }
}

} // namespace
} // namespace brevaro
