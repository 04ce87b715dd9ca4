#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace brevaro
{

/** Makes `image` a picture of this format and size to draw into, in the memory it already has when its format
    and size hold and nothing else holds it: a picture made anew many times a second costs more to hand out
    fresh memory for than to fill. With `clear`, every pixel starts transparent black, as in a fresh cleared
    image; without it, the drawing must cover every pixel. */
void prepareToDrawAgain (juce::Image& image, juce::Image::PixelFormat format, int width, int height,
                         bool clear);

/** A drawing that seldom changes, kept as pixels at the scale it is painted at: a panel's surface, outline,
    labels and grid. Animated parts repaint small areas many times a second; each of those repaints then
    copies the area's pixels instead of building the whole drawing again. */
class PaintCache
{
public:
    /** Everything the drawing depends on besides the area and the scale (colours, states, positions); the
        drawing is made again whenever one of them differs from last time. */
    using Key = std::vector<juce::int64>;

    /** Draws `draw`'s picture of `area` (the painting component's coordinates) into g: the pixels kept from
        last time when the key, the area and g's scale are those they were made for, else `draw` runs into
        a new image that is kept. An opaque drawing is kept without an alpha channel. */
    void paint (juce::Graphics& g, juce::Rectangle<float> area, Key key, bool opaque,
                const std::function<void (juce::Graphics&)>& draw);

    void paint (juce::Graphics& g, juce::Rectangle<int> area, Key key, bool opaque,
                const std::function<void (juce::Graphics&)>& draw)
    {
        paint (g, area.toFloat(), std::move (key), opaque, draw);
    }

    /** As paint, for a drawing that writes the kept image's pixels itself: `draw` gets the image and where
       its first pixel lies, in the painting component's coordinates, on g's pixel grid. Nothing is drawn
       where g has no usable scale. */
    using PixelDrawing = std::function<void (juce::Image& image, juce::Point<float> origin)>;
    void paintPixels (juce::Graphics& g, juce::Rectangle<float> area, Key key, bool opaque,
                      const PixelDrawing& draw);

    /** Forgets the pixels: the next paint draws again. */
    void clear();

    /** How often the drawing was made, for tests and benchmarks. */
    int getRenderCount() const noexcept { return renders; }

    /** A colour as a key entry. */
    static juce::int64 keyOf (juce::Colour colour) noexcept
    {
        return static_cast<juce::int64> (colour.getARGB());
    }

    /** A float as a key entry: exact, so a value that moved at all makes a new drawing. */
    static juce::int64 keyOf (float value) noexcept;

private:
    static constexpr int tileSize = 64; // pixels of the image

    /** Runs `draw` into the kept image when the key, the area or the scale differ from last time. */
    void update (juce::Rectangle<float> area, Key key, bool opaque, float scale, const PixelDrawing& draw);
    void copyInto (juce::Graphics& g, float scale) const;

    juce::Image image;
    Key cachedKey;
    juce::Rectangle<float> cachedArea;
    juce::Point<float> imageOrigin; // where the image's first pixel lies, on the painted scale's pixel grid
    float cachedScale = 0.0f;
    int renders = 0;
};

} // namespace brevaro
