#pragma once

#include "editor/PaintCache.h"
#include "editor/PlateMetal.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "kovo_ui/Theme.h"

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace brevaro
{

/** The large picture of the focused plate: a sheet of metal at the plate's size, shape and stiffness, with
   the driver (D), the two pickups (L, R) and the water pool (W) as handles the user drags across it. A drag
    writes the band's two position parameters of that handle as one gesture (with LINK PLATES on, the other
    three bands' too). A 33 ms timer sweeps the sheen, settles the wobble that follows a stiffness change and
    follows the engine's water slosh and pickup orbit through two sources the editor installs. */
class PlateView : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    /** The draggable handles, in picking order (a later one wins a tie). */
    enum class Handle : int
    {
        none = 0,
        driver = 1,
        leftPickup = 2,
        rightPickup = 3,
        waterPool = 4
    };

    /** Binds to the processor's parameter state, which must outlive the view, and shows band 0. */
    explicit PlateView (juce::AudioProcessorValueTreeState& apvts);

    /** Ends a drag in progress (closing its gestures) before letting go of the parameters. */
    ~PlateView() override;

    /** Shows and edits band 0..3; any other value is ignored. A drag in progress ends first. */
    void setBand (int band);

    /** LINK PLATES: while on, handle drags also write the other three bands. Switching it during a drag opens
        or closes the other bands' gestures at once. */
    void setLinked (bool linked);

    /** Installs the source of the live water slosh position (x and y, 0..1), polled by the timer while water
        is on. It is called on the message thread and must not block. */
    void setSloshSource (std::function<void (float& x, float& y)> source);

    /** Installs the source of the live pickup orbit phase (radians), polled by the timer while orbit is on.
     */
    void setOrbitSource (std::function<float()> source);

    /** The plate rectangle in this view's coordinates, centred; empty when the view is too small. */
    juce::Rectangle<float> plateBounds() const;

    /** The centre of a handle in this view's coordinates; the plate's centre for Handle::none. */
    juce::Point<float> handlePosition (Handle handle) const;

    /** The focused band, 0..3. */
    int getBand() const noexcept { return band; }

    /** The handle being dragged, or Handle::none. */
    Handle getDraggedHandle() const noexcept { return draggedHandle; }

    /** Where the sweeping sheen is, radians; it advances only while the view is showing. */
    float getSheenPhase() const noexcept { return sheenPhase; }

    /** The smoothed water slosh position the pool's blob shows. */
    juce::Point<float> getSloshPosition() const noexcept { return { sloshX, sloshY }; }

    /** The last orbit phase read from the orbit source. */
    float getOrbitPhase() const noexcept { return orbitPhase; }

    /** Strength of the sheen's wobble after a stiffness change, 0..1. */
    float getWobbleAmount() const noexcept { return wobbleAmount; }

    /** How often the face drawing (outline, gradients, brushed lines) and the texture were rebuilt. */
    int getFaceBuildCount() const noexcept { return faceBuilds; }
    int getTextureRenderCount() const noexcept { return textureRenders; }

    /** How many timer ticks asked for a frame: only those in which something visibly moved. */
    int getAnimationFrameCount() const noexcept { return animationFrames; }

    /** How far the sheen band may move before a frame shows it: the distance that changes some pixel by half
        a step of colour, at least one pixel and at most the plate's width. */
    static float sheenRepaintDistance (const juce::ColourGradient& band, juce::Rectangle<float> plate,
                                       float halfWidth);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    /** A band parameter the view mirrors; the order is the order setBand attaches them in. */
    enum Mirror : int
    {
        driverXMirror,
        driverYMirror,
        pickLXMirror,
        pickLYMirror,
        pickRXMirror,
        pickRYMirror,
        waterMirror,
        waterXMirror,
        waterYMirror,
        orbitMirror,
        shapeMirror,
        stiffnessMirror,
        sizeMirror,
        bandDecayMirror,
        materialMirror,
        numMirrors
    };

    /** Where a handle's position lives: its two mirrors, their attachments and their places in a band's
        parameter block. */
    struct HandleBinding
    {
        float PlateView::*x;
        float PlateView::*y;
        Mirror xMirror, yMirror;
        int xPosition, yPosition;
    };
    static const HandleBinding* bindingFor (Handle handle);

    juce::ParameterAttachment* attachmentFor (Handle handle, bool isX) const;
    juce::RangedAudioParameter* handleParameter (Handle handle, bool isX, int forBand) const;
    void attachBand();
    /** Runs the action on the dragged handle's X and then Y parameter of every other band, in band order. */
    void forLinkedParameters (const std::function<void (juce::RangedAudioParameter&)>& action) const;
    void beginLinkedGestures();
    void endLinkedGestures();
    void endDrag();
    void startAnimation();
    float sheenCentre (juce::Rectangle<float> r) const;
    float sheenHalfWidth (juce::Rectangle<float> r) const;
    bool isShowingForAnimation();
    void repaintWhatMoved();
    float levelLineEnd() const;
    void onStiffnessChanged (float value);

    juce::Rectangle<float> handleArea (Handle handle) const;
    /** Where the view shows what a band parameter moves: a handle's area, or for the parameters the whole
        plate is drawn from, the plate with all that reaches past its edge. */
    juce::RectangleList<float> partsShowing (Mirror mirror) const;
    void repaintParts (const juce::RectangleList<float>& before, const juce::RectangleList<float>& after);
    void repaintGlow();
    void rebuildFace (juce::Rectangle<float> r, juce::Colour background);
    void renderLayers (juce::Rectangle<float> r, float scale, juce::Colour surface);
    void drawHandle (juce::Graphics& g, Handle handle, juce::Colour colour, const juce::String& letter,
                     juce::Colour ink);
    void drawLetteredBox (juce::Graphics& g, Handle handle, juce::Point<float> centre, juce::Colour fill,
                          juce::Colour edge, float edgeThickness, juce::Colour letterColour,
                          const juce::String& letter);
    void drawOrbitRing (juce::Graphics& g, Handle handle, float phase, float amount, juce::Colour ink);
    void drawWaterPool (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour waterColour,
                        juce::Colour ink);

    juce::AudioProcessorValueTreeState& apvts;

    // Mirrors of the focused band's parameters and the global decay, in plain units.
    float driverX = 0.53f, driverY = 0.71f;
    float pickLX = 0.23f, pickLY = 0.38f;
    float pickRX = 0.87f, pickRY = 0.54f;
    float waterX = 0.5f, waterY = 0.5f;
    float water = 0.0f;
    float orbit = 0.0f;
    float shape = 2.0f;
    float size = 0.5f;
    float stiffness = 1.0f;
    float bandDecay = 1.0f;
    int material = 0;
    float decay = 3.0f;

    int band = 0;
    Handle draggedHandle = Handle::none;
    bool linked = false;
    bool linkedGesturesActive = false;

    std::unique_ptr<juce::ParameterAttachment> decayAttachment;
    std::array<std::unique_ptr<juce::ParameterAttachment>, numMirrors> bandAttachments;

    // Animation.
    float sheenPhase = 0.0f;
    float wobblePhase = 0.0f;
    float wobbleAmount = 0.0f;
    std::function<void (float&, float&)> sloshSource;
    float sloshX = 0.5f, sloshY = 0.75f;
    std::function<float()> orbitSource;
    float orbitPhase = 0.0f;

    // Where the moving parts were when the timer last asked for them to be drawn; the first tick always
    // draws.
    struct PaintedMotion
    {
        float sheenCentre, sloshX, sloshY, orbitPhase;
    };
    PaintedMotion painted { std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f };
    int animationFrames = 0;
    float sheenStep = 1.0f;
    static constexpr int ticksBetweenShowingChecks = 15;
    int ticksUntilShowingCheck = 0;
    bool windowShowing = false;

    // The face drawing, keyed on exactly what it is drawn from.
    juce::Rectangle<float> cachedBounds;
    juce::Colour cachedBackground;
    float cachedStiffness = -1.0f;
    int cachedMaterial = -1, cachedBand = -1;
    juce::Path outline;
    std::array<juce::Path, 6> shadowStrokes;
    juce::Path rimLineStroke;
    juce::ColourGradient plateFill, rimFill, highlightFill, sheenFill;
    int faceBuilds = 0, textureRenders = 0;

    // The metal as pixels at the scale it was last painted at, and the texture painted onto the same grid.
    // The texture depends on neither the theme nor the stiffness, so it has its own, narrower key: a
    // stiffness automation must not paint it again.
    PlateMetal metal;
    juce::Rectangle<float> layerArea;
    juce::Image texture;
    juce::Rectangle<float> textureBounds; // the layers' area follows from it and the scale
    float textureScale = 0.0f;
    int textureMaterial = -1, textureBand = -1;
    int layersFaceBuild = -1, layersBuilds = 0;
    float layersScale = 0.0f;
    juce::Colour layersSurface;

    // The decay glow's outline, for the thickness and scale it was made for.
    juce::Path glowStroke;
    int glowStrokeFaceBuild = -1;
    float glowStrokeThickness = -1.0f, glowStrokeScale = 0.0f;

    // The orbit rings' dashed strokes around the origin, for the radius they were made for.
    juce::Path ringThin, ringThick;
    float ringRadius = -1.0f;

    // Pixels kept at the painted scale: the plate with its sheen, each ring, each lettered handle.
    PaintCache plateCache, labelCache;
    std::array<PaintCache, 2> ringCaches;
    std::array<PaintCache, 5> handleCaches; // by Handle value

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateView)
};

} // namespace brevaro
