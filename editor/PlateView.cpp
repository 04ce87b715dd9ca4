#include "editor/PlateView.h"

#include "editor/ColourContrast.h"
#include "editor/PlateDrawing.h"
#include "editor/ThemeFont.h"
#include "engine/PlateMaterial.h"
#include "kovo_ui/KovoLookAndFeel.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterPointers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brevaro
{
namespace
{

constexpr int animationIntervalMs = 33;
constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.1415927f;
constexpr float pickRadiusSquared = 400.0f; // 20 pixels
constexpr float minimumPosition = 0.05f;
constexpr float maximumPosition = 0.95f;

const juce::Colour darkInk (0xFF15181Du);
const juce::Colour white (0xFFFFFFFFu);
const juce::Colour driverColour (0xFFD08A4Au);
const juce::Colour pickupColour (0xFF5A8DBFu);
const juce::Colour bandLabelColour (0xC715181Du);

constexpr std::array<const char*, 4> bandLabels { "LOW", "LO-MID", "HI-MID", "HIGH" };

/** Equality within a float's relative precision, with absolute values (the framework's own version here
    compares against the larger of the two without them). */
bool nearlyEqual (float a, float b) noexcept
{
    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b))
        || difference < std::numeric_limits<float>::min();
}

juce::Rectangle<float> squareAround (juce::Point<float> centre, float halfSide)
{
    return { centre.x - halfSide, centre.y - halfSide, 2.0f * halfSide, 2.0f * halfSide };
}

/** Strokes a box's outline centred on its edge, as the rings and the blob are. */
void strokeBox (juce::Graphics& g, juce::Rectangle<float> box, float thickness)
{
    juce::Path path;
    path.addRectangle (box);
    g.strokePath (path, juce::PathStrokeType (thickness));
}

/** How far inside the plate's edge its outline is traced; the outline's ripple swings as far either way. */
float outlineInset (juce::Rectangle<float> plate)
{
    return 0.016f * std::min (plate.getWidth(), plate.getHeight());
}

/** Fills a path that runs along the plate's outline band of rows by band: the rows of the top edge, those
    between and those of the bottom edge. A rippled edge crosses the rows it runs along hundreds of times, and
    the renderer's table for one fill is as wide in every row as in its busiest, grown and copied whole
    each time a row fills up: megabytes at zoom 2. Clipped to a band, a fill's table holds only its rows. */
void fillAlongOutline (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> plate, float reach)
{
    const float edge = 2.0f * outlineInset (plate) + reach + 2.0f;
    const int top = static_cast<int> (std::ceil (plate.getY() + edge));
    const int bottom = static_cast<int> (std::floor (plate.getBottom() - edge));
    const auto clip = g.getClipBounds();
    if (bottom <= top)
    {
        g.fillPath (path);
        return;
    }
    for (const auto& band :
         { clip.withBottom (top), clip.withTop (top).withBottom (bottom), clip.withTop (bottom) })
    {
        if (band.isEmpty())
            continue;
        juce::Graphics::ScopedSaveState inBand (g);
        if (g.reduceClipRegion (band))
            g.fillPath (path);
    }
}

} // namespace

PlateView::PlateView (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    setTitle ("Plate placement");
    setDescription ("Drag the driver, stereo pickup, and water pool handles across the plate");
    setTooltip ("Place the water pool on the plate - modes that move a lot under the pool bend the most.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setOpaque (true);

    if (auto* parameter = apvts.getParameter (parameterId (ParameterIndex::decay)))
    {
        decayAttachment = std::make_unique<juce::ParameterAttachment> (*parameter,
                                                                       [this] (float value)
                                                                       {
                                                                           decay = value;
                                                                           repaintGlow();
                                                                       });
        decayAttachment->sendInitialUpdate();
    }

    setBand (0);
}

PlateView::~PlateView()
{
    stopTimer();
    endDrag();
    for (auto& attachment : bandAttachments)
        attachment.reset();
    decayAttachment.reset();
}

void PlateView::setBand (int newBand)
{
    if (static_cast<unsigned> (newBand) >= static_cast<unsigned> (numBands))
        return;

    endDrag();
    stopTimer();
    wobblePhase = 0.0f;
    wobbleAmount = 0.0f;
    band = newBand;
    attachBand();

    if (orbitSource)
        orbitPhase = orbitSource();

    startAnimation();
    repaint();
}

void PlateView::attachBand()
{
    for (auto& attachment : bandAttachments)
        attachment.reset();

    using P = ParameterIndex;
    const auto blockId = [this] (int position) { return parameterId (P::bandBlock (band, position)); };

    // A host may hand over a non-finite value; the view shows the parameter's default instead, as the engine
    // plays it, rather than drawing at an undefined place.
    const auto attach = [this] (Mirror mirror, const char* id, std::function<void (float)> apply)
    {
        auto* parameter = apvts.getParameter (id);
        if (parameter == nullptr)
            return;

        bandAttachments[static_cast<size_t> (mirror)] = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this, mirror, parameter, apply = std::move (apply)] (float value)
            {
                // A host moving one handle or the decay redraws what that changes, before and after, rather
                // than the whole plate; one moving the plate itself redraws the plate, not the whole view.
                const auto before = partsShowing (mirror);
                apply (std::isfinite (value) ? value : ParameterPointers::defaultPlainValue (*parameter));
                if (mirror == bandDecayMirror)
                    repaintGlow();
                else
                    repaintParts (before, partsShowing (mirror));
            });
    };
    const auto into = [] (float& member) { return [&member] (float value) { member = value; }; };
    // A motion amount switched on sets the animation going (the sources are polled only while it is on).
    const auto intoMotion = [this] (float& member)
    {
        return [this, &member] (float value)
        {
            member = value;
            if (value > 0.0f)
                startAnimation();
        };
    };

    attach (driverXMirror, blockId (P::driverX), into (driverX));
    attach (driverYMirror, blockId (P::driverY), into (driverY));
    attach (pickLXMirror, blockId (P::pickLX), into (pickLX));
    attach (pickLYMirror, blockId (P::pickLY), into (pickLY));
    attach (pickRXMirror, blockId (P::pickRX), into (pickRX));
    attach (pickRYMirror, blockId (P::pickRY), into (pickRY));
    attach (waterMirror, blockId (P::water), intoMotion (water));
    attach (waterXMirror, blockId (P::waterX), into (waterX));
    attach (waterYMirror, blockId (P::waterY), into (waterY));
    attach (orbitMirror, blockId (P::orbit), intoMotion (orbit));
    attach (shapeMirror, blockId (P::shape), into (shape));
    attach (stiffnessMirror, blockId (P::stiffness), [this] (float value) { onStiffnessChanged (value); });
    attach (sizeMirror, blockId (P::size), into (size));
    attach (bandDecayMirror, parameterId (P::bandDecay (band)), into (bandDecay));
    // The material's callback sees the raw value: a non-finite one shows the first metal.
    if (auto* parameter = apvts.getParameter (parameterId (P::bandMaterial (band))))
    {
        bandAttachments[materialMirror] = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this] (float value)
            {
                material = std::isfinite (value) ? juce::roundToInt (std::clamp (value, 0.0f, 5.0f)) : 0;
                repaint();
            });
    }

    // Stiffness goes last: it compares with the previous band's value, so focusing a plate of another
    // stiffness sets off a wobble.
    for (auto mirror : { materialMirror, sizeMirror, bandDecayMirror, driverXMirror, driverYMirror,
                         pickLXMirror, pickLYMirror, pickRXMirror, pickRYMirror, waterMirror, waterXMirror,
                         waterYMirror, orbitMirror, shapeMirror, stiffnessMirror })
    {
        if (auto& attachment = bandAttachments[static_cast<size_t> (mirror)])
            attachment->sendInitialUpdate();
    }
}

void PlateView::onStiffnessChanged (float value)
{
    if (!nearlyEqual (value, stiffness))
    {
        wobbleAmount = 1.0f;
        startAnimation();
    }
    stiffness = value;
}

void PlateView::startAnimation()
{
    // Restarting a running timer would push its next tick back: automation arriving faster than the interval
    // would then freeze the animation.
    if (!isTimerRunning())
        startTimer (animationIntervalMs);
}

void PlateView::setLinked (bool shouldLink)
{
    if (shouldLink == linked)
        return;

    linked = shouldLink;

    if (draggedHandle == Handle::none)
        return;

    if (linked)
        beginLinkedGestures();
    else
        endLinkedGestures();
}

void PlateView::setSloshSource (std::function<void (float& x, float& y)> source)
{
    sloshSource = std::move (source);
    if (water > 0.0f)
        startAnimation();
}

void PlateView::setOrbitSource (std::function<float()> source)
{
    orbitSource = std::move (source);
    if (orbitSource)
        orbitPhase = orbitSource();
    if (orbit > 0.0f)
        startAnimation();
}

juce::Rectangle<float> PlateView::plateBounds() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const float k = 0.66f + 0.34f * std::clamp (size, 0.0f, 1.0f);
    const float availableWidth = std::max (w - 24.0f, 0.0f) * k;
    const float availableHeight = std::max (h - 24.0f, 0.0f) * k;
    const float aspect = shape < 1.0f ? 1.0f : std::min (shape, 3.0f);

    float plateWidth = availableWidth;
    float plateHeight = availableWidth / aspect;
    if (plateHeight > availableHeight)
    {
        plateWidth = aspect * availableHeight;
        plateHeight = availableHeight;
    }

    return { w / 2.0f - plateWidth / 2.0f, h / 2.0f - plateHeight / 2.0f, plateWidth, plateHeight };
}

const PlateView::HandleBinding* PlateView::bindingFor (Handle handle)
{
    using P = ParameterIndex;
    static const HandleBinding bindings[] {
        { &PlateView::driverX, &PlateView::driverY, driverXMirror, driverYMirror, P::driverX, P::driverY },
        { &PlateView::pickLX, &PlateView::pickLY, pickLXMirror, pickLYMirror, P::pickLX, P::pickLY },
        { &PlateView::pickRX, &PlateView::pickRY, pickRXMirror, pickRYMirror, P::pickRX, P::pickRY },
        { &PlateView::waterX, &PlateView::waterY, waterXMirror, waterYMirror, P::waterX, P::waterY },
    };

    const int index = static_cast<int> (handle) - static_cast<int> (Handle::driver);
    return index >= 0 && index < static_cast<int> (std::size (bindings)) ? &bindings[index] : nullptr;
}

juce::Point<float> PlateView::handlePosition (Handle handle) const
{
    const auto r = plateBounds();
    const auto* binding = bindingFor (handle);
    const float x = binding != nullptr ? this->*(binding->x) : 0.5f;
    const float y = binding != nullptr ? this->*(binding->y) : 0.5f;
    return { r.getX() + r.getWidth() * x, r.getY() + r.getHeight() * y };
}

juce::ParameterAttachment* PlateView::attachmentFor (Handle handle, bool isX) const
{
    const auto* binding = bindingFor (handle);
    return binding != nullptr
        ? bandAttachments[static_cast<size_t> (isX ? binding->xMirror : binding->yMirror)].get()
        : nullptr;
}

juce::RangedAudioParameter* PlateView::handleParameter (Handle handle, bool isX, int forBand) const
{
    const auto* binding = bindingFor (handle);
    if (binding == nullptr)
        return nullptr;

    return apvts.getParameter (
        parameterId (ParameterIndex::bandBlock (forBand, isX ? binding->xPosition : binding->yPosition)));
}

void PlateView::mouseDown (const juce::MouseEvent& e)
{
    // Nothing is drawn on a plate too small to show, so there is nothing to pick either.
    if (plateBounds().isEmpty())
        return;

    float best = pickRadiusSquared;
    Handle pick = Handle::none;

    for (auto handle : { Handle::driver, Handle::leftPickup, Handle::rightPickup, Handle::waterPool })
    {
        const float distanceSquared = e.position.getDistanceSquaredFrom (handlePosition (handle));
        if (distanceSquared <= best)
        {
            pick = handle;
            best = distanceSquared;
        }
    }

    if (pick == Handle::none)
        return;

    draggedHandle = pick;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    for (bool isX : { true, false })
        if (auto* attachment = attachmentFor (pick, isX))
            attachment->beginGesture();

    beginLinkedGestures();
    repaint();
}

void PlateView::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedHandle == Handle::none)
        return;

    const auto r = plateBounds();
    if (r.isEmpty())
        return;

    const float px = std::clamp ((e.position.x - r.getX()) / r.getWidth(), minimumPosition, maximumPosition);
    const float py = std::clamp ((e.position.y - r.getY()) / r.getHeight(), minimumPosition, maximumPosition);

    if (const auto* binding = bindingFor (draggedHandle))
    {
        this->*(binding->x) = px;
        this->*(binding->y) = py;
    }

    if (auto* attachment = attachmentFor (draggedHandle, true))
        attachment->setValueAsPartOfGesture (px);
    if (auto* attachment = attachmentFor (draggedHandle, false))
        attachment->setValueAsPartOfGesture (py);

    if (linkedGesturesActive)
    {
        for (int other = 0; other < numBands; ++other)
        {
            if (other == band)
                continue;

            for (auto [isX, value] : { std::pair { true, px }, std::pair { false, py } })
                if (auto* parameter = handleParameter (draggedHandle, isX, other))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    repaint();
}

void PlateView::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void PlateView::endDrag()
{
    if (draggedHandle == Handle::none)
        return;

    for (bool isX : { true, false })
        if (auto* attachment = attachmentFor (draggedHandle, isX))
            attachment->endGesture();

    endLinkedGestures();
    draggedHandle = Handle::none;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
}

void PlateView::forLinkedParameters (const std::function<void (juce::RangedAudioParameter&)>& action) const
{
    for (int other = 0; other < numBands; ++other)
        if (other != band)
            for (bool isX : { true, false })
                if (auto* parameter = handleParameter (draggedHandle, isX, other))
                    action (*parameter);
}

void PlateView::beginLinkedGestures()
{
    if (!linked || linkedGesturesActive || draggedHandle == Handle::none)
        return;

    forLinkedParameters ([] (juce::RangedAudioParameter& parameter) { parameter.beginChangeGesture(); });
    linkedGesturesActive = true;
}

void PlateView::endLinkedGestures()
{
    if (!linkedGesturesActive)
        return;

    forLinkedParameters ([] (juce::RangedAudioParameter& parameter) { parameter.endChangeGesture(); });
    linkedGesturesActive = false;
}

bool PlateView::isShowingForAnimation()
{
    // Whether the window is minimised is a round trip to the display server on Linux: asked on every tick it
    // would cost more than the animation. Visibility up to the window is checked on every tick, the whole
    // question again every half second and whenever the view comes back.
    for (const auto* c = static_cast<const juce::Component*> (this); c != nullptr;
         c = c->getParentComponent())
        if (!c->isVisible() || (c->getParentComponent() == nullptr && c->getPeer() == nullptr))
        {
            ticksUntilShowingCheck = 0;
            return false;
        }

    if (--ticksUntilShowingCheck <= 0)
    {
        windowShowing = isShowing();
        ticksUntilShowingCheck = windowShowing ? ticksBetweenShowingChecks : 0;
    }
    return windowShowing;
}

void PlateView::timerCallback()
{
    if (!isShowingForAnimation())
        return;

    sheenPhase = std::fmod (sheenPhase + 0.012f, twoPi);
    wobblePhase = std::fmod (wobblePhase + 0.35f, twoPi);
    wobbleAmount *= 0.88f;

    // The sources read telemetry the audio thread writes; a non-finite reading is skipped rather than let
    // into the smoothing, which would keep it for good.
    if (water > 0.0f && sloshSource)
    {
        float x = sloshX, y = sloshY;
        sloshSource (x, y);
        if (std::isfinite (x) && std::isfinite (y))
        {
            sloshX += (x - sloshX) * 0.35f;
            sloshY += (y - sloshY) * 0.35f;
        }
    }

    if (orbit > 0.0f && orbitSource)
    {
        const float phase = orbitSource();
        if (std::isfinite (phase))
            orbitPhase = phase;
    }

    repaintWhatMoved();
}

float PlateView::sheenCentre (juce::Rectangle<float> r) const
{
    return r.getX() + r.getWidth() * (0.5f + 0.22f * std::sin (sheenPhase))
        + 3.0f * wobbleAmount * std::sin (wobblePhase);
}

float PlateView::sheenHalfWidth (juce::Rectangle<float> r) const
{
    return r.getWidth()
        * (0.22f + 0.95f * plateMaterial (material).sheen
           + 0.1f * (1.0f - std::clamp (stiffness, 0.0f, 1.0f)));
}

float PlateView::sheenRepaintDistance (const juce::ColourGradient& band, juce::Rectangle<float> r,
                                       float halfWidth)
{
    // The band is white at a low alpha spread over most of the plate: moved by one pixel it changes no
    // pixel by more than a small fraction of one step of colour. Its steepest alpha slope along the band,
    // times how fast a sideways move travels along it (the band runs from (c - hw, top) to (c + hw,
    // top + h / 4)), gives the change per pixel moved; over black, the worst case, one unit of alpha is 255
    // steps.
    double steepest = 0.0;
    for (int i = 1; i < band.getNumColours(); ++i)
    {
        const double along = band.getColourPosition (i) - band.getColourPosition (i - 1);
        if (along > 0.0)
            steepest = std::max (steepest,
                                 std::abs (static_cast<double> (band.getColour (i).getFloatAlpha())
                                           - band.getColour (i - 1).getFloatAlpha())
                                     / along);
    }
    const double dx = 2.0 * halfWidth, dy = 0.25 * r.getHeight();
    const double length2 = dx * dx + dy * dy;
    const double stepsPerPixel = length2 > 0.0 ? 255.0 * steepest * dx / length2 : 0.0;
    const double widest = std::max (1.0f, r.getWidth());
    if (!(stepsPerPixel > 0.0) || !std::isfinite (stepsPerPixel))
        return static_cast<float> (widest);
    return static_cast<float> (std::clamp (0.5 / stepsPerPixel, 1.0, widest));
}

float PlateView::levelLineEnd() const
{
    // The level line runs to the right of the pool, or to the left where the plate ends too soon.
    return waterX + 0.18f > 0.95f ? waterX - 0.18f : waterX + 0.18f;
}

void PlateView::repaintWhatMoved()
{
    // The sheen is drawn again once it has moved far enough to change some pixel by half a step of colour
    // (see sheenRepaintDistance). The pool's blob and the orbit dots are sharp: they are drawn whenever they
    // move at all, and only where they can be.
    constexpr float sharpStep = 0.05f;
    const auto r = plateBounds();
    const auto repaintArea
        = [this] (juce::Rectangle<float> area) { repaint (area.getSmallestIntegerContainer()); };

    if (std::abs (sheenCentre (r) - painted.sheenCentre) >= sheenStep)
    {
        ++animationFrames;
        painted = { sheenCentre (r), sloshX, sloshY, orbitPhase };
        // The plate with its shadow and the handles' drag halos, which may reach past its edge.
        repaintArea (r.expanded (16.0f));
        return;
    }

    const bool sloshMoved = water > 0.0f
        && (std::abs (sloshX - painted.sloshX) * 0.18f * r.getWidth() >= sharpStep
            || std::abs (sloshY - painted.sloshY) * 14.0f * 0.4f >= sharpStep);
    const float ringRadiusNow = 0.18f * std::clamp (orbit, 0.0f, 1.0f) * r.getHeight();
    const bool orbitMoved
        = orbit > 0.0f && std::abs (orbitPhase - painted.orbitPhase) * ringRadiusNow >= sharpStep;

    if (sloshMoved || orbitMoved)
        ++animationFrames;

    if (sloshMoved)
    {
        painted.sloshX = sloshX;
        painted.sloshY = sloshY;
        // The level line and the blob between the pool and the line's far end.
        const auto pool = handlePosition (Handle::waterPool);
        const float farX
            = r.getX() + r.getWidth() * std::clamp (levelLineEnd(), minimumPosition, maximumPosition);
        repaintArea (juce::Rectangle<float> (pool, { farX, pool.y }).expanded (14.0f));
    }

    if (orbitMoved)
    {
        painted.orbitPhase = orbitPhase;
        for (auto pickup : { Handle::leftPickup, Handle::rightPickup })
            repaintArea (juce::Rectangle<float> (handlePosition (pickup), handlePosition (pickup))
                             .expanded (ringRadiusNow + 6.0f));
    }
}

juce::Rectangle<float> PlateView::handleArea (Handle handle) const
{
    // The handle's box and the halo it wears while dragged.
    const auto p = handlePosition (handle);
    auto area = squareAround (p, 13.0f);
    const auto r = plateBounds();

    if ((handle == Handle::leftPickup || handle == Handle::rightPickup) && orbit > 0.0f)
    {
        // The ring and the dot running round it, within the plate.
        const float radius = 0.18f * std::clamp (orbit, 0.0f, 1.0f) * r.getHeight();
        area = area.getUnion (squareAround (p, radius + 6.0f).getIntersection (r.expanded (1.0f)));
    }
    else if (handle == Handle::waterPool)
    {
        // The level line and the blob sloshing along it.
        const float farX
            = r.getX() + r.getWidth() * std::clamp (levelLineEnd(), minimumPosition, maximumPosition);
        area = area.getUnion (juce::Rectangle<float> (p, { farX, p.y }).expanded (14.0f));
    }
    return area;
}

juce::RectangleList<float> PlateView::partsShowing (Mirror mirror) const
{
    juce::RectangleList<float> parts;
    switch (mirror)
    {
        case driverXMirror:
        case driverYMirror:
            parts.add (handleArea (Handle::driver));
            break;
        case pickLXMirror:
        case pickLYMirror:
            parts.add (handleArea (Handle::leftPickup));
            break;
        case pickRXMirror:
        case pickRYMirror:
            parts.add (handleArea (Handle::rightPickup));
            break;
        case orbitMirror:
            parts.add (handleArea (Handle::leftPickup));
            parts.add (handleArea (Handle::rightPickup));
            break;
        case waterMirror:
        case waterXMirror:
        case waterYMirror:
            parts.add (handleArea (Handle::waterPool));
            break;
        default:
            // The plate itself, with its shadow, its rim and the handles' drag halos, which may reach past
            // its edge: the surface around it stays as it is.
            parts.add (plateBounds().expanded (16.0f));
            break;
    }
    return parts;
}

void PlateView::repaintParts (const juce::RectangleList<float>& before,
                              const juce::RectangleList<float>& after)
{
    for (const auto* list : { &before, &after })
        for (const auto& area : *list)
            repaint (area.getSmallestIntegerContainer().expanded (1));
}

void PlateView::repaintGlow()
{
    // The outline lies between the plate's edge and twice its inset inside it (the ripple swings either way),
    // and the glow's line reaches under 3 pixels either side of it.
    const auto r = plateBounds();
    if (r.isEmpty())
        return;
    const float margin = 3.0f;
    const float strip = 2.0f * outlineInset (r) + 2.0f * margin;
    const auto outer = r.expanded (margin);
    for (const auto& area : { outer.withHeight (strip), outer.withTop (outer.getBottom() - strip),
                              outer.withWidth (strip), outer.withLeft (outer.getRight() - strip) })
        repaint (area.getSmallestIntegerContainer().expanded (1));
}

void PlateView::rebuildFace (juce::Rectangle<float> r, juce::Colour background)
{
    // The sheen shown stands where the last frame put it, in view coordinates: a plate of another size
    // takes it from the sweep again at once.
    if (r != cachedBounds)
        painted.sheenCentre = std::numeric_limits<float>::infinity();
    cachedBounds = r;
    cachedBackground = background;
    cachedStiffness = stiffness;
    cachedMaterial = material;
    cachedBand = band;
    ++faceBuilds;

    const auto& finish = plateMaterial (material);

    const float inset = outlineInset (r);
    outline = buildPlateOutline ({ r.getX() + inset, r.getY() + inset,
                                   std::max (r.getWidth() - 2.0f * inset, 0.0f),
                                   std::max (r.getHeight() - 2.0f * inset, 0.0f) },
                                 stiffness, inset, 50.0f, 12);

    plateFill = plateFillGradient (material, stiffness, r.getTopLeft(), { r.getX(), r.getBottom() });
    rimFill = rimGradient (material, r.getTopLeft(), { r.getX(), r.getBottom() + 4.0f });
    highlightFill
        = juce::ColourGradient (background.brighter (0.45f).withAlpha (0.12f * finish.highlight),
                                r.getTopLeft(), background.withAlpha (0.0f), r.getBottomRight(), false);
    sheenFill = sheenBandStops (material, stiffness, r.getTopLeft(), r.getBottomRight());
    sheenStep = sheenRepaintDistance (sheenFill, r, sheenHalfWidth (r));

    for (size_t t = 1; t <= shadowStrokes.size(); ++t)
    {
        auto& stroke = shadowStrokes[t - 1];
        stroke.clear();
        juce::PathStrokeType (2.0f * static_cast<float> (t), juce::PathStrokeType::mitered,
                              juce::PathStrokeType::butt)
            .createStrokedPath (stroke, outline, juce::AffineTransform::translation (1.0f, 5.0f));
    }

    rimLineStroke.clear();
    juce::PathStrokeType (1.2f).createStrokedPath (rimLineStroke, outline);
}

void PlateView::renderLayers (juce::Rectangle<float> r, float scale, juce::Colour surface)
{
    ++layersBuilds;
    layersFaceBuild = faceBuilds;
    layersScale = scale;
    layersSurface = surface;

    // Room for the drop shadow (offset down and right), the rim below the face and the glow around it; the
    // corner sits on a whole pixel of the scale so that an unscaled blit stays sharp.
    const auto area
        = r.withTrimmedLeft (-8.0f).withTrimmedTop (-8.0f).withTrimmedRight (-10.0f).withTrimmedBottom (
            -14.0f);
    layerArea = { std::floor (area.getX() * scale) / scale, std::floor (area.getY() * scale) / scale,
                  area.getWidth() + 1.0f / scale, area.getHeight() + 1.0f / scale };

    // The texture painted onto the plate at this scale, on the metal's pixel grid, kept until the plate's
    // size, metal or band changes: the stiffness changes only the outline it is cut to. A host moving the
    // size paints it thirty times a second, so it is painted straight onto the grid, in place.
    if (textureScale != scale || textureBounds != r || textureMaterial != material || textureBand != band)
    {
        textureScale = scale;
        textureBounds = r;
        textureMaterial = material;
        textureBand = band;
        ++textureRenders;
        prepareToDrawAgain (texture, juce::Image::ARGB,
                            std::max (1, static_cast<int> (std::ceil (layerArea.getWidth() * scale))),
                            std::max (1, static_cast<int> (std::ceil (layerArea.getHeight() * scale))), true);
        paintPlateTexture (texture, (r.getPosition() - layerArea.getPosition()) * scale, scale, r.getWidth(),
                           r.getHeight(), band, material);
    }

    const auto& finish = plateMaterial (material);
    metal.build ({ r, outlineInset (r), outline, shadowStrokes, rimLineStroke, rimFill, plateFill,
                   highlightFill, surface, juce::Colours::black.withAlpha (static_cast<juce::uint8> (5)),
                   white.withAlpha (0.025f + 0.025f * finish.sheen),
                   2.5f * (1.0f - std::clamp (stiffness, 0.0f, 1.0f)) },
                 layerArea, scale);
}

void PlateView::paint (juce::Graphics& g)
{
    // The view lies on its panel's plain surface and paints it itself: the window then draws nothing beneath
    // the view's many small animated repaints.
    const auto& theme = kovo_ui::themeFor (*this);
    g.setColour (theme.surface);
    const auto r = plateBounds();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || !(scale > 0.0f) || !std::isfinite (scale))
    {
        g.fillRect (getLocalBounds());
        return;
    }

    if (r != cachedBounds || theme.background != cachedBackground || !nearlyEqual (stiffness, cachedStiffness)
        || material != cachedMaterial || band != cachedBand)
        rebuildFace (r, theme.background);

    const auto& finish = plateMaterial (material);
    const auto ink = inkForMetal (plateBaseColour (material));

    // The glow grows with the plate's decay time on a log scale up to the longest the parameters allow.
    const float decayProduct = std::max (decay * bandDecay * finish.decayScale, 0.0f);
    const float glow = std::clamp (std::log (1.0f + decayProduct) / std::log (1.0f + 86.4f), 0.0f, 1.0f);

    if (layersFaceBuild != faceBuilds || !nearlyEqual (scale, layersScale) || theme.surface != layersSurface)
        renderLayers (r, scale, theme.surface);

    // The surface around the metal; the metal's picture, opaque, covers its own area (kept a unit inside it,
    // as a copy lands on the nearest whole pixel).
    {
        juce::Graphics::ScopedSaveState aroundMetal (g);
        const auto inner = layerArea.reduced (1.0f);
        g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom (
            static_cast<int> (std::ceil (inner.getX())), static_cast<int> (std::ceil (inner.getY())),
            static_cast<int> (std::floor (inner.getRight())),
            static_cast<int> (std::floor (inner.getBottom()))));
        g.fillRect (getLocalBounds());
    }

    // The metal with its sheen as one picture, drawn again only when the layers change or the sheen has moved
    // a frame's worth (the timer decides that): the orbit dots and the pool's blob repaint small areas of the
    // plate thirty times a second, and each then copies these pixels.
    // A plate of another size takes the sheen from the sweep, and that is then where the frame has it: the
    // next tick draws no frame of its own unless the sweep has moved on a frame's worth.
    if (!std::isfinite (painted.sheenCentre))
        painted.sheenCentre = sheenCentre (r);
    const float sheenAt = painted.sheenCentre;
    plateCache.paintPixels (
        g, layerArea, { layersBuilds, PaintCache::keyOf (sheenAt), PaintCache::keyOf (theme.surface) }, true,
        [&] (juce::Image& image, juce::Point<float> imageOrigin)
        {
            const float halfWidth = sheenHalfWidth (r);
            sheenFill.point1 = { sheenAt - halfWidth, r.getY() };
            sheenFill.point2 = { sheenAt + halfWidth, r.getY() + 0.25f * r.getHeight() };
            metal.compose (image, imageOrigin, sheenFill, texture);
        });

    // The glow and the label over it are drawn on the kept plate rather than kept with it: a host automating
    // a decay then redraws a thin ring along the outline instead of the whole metal.
    const float glowThickness = 1.5f + 2.0f * glow;
    if (glowStrokeFaceBuild != faceBuilds || glowThickness != glowStrokeThickness || scale != glowStrokeScale)
    {
        glowStrokeFaceBuild = faceBuilds;
        glowStrokeThickness = glowThickness;
        glowStrokeScale = scale;
        glowStroke.clear();
        juce::PathStrokeType (glowThickness).createStrokedPath (glowStroke, outline, {}, scale);
    }
    g.setColour (theme.accent.withAlpha (0.03f + 0.2f * glow));
    fillAlongOutline (g, glowStroke, r, glowThickness);

    const auto labelArea = r.toNearestInt().reduced (9, 6);
    const auto labelFont = themeFont (*this, 9.0f);
    // Kept over the text only: the area the label is laid out in spans the plate, and kept whole its clear
    // pixels would be blended over the whole plate at every repaint.
    const auto& labelText = bandLabels[static_cast<size_t> (band)];
    const float labelWidth = std::ceil (labelFont.getStringWidthFloat (labelText)) + 4.0f;
    const auto labelKept = labelArea.toFloat()
                               .withLeft (static_cast<float> (labelArea.getRight()) - labelWidth)
                               .withHeight (std::ceil (labelFont.getHeight()) + 4.0f)
                               .getIntersection (labelArea.toFloat())
                               .expanded (2.0f);
    labelCache.paint (g, labelKept,
                      { band, labelArea.getX(), labelArea.getY(), labelArea.getWidth(), labelArea.getHeight(),
                        labelFont.getTypefaceName().hashCode64() },
                      false,
                      [&] (juce::Graphics& c)
                      {
                          c.setColour (bandLabelColour);
                          drawBoldText (c, labelFont, labelText, labelArea, juce::Justification::topRight);
                      });

    if (orbit > 0.0f)
    {
        const float amount = std::clamp (orbit, 0.0f, 1.0f);
        const float radius = 0.18f * amount * r.getHeight();
        if (radius != ringRadius)
        {
            ringRadius = radius;
            juce::Path ring;
            ring.addEllipse (squareAround ({}, radius));
            const float dashes[] = { 4.0f, 3.0f };
            ringThin.clear();
            ringThick.clear();
            juce::PathStrokeType (1.2f).createDashedStroke (ringThin, ring, dashes, 2);
            juce::PathStrokeType (2.8f).createDashedStroke (ringThick, ring, dashes, 2);
        }

        juce::Graphics::ScopedSaveState clipToPlateArea (g);
        g.reduceClipRegion (r.toNearestInt());
        drawOrbitRing (g, Handle::leftPickup, orbitPhase, amount, ink);
        drawOrbitRing (g, Handle::rightPickup, orbitPhase + pi, amount, ink);
    }

    drawHandle (g, Handle::driver, driverColour, "D", ink);
    drawHandle (g, Handle::leftPickup, pickupColour, "L", ink);
    drawHandle (g, Handle::rightPickup, pickupColour, "R", ink);
    drawWaterPool (g, r, theme.water, ink);
}

void PlateView::drawHandle (juce::Graphics& g, Handle handle, juce::Colour colour, const juce::String& letter,
                            juce::Colour ink)
{
    const auto p = handlePosition (handle);

    if (handle == draggedHandle)
    {
        g.setColour (colour.withAlpha (static_cast<juce::uint8> (89)));
        g.fillEllipse (squareAround (p, 12.0f));
    }

    drawLetteredBox (g, handle, p, colour, ink, 1.6f, darkInk, letter);
}

void PlateView::drawLetteredBox (juce::Graphics& g, Handle handle, juce::Point<float> p, juce::Colour fill,
                                 juce::Colour edge, float edgeThickness, juce::Colour letterColour,
                                 const juce::String& letter)
{
    // Kept as pixels: laying out and outlining the bold letter is most of a handle's cost, and handles move
    // only when dragged.
    const auto font = themeFont (*this, 9.5f);
    handleCaches[static_cast<size_t> (handle)].paint (
        g, squareAround (p, 9.0f),
        { PaintCache::keyOf (p.x), PaintCache::keyOf (p.y), PaintCache::keyOf (fill),
          PaintCache::keyOf (edge), PaintCache::keyOf (edgeThickness), PaintCache::keyOf (letterColour),
          letter.hashCode64(), font.getTypefaceName().hashCode64() },
        false,
        [&] (juce::Graphics& c)
        {
            const auto box = squareAround (p, 7.0f);
            c.setColour (fill);
            c.fillRect (box);
            c.setColour (edge);
            strokeBox (c, box, edgeThickness);
            c.setColour (letterColour);
            drawHandleLetter (c, font, letter, box);
        });
}

void PlateView::drawOrbitRing (juce::Graphics& g, Handle handle, float phase, float amount, juce::Colour ink)
{
    const auto p = handlePosition (handle);
    const auto ringInk = ink.withAlpha (0.5f + 0.3f * amount);

    // The dashed ring as pixels: filling its many dash outlines on every frame would cost more than the rest
    // of the frame, and only the dot moves.
    ringCaches[handle == Handle::leftPickup ? 0 : 1].paint (
        g, squareAround (p, ringRadius + 3.0f),
        { PaintCache::keyOf (p.x), PaintCache::keyOf (p.y), PaintCache::keyOf (ringRadius),
          PaintCache::keyOf (ringInk) },
        false,
        [&] (juce::Graphics& c)
        {
            const auto toPickup = juce::AffineTransform::translation (p);
            c.setColour (ringInk);
            c.fillPath (ringThick, toPickup);
            c.setColour (pickupColour);
            c.fillPath (ringThin, toPickup);
        });

    const juce::Rectangle<float> dot (p.x + ringRadius * std::cos (phase) - 2.6f,
                                      p.y + ringRadius * std::sin (phase) - 2.6f, 5.2f, 5.2f);
    g.setColour (pickupColour.brighter (0.45f).withAlpha (0.95f * amount));
    g.fillEllipse (dot);
    g.setColour (ink.withAlpha (0.9f * amount));
    g.drawEllipse (dot, 1.0f);
}

void PlateView::drawWaterPool (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour waterColour,
                               juce::Colour ink)
{
    const auto p = handlePosition (Handle::waterPool);
    const auto box = squareAround (p, 7.0f);
    const float amount = std::clamp (water, 0.0f, 1.0f);
    const bool wet = water > 0.0f;

    if (draggedHandle == Handle::waterPool)
    {
        g.setColour (waterColour.withAlpha (static_cast<juce::uint8> (89)));
        g.fillEllipse (squareAround (p, 12.0f));
    }

    if (wet)
    {
        const float far = levelLineEnd();
        const float farX = r.getX() + r.getWidth() * std::clamp (far, minimumPosition, maximumPosition);

        juce::Graphics::ScopedSaveState clipToPlate (g);
        g.reduceClipRegion (outline);

        const juce::Line<float> level (p, { farX, p.y });
        g.setColour (ink.withAlpha (0.7f + 0.3f * amount));
        g.drawLine (level, 3.2f);
        g.setColour (waterColour.withAlpha (0.75f + 0.25f * amount));
        g.drawLine (level, 1.0f);

        const float blobX = std::clamp (waterX + (far - waterX) * sloshX, minimumPosition, maximumPosition);
        const float diameter = 14.0f * (0.35f + 0.4f * sloshY);
        const float left = r.getX() + r.getWidth() * blobX - diameter / 2.0f;
        const float top = p.y - diameter / 2.0f;
        const float haloSide = std::max (diameter + 4.0f, 0.0f);

        g.setColour (waterColour.withAlpha (0.08f + 0.2f * amount));
        g.fillEllipse (left - 2.0f, top - 2.0f, haloSide, haloSide);
        g.setColour (waterColour.brighter (0.25f).withAlpha (0.5f + 0.4f * amount));
        g.fillEllipse (left, top, diameter, diameter);
        g.setColour (ink.withAlpha (0.75f + 0.25f * amount));
        g.drawEllipse (left, top, diameter, diameter, 1.2f);
    }

    // A skin's water may be too dark for the usual near-black letter: then it is lettered in white.
    const auto wetLetter
        = pickContrastingColour (waterColour.withAlpha (1.0f), 3.0, darkInk, { juce::Colour (0xFFFFFFFFu) });
    drawLetteredBox (g, Handle::waterPool, p, waterColour.withAlpha (wet ? 1.0f : 0.3f),
                     wet ? ink : ink.withAlpha (static_cast<juce::uint8> (217)), wet ? 1.6f : 1.4f,
                     wet ? wetLetter : ink.withAlpha (static_cast<juce::uint8> (217)), "W");
}

} // namespace brevaro
