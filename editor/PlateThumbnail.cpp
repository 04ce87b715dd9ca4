/*
 * Shows one band as a small card: a header with badges, a miniature of its plate with handles, two
 * mini meters, and controls for metal, mute and solo. Parameter attachments write incoming values
 * into plain members and invalidate the rows that show them; painting reads those members rather
 * than the parameters. Gradients, outline and ripple lines are kept between paints and rebuilt
 * when the values they depend on change, and a build counter then tells the plate's kept layer to
 * redraw. Colours fitted to the theme are stored too, so refreshColours has to run again after a
 * theme change. A card set inactive gives up mouse, keyboard and focus but keeps its parameters
 * attached.
 */
#include "editor/PlateThumbnail.h"

#include "editor/ColourContrast.h"
#include "editor/PlateDrawing.h"
#include "editor/ThemeFont.h"
#include "engine/PlateMaterial.h"
#include "kovo_ui/KovoLookAndFeel.h"
#include "processor/ParameterPointers.h"

#include <cmath>

namespace brevaro
{
namespace
{

const juce::Colour white (0xFFFFFFFFu);
const juce::Colour darkInk (0xFF15181Du);
// This and the amber below are starting points: refreshColours shifts them where they would not
// stand out from the theme's surface.
const juce::Colour muteRed (0xFFC0504Bu);
const juce::Colour soloAmber (0xFFCF9B34u);
const juce::Colour pickupBlue (0xFF5A8DBFu);
const juce::Colour driverOrange (0xFFD08A4Au);

// Bands count from 0 in the code and from 1 in the parameter ids, so band 0 with "Mute" gives
// "band1Mute".
juce::String bandParameter (int band, const char* suffix)
{
    return "band" + juce::String (band + 1) + suffix;
}

// The id must belong to a parameter registered with the state; the assertion catches a misspelt
// suffix in a debug build.
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// Turns a position given as fractions of the plate into card coordinates. Fractions outside 0 to 1
// are held at the edge, so a handle's centre cannot leave the plate: on a plate 150 wide starting
// at x 25, 0.5 gives 100 and 1.2 gives 175.
juce::Point<float> mapToPlate (juce::Rectangle<float> plate, float nx, float ny)
{
    return { plate.getX() + juce::jlimit (0.0f, 1.0f, nx) * plate.getWidth(),
             plate.getY() + juce::jlimit (0.0f, 1.0f, ny) * plate.getHeight() };
}

// The circle is 8 across and centred on the mapped point, and its edge line adds 0.6, so a handle
// at the plate's border reaches 4.6 past it. Changing these sizes means checking the 6 unit margin
// that repaintPlate and plateRows allow.
void drawThumbnailHandle (juce::Graphics& g, const juce::Font& letterFont, juce::Rectangle<float> plate,
                          float nx, float ny, juce::Colour fill, juce::Colour edge,
                          const juce::String& letter)
{
    const auto box = juce::Rectangle<float> (8.0f, 8.0f)
                         .withPosition (mapToPlate (plate, nx, ny) - juce::Point<float> (4.0f, 4.0f));
    g.setColour (fill);
    g.fillEllipse (box);
    g.setColour (edge);
    g.drawEllipse (box, 1.2f);
    g.setColour (darkInk);
    drawHandleLetter (g, letterFont, letter, box);
}

// The card's rows, each the full width of the card: the header's texts and badges; the plate with its
// handles, rings and drop (which reach 6 pixels past the plate's area); the two mini meters.
const juce::Rectangle<int> headerRow (0, 0, 0, 20);
// The rectangles have no width here because the card's width is not known yet; users call
// withWidth (getWidth()) first. Rows 14 to 80 are the plate's area, 21 to 73, with room around it,
// so they overlap both the header and the decay meter's row.
const juce::Rectangle<int> plateRows (0, 14, 0, 66);
const juce::Rectangle<int> decayMeterRow (0, 76, 0, 11);
const juce::Rectangle<int> levelMeterRow (0, 86, 0, 11);

} // namespace

PlateThumbnail::PlateThumbnail (juce::AudioProcessorValueTreeState& state, int bandIndex)
    : apvts (state)
    , band (juce::jlimit (0, 3, bandIndex))
{
    // The initialiser has already limited the index, so in a release build an index of 7 gives the
    // card of band 3 and array lookups by band stay in range.
    jassert (bandIndex >= 0 && bandIndex < 4);
    refreshColours();

    setTitle ("Edit " + label() + " plate");
    setDescription ("Focus the " + label() + " plate for editing");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);

    const auto materialId = bandParameter (band, "Material");
    // The metal is attached twice: here to learn which metal to draw, and below to keep the box in
    // step with the parameter. This one stores the index that the plate's gradients, texture and
    // ink colour are chosen by.
    materialAttachment = std::make_unique<juce::ParameterAttachment> (
        parameterOf (apvts, materialId),
        [this] (float value)
        {
            // Tested for a finite value before rounding, since lround has no defined result for a
            // value that is not a number. A value of 2.6 selects metal 3, and 9 is held at 5.
            materialIndex
                = std::isfinite (value) ? juce::jlimit (0, 5, static_cast<int> (std::lround (value))) : 0;
            repaint();
        });
    materialAttachment->sendInitialUpdate();

    // The items have to be in the box before its attachment is made, because the attachment
    // selects the entry for the parameter's current value at once. Ids start at 1, as a combo box
    // takes id 0 to mean that nothing is selected.
    for (int i = 0; i < numPlateMaterials; ++i)
        materialBox.addItem (plateMaterials[static_cast<size_t> (i)].name, i + 1);
    materialBox.setTitle (label() + " plate material");
    materialBox.setTooltip (
        "The metal this plate is made of: it retunes and re-damps this plate's pitch and decay, "
        "and sets how it looks.");
    addAndMakeVisible (materialBox);
    materialBoxAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        apvts, materialId, materialBox);

    // Pairs each parameter's suffix with the member that mirrors it. The loop below indexes this
    // table by attachment, so a new entry needs a matching slot in attachments.
    const std::pair<const char*, float*> tracked[] = {
        { "Shape", &shape },         { "Size", &size },     { "DriverX", &driverX }, { "DriverY", &driverY },
        { "PickLX", &pickLX },       { "PickLY", &pickLY }, { "PickRX", &pickRX },   { "PickRY", &pickRY },
        { "Water", &water },         { "WaterX", &waterX }, { "WaterY", &waterY },   { "Orbit", &orbit },
        { "Stiffness", &stiffness }, { "Decay", &decay },   { "Level", &level },
    };

    for (size_t i = 0; i < attachments.size(); ++i)
    {
        // Copied out of the table because the callback outlives it: the table goes when the
        // constructor returns, while the member lives as long as the card.
        float* member = tracked[i].second;
        auto& parameter = parameterOf (apvts, bandParameter (band, tracked[i].first));
        // A host may hand over a value that is not a number: the card shows the default the engine plays
        // then, rather than a plate of no size at no place.
        // A host automating one of them redraws the part of the card that shows it: the meter of the decay or
        // the level, else the plate.
        const juce::String name (tracked[i].first);
        const auto part = name == "Decay" ? decayMeterRow : name == "Level" ? levelMeterRow : plateRows;
        // These three alter the plate's bounds or its outline, so repaintPlate works out the area
        // from the new geometry. The others mapped to plateRows just move or fade marks on the
        // plate, and invalidate those rows whole.
        const bool reshapes = name == "Stiffness" || name == "Size" || name == "Shape";
        attachments[i] = std::make_unique<juce::ParameterAttachment> (
            parameter,
            [this, member, &parameter, part, reshapes] (float value)
            {
                *member = std::isfinite (value) ? value : ParameterPointers::defaultPlainValue (parameter);
                // The member is assigned before this point because repaintPlate computes the new
                // bounds from size and shape; called earlier it would compare the old plate with
                // itself.
                if (reshapes)
                    repaintPlate();
                else
                    repaint (part.withWidth (getWidth()));
            });
        // Calls the callback with the parameter's present value, so the member holds real data
        // before the first paint instead of waiting for a change.
        attachments[i]->sendInitialUpdate();
    }

    // Holds references to the card's own button and attachment slot, so the loop sets up the real
    // members even though the list's elements are const.
    struct Switch
    {
        juce::TextButton& button;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment;
        const char* suffix;
        const char* title;
        const char* help;
    };

    for (const auto& s : { Switch { muteButton, muteAttachment, "Mute", "Mute this plate",
                                    "Mute this plate: silence it while you audition the others." },
                           Switch { soloButton, soloAttachment, "Solo", "Solo this plate",
                                    "Solo this plate: hear only the soloed plates." } })
    {
        // Set before the attachment is made, as the attachment mirrors the button's toggle state
        // to the parameter and a plain push button would not change that state on a click.
        s.button.setClickingTogglesState (true);
        s.button.setTitle (s.title);
        s.button.setDescription (s.help);
        s.button.setTooltip (s.help);
        addAndMakeVisible (s.button);
        s.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            apvts, bandParameter (band, s.suffix), s.button);
    }

    refreshColours();
}

PlateThumbnail::~PlateThumbnail() = default;

void PlateThumbnail::releaseKeyboardFocus()
{
    // Where the framework puts the keyboard that a hidden or disabled widget held: to the parent (the
    // window's canvas, which acts on no key), else to nobody.
    if (!hasKeyboardFocus (true))
        return;

    // In setActive the card and its controls have stopped wanting the keyboard by now, so the
    // parent's search for a component to focus does not lead back to them.
    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();

    // Asked a second time because there may be no parent, or the parent may have left the focus
    // where it was.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
}

juce::String PlateThumbnail::label() const
{
    return bandLabels[static_cast<size_t> (band)];
}

void PlateThumbnail::setFocused (bool shouldBeFocused)
{
    if (focused == shouldBeFocused)
        return;

    focused = shouldBeFocused;
    repaint();
}

void PlateThumbnail::setLinked (bool shouldBeLinked)
{
    if (linked == shouldBeLinked)
        return;

    linked = shouldBeLinked;
    repaint();
}

void PlateThumbnail::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;

    // Switching off drops the edited state, and switching on again does not bring it back: the
    // owner has to call setFocused once more.
    if (!active)
        focused = false;

    // The second argument covers the children, so the buttons and the metal box stop taking clicks
    // along with the card, without being disabled and so without the dimmed look.
    setInterceptsMouseClicks (active, active);
    setWantsKeyboardFocus (active);
    setMouseCursor (active ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // The metal box and the buttons would otherwise go on taking the keyboard, and their keys changing a band
    // that does not sound (a solo set there silences the others once the plate count comes back up). They
    // keep their look: a solo on a switched-off band still shows.
    for (auto* control : std::initializer_list<juce::Component*> { &materialBox, &muteButton, &soloButton })
        control->setWantsKeyboardFocus (active);

    if (!active)
    {
        // A menu opened before the switch would still be on screen and could change the metal of a
        // band that is off. The focus is released after it closes.
        materialBox.hidePopup();
        releaseKeyboardFocus();
    }

    if (active)
    {
        setTitle ("Edit " + label() + " plate");
        setDescription ("Focus this sounding plate for editing");
        setTooltip (label() + " plate - click to focus and edit it.");
    }
    else
    {
        setTitle ("Inactive " + label() + " plate");
        setDescription ("This plate is off at the current Plates setting");
        setTooltip (label() + " plate is off because the active plate count is lower.");
    }

    repaint();
}

void PlateThumbnail::setRangeText (const juce::String& text)
{
    if (text == rangeText)
        return;

    rangeText = text;

    // An inactive card keeps the description that says it is off; the text itself is stored either
    // way, ready for the header to draw once the card is active.
    if (active)
        setDescription ("Focus the " + label() + " plate for editing (" + text + ")");

    // A crossover moved: only the header shows it.
    repaint (headerRow.withWidth (getWidth()));
}

void PlateThumbnail::LetterButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    // The background is left to the look and feel, with the colour chosen by toggle state; the
    // letter is then drawn here over the whole button, which bypasses the usual button text layout
    // and its margins.
    getLookAndFeel().drawButtonBackground (g, *this, findColour (on ? buttonOnColourId : buttonColourId),
                                           highlighted, down);
    g.setColour (
        findColour (on ? textColourOnId : textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    drawHandleLetter (g, themeFont (*this, 9.0f), getButtonText(), getLocalBounds().toFloat());
}

// Derives the colours that depend on both theme and band and stores them in members and in the
// child controls. Painting uses the stored ones beside colours read fresh from the theme, so
// without a new call after a theme change the two would not match.
void PlateThumbnail::refreshColours()
{
    const auto& theme = kovo_ui::themeFor (*this);
    accent = theme.bandAccents[static_cast<size_t> (band)];

    // Each state colour kept where it reads on this skin, else its nearest shade that does: a muted or soloed
    // plate, the edited card and the meters' fills must not look like their plain surroundings.
    frameColour = nearestContrastingShade (theme.surface, 3.0, accent);
    meterColours = barColours (theme.surface, theme.outline, accent);

    for (auto [button, onColour] :
         { std::pair { &muteButton, muteRed }, std::pair { &soloButton, soloAmber } })
    {
        const auto onFill = nearestContrastingShade (theme.surface, buttonFillContrast, onColour);
        button->setColour (juce::TextButton::buttonColourId, theme.surface);
        button->setColour (juce::TextButton::buttonOnColourId, onFill);
        // The letters are tiny: dimmed only where they keep the contrast text needs.
        button->setColour (juce::TextButton::textColourOffId,
                           pickContrastingColour (theme.surface, fineMarkContrast,
                                                  theme.text.withAlpha (static_cast<juce::uint8> (168)),
                                                  { theme.text }));
        // Measured against onFill, the shade actually painted, and not against the red or amber it
        // came from, since that shade may have been moved lighter or darker. White is preferred
        // and dark ink is the alternative.
        button->setColour (juce::TextButton::textColourOnId,
                           pickContrastingColour (onFill, fineMarkContrast, white, { darkInk }));
    }

    materialBox.setColour (juce::ComboBox::backgroundColourId, theme.surface);
    materialBox.setColour (juce::ComboBox::textColourId, theme.text);
    materialBox.setColour (juce::ComboBox::outlineColourId,
                           theme.text.withAlpha (static_cast<juce::uint8> (64)));
    materialBox.setColour (juce::ComboBox::arrowColourId,
                           theme.text.withAlpha (static_cast<juce::uint8> (168)));

    repaint();
}

void PlateThumbnail::mouseDown (const juce::MouseEvent&)
{
    // The click acts on release, so that a press that turns into a drag does nothing.
}

void PlateThumbnail::mouseUp (const juce::MouseEvent& event)
{
    // mouseWasClicked is false once the press has turned into a drag. The active test repeats what
    // the click interception already does, and an empty onClick is skipped because calling it
    // would throw.
    if (active && event.mouseWasClicked() && onClick)
        onClick();
}

bool PlateThumbnail::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    // Returning false passes the key on, so shortcuts with a modifier, and keys pressed on an
    // inactive card, can still be handled further up.
    if (!active || (code != juce::KeyPress::returnKey && code != juce::KeyPress::spaceKey)
        || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (onClick)
        onClick();

    return true;
}

void PlateThumbnail::resized()
{
    // Everything hangs from the right edge with 8 units left free: 25 less 17 for the buttons, 100
    // less 92 for the box. The box starts 8 units after the meters, which end at the width less
    // 108; move one and the other has to follow.
    const int w = getWidth();
    muteButton.setBounds (w - 25, 22, 17, 14);
    soloButton.setBounds (w - 25, 38, 17, 14);
    materialBox.setBounds (w - 100, 78, 92, 17);
}

void PlateThumbnail::repaintPlate()
{
    // A plate of another stiffness changes only its own pixels (the rim's stroke reaches under a unit past
    // them); one of another size or shape moves its handles too, which reach 6 units past it. Neither
    // reaches the header's texts or the meters, laid out anew whenever a repaint touches them.
    const auto plate = plateBounds (plateArea());
    // shownPlate holds the bounds of the last paint, so the union below also clears the plate's
    // old place. In this branch even the tallest plate, from 21.78 to 72.22, invalidates just rows
    // 20 to 74, between the header, which ends at 20, and the decay meter's row, which starts at
    // 76.
    if (plate == shownPlate)
        repaint (plate.expanded (1.0f).getSmallestIntegerContainer());
    else
        repaint (plate.getUnion (shownPlate)
                     .expanded (6.0f)
                     .getSmallestIntegerContainer()
                     .getIntersection (plateRows.withWidth (getWidth())));
}

juce::Rectangle<float> PlateThumbnail::plateArea() const
{
    return { 8.0f, 21.0f, static_cast<float> (getWidth()) - 16.0f, 52.0f };
}

// Fits a plate of the wanted aspect into the area, centred. The width is tried first; if the
// height it implies is too large, the height is fixed and the width follows, so the aspect is
// kept. With an area of 184 by 52, size 1 and shape 3, the scale is 0.97: a width of 178.48 would
// need 59.49 of height, above the 50.44 allowed, so the plate becomes 151.32 by 50.44.
juce::Rectangle<float> PlateThumbnail::plateBounds (juce::Rectangle<float> area) const
{
    const float scale = 0.74f + 0.23f * juce::jlimit (0.0f, 1.0f, size);
    const float aspect = juce::jlimit (1.0f, 3.0f, shape);
    float width = area.getWidth() * scale;
    float height = width / aspect;

    if (height > area.getHeight() * scale)
    {
        height = area.getHeight() * scale;
        width = height * aspect;
    }

    return juce::Rectangle<float> (width, height).withCentre (area.getCentre());
}

void PlateThumbnail::updateCachedDrawing (juce::Rectangle<float> plate)
{
    const auto background = kovo_ui::themeFor (*this).background;

    // Size and shape are not compared directly because they are already part of the bounds.
    // Anything new that the gradients, outline or ripple lines come to depend on has to join this
    // test, or the card goes on showing the old drawing.
    if (plate == cachedBounds && background == cachedBackground && materialIndex == cachedMaterial
        && juce::approximatelyEqual (stiffness, cachedStiffness))
        return;

    cachedBounds = plate;
    cachedBackground = background;
    cachedMaterial = materialIndex;
    cachedStiffness = stiffness;
    // Part of the key plateLayer is painted with, so a rebuild here makes the layer redraw its
    // pixels. Without the step the new gradients would be computed but not seen.
    ++cacheBuilds;

    const int metal = juce::jlimit (0, 5, materialIndex);
    const float s = juce::jlimit (0.0f, 1.0f, stiffness);
    const auto top = plate.getTopLeft();
    const auto bottom = plate.getBottomLeft();

    plateFill = plateFillGradient (metal, s, top, bottom);
    rimFill = rimGradient (metal, top, bottom);

    // Half the width of the sheen band, growing with the metal's own sheen. At a sheen of 0.3 it
    // is 0.505 of the plate's width, so the band runs slightly past both sides; the fill in
    // paintPlateLayers is clipped to the outline.
    const float halfWidth = (0.22f + 0.95f * plateMaterial (metal).sheen) * plate.getWidth();
    const float cx = plate.getCentreX();
    sheenFill
        = sheenBandStops (metal, s, { cx - halfWidth, plate.getY() }, { cx + halfWidth, plate.getBottom() });
    // The band fades in from the card's own background rather than from a transparent white.
    sheenFill.setColour (0, background.brighter (0.45f).withAlpha (0.0f));

    // The outline is traced this far inside the plate and given the same distance as its ripple,
    // so its crests come out to the plate's edge. A plate 50 units high and wider than that gets
    // an inset of 1.
    const float inset = 0.02f * std::min (plate.getWidth(), plate.getHeight());
    const auto inner = plate.reduced (inset);
    outline = buildPlateOutline (inner, stiffness, inset, 24.0f, 8);

    rippleLines.clear();
    const float x0 = inner.getX() + 3.0f;
    const float x1 = inner.getRight() - 3.0f;

    // On an inner plate 6 units wide or less there is no room between the margins, and the phase
    // below would divide by zero or run backwards; the path then stays empty.
    if (x1 > x0)
    {
        // A fully stiff plate gets straight lines and a fully slack one swings 2 units either way.
        // The sine runs through five half waves from x0 to x1, so it is zero at both ends and the
        // closing segment to x1 meets it without a jump.
        const float swing = 2.0f * (1.0f - s);

        for (float y = inner.getY() + 4.0f; y < inner.getBottom() - 3.0f; y += 5.0f)
        {
            rippleLines.startNewSubPath (x0, y);

            for (float x = x0 + 4.0f; x < x1; x += 4.0f)
                rippleLines.lineTo (
                    x, y + swing * std::sin (5.0f * juce::MathConstants<float>::pi * (x - x0) / (x1 - x0)));

            rippleLines.lineTo (x1, y);
        }
    }
}

void PlateThumbnail::drawMiniMeter (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                    float value)
{
    const auto& theme = kovo_ui::themeFor (*this);
    const float labelWidth = std::min (area.getWidth(), 25.0f);

    g.setColour (theme.textStrong.withAlpha (static_cast<juce::uint8> (199)));
    drawBoldText (
        g, themeFont (*this, 8.5f), text,
        juce::Rectangle<float> (area.getX(), area.getY(), labelWidth, area.getHeight()).toNearestInt(),
        juce::Justification::centredLeft);

    const juce::Rectangle<float> track (area.getX() + labelWidth, area.getY() + 3.0f,
                                        std::max (0.0f, area.getWidth() - labelWidth),
                                        std::max (0.0f, area.getHeight() - 6.0f));
    g.setColour (meterColours.track);
    g.fillRoundedRectangle (track, 1.5f);

    const float filled = track.getWidth() * juce::jlimit (0.0f, 1.0f, value);

    if (filled > 0.0f)
    {
        g.setColour (meterColours.fill);
        g.fillRoundedRectangle (track.withWidth (filled), 1.5f);
    }

    g.setColour (theme.textStrong.withAlpha (static_cast<juce::uint8> (204)));
    // Rounded to a whole unit to keep the one unit wide mark crisp. It stands at the middle of the
    // track, which is where a decay or level of 1 fills to.
    g.fillRect (static_cast<float> (std::lround (track.getCentreX())), track.getY() - 1.0f, 1.0f,
                track.getHeight() + 2.0f);
}

void PlateThumbnail::paint (juce::Graphics& g)
{
    const auto& theme = kovo_ui::themeFor (*this);
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());

    g.setColour (theme.surface);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    // The rectangle is drawn in by half the thickness, so the stroke's outer side falls on the
    // card's edge and neither thickness is cut off by the bounds.
    const float frameThickness = focused ? 2.0f : 1.0f;
    g.setColour (focused ? frameColour : theme.outline);
    g.drawRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, w, h).reduced (frameThickness / 2.0f), 5.0f,
                            frameThickness);

    // The header's texts are laid out anew at each paint: skipped where a repaint does not reach them.
    if (g.clipRegionIntersects (headerRow.withWidth (getWidth())))
        paintHeader (g);

    const auto plate = plateBounds (plateArea());
    // Recorded at each paint, even one that does not reach the plate, for repaintPlate to compare
    // with.
    shownPlate = plate;
    if (g.clipRegionIntersects (plateRows.withWidth (getWidth())))
        paintPlate (g, plate);

    if (active)
    {
        if (g.clipRegionIntersects (decayMeterRow.withWidth (getWidth()))
            || g.clipRegionIntersects (levelMeterRow.withWidth (getWidth())))
        {
            // A logarithmic scale on which halving and doubling the decay move the bar equally
            // far: 0.25 gives log 1 and an empty bar, 1 gives log 4 over log 16, which is half,
            // and 4 fills it. The limits keep the logarithm from going below zero.
            const float decayFill = std::log (4.0f * juce::jlimit (0.25f, 4.0f, decay)) / std::log (16.0f);
            drawMiniMeter (g, { 8.0f, 77.0f, w - 116.0f, 9.0f }, "DEC", decayFill);
            drawMiniMeter (g, { 8.0f, 87.0f, w - 116.0f, 9.0f }, "LVL",
                           juce::jlimit (0.0f, 2.0f, level) / 2.0f);
        }
    }
    else if (g.clipRegionIntersects (headerRow.withWidth (getWidth())))
    {
        // Takes the right end of the header, where an active card has its range text. The badge
        // spans rows 5 to 19, inside the header row, so it can share that row's clip test.
        const juce::Rectangle<float> badge (w - 38.0f, 5.0f, 30.0f, 14.0f);
        const auto badgeFill = theme.outline.brighter (0.12f);
        g.setColour (badgeFill);
        g.fillRoundedRectangle (badge, 2.5f);
        g.setColour (pickContrastingColour (badgeFill, fineMarkContrast,
                                            theme.textStrong.withAlpha (static_cast<juce::uint8> (199)),
                                            { theme.textStrong, theme.backgroundText }));
        drawBoldText (g, themeFont (*this, 8.5f), "OFF", badge.toNearestInt(), juce::Justification::centred);
    }
}

void PlateThumbnail::paintHeader (juce::Graphics& g)
{
    const auto& theme = kovo_ui::themeFor (*this);
    g.setColour (accent);
    g.fillRoundedRectangle (8.0f, 7.0f, 4.0f, 10.0f, 1.0f);

    g.setColour (theme.textStrong);
    drawBoldText (g, themeFont (*this, 10.0f), label(), { 17, 4, 58, 16 }, juce::Justification::centredLeft);

    if (active)
    {
        const auto badgeFont = themeFont (*this, 8.0f);

        if (focused)
            drawBoldText (g, badgeFont, "EDITING", { 65, 4, 38, 16 }, juce::Justification::centredLeft);

        if (linked)
        {
            g.setColour (theme.textStrong.withAlpha (0.85f));
            drawBoldText (g, badgeFont, "LINKED", { 105, 4, 36, 16 }, juce::Justification::centredLeft);
        }

        // Thin small text, squeezed: dimmed only where it keeps enough contrast to read.
        g.setColour (pickContrastingColour (theme.surface, thinTextContrast,
                                            theme.textStrong.withAlpha (static_cast<juce::uint8> (184)),
                                            { theme.textStrong }));
        // The text's box ends 8 units from the card's right edge, 143 plus the width less 151.
        // Longer texts are squeezed to no less than 0.92 of their width before they are shortened.
        g.setFont (themeFont (*this, 9.5f));
        g.drawFittedText (rangeText, { 143, 4, getWidth() - 151, 16 }, juce::Justification::centredRight, 1,
                          0.92f);
    }
}

// Paints the plate without its handles, for plateLayer to keep. The order matters: metal, sheen,
// ripple lines and texture build on one another inside the outline's clip, and the rim comes last,
// after the clip is lifted, because half of its stroke lies outside the outline.
void PlateThumbnail::paintPlateLayers (juce::Graphics& g, juce::Rectangle<float> plate)
{
    const float sheen = plateMaterial (materialIndex).sheen;
    g.setGradientFill (plateFill);
    g.fillPath (outline);
    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (outline);
        g.setGradientFill (sheenFill);
        g.fillRect (plate);
        g.setColour (white.withAlpha (0.025f + 0.025f * sheen));
        g.strokePath (rippleLines,
                      juce::PathStrokeType (0.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int metal = juce::jlimit (0, 5, materialIndex);
        // The key names what the texture's pixels depend on besides the plate's place and scale.
        // The active flag belongs to it because an inactive card's texture is faded in the pixels
        // themselves.
        texture.paintPixels (g, plate, { band, metal, active ? 1 : 0 }, false,
                             [&] (juce::Image& image, juce::Point<float> origin)
                             {
                                 // Gives the plate's corner in the image's own pixels. With the
                                 // plate at x 24.3, the image's origin at 24 and a scale of 2, the
                                 // texture starts 0.6 of a pixel in.
                                 paintPlateTexture (image, (plate.getPosition() - origin) * scale, scale,
                                                    plate.getWidth(), plate.getHeight(), band, metal);
                                 if (!active)
                                     image.multiplyAllAlphas (0.35f);
                             });
    }
    g.setGradientFill (rimFill);
    g.strokePath (outline, juce::PathStrokeType (0.8f));
}

void PlateThumbnail::paintPlate (juce::Graphics& g, juce::Rectangle<float> plate)
{
    const auto& theme = kovo_ui::themeFor (*this);
    // Has to come before the layer is painted: it prepares the gradients and paths
    // paintPlateLayers draws with and settles cacheBuilds, which is in the layer's key. The active
    // flag is in that key separately, since switching the card on or off does not cause a rebuild
    // here.
    updateCachedDrawing (plate);

    // The rim's stroke reaches half its width past the outline, which reaches the plate's edge.
    plateLayer.paint (g, plate.expanded (1.0f), { cacheBuilds, active ? 1 : 0 }, false,
                      [&] (juce::Graphics& layer) { paintPlateLayers (layer, plate); });

    const auto ink = inkForMetal (plateBaseColour (materialIndex));

    if (orbit > 0.0f)
    {
        const float o = juce::jlimit (0.0f, 1.0f, orbit);
        // At full orbit on a plate 50 units high the radius is 9, more than the margin around the
        // plate, so the rings are clipped to the plate below.
        const float radius = 0.18f * o * plate.getHeight();
        const auto left = mapToPlate (plate, pickLX, pickLY);
        const auto right = mapToPlate (plate, pickRX, pickRY);
        const auto ring = [&] (juce::Point<float> centre, float thickness)
        { g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, thickness); };

        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (plate.toNearestInt());
        g.setColour (ink.withAlpha (0.55f + 0.35f * o));
        // Both ink rings go down before the blue ones. The blue line is 0.8 wide on 1.8 of ink,
        // which leaves half a unit of ink on either side and keeps the ring visible on a metal
        // close to the blue.
        ring (left, 1.8f);
        ring (right, 1.8f);
        g.setColour (pickupBlue.withAlpha (0.55f + 0.45f * o));
        ring (left, 0.8f);
        ring (right, 0.8f);
    }

    const auto letterFont = themeFont (*this, 8.0f);
    drawThumbnailHandle (g, letterFont, plate, driverX, driverY, driverOrange, ink, "D");
    drawThumbnailHandle (g, letterFont, plate, pickLX, pickLY, pickupBlue, ink, "L");
    drawThumbnailHandle (g, letterFont, plate, pickRX, pickRY, pickupBlue, ink, "R");

    if (water > 0.0f)
    {
        const float q = juce::jlimit (0.0f, 1.0f, water);
        const auto centre = mapToPlate (plate, waterX, waterY);
        const float x = centre.x;
        const float y = centre.y;
        juce::Path drop;
        // Traces the drop from its tip down the left side, round the bottom and up the right. The
        // bottom curve's control points lie at 5.5 but the curve itself turns at 4.5, so the drop
        // is 9 high and centred on the water's position. Drawn last, it covers a handle at the
        // same spot.
        drop.startNewSubPath (x, y - 4.5f);
        drop.cubicTo (x - 1.0f, y - 2.6f, x - 3.4f, y - 0.3f, x - 3.4f, y + 1.5f);
        drop.cubicTo (x - 3.4f, y + 5.5f, x + 3.4f, y + 5.5f, x + 3.4f, y + 1.5f);
        drop.cubicTo (x + 3.4f, y - 0.3f, x + 1.0f, y - 2.6f, x, y - 4.5f);
        drop.closeSubPath();
        g.setColour (theme.water.withAlpha (0.65f + 0.35f * q));
        g.fillPath (drop);
        g.setColour (ink.withAlpha (0.75f + 0.25f * q));
        g.strokePath (drop,
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

} // namespace brevaro
